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

// How the loop measures, shared by every front end: the speed, the averaging count, the
// converter's conversion time, and the return losses of source and sensor that a level's
// uncertainty takes its mismatch term from. A change takes effect at the loop's next pass, never
// in the middle of a batch. All but the speed are kept in the settings store; the speed is not, so
// the program always starts on the classic loop.
class MeasuringOptions : public QObject {
    Q_OBJECT
public:
    explicit MeasuringOptions(SettingsStore& store);

    // Reads the stored values; one that is missing or out of range keeps its default.
    void Load();
    // Stored texts as values: empty when the text is not a whole number within the bounds.
    static std::optional<int> AverageCountFromText(const QString& text);
    static std::optional<std::chrono::microseconds> ConversionTimeFromText(const QString& text);
    // A return loss as stored: empty text is none entered (an empty optional inside); otherwise
    // a number from MinReturnLossDb to MaxReturnLossDb, "." as decimal point. Empty (the outer
    // optional) when the text is neither.
    static std::optional<std::optional<double>> ReturnLossFromText(const QString& text);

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
    // Empty when not entered: the uncertainty then has no mismatch term.
    std::optional<double> SourceReturnLossDb() const { return sourceReturnLossDb_; }
    std::optional<double> SensorReturnLossDb() const { return sensorReturnLossDb_; }
    // False, nothing changed, for a value outside MinReturnLossDb..MaxReturnLossDb.
    bool SetSourceReturnLossDb(std::optional<double> returnLossDb);
    bool SetSensorReturnLossDb(std::optional<double> returnLossDb);

    static constexpr int MaxAverageCount = 1024;
    static constexpr int MaxBatchesInFlight = ::BatchesInFlight::Capacity;
    // The meter's 12-bit converter needs 8.5 us at most; the default leaves a margin.
    static constexpr std::chrono::microseconds DefaultConversionTime{12};
    static constexpr std::chrono::microseconds MinConversionTime{1};
    static constexpr std::chrono::microseconds MaxConversionTime{500};
    // Above 0 dB (a total reflection has no place at a meter's input); 100 dB is a perfect match
    // for any purpose.
    static constexpr double MinReturnLossDb = 0.1;
    static constexpr double MaxReturnLossDb = 100.0;

signals:
    void changed();

private:
    bool SetReturnLoss(std::optional<double>& kept, const QString& key,
                       std::optional<double> returnLossDb);

    SettingsStore& store_;
    MeasuringSpeed speed_ = MeasuringSpeed::Normal;
    int averageCount_ = 1;
    int batchesInFlight_ = MaxBatchesInFlight;
    std::chrono::microseconds conversionTime_ = DefaultConversionTime;
    std::optional<double> sourceReturnLossDb_;
    std::optional<double> sensorReturnLossDb_;
};
