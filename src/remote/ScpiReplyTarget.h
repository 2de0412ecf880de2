#pragma once

#include "remote/ScpiClientState.h"
#include "remote/ScpiErrorQueue.h"

#include <QByteArray>

#include <optional>

// What the instrument needs of the client a command came from: its error queue, its own state,
// whether an answer of it waits to be sent, and the end of a command that had to wait for
// readings.
class ScpiReplyTarget {
public:
    virtual ~ScpiReplyTarget() = default;
    virtual ScpiErrorQueue& Errors() = 0;
    virtual ScpiClientState& Client() = 0;
    virtual bool MessageAvailable() const = 0;
    // The waiting command has ended, with its answer or (a setting, or a failed query that has
    // queued its error) none.
    virtual void Finish(std::optional<QByteArray> reply) = 0;
};
