#pragma once

#include <QString>

// A library adapter that can say more about its last failure than a status code can.
class D2xxErrorDetail {
public:
    virtual ~D2xxErrorDetail() = default;
    // A sentence for the user about the last call that failed; empty after a call that succeeded.
    virtual QString LastErrorDetail() const = 0;
};
