// A calibration plan's text and an instrument's resource text: a plan read holds only what a run
// can step through and reads back the same from its own text; a resource read names a host and
// a port; every refusal says why.

#include "FuzzCheck.h"
#include "calibration/CalibrationPlan.h"
#include "calibration/FrequencyGrid.h"
#include "calibration/FrequencyText.h"
#include "remote/InstrumentResource.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void CheckPlan(const CalibrationPlan& plan) {
    FUZZ_CHECK(!plan.frequenciesHz.empty() &&
               plan.frequenciesHz.size() <= CalibrationPlan::MaxFrequencies);
    FUZZ_CHECK(plan.levelsDbm.size() >= 2 && plan.levelsDbm.size() <= CalibrationPlan::MaxLevels);
    FUZZ_CHECK(std::all_of(plan.frequenciesHz.begin(), plan.frequenciesHz.end(),
                           [](double hz) { return IsUsableFrequency(hz); }));
    FUZZ_CHECK(std::adjacent_find(plan.frequenciesHz.begin(), plan.frequenciesHz.end(),
                                  [](double a, double b) { return a >= b; }) ==
               plan.frequenciesHz.end());
    FUZZ_CHECK(std::adjacent_find(plan.levelsDbm.begin(), plan.levelsDbm.end(),
                                  [](double a, double b) { return a >= b; }) ==
               plan.levelsDbm.end());
    FUZZ_CHECK(plan.levelsDbm.front() >= FrequencyGrid::MinLevelDbm);
    FUZZ_CHECK(plan.levelsDbm.back() <= plan.maxLevelDbm);
    FUZZ_CHECK(plan.readingsPerPoint >= 1 &&
               plan.readingsPerPoint <= CalibrationPlan::MaxReadingsPerPoint);
    FUZZ_CHECK(plan.settle.count() >= 0 && plan.settle <= CalibrationPlan::MaxSettle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PlanRead read = ParsePlan(bytes, QStringLiteral("plan"));
    FUZZ_CHECK(read.plan.has_value() == read.error.isEmpty());
    if (read.plan) {
        CheckPlan(*read.plan);
        const PlanRead again = ParsePlan(PlanText(*read.plan), QStringLiteral("again"));
        FUZZ_CHECK(again.plan.has_value());
        FUZZ_CHECK(again.plan->frequenciesHz.size() == read.plan->frequenciesHz.size());
        FUZZ_CHECK(again.plan->levelsDbm.size() == read.plan->levelsDbm.size());
        FUZZ_CHECK(again.plan->readingsPerPoint == read.plan->readingsPerPoint);
        FUZZ_CHECK(again.plan->settle == read.plan->settle);
    } else {
        FUZZ_CHECK(read.error.startsWith(QStringLiteral("The calibration plan plan")));
    }

    const ResourceRead resource = ParseInstrumentResource(QString::fromUtf8(bytes.left(512)));
    FUZZ_CHECK(resource.resource.has_value() == resource.error.isEmpty());
    if (resource.resource) {
        FUZZ_CHECK(!resource.resource->host.isEmpty() && resource.resource->port != 0);
        const ResourceRead named = ParseInstrumentResource(resource.resource->Name());
        FUZZ_CHECK(named.resource && named.resource->host == resource.resource->host &&
                   named.resource->port == resource.resource->port);
    }
    return 0;
}
