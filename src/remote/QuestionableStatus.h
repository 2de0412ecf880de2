#pragma once

// STATus:QUEStionable of one client: the condition of the newest measurement it was answered,
// and the events latched since it last read them (*CLS clears them).
class QuestionableStatus {
public:
    // Bit 3, power: the level answered lies beyond what the calibration covers.
    static constexpr int PowerBit = 1 << 3;
    // Bit 8, calibration: the level was read at a frequency outside the frequency calibration.
    static constexpr int CalibrationBit = 1 << 8;

    void SetCondition(int bits) {
        condition_ = bits;
        event_ |= bits;
    }
    int Condition() const { return condition_; }
    // Reading the event register clears it.
    int TakeEvent() {
        const int event = event_;
        event_ = 0;
        return event;
    }
    void ClearEvent() { event_ = 0; }

private:
    int condition_ = 0;
    int event_ = 0;
};
