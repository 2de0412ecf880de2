#pragma once

#include "meter/BatchesInFlight.h"
#include "state/SettingsStore.h"

#include <QObject>

#include <chrono>
#include <optional>

enum class MeasuringSpeed {
    // One conversion per two USB round trips: the classic loop behind Start.
    Normal,
    // Batches of conversion cycles per round trip.
    Fast,
};

// How the loop measures, shared by every front end: the speed, the averaging count and the
// converter's conversion time. A change takes effect at the loop's next pass, never in the middle
// of a batch. The averaging count and the conversion time are kept in the settings store; the
// speed is not, so the program always starts on the classic loop.
class MeasuringOptions : public QObject {
    Q_OBJECT
public:
    explicit MeasuringOptions(SettingsStore& store);

    // Reads the stored values; one that is missing or out of range keeps its default.
    void Load();
    // Stored texts as values: empty when the text is not a whole number within the bounds.
    static std::optional<int> AverageCountFromText(const QString& text);
    static std::optional<std::chrono::microseconds> ConversionTimeFromText(const QString& text);

    MeasuringSpeed Speed() const { return speed_; }
    void SetSpeed(MeasuringSpeed speed);
    int AverageCount() const { return averageCount_; }
    // Clamped to 1..MaxAverageCount.
    void SetAverageCount(int count);
    // Fast mode batches in flight: 2, the engine converting the next batch while the host reads
    // one; 1, each batch read before the next is written. Not stored.
    int BatchesInFlight() const { return batchesInFlight_; }
    // Clamped to 1..MaxBatchesInFlight.
    void SetBatchesInFlight(int batches);
    std::chrono::microseconds ConversionTime() const { return conversionTime_; }
    // Clamped to MinConversionTime..MaxConversionTime.
    void SetConversionTime(std::chrono::microseconds time);

    static constexpr int MaxAverageCount = 1024;
    static constexpr int MaxBatchesInFlight = ::BatchesInFlight::Capacity;
    // The meter's 12-bit converter needs 8.5 us at most; the default leaves a margin.
    static constexpr std::chrono::microseconds DefaultConversionTime{12};
    static constexpr std::chrono::microseconds MinConversionTime{1};
    static constexpr std::chrono::microseconds MaxConversionTime{500};

signals:
    void changed();

private:
    SettingsStore& store_;
    MeasuringSpeed speed_ = MeasuringSpeed::Normal;
    int averageCount_ = 1;
    int batchesInFlight_ = MaxBatchesInFlight;
    std::chrono::microseconds conversionTime_ = DefaultConversionTime;
};
