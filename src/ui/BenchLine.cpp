#include "ui/BenchLine.h"

#include "measure/LevelText.h"
#include "measure/Power.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

#include <cmath>

namespace {

QLabel* Value(QWidget* parent, const char* name) {
    auto* label = new QLabel(NoValueText, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QDoubleSpinBox* Coupling(QWidget* parent, const char* name) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0.0, 100.0);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" dB"));
    box->setKeyboardTracking(false);
    return box;
}

QString DbmText(std::optional<double> dbm) {
    return dbm ? FormatDecibels(*dbm, 2) + QStringLiteral(" dBm") : NoValueText;
}

QString DbText(std::optional<double> db) {
    if (!db) {
        return NoValueText;
    }
    return std::isinf(*db) ? QStringLiteral("\u221e")
                           : FormatDecibels(*db, 2) + QStringLiteral(" dB");
}

} // namespace

BenchLine::BenchLine(ReadingFeed& forwardFeed, const LevelPresentation& forwardPresentation,
                     const QString& forwardName, ReadingFeed& reflectedFeed,
                     const LevelPresentation& reflectedPresentation, const QString& reflectedName,
                     QWidget* parent)
    : QGroupBox(tr("Two meters: the line"), parent), forwardPresentation_(forwardPresentation),
      reflectedPresentation_(reflectedPresentation),
      forwardCoupling_(Coupling(this, "spnLineForwardCoupling")),
      reflectedCoupling_(Coupling(this, "spnLineReflectedCoupling")),
      forwardLevel_(Value(this, "lblLineForwardMeter")),
      reflectedLevel_(Value(this, "lblLineReflectedMeter")),
      lineForward_(Value(this, "lblLineForward")), lineReflected_(Value(this, "lblLineReflected")),
      lineNet_(Value(this, "lblLineNet")), returnLoss_(Value(this, "lblLineReturnLoss")),
      reflection_(Value(this, "lblLineGamma")), swr_(Value(this, "lblLineSwr")) {
    setObjectName(QStringLiteral("grpBenchLine"));
    forwardCoupling_->setMaximumWidth(forwardCoupling_->sizeHint().width());
    reflectedCoupling_->setMaximumWidth(reflectedCoupling_->sizeHint().width());
    // The ports and their couplers on the left, the line's figures beside them.
    auto* grid = new QGridLayout(this);
    const auto row = [this, grid](int at, int column, const QString& label, QWidget* value) {
        grid->addWidget(new QLabel(label, this), at, column);
        grid->addWidget(value, at, column + 1);
    };
    row(0, 0, tr("Forward port, %1").arg(forwardName), forwardLevel_);
    row(1, 0, tr("Reflected port, %1").arg(reflectedName), reflectedLevel_);
    row(2, 0, tr("Forward coupling"), forwardCoupling_);
    row(3, 0, tr("Reflected coupling"), reflectedCoupling_);
    row(0, 2, tr("Forward power"), lineForward_);
    row(1, 2, tr("Reflected power"), lineReflected_);
    row(2, 2, tr("Net power"), lineNet_);
    row(0, 4, tr("Return loss"), returnLoss_);
    row(1, 4, tr("|\u0393|"), reflection_);
    row(2, 4, tr("SWR"), swr_);
    grid->setColumnMinimumWidth(2, 24);
    grid->setColumnStretch(6, 1);
    connect(&forwardFeed, &ReadingFeed::readingTaken, this,
            [this](const Reading& reading) { forward_ = reading; });
    connect(&reflectedFeed, &ReadingFeed::readingTaken, this,
            [this](const Reading& reading) { reflected_ = reading; });
    connect(forwardCoupling_, &QDoubleSpinBox::valueChanged, this, &BenchLine::Draw);
    connect(reflectedCoupling_, &QDoubleSpinBox::valueChanged, this, &BenchLine::Draw);
    draw_.setInterval(DrawIntervalMs);
    connect(&draw_, &QTimer::timeout, this, &BenchLine::Draw);
    draw_.start();
}

std::optional<double> BenchLine::Level(const std::optional<Reading>& reading,
                                       const LevelPresentation& presentation) {
    if (!reading || !reading->Measured() || !reading->averageDbm) {
        return std::nullopt;
    }
    return presentation.WithOffset(*reading->averageDbm, reading->range, reading->frequencyHz);
}

void BenchLine::Draw() {
    // A meter whose newest reading is older than the other's took no part in the passes since
    // (fast mode measures the window's meter alone): its level is no longer current.
    const auto current = [](const std::optional<Reading>& own,
                            const std::optional<Reading>& other) {
        return own && (!other || own->timeUs >= other->timeUs) ? own : std::nullopt;
    };
    const std::optional<double> forward =
        Level(current(forward_, reflected_), forwardPresentation_);
    const std::optional<double> reflected =
        Level(current(reflected_, forward_), reflectedPresentation_);
    forwardLevel_->setText(DbmText(forward));
    reflectedLevel_->setText(DbmText(reflected));
    // The line only from the two readings of one pass.
    const bool samePass = forward_ && reflected_ && forward_->timeUs == reflected_->timeUs;
    const LineReadout line =
        ReadLine(samePass ? forward : std::nullopt, samePass ? reflected : std::nullopt,
                 {forwardCoupling_->value(), reflectedCoupling_->value()});
    lineForward_->setText(samePass ? DbmText(line.forwardDbm) : NoValueText);
    lineReflected_->setText(samePass ? DbmText(line.reflectedDbm) : NoValueText);
    lineNet_->setText(line.netWatts ? FormatWatts(*line.netWatts) : NoValueText);
    returnLoss_->setText(DbText(line.returnLossDb));
    reflection_->setText(line.reflection ? QString::number(*line.reflection, 'f', 4) : NoValueText);
    swr_->setText(SwrText(line.swr));
}
