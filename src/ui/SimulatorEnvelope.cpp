#include "ui/SimulatorEnvelope.h"

#include "sim/RfSource.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

#include <chrono>

namespace {

using Shape = EnvelopeSetup::Shape;

// In the order of EnvelopeSetup::Shape.
constexpr const char* ShapeNames[] = {"Steady", "Two tones", "Keyed", "Rayleigh"};
constexpr int MaxKeyedMs = 60'000;

QSpinBox* MillisecondsBox(QWidget* parent, const char* name, int lowest, SimTime time) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(lowest, MaxKeyedMs);
    box->setSuffix(QStringLiteral(" ms"));
    box->setKeyboardTracking(false);
    box->setValue(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(time).count()));
    return box;
}

} // namespace

SimulatorEnvelope::SimulatorEnvelope(RfSource& rf, QWidget* parent)
    : QWidget(parent), rf_(rf), shape_(new QComboBox(this)), spacing_(new QDoubleSpinBox(this)),
      onMs_(MillisecondsBox(this, "spnKeyedOn", 0, rf.Envelope().onTime)),
      offMs_(MillisecondsBox(this, "spnKeyedOff", 0, rf.Envelope().offTime)),
      toneSettings_(new QWidget(this)), keyedSettings_(new QWidget(this)) {
    setObjectName(QStringLiteral("SimulatorEnvelope"));
    shape_->setObjectName(QStringLiteral("cboEnvelope"));
    for (const char* name : ShapeNames) {
        shape_->addItem(QString::fromLatin1(name));
    }
    shape_->setCurrentIndex(static_cast<int>(rf.Envelope().shape));
    spacing_->setObjectName(QStringLiteral("spnToneSpacing"));
    spacing_->setRange(1.0, 1e6);
    spacing_->setDecimals(1);
    spacing_->setSuffix(QStringLiteral(" Hz"));
    spacing_->setKeyboardTracking(false);
    spacing_->setValue(rf.Envelope().toneSpacingHz);
    spacing_->setToolTip(tr("The two tones' spacing: their beat's rate"));

    auto* tone = new QHBoxLayout(toneSettings_);
    tone->setContentsMargins(0, 0, 0, 0);
    tone->addWidget(new QLabel(tr("apart"), toneSettings_));
    tone->addWidget(spacing_);
    auto* keyed = new QHBoxLayout(keyedSettings_);
    keyed->setContentsMargins(0, 0, 0, 0);
    keyed->addWidget(new QLabel(tr("on"), keyedSettings_));
    keyed->addWidget(onMs_);
    keyed->addWidget(new QLabel(tr("off"), keyedSettings_));
    keyed->addWidget(offMs_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(shape_);
    row->addWidget(toneSettings_);
    row->addWidget(keyedSettings_);
    row->addStretch(1);

    connect(shape_, &QComboBox::currentIndexChanged, this, &SimulatorEnvelope::Apply);
    connect(spacing_, &QDoubleSpinBox::valueChanged, this, &SimulatorEnvelope::Apply);
    connect(onMs_, &QSpinBox::valueChanged, this, &SimulatorEnvelope::Apply);
    connect(offMs_, &QSpinBox::valueChanged, this, &SimulatorEnvelope::Apply);
    ShowPlayed();
}

void SimulatorEnvelope::Apply() {
    EnvelopeSetup setup = rf_.Envelope();
    setup.shape = static_cast<Shape>(std::clamp(shape_->currentIndex(), 0, 3));
    setup.toneSpacingHz = spacing_->value();
    setup.onTime = std::chrono::milliseconds(onMs_->value());
    setup.offTime = std::chrono::milliseconds(offMs_->value());
    // Keyed on and off both 0 is refused: the boxes go back to what is played.
    rf_.SetEnvelope(setup);
    ShowPlayed();
}

void SimulatorEnvelope::ShowPlayed() {
    const EnvelopeSetup& played = rf_.Envelope();
    const QSignalBlocker shapeBlocker(shape_);
    const QSignalBlocker onBlocker(onMs_);
    const QSignalBlocker offBlocker(offMs_);
    shape_->setCurrentIndex(static_cast<int>(played.shape));
    onMs_->setValue(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(played.onTime).count()));
    offMs_->setValue(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(played.offTime).count()));
    toneSettings_->setVisible(played.shape == Shape::TwoTone);
    keyedSettings_->setVisible(played.shape == Shape::Keyed);
}
