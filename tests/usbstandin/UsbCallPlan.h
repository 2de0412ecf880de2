#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The libusb calls made through the stand-in, oldest first, and the faults planned for them by
// their number in that order (counting from 1). A transfer given back in event handling counts as
// a call of its own, so that its outcome can be planned too.
class UsbCallPlan {
public:
    // What a call does instead of its usual work.
    struct Planned {
        // A libusb error code, returned without doing anything; LIBUSB_SUCCESS for none.
        int code = 0;
        // Moves only half of its bytes.
        bool half = false;
    };

    // Counts a call of `name` and gives what is planned for it.
    Planned Begin(const char* name);
    // What is planned for the next call, before it is counted.
    Planned Next() const;

    void Fail(std::size_t call, int code) { planned_[call].code = code; }
    void Halve(std::size_t call) { planned_[call].half = true; }
    const std::vector<std::string>& Calls() const { return calls_; }
    void Clear();

private:
    std::vector<std::string> calls_;
    std::map<std::size_t, Planned> planned_;
};
