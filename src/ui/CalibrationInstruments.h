#pragma once

#include "calibration/SignalSource.h"

#include <QString>

#include <functional>
#include <memory>

// How the automatic calibration reaches its outside instruments. The program's front end knows
// the instrument clients; the windows only ask for one by its resource text
// ("TCPIP::127.0.0.1::5026::SOCKET").
struct CalibrationInstruments {
    // Empty, with `problem` for the user, when no instrument can be made for `resource`.
    using GeneratorMaker =
        std::function<std::unique_ptr<SignalSource>(const QString& resource, QString& problem)>;
    using ReferenceMaker =
        std::function<std::unique_ptr<ReferenceMeter>(const QString& resource, QString& problem)>;

    GeneratorMaker generator;
    ReferenceMaker reference;
    // The generator offered when none was chosen before: the simulated one with the simulated
    // meter; empty otherwise.
    QString defaultGenerator;
};
