#pragma once

#include "meter/D2xx.h"
#include "sim/SimFunction.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

enum class FaultKind {
    Status,         // the call does nothing and returns `status`
    CountUnwritten, // the call works but leaves its returned count as it was
    ShortWrite,     // the device takes only the first `amount` bytes, and the count says so
    LateAnswer,     // the write's answer stays hidden for `amount` queue-status calls
    NoAnswer,       // the write's answer is lost
    SplitAnswer, // only the first byte of the write's answer shows for `amount` queue-status calls
    StrayBytes,  // `bytes` appear in the receive queue before the call does its work
};

// One planned fault: on the `call`-th call (counting from 1) of `function`, or on every call from
// that one on.
struct Fault {
    SimFunction function = SimFunction::Write;
    uint64_t call = 1;
    bool everyCallFromThen = false;
    FaultKind kind = FaultKind::Status;
    FT_STATUS status = FT_OTHER_ERROR;
    uint32_t amount = 0;
    std::vector<uint8_t> bytes;
};

// Everything planned for the call being made.
struct CallFaults {
    std::optional<FT_STATUS> status;
    bool countUnwritten = false;
    std::optional<uint32_t> acceptedBytes;
    std::optional<uint32_t> latePolls;
    bool noAnswer = false;
    std::optional<uint32_t> splitPolls;
    std::vector<uint8_t> strayBytes;
};

// Faults to play, as data. The plan counts the calls of each function itself, so "the n-th call"
// counts from the plan's creation or its last Clear.
class FaultPlan {
public:
    void Add(Fault fault);

    void FailCall(SimFunction function, uint64_t call, FT_STATUS status, bool fromThen = false);
    void FailNextCall(SimFunction function, FT_STATUS status);
    void LeaveCountUnwritten(SimFunction function, uint64_t call, bool fromThen = false);
    void WriteShort(uint64_t write, uint32_t acceptedBytes, bool fromThen = false);
    void AnswerLate(uint64_t write, uint32_t polls, bool fromThen = false);
    void NeverAnswer(uint64_t write, bool fromThen = false);
    void SplitAnswer(uint64_t write, uint32_t polls, bool fromThen = false);
    void LeaveStrayBytes(SimFunction function, uint64_t call, std::vector<uint8_t> bytes);

    // The engine answers these opcodes as unknown.
    void RejectOpcode(uint8_t opcode) { rejected_.set(opcode); }
    const std::bitset<256>& RejectedOpcodes() const { return rejected_; }

    // Counts a call of `function` and gathers the faults planned for it.
    CallFaults BeginCall(SimFunction function);
    uint64_t Calls(SimFunction function) const { return calls_[SimFunctionIndex(function)]; }

    const std::vector<Fault>& Faults() const { return faults_; }
    // Drops every fault and restarts the call counts.
    void Clear();

private:
    std::vector<Fault> faults_;
    std::array<uint64_t, AllSimFunctions.size()> calls_{};
    std::bitset<256> rejected_;
};
