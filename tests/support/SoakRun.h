#pragma once

#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What goes wrong during a soak, one at a time between two readings.
enum class SoakFault {
    FailedCall,     // a write, queue-status or read call of the next reading fails with a status
    UnwrittenCount, // one of those calls works but leaves its returned count as it was
    ShortWrite,     // one of the next reading's writes takes only part of its bytes
    StrayBytes,     // bytes nobody asked for arrive in the receive queue during the next reading
    Unplug,         // the module leaves the bus, and comes back before Re-connect
    AdcPowerOff,    // the ADC's power is switched off, and on again before Start
};

inline constexpr std::array<SoakFault, 6> AllSoakFaults{
    SoakFault::FailedCall, SoakFault::UnwrittenCount, SoakFault::ShortWrite,
    SoakFault::StrayBytes, SoakFault::Unplug,         SoakFault::AdcPowerOff,
};

const char* SoakFaultName(SoakFault fault);

struct SoakOptions {
    uint64_t readings = 20000;
    uint32_t seed = 1;
    // Readings between two faults, on average; each gap is drawn from half to one and a half
    // times this.
    uint64_t meanFaultGap = 500;
    std::vector<SoakFault> faults{AllSoakFaults.begin(), AllSoakFaults.end()};
    // The bench window open beside the main window, drawing every reading.
    bool withBench = true;
    // Called once, between two readings, when this many have been taken (0: never).
    uint64_t checkpoint = 0;
    std::function<void()> atCheckpoint;
};

struct SoakTally {
    uint64_t readings = 0;     // passes of the measuring loop
    uint64_t goodReadings = 0; // of those, readings with a count the ADC converted
    std::array<uint64_t, AllSoakFaults.size()> injected{};
    // Faults that ended the run they hit; the others the link absorbed.
    std::array<uint64_t, AllSoakFaults.size()> endedRun{};
    // Faults after which the readings were green again, each shown as it should be.
    std::array<uint64_t, AllSoakFaults.size()> recovered{};
    uint64_t runs = 0;       // presses of Start
    uint64_t reconnects = 0; // presses of Re-connect
    uint64_t boxes = 0;      // message boxes shown
    // What went against the expectations, each with the reading it happened at; the first few.
    QStringList problems;
    uint64_t problemCount = 0;

    uint64_t Injected() const;
    uint64_t Recovered() const;
};

// The main window on the simulated meter, with the simulator panel (and the bench window),
// driven as a user would for a number of readings: Start, a fault now and then, its box
// answered, the meter's plug or the ADC's power put right on the panel, Re-connect, Start again.
// Every reading is checked against the count the ADC converted, every fault for what the window
// shows, and every recovery for green readings again.
class SoakRun {
public:
    explicit SoakRun(SoakOptions options);
    ~SoakRun();
    SoakRun(const SoakRun&) = delete;
    SoakRun& operator=(const SoakRun&) = delete;

    SoakTally Run();

private:
    struct Parts;
    SoakOptions options_;
    std::unique_ptr<Parts> parts_;
};
