#pragma once

#include "ports/EventPump.h"

#include <functional>

// Counts the passes of pending events and runs a test's action in them, as a nested handler
// would run.
class CountingPump : public EventPump {
public:
    void RunPendingEvents() override {
        ++passes;
        if (onPass) {
            onPass(passes);
        }
    }
    int passes = 0;
    std::function<void(int pass)> onPass;
};
