#include "ui/SimulatorPanel.h"

#include "calibration/FrequencyText.h"
#include "sim/SimFunction.h"
#include "sim/SimulatedD2xx.h"
#include "sim/SimulatedDriver.h"
#include "sim/SimulatedGenerator.h"
#include "ui/SimulatorEnvelope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <chrono>
#include <climits>
#include <cmath>

namespace {

// The slider moves in tenths of a dB.
constexpr double SliderSteps = 10.0;

int SliderPosition(double levelDbm) {
    return static_cast<int>(std::lround(levelDbm * SliderSteps));
}

} // namespace

SimulatorPanel::SimulatorPanel(SimulatedD2xx& simulator, QWidget* parent)
    : SimulatorPanel(simulator.Driver(), parent) {}

SimulatorPanel::SimulatorPanel(SimulatedDriver& driver, QWidget* parent)
    : QWidget(parent), driver_(driver), levelSlider_(new QSlider(Qt::Horizontal, this)),
      levelBox_(new QDoubleSpinBox(this)), adcPower_(new QCheckBox(tr("ADC power on"), this)),
      moduleAttached_(new QCheckBox(tr("Module attached"), this)),
      conversion_(new QDoubleSpinBox(this)), failFunction_(new QComboBox(this)),
      failStatus_(new QSpinBox(this)), arm_(new QPushButton(tr("Arm"), this)),
      armed_(new QLabel(this)) {
    setObjectName(QStringLiteral("SimulatorPanel"));
    setWindowTitle(QStringLiteral("Wattline meter simulator"));

    levelSlider_->setObjectName(QStringLiteral("sldLevel"));
    levelSlider_->setRange(SliderPosition(RfSource::MinimumLevelDbm),
                           SliderPosition(RfSource::MaximumLevelDbm));
    levelBox_->setObjectName(QStringLiteral("spnLevel"));
    levelBox_->setRange(RfSource::MinimumLevelDbm, RfSource::MaximumLevelDbm);
    levelBox_->setDecimals(1);
    levelBox_->setSingleStep(0.1);
    levelBox_->setSuffix(QStringLiteral(" dBm"));
    // Typed text takes effect once finished (Return, focus leaving, arrow keys): per keystroke,
    // "-35.5" would pass through -3 and -35 dBm, and the box rewritten under the cursor would
    // lose the decimal.
    levelBox_->setKeyboardTracking(false);
    adcPower_->setObjectName(QStringLiteral("chkAdcPower"));
    moduleAttached_->setObjectName(QStringLiteral("chkModuleAttached"));
    conversion_->setObjectName(QStringLiteral("spnConversionTime"));
    conversion_->setRange(0.0, 1000.0);
    conversion_->setDecimals(1);
    conversion_->setSuffix(QStringLiteral(" µs"));
    conversion_->setKeyboardTracking(false);
    conversion_->setToolTip(tr("How long the ADC converts after chip select falls"));
    failFunction_->setObjectName(QStringLiteral("cboFailFunction"));
    for (const SimFunction function : AllSimFunctions) {
        failFunction_->addItem(QString::fromLatin1(SimFunctionName(function)));
    }
    failStatus_->setObjectName(QStringLiteral("spnFailStatus"));
    failStatus_->setRange(0, INT_MAX);
    failStatus_->setValue(static_cast<int>(FT_IO_ERROR));
    arm_->setObjectName(QStringLiteral("cmdArm"));
    armed_->setObjectName(QStringLiteral("lblArmed"));

    ShowModule();

    auto* level = new QHBoxLayout;
    level->addWidget(levelSlider_, 1);
    level->addWidget(levelBox_);
    auto* fault = new QHBoxLayout;
    fault->addWidget(failFunction_, 1);
    fault->addWidget(new QLabel(tr("status"), this));
    fault->addWidget(failStatus_);
    fault->addWidget(arm_);
    auto* form = new QFormLayout(this);
    if (const std::size_t modules = driver_.Devices().ModuleCount(); modules > 1) {
        moduleChoice_ = new QComboBox(this);
        moduleChoice_->setObjectName(QStringLiteral("cboSimModule"));
        for (std::size_t module = 0; module < modules; ++module) {
            moduleChoice_->addItem(QString::fromStdString(UsbDeviceList::ModuleSerial(module)));
        }
        form->addRow(tr("Module"), moduleChoice_);
        connect(moduleChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0) {
                module_ = static_cast<std::size_t>(index);
                ShowModule();
            }
        });
    }
    form->addRow(tr("Input level"), level);
    form->addRow(tr("Envelope"), new SimulatorEnvelope(driver_.Rf(), this));
    form->addRow(adcPower_);
    form->addRow(moduleAttached_);
    form->addRow(tr("ADC conversion time"), conversion_);
    form->addRow(tr("Fail the next call of"), fault);
    form->addRow(armed_);

    connect(levelSlider_, &QSlider::valueChanged, this, [this](int position) {
        driver_.Rf(module_).SetLevelDbm(position / SliderSteps);
        ShowLevel(driver_.Rf(module_).LevelDbm());
    });
    connect(levelBox_, &QDoubleSpinBox::valueChanged, this, [this](double levelDbm) {
        driver_.Rf(module_).SetLevelDbm(levelDbm);
        ShowLevel(driver_.Rf(module_).LevelDbm());
    });
    connect(adcPower_, &QCheckBox::toggled, this,
            [this](bool on) { driver_.Adc(module_).SetPowered(on); });
    connect(moduleAttached_, &QCheckBox::toggled, this,
            [this](bool attached) { driver_.Devices().SetModuleAttached(module_, attached); });
    connect(conversion_, &QDoubleSpinBox::valueChanged, this, [this](double microseconds) {
        driver_.Adc(module_).SetConversionTime(std::chrono::duration_cast<SimTime>(
            std::chrono::duration<double, std::micro>(microseconds)));
    });
    connect(arm_, &QPushButton::clicked, this, &SimulatorPanel::ArmFault);
}

