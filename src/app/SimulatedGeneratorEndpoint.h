#pragma once

#include "app/CommandLine.h"
#include "remote/GeneratorServer.h"
#include "sim/RfSource.h"
#include "sim/SimulatedGenerator.h"

#include <QString>

#include <memory>

// The simulated signal generator of a --sim-generator run: the model driving the simulated
// meter's input and its SCPI server on 127.0.0.1. Every front end (the window, the headless run,
// a calibration run in the same process) starts it through StartSimulatedGenerator.
class SimulatedGeneratorEndpoint {
public:
    explicit SimulatedGeneratorEndpoint(RfSource& input);

    SimulatedGenerator& Generator() { return generator_; }
    GeneratorServer& Server() { return server_; }
    quint16 Port() const { return server_.Port(); }

private:
    SimulatedGenerator generator_;
    GeneratorServer server_;
};

// Starts the generator the command line asks for (options.simGeneratorPort, with its level
// error and noise) on `input`, and says "Simulated signal generator on 127.0.0.1:PORT" on
// standard error. Empty, with `error` naming the address and why (a port in use), when it cannot
// listen.
std::unique_ptr<SimulatedGeneratorEndpoint>
StartSimulatedGenerator(RfSource& input, const RunOptions& options, QString& error);
