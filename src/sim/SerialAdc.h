#pragma once

#include "meter/Mpsse.h"

#include "sim/PinPeripheral.h"

#include <cstdint>
#include <functional>

// The meter's 12-bit serial ADC on the low data byte: bit 0 its clock, bit 2 its data output
// (also its ready signal), bit 3 its chip select, active low.
//
// Chip select going low starts a conversion and takes the count from the count source, told the
// engine's time of that edge so that a signal moving with time converts as it stood then. The data
// output stays low while converting and goes high once the conversion is done; each falling clock
// edge then moves it on through sixteen bits: the ready 1, the count from bit 11 down to bit 0,
// then three 0s, and 0 after that. Chip select going high ends the cycle.
//
// A conversion takes `ConversionTime` of the engine's time from chip select falling (0, the
// default, means done at once); faults may add `BusyPinReads`: that many reads of the pins after
// chip select went low still see the conversion running. While
// deselected the data output floats and the interface's pull-up reads it high; an ADC without
// power holds it low and never converts, so clocking in gives zeros.
class SerialAdc : public PinPeripheral {
public:
    static constexpr uint8_t ClockPin = Mpsse::PinClock;
    static constexpr uint8_t DataOutPin = Mpsse::PinDataIn; // the interface's data in
    static constexpr uint8_t ChipSelectPin = Mpsse::PinChipSelect;

    using CountSource = std::function<uint16_t(SimTime conversionStart)>;
    explicit SerialAdc(CountSource nextCount);

    void SetPowered(bool powered);
    bool Powered() const { return powered_; }
    void SetBusyPinReads(int reads) { busyPinReads_ = reads < 0 ? 0 : reads; }
    int BusyPinReads() const { return busyPinReads_; }
    void SetConversionTime(SimTime time) { conversionTime_ = time; }
    SimTime ConversionTime() const { return conversionTime_; }
    // A 12-bit converter of the kind the meter carries: 8.5 us at most.
    static constexpr SimTime TypicalConversionTime = std::chrono::nanoseconds(8500);

    bool Selected() const { return selected_; }
    bool Ready() const;
    // Conversions started, and the count of the latest one.
    int Conversions() const { return conversions_; }
    uint16_t LastCount() const { return count_; }

    void TimeIs(SimTime now) override { now_ = now; }
    void PinsChanged(uint8_t levels) override;
    void PinsSampled() override;
    uint8_t DrivenMask() const override;
    uint8_t DrivenLevels() const override;

    static constexpr int OutputBits = 16;
    static constexpr uint16_t MaxCount = 4095;

private:
    CountSource nextCount_;
    bool powered_ = true;
    int busyPinReads_ = 0;
    SimTime conversionTime_{};
    SimTime now_{};
    SimTime selectedAt_{};
    uint8_t levels_ = 0xFF;
    bool selected_ = false;
    bool converting_ = false; // a conversion started with power on and not cancelled
    int readsSeen_ = 0;
    int bitsShifted_ = 0;
    uint16_t count_ = 0;
    int conversions_ = 0;
};
