#include "ui/CalibrationEditorLiveReading.h"

#include "calibration/CalRangeLabel.h"
#include "measure/LevelConversion.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

CalibrationEditorLiveReading::CalibrationEditorLiveReading(SharedState& state, MeterLink& link,
                                                           MainView& view, QWidget* parent)
    : QGroupBox(QStringLiteral("Live reading"), parent), m_(state), link_(link), view_(view),
      chkLiveReading_(new QCheckBox(QStringLiteral("Read the meter"), this)),
      lblLiveReading_(new QLabel(this)) {
    setObjectName(QStringLiteral("fraLiveReading"));
    chkLiveReading_->setObjectName(QStringLiteral("chkLiveReading"));
    chkLiveReading_->setChecked(true);
    lblLiveReading_->setObjectName(QStringLiteral("lblLiveReading"));
    lblLiveReading_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkLiveReading_);
    layout->addWidget(lblLiveReading_);

    timer_.setInterval(TickMs);
    connect(&timer_, &QTimer::timeout, this, &CalibrationEditorLiveReading::OnTick);
    connect(chkLiveReading_, &QCheckBox::toggled, this, &CalibrationEditorLiveReading::OnToggled);
}

void CalibrationEditorLiveReading::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    OnToggled(chkLiveReading_->isChecked());
}

void CalibrationEditorLiveReading::hideEvent(QHideEvent* event) {
    QGroupBox::hideEvent(event);
    timer_.stop();
}

void CalibrationEditorLiveReading::OnToggled(bool on) {
    if (!on || !isVisible()) {
        timer_.stop();
        return;
    }
    lblLiveReading_->setText(m_.DeviceOpen ? QStringLiteral("Waiting for a reading\u2026")
                                           : QStringLiteral("No meter is open."));
    timer_.start();
}

QString CalibrationEditorLiveReading::RangeText() const {
    if (m_.SelectedRange < 1 || m_.SelectedRange > SharedState::RangeCount) {
        return QStringLiteral("No range selected");
    }
    return CalRangeLabel(m_.SelectedRange, view_.RangeCaption(m_.SelectedRange));
}

void CalibrationEditorLiveReading::OnTick() {
    if (!m_.DeviceOpen) {
        lblLiveReading_->setText(QStringLiteral("No meter is open."));
        return;
    }
    const ReadingOutcome reading = link_.TakeReading();
    if (!reading.Ok()) {
        chkLiveReading_->setChecked(false);
        lblLiveReading_->setText(
            reading.status == ReadingStatus::Failed
                ? QStringLiteral("The meter failed; the main window's status line says why. "
                                 "Tick the box to try again.")
                : MeterLink::NoReadingText + QStringLiteral(" Tick the box to try again."));
        return;
    }
    const int rule = view_.FullCalibrationState();
    const std::optional<float> level = LevelByRule(m_, rule, static_cast<float>(reading.count));
    lblLiveReading_->setText(RangeText() + QStringLiteral(": count %1, ").arg(reading.count) +
                             (level ? FormatLevel(*level) : QStringLiteral("no level")) +
                             (rule == 1 ? QStringLiteral(" by the full calibration")
                                        : QStringLiteral(" by the quick calibration")));
}
