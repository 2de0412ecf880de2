/*
 * Ties the correction widgets to shared objects: edited return losses go into the options, and
 * change signals from the options, the presentation and the frequency bring the display up to
 * date. The widgets hold no state that outranks those objects, so a change made elsewhere arrives
 * by the same path as one made here. The constructor makes the connections first and then calls
 * both Show methods to fill in the starting values.
 */
#include "ui/BenchCorrection.h"

#include "measure/LevelText.h"
#include "ui/FrequencyBox.h"
#include "ui/LossesEditing.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The box's lowest value stands for a return loss not entered.
constexpr double NotEntered = 0.0;

// Everything below the smallest permitted return loss counts as not entered, not just the exact
// lowest value. Were that minimum 1 dB, 0.4 would give no value and 1.0 would be kept.
// ShowReturnLosses makes the reverse step with value_or.
std::optional<double> ReturnLossOf(double boxValue) {
    return boxValue < MeasuringOptions::MinReturnLossDb ? std::nullopt
                                                        : std::optional<double>(boxValue);
}

} // namespace

BenchCorrection::BenchCorrection(FrequencyChoice& frequency, LevelPresentation& presentation,
                                 MeasuringOptions& options, Prompts& prompts, QWidget* parent)
    : QGroupBox(QStringLiteral("Correction"), parent), frequency_(frequency),
      presentation_(presentation), options_(options), prompts_(prompts), losses_(new QLabel(this)) {
    setObjectName(QStringLiteral("grpBenchCorrection"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    auto* box = new FrequencyBox(frequency, prompts, this);
    box->setObjectName(QStringLiteral("txtBenchFrequency"));
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("8.88888888 GHz")));
    form->addRow(QStringLiteral("Frequency"), box);

    losses_->setObjectName(QStringLiteral("lblBenchLossTotal"));
    auto* edit = new QPushButton(QStringLiteral("Edit\u2026"), this);
    edit->setObjectName(QStringLiteral("cmdBenchLosses"));
    // The frequency is read at the click, so the losses edited are those for the frequency in use
    // then, not when the group was built.
    connect(edit, &QPushButton::clicked, this,
            [this] { EditLosses(presentation_, frequency_.FrequencyHz(), prompts_, window()); });
    auto* lossRow = new QHBoxLayout;
    lossRow->addWidget(losses_, 1);
    lossRow->addWidget(edit);
    form->addRow(QStringLiteral("Losses"), lossRow);

    sourceReturnLoss_ = ReturnLossBox("spnSourceReturnLoss");
    sensorReturnLoss_ = ReturnLossBox("spnSensorReturnLoss");
    form->addRow(QStringLiteral("Source RL"), sourceReturnLoss_);
    form->addRow(QStringLiteral("Sensor RL"), sensorReturnLoss_);
    connect(sourceReturnLoss_, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { options_.SetSourceReturnLossDb(ReturnLossOf(value)); });
    connect(sensorReturnLoss_, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { options_.SetSensorReturnLossDb(ReturnLossOf(value)); });

    connect(&presentation_, &LevelPresentation::changed, this, &BenchCorrection::ShowLosses);
    connect(&frequency_, &FrequencyChoice::frequencyChanged, this, &BenchCorrection::ShowLosses);
    connect(&options_, &MeasuringOptions::changed, this, &BenchCorrection::ShowReturnLosses);
    ShowLosses();
    ShowReturnLosses();
}

QDoubleSpinBox* BenchCorrection::ReturnLossBox(const char* name) {
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(NotEntered, MeasuringOptions::MaxReturnLossDb);
    box->setDecimals(1);
    box->setSingleStep(1.0);
    box->setSuffix(QStringLiteral(" dB"));
    // Qt shows this text only at the box's minimum, which is why the range has to start at
    // NotEntered.
    box->setSpecialValueText(QStringLiteral("not entered"));
    // Otherwise typing 15 would first pass 1 on to the options.
    box->setKeyboardTracking(false);
    box->setToolTip(QStringLiteral("Return loss, for the mismatch term of the uncertainty; "
                                   "not entered leaves the term out"));
    return box;
}

void BenchCorrection::ShowLosses() {
    // An empty description, not a total of 0 dB, is what makes the label say "none"; it also
    // clears the tooltip.
    const QString described = presentation_.LossesText(frequency_.FrequencyHz());
    losses_->setText(described.isEmpty()
                         ? QStringLiteral("none")
                         : FormatDecibels(presentation_.LossDb(frequency_.FrequencyHz()), 1, true) +
                               QStringLiteral(" dB"));
    losses_->setToolTip(described);
}

void BenchCorrection::ShowReturnLosses() {
    // Without the blockers setValue would write the shown value back to the options. The boxes
    // round to one decimal, so a return loss of 20.04 set elsewhere would come back as 20.0.
    const QSignalBlocker source(sourceReturnLoss_);
    const QSignalBlocker sensor(sensorReturnLoss_);
    sourceReturnLoss_->setValue(options_.SourceReturnLossDb().value_or(NotEntered));
    sensorReturnLoss_->setValue(options_.SensorReturnLossDb().value_or(NotEntered));
}
