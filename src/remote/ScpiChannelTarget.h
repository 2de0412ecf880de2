#pragma once

#include "remote/ScpiReplyTarget.h"

#include <utility>

// A client as another channel's instrument sees it (SENS2:, MEAS2?): a trigger system and
// measurement of its own there; its errors, its pending answers and the end of its waiting
// commands are the client's.
class ScpiChannelTarget : public ScpiReplyTarget {
public:
    explicit ScpiChannelTarget(ScpiReplyTarget& client) : client_(client) {}
    ScpiErrorQueue& Errors() override { return client_.Errors(); }
    ScpiClientState& Client() override { return state_; }
    bool MessageAvailable() const override { return client_.MessageAvailable(); }
    void Finish(std::optional<QByteArray> reply) override { client_.Finish(std::move(reply)); }

private:
    ScpiReplyTarget& client_;
    ScpiClientState state_;
};
