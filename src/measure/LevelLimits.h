#pragma once

#include "measure/LimitCheck.h"
#include "state/SettingsStore.h"

#include <QObject>

#include <optional>

// The pass/fail limits shared by the bench, the logs and the remote server, kept in the settings
// store, and the tally of the loop's readings against them: the newest verdict and the failures
// since the count was cleared. Off at start until Load reads the stored state.
class LevelLimits : public QObject {
    Q_OBJECT
public:
    explicit LevelLimits(SettingsStore& store, QObject* parent = nullptr);

    // Reads state and levels from the store; a stored level that is no level (LevelFromText) is
    // no limit.
    void Load();
    // A limit as stored: "." as decimal point, finite, within +-MaxLevelDbm; empty text or any
    // other is no limit.
    static std::optional<double> LevelFromText(const QString& text);

    const LimitCheck& Check() const { return check_; }
    bool Enabled() const { return check_.enabled; }
    std::optional<double> UpperDbm() const { return check_.upperDbm; }
    std::optional<double> LowerDbm() const { return check_.lowerDbm; }
    // Each stored at once. A level that is not finite or beyond +-MaxLevelDbm is refused (false,
    // nothing changed); empty removes the limit.
    void SetEnabled(bool on);
    bool SetUpperDbm(std::optional<double> levelDbm);
    bool SetLowerDbm(std::optional<double> levelDbm);

    LimitVerdict Judge(std::optional<double> levelDbm) const { return check_.Judge(levelDbm); }

    // One reading of the loop, its level as shown (offset and losses applied; empty when not
    // measured): judged, counted when it fails, and told by failureBegan when it fails after a
    // pass (or as the first verdict since the limits came on).
    LimitVerdict Record(std::optional<double> levelDbm);
    LimitVerdict LastVerdict() const { return last_; }
    qint64 FailCount() const { return failures_; }
    void ClearCount();

    static constexpr double MaxLevelDbm = 300.0;

signals:
    // State, a level or the count changed.
    void changed();
    void failureBegan();

private:
    void StoreLevel(const QString& key, std::optional<double> levelDbm);

    SettingsStore& store_;
    LimitCheck check_;
    LimitVerdict last_ = LimitVerdict::None;
    // The newest verdict was a failure; readings without a verdict leave it as it was.
    bool failing_ = false;
    qint64 failures_ = 0;
};
