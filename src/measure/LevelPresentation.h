#pragma once

#include "measure/Power.h"
#include "state/SettingsStore.h"

#include <QObject>

#include <array>
#include <optional>

enum class PowerUnit { Dbm, Watts };

// How levels are presented beyond the main window's dBm: the unit, each range's offset (an
// attenuator or coupler in front of the sensor, kept in the settings store), and a relative
// reference. One instance per run, shared by the bench window and the remote server, so a change
// made in one shows in the other.
class LevelPresentation : public QObject {
    Q_OBJECT
public:
    // Starts with no offsets: LoadOffsets reads them once the store's file is known.
    explicit LevelPresentation(SettingsStore& store, QObject* parent = nullptr);

    // Reads the four offsets from the store; a stored text that is no offset (OffsetFromText)
    // gives 0 dB.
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

    // The reference that relative readings are taken against, a level with its offset applied.
    std::optional<double> ReferenceDbm() const { return reference_; }
    void SetReferenceDbm(std::optional<double> referenceDbm);

    // Whether the offsets apply; they stay set while off. On at start, not stored.
    bool OffsetEnabled() const { return offsetEnabled_; }
    void SetOffsetEnabled(bool on);

    // The range's offset when the offsets are on, else 0 dB.
    double AppliedOffsetDb(int range) const { return offsetEnabled_ ? OffsetDb(range) : 0.0; }

    // A converted level with its range's offset applied (when the offsets are on).
    double WithOffset(double levelDbm, int range) const {
        return OffsetLevelDbm(levelDbm, AppliedOffsetDb(range));
    }
    // dB against the reference; empty without one.
    std::optional<double> Relative(double offsetLevelDbm) const;

    static constexpr double MaxOffsetDb = 200.0;

signals:
    void changed();

private:
    SettingsStore& store_;
    PowerUnit unit_ = PowerUnit::Dbm;
    std::array<double, 4> offsets_{};
    std::optional<double> reference_;
    bool offsetEnabled_ = true;
};
