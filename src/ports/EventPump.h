#pragma once

// Runs the window events that are waiting, once, from inside a handler.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void RunPendingEvents() = 0;
};
