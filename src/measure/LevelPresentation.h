#pragma once

#include "calibration/LossStack.h"
#include "measure/LevelLimits.h"
#include "measure/Power.h"
#include "measure/Reading.h"
#include "measure/ReadingFeed.h"
#include "state/SettingsStore.h"

#include <QObject>

#include <array>
#include <optional>
#include <utility>

enum class PowerUnit { Dbm, Watts };

// How levels are presented beyond the main window's dBm: the unit, each range's offset (an
// attenuator or coupler in front of the sensor, kept in the settings store), the loss stack in use
// (its total at the reading's frequency is added as the offset is), a relative reference, and the
// pass/fail limits the levels so presented are compared with. One
// instance per run, shared by the bench window, the logs and the remote server, so a change made
// in one shows in the other.
class LevelPresentation : public QObject {
    Q_OBJECT
public:
    // Starts with no offsets: LoadOffsets reads them once the store's file is known.
    explicit LevelPresentation(SettingsStore& store, QObject* parent = nullptr);

    // Reads the four offsets and the limits from the store; a stored text that is no offset
    // (OffsetFromText) gives 0 dB.
    void LoadOffsets();
    // An offset as stored: "." as decimal point, finite, within +-MaxOffsetDb.
    static std::optional<double> OffsetFromText(const QString& text);

    PowerUnit Unit() const { return unit_; }
    void SetUnit(PowerUnit unit);

    // Range 1..4; 0 dB for any other range.
    double OffsetDb(int range) const;
    // Stored at once; false (and nothing changed) for a range outside 1..4 or a value that is
    // not finite or beyond +-200 dB.
    bool SetOffsetDb(int range, double offsetDb);

    // The loss stack in use and its file (empty before LoadLosses).
    const LossStack& Losses() const { return losses_; }
    QString LossesPath() const { return lossesPath_; }
    // Reads the stack the store names (LossStackFile), or the data folder's Losses.json; that one
    // missing is an empty stack. On failure the stack is empty and the error, naming the file, is
    // given; empty when read.
    QString LoadLosses();
    // Reads the stack in `path` and uses it, storing its path; on failure nothing changes and the
    // error is given.
    QString OpenLosses(const QString& path);
    // Uses a stack already read from `path` (the losses dialog's), storing its path.
    void SetLosses(const LossStack& stack, const QString& path);
    // The stack's total loss at a frequency; 0 dB for an empty stack.
    double LossDb(double frequencyHz) const;
    // The offset of `range` (when on) and the losses at `frequencyHz`: what is added to a
    // converted level.
    double AddedDb(int range, double frequencyHz) const {
        return AppliedOffsetDb(range) + LossDb(frequencyHz);
    }
    // "+30.4 dB: 30.0 dB pad, 0.4 dB cable" (DescribeLosses); empty for an empty stack.
    QString LossesText(double frequencyHz) const;

    // The reference that relative readings are taken against, a level with its offset applied.
    std::optional<double> ReferenceDbm() const { return reference_; }
    void SetReferenceDbm(std::optional<double> referenceDbm);

    // Whether the offsets apply; they stay set while off. On at start, not stored. The losses in
    // front of the sensor apply either way.
    bool OffsetEnabled() const { return offsetEnabled_; }
    void SetOffsetEnabled(bool on);

    // The range's offset when the offsets are on, else 0 dB.
    double AppliedOffsetDb(int range) const { return offsetEnabled_ ? OffsetDb(range) : 0.0; }

    // A converted level with its range's offset (when the offsets are on) and the losses at its
    // frequency applied.
    double WithOffset(double levelDbm, int range, double frequencyHz) const {
        return OffsetLevelDbm(levelDbm, AddedDb(range, frequencyHz));
    }
    // The reading's own level with offset and losses applied; empty when it measured none.
    std::optional<double> MeasuredDbm(const Reading& reading) const {
        if (!reading.Measured()) {
            return std::nullopt;
        }
        return WithOffset(static_cast<double>(*reading.levelDbm), reading.range,
                          reading.frequencyHz);
    }
    // dB against the reference; empty without one.
    std::optional<double> Relative(double offsetLevelDbm) const;

    // The pass/fail limits, compared with levels as presented here in dBm.
    LevelLimits& Limits() { return limits_; }
    const LevelLimits& Limits() const { return limits_; }
    // Every reading of `feed` is recorded against the limits (LevelLimits::Record), before any
    // listener connected later sees it.
    void TallyLimits(ReadingFeed& feed);

    static constexpr double MaxOffsetDb = 200.0;

signals:
    void changed();

private:
    SettingsStore& store_;
    PowerUnit unit_ = PowerUnit::Dbm;
    std::array<double, 4> offsets_{};
    std::optional<double> reference_;
    LossStack losses_;
    QString lossesPath_;
    // The total at the frequency last asked for: readings come at one frequency for long.
    mutable std::optional<std::pair<double, double>> lossAt_;
    bool offsetEnabled_ = true;
    LevelLimits limits_;
};
