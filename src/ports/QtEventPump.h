#pragma once

#include "ports/EventPump.h"

class QtEventPump : public EventPump {
public:
    void RunPendingEvents() override;
};
