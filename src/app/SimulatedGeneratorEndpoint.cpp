#include "app/SimulatedGeneratorEndpoint.h"

#include <cstdio>

SimulatedGeneratorEndpoint::SimulatedGeneratorEndpoint(RfSource& input)
    : generator_(input), server_(generator_) {}

std::unique_ptr<SimulatedGeneratorEndpoint>
StartSimulatedGenerator(RfSource& input, const RunOptions& options, QString& error) {
    auto endpoint = std::make_unique<SimulatedGeneratorEndpoint>(input);
    SimulatedGenerator& generator = endpoint->Generator();
    // The command line has checked both against the same limits.
    generator.SetLevelErrorDb(options.simGeneratorErrorDb);
    generator.SetNoiseDb(options.simGeneratorNoiseDb);
    const QHostAddress address(QHostAddress::LocalHost);
    if (!endpoint->Server().Listen(
            address, options.simGeneratorPort.value_or(GeneratorServer::DefaultPort), error)) {
        return nullptr;
    }
    std::fprintf(stderr, "wattline: Simulated signal generator on %s:%u\n",
                 qPrintable(address.toString()), static_cast<unsigned>(endpoint->Port()));
    std::fflush(stderr);
    return endpoint;
}
