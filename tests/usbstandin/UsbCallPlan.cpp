#include "UsbCallPlan.h"

UsbCallPlan::Planned UsbCallPlan::Begin(const char* name) {
    const Planned planned = Next();
    calls_.emplace_back(name);
    return planned;
}

UsbCallPlan::Planned UsbCallPlan::Next() const {
    const auto found = planned_.find(calls_.size() + 1);
    return found == planned_.end() ? Planned{} : found->second;
}

void UsbCallPlan::Clear() {
    calls_.clear();
    planned_.clear();
}
