#include "meter/SideBySide.h"

#include <cstddef>

std::vector<std::optional<ReadingOutcome>> TakeSideBySide(std::span<MeterLink* const> links) {
    std::vector<std::optional<ReadingOutcome>> outcomes(links.size());
    std::vector<std::size_t> waiting;
    for (std::size_t index = 0; index < links.size(); ++index) {
        if (links[index] == nullptr) {
            continue;
        }
        outcomes[index] = links[index]->BeginReading();
        if (!outcomes[index]) {
            waiting.push_back(index);
        }
    }
    while (!waiting.empty()) {
        std::size_t kept = 0;
        for (const std::size_t index : waiting) {
            outcomes[index] = links[index]->PollReading();
            if (!outcomes[index]) {
                waiting[kept++] = index;
            }
        }
        waiting.resize(kept);
    }
    return outcomes;
}
