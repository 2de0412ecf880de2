#pragma once

#include "calibration/SignalSource.h"

#include <QString>

#include <functional>
#include <memory>

// Makes the instruments of an automatic calibration from their resource texts
// ("TCPIP::192.168.1.20::5025::SOCKET"); empty, with `problem` for the user, when a resource is
// none that can be reached. The front end that knows the network supplies them.
struct InstrumentFactory {
    std::function<std::unique_ptr<SignalSource>(const QString& resource, QString& problem)>
        generator;
    std::function<std::unique_ptr<ReferenceMeter>(const QString& resource, QString& problem)>
        reference;
};
