#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <deque>

// One message for the broker.
struct OutgoingMessage {
    QByteArray topic;
    QByteArray payload;
    bool retain = false;
};

// The messages waiting for the broker, at most `capacity` of them: a full queue drops its oldest
// and counts it, so a broker that is away never holds up the measuring nor fills the memory.
class OutgoingQueue {
public:
    explicit OutgoingQueue(std::size_t capacity) : capacity_(capacity) {}

    // False when the oldest message had to go to make room.
    bool Push(OutgoingMessage message);
    bool Empty() const { return messages_.empty(); }
    const OutgoingMessage& Front() const { return messages_.front(); }
    void Pop() { messages_.pop_front(); }
    std::size_t Size() const { return messages_.size(); }
    qint64 Dropped() const { return dropped_; }

private:
    std::size_t capacity_;
    std::deque<OutgoingMessage> messages_;
    qint64 dropped_ = 0;
};
