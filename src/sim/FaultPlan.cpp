/*
 * Keeps the planned faults in a list and numbers the calls of each function, so a fault can be
 * tied to one call or to a whole run of them. The planning methods all end in Add; BeginCall then
 * advances the function's counter and merges the faults due into one CallFaults. Playing a fault
 * does not remove it: it stays listed until Clear.
 */
#include "sim/FaultPlan.h"

#include "ports/LogCategories.h"

#include <algorithm>
#include <utility>

void FaultPlan::Add(Fault fault) {
    faults_.push_back(std::move(fault));
}

void FaultPlan::FailCall(SimFunction function, uint64_t call, FT_STATUS status, bool fromThen) {
    // The values follow the field order of Fault, so reordering that struct would change what
    // these lists mean.
    Add({function, call, fromThen, FaultKind::Status, status, 0, {}});
}

void FaultPlan::FailNextCall(SimFunction function, FT_STATUS status) {
    // Calls counts the calls already begun: after three of them this plans the fourth.
    FailCall(function, Calls(function) + 1, status);
}

void FaultPlan::LeaveCountUnwritten(SimFunction function, uint64_t call, bool fromThen) {
    Add({function, call, fromThen, FaultKind::CountUnwritten, FT_OK, 0, {}});
}

void FaultPlan::WriteShort(uint64_t write, uint32_t acceptedBytes, bool fromThen) {
    Add({SimFunction::Write, write, fromThen, FaultKind::ShortWrite, FT_OK, acceptedBytes, {}});
}

void FaultPlan::AnswerLate(uint64_t write, uint32_t polls, bool fromThen) {
    Add({SimFunction::Write, write, fromThen, FaultKind::LateAnswer, FT_OK, polls, {}});
}

void FaultPlan::NeverAnswer(uint64_t write, bool fromThen) {
    Add({SimFunction::Write, write, fromThen, FaultKind::NoAnswer, FT_OK, 0, {}});
}

void FaultPlan::SplitAnswer(uint64_t write, uint32_t polls, bool fromThen) {
    Add({SimFunction::Write, write, fromThen, FaultKind::SplitAnswer, FT_OK, polls, {}});
}

void FaultPlan::LeaveStrayBytes(SimFunction function, uint64_t call, std::vector<uint8_t> bytes) {
    Add({function, call, false, FaultKind::StrayBytes, FT_OK, 0, std::move(bytes)});
}

CallFaults FaultPlan::BeginCall(SimFunction function) {
    // Counting before matching makes the first call number 1, as Fault::call expects.
    const uint64_t call = ++calls_[SimFunctionIndex(function)];
    CallFaults planned;
    for (const Fault& fault : faults_) {
        const bool due = fault.everyCallFromThen ? call >= fault.call : call == fault.call;
        if (fault.function != function || !due) {
            continue;
        }
        qCDebug(lcSim, "planned fault on call %llu of function %d",
                static_cast<unsigned long long>(call), static_cast<int>(function));
        switch (fault.kind) {
        case FaultKind::Status:
            // With several statuses due on one call, the one added last wins.
            planned.status = fault.status;
            break;
        case FaultKind::CountUnwritten:
            planned.countUnwritten = true;
            break;
        case FaultKind::ShortWrite:
            // The smallest limit wins whatever the order of planning: 5 and 3 both give 3.
            planned.acceptedBytes =
                std::min(planned.acceptedBytes.value_or(fault.amount), fault.amount);
            break;
        case FaultKind::LateAnswer:
            // Here the longest delay wins, so 2 and 6 polls give 6.
            planned.latePolls = std::max(planned.latePolls.value_or(0), fault.amount);
            break;
        case FaultKind::NoAnswer:
            planned.noAnswer = true;
            break;
        case FaultKind::SplitAnswer:
            planned.splitPolls = std::max(planned.splitPolls.value_or(0), fault.amount);
            break;
        case FaultKind::StrayBytes:
            planned.strayBytes.insert(planned.strayBytes.end(), fault.bytes.begin(),
                                      fault.bytes.end());
            break;
        }
    }
    return planned;
}

void FaultPlan::Clear() {
    faults_.clear();
    calls_.fill(0);
    // Rejected opcodes are dropped along with the faults.
    rejected_.reset();
}