void SimulatorPanel::ShowModule() {
    ShowLevel(driver_.Rf(module_).LevelDbm());
    const QSignalBlocker powerBlocker(adcPower_);
    const QSignalBlocker attachedBlocker(moduleAttached_);
    const QSignalBlocker conversionBlocker(conversion_);
    adcPower_->setChecked(driver_.Adc(module_).Powered());
    moduleAttached_->setChecked(driver_.Devices().ModuleAttached(module_));
    conversion_->setValue(
        std::chrono::duration<double, std::micro>(driver_.Adc(module_).ConversionTime()).count());
    // A simulated generator drives the first module's input alone.
    const bool driven = generator_ != nullptr && module_ == 0;
    levelSlider_->setEnabled(!driven);
    levelBox_->setEnabled(!driven);
}

void SimulatorPanel::Present() {
    show();
    raise();
    activateWindow();
}

void SimulatorPanel::FollowGenerator(const SimulatedGenerator& generator) {
    levelSlider_->setEnabled(false);
    levelBox_->setEnabled(false);
    const QString tip = tr("Set by the simulated signal generator");
    levelSlider_->setToolTip(tip);
    levelBox_->setToolTip(tip);
    if (generator_ == nullptr) {
        generator_ = new QLabel(this);
        generator_->setObjectName(QStringLiteral("lblGenerator"));
        generator_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        static_cast<QFormLayout*>(layout())->insertRow(1, tr("Generator"), generator_);
    }
    const auto show = [this, &generator] {
        generator_->setText(tr("%1, %2 dBm, output %3")
                                .arg(FormatFrequency(generator.FrequencyHz()),
                                     QString::number(generator.LevelDbm(), 'f', 2),
                                     generator.Output() ? tr("on") : tr("off")));
        ShowLevel(driver_.Rf(module_).LevelDbm());
    };
    connect(&generator, &SimulatedGenerator::changed, generator_, show);
    show();
}

void SimulatorPanel::ShowLevel(double levelDbm) {
    const QSignalBlocker sliderBlocker(levelSlider_);
    const QSignalBlocker boxBlocker(levelBox_);
    levelSlider_->setValue(SliderPosition(levelDbm));
    levelBox_->setValue(levelDbm);
}

void SimulatorPanel::ArmFault() {
    const int index = failFunction_->currentIndex();
    if (index < 0 || index >= static_cast<int>(AllSimFunctions.size())) {
        return;
    }
    const SimFunction function = AllSimFunctions[static_cast<std::size_t>(index)];
    const auto status = static_cast<FT_STATUS>(failStatus_->value());
    driver_.Faults().FailNextCall(function, status);
    armed_->setText(tr("Armed: the next %1 returns %2")
                        .arg(QString::fromLatin1(SimFunctionName(function)))
                        .arg(status));
}
