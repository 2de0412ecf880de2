#pragma once

#include "measure/CouplerMath.h"
#include "measure/LevelPresentation.h"
#include "measure/ReadingFeed.h"

#include <QGroupBox>
#include <QTimer>

#include <optional>

class QDoubleSpinBox;
class QLabel;

// The bench's line between two meters on a directional coupler: the first meter (the window's)
// on the forward port, the second on the reflected one. Each meter's averaged level with its own
// offsets, and from the two readings of one pass the line's forward, reflected and net power, its
// return loss, |Γ| and SWR, with the ports' coupling factors as entered. Drawn a few times a
// second; a level missing or not yet from the same pass shows as the no-value dash.
class BenchLine : public QGroupBox {
    Q_OBJECT
public:
    BenchLine(ReadingFeed& forwardFeed, const LevelPresentation& forwardPresentation,
              const QString& forwardName, ReadingFeed& reflectedFeed,
              const LevelPresentation& reflectedPresentation, const QString& reflectedName,
              QWidget* parent = nullptr);

    // Draws the newest pair now.
    void Draw();

    static constexpr int DrawIntervalMs = 100;

private:
    // A reading's averaged level with its meter's offsets; empty when it measured none.
    static std::optional<double> Level(const std::optional<Reading>& reading,
                                       const LevelPresentation& presentation);

    const LevelPresentation& forwardPresentation_;
    const LevelPresentation& reflectedPresentation_;
    std::optional<Reading> forward_;
    std::optional<Reading> reflected_;
    QDoubleSpinBox* forwardCoupling_;
    QDoubleSpinBox* reflectedCoupling_;
    QLabel* forwardLevel_;
    QLabel* reflectedLevel_;
    QLabel* lineForward_;
    QLabel* lineReflected_;
    QLabel* lineNet_;
    QLabel* returnLoss_;
    QLabel* reflection_;
    QLabel* swr_;
    QTimer draw_;
};
