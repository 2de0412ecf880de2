#pragma once

#include "measure/LevelPresentation.h"
#include "measure/LevelText.h"
#include "measure/Reading.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The newest level as the loop converted it, without offset, and the range it was taken on.
struct BenchLevel {
    double levelDbm = 0.0;
    int range = 0;
    RangeFlag flag = RangeFlag::None;
    double frequencyHz = 0.0;
    // Reading::uncertaintyDb.
    std::optional<double> uncertaintyDb;
};

// The level in large type in the unit chosen (dBm, W, or dB against a captured reference) with
// its uncertainty ("± 0.27 dB"), the offset and the losses in front of the sensor that are added
// to it, the reference, and the buttons that set and clear it. Unit, offsets and
// reference live in the shared LevelPresentation, so a change made elsewhere (the remote server)
// shows here; as there, levels read relative whenever a reference is set. While the limits are
// on, the level's background says whether it passes (green) or fails (red).
class BenchReadout : public QWidget {
    Q_OBJECT
public:
    BenchReadout(LevelPresentation& presentation, QWidget* parent = nullptr);

    ReadoutUnit Unit() const;
    bool MoreDigits() const;
    // No level shows "—"; a stale one (the meter has failed since) is greyed; one beyond the
    // calibration says so beside it.
    void Show(const std::optional<BenchLevel>& level, bool stale);

signals:
    // The unit, the resolution or the reference changed: everything shown in the unit follows.
    void unitChanged();

private:
    void OnUnitChosen(int index);
    void OnPresentationChanged();
    // The level shown becomes the reference; nothing without one.
    void CaptureReference();
    void ShowUnitChoice();
    // The level's colours for its verdict against the limits.
    void ShowVerdict();

    LevelPresentation& presentation_;
    std::optional<BenchLevel> shown_;
    QLabel* level_;
    // The level's colours without a verdict.
    QPalette plain_;
    QLabel* uncertainty_;
    QLabel* offset_;
    QLabel* flag_;
    QLabel* reference_;
    QComboBox* unit_;
    QCheckBox* moreDigits_;
    QPushButton* setReference_;
    QPushButton* clearReference_;
};
