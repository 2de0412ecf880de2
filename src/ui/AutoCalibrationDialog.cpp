#include "ui/AutoCalibrationDialog.h"

#include "calibration/AutoCalibration.h"
#include "calibration/CalFolder.h"
#include "calibration/CalibrationOutput.h"
#include "calibration/FastPointSampler.h"
#include "calibration/FrequencyText.h"
#include "calibration/WholeFileWrite.h"
#include "state/MeterHold.h"
#include "state/SettingKeys.h"
#include "ui/AutoCalibrationChart.h"
#include "ui/BenchFileChoice.h"
#include "ui/NamedWidgets.h"
#include "ui/PlanFields.h"

#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString PlanFilters = QStringLiteral("Calibration plans (*.plan)|*.plan|All Files (*.*)|*.*");

const QString DefaultFrequencies = QStringLiteral("10 MHz to 1 GHz step 50 MHz");
const QString DefaultLevels = QStringLiteral("-60 to 0 step 1");
constexpr double DefaultMaxLevelDbm = 0.0;

QLineEdit* TextField(QWidget* parent, const char* name, const QString& placeholder) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(placeholder);
    field->setMinimumWidth(260);
    return field;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    // Enter in a plan field must not start a run.
    QPushButton* button = NamedButton(parent, name, text);
    button->setAutoDefault(false);
    return button;
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString TimeLeftText(qint64 msLeft) {
    if (msLeft < 0) {
        return QStringLiteral("Time left: not known yet");
    }
    const qint64 seconds = (msLeft + 999) / 1000;
    if (seconds < 60) {
        return QStringLiteral("About %1 s left").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("About %1 min %2 s left").arg(seconds / 60).arg(seconds % 60);
    }
    return QStringLiteral("About %1 h %2 min left").arg(seconds / 3600).arg(seconds / 60 % 60);
}

// The stored text of `key`, or `fallback` when there is none.
QString Stored(SettingsStore& store, const QString& key, const QString& fallback) {
    return store.StoredText(key).value_or(fallback);
}

} // namespace

AutoCalibrationDialog::AutoCalibrationDialog(const AutoCalibrationParts& parts,
                                             const InstrumentFactory& instruments,
                                             const QString& defaultGenerator, QWidget* owner)
    : QDialog(owner), m_(parts.state), store_(parts.store), view_(parts.view), link_(parts.link),
      acquisition_(parts.acquisition), clock_(parts.clock), pump_(parts.pump),
      prompts_(parts.prompts), instruments_(instruments), defaultGenerator_(defaultGenerator) {
    setObjectName(QStringLiteral("frmAutoCalibration"));
    setWindowTitle(QStringLiteral("Automatic calibration"));
    // Window-modal, as the quick calibration: the simulator panel and the bench stay usable.
    setWindowModality(Qt::WindowModal);
    BuildWindow();
    LoadSettings();
    SetRunning(false);
}

AutoCalibrationDialog::~AutoCalibrationDialog() = default;

QString AutoCalibrationDialog::OutputFilters() {
    return QStringLiteral("Frequency calibrations (*.fcal)|*.fcal|Calibration Files (*.cal)|"
                          "*.cal|All Files (*.*)|*.*");
}

void AutoCalibrationDialog::BuildWindow() {
    auto* planBox = new QGroupBox(QStringLiteral("Plan"), this);
    planBox->setObjectName(QStringLiteral("grpPlan"));
    auto* planForm = new QFormLayout(planBox);
    frequencies_ = TextField(this, "txtFrequencies", DefaultFrequencies);
    frequencies_->setToolTip(QStringLiteral("\"FROM to TO step STEP\" or a list: "
                                            "\"10 MHz, 433 MHz, 2.4 GHz\""));
    levels_ = TextField(this, "txtLevels", DefaultLevels);
    levels_->setToolTip(QStringLiteral("Levels in dBm: \"-60 to 0 step 1\" or a list: "
                                       "\"-60, -40, -20, 0\""));
    settle_ = new QSpinBox(this);
    settle_->setObjectName(QStringLiteral("spnSettle"));
    settle_->setRange(0, static_cast<int>(CalibrationPlan::MaxSettle.count()));
    settle_->setSuffix(QStringLiteral(" ms"));
    settle_->setToolTip(QStringLiteral("How long each new level is left to settle before the "
                                       "meter measures it"));
    readings_ = new QSpinBox(this);
    readings_->setObjectName(QStringLiteral("spnReadings"));
    readings_->setRange(1, CalibrationPlan::MaxReadingsPerPoint);
    maxLevel_ = new QDoubleSpinBox(this);
    maxLevel_->setObjectName(QStringLiteral("spnMaxLevel"));
    maxLevel_->setRange(-150.0, 60.0);
    maxLevel_->setDecimals(2);
    maxLevel_->setSuffix(QStringLiteral(" dBm"));
    maxLevel_->setToolTip(QStringLiteral("The generator is never set above this level: what the "
                                         "meter and everything between may take"));
    planForm->addRow(QStringLiteral("&Frequencies"), frequencies_);
    planForm->addRow(QStringLiteral("&Levels"), levels_);
    planForm->addRow(QStringLiteral("&Settle time"), settle_);
    planForm->addRow(QStringLiteral("&Readings per point"), readings_);
    planForm->addRow(QStringLiteral("&Maximum level"), maxLevel_);
    planSummary_ = WrappingLabel(this, "lblPlanSummary");
    planForm->addRow(planSummary_);
    auto* planButtons = new QHBoxLayout;
    QPushButton* loadPlan = Button(this, "cmdLoadPlan", QStringLiteral("Load plan\u2026"));
    QPushButton* savePlan = Button(this, "cmdSavePlan", QStringLiteral("Save plan\u2026"));
    planButtons->addWidget(loadPlan);
    planButtons->addWidget(savePlan);
    planButtons->addStretch(1);
    planForm->addRow(planButtons);

    auto* instrumentBox = new QGroupBox(QStringLiteral("Instruments"), this);
    instrumentBox->setObjectName(QStringLiteral("grpInstruments"));
    auto* instrumentForm = new QFormLayout(instrumentBox);
    generator_ = TextField(this, "txtGenerator", QStringLiteral("TCPIP::host::5025::SOCKET"));
    reference_ = TextField(this, "txtReference", QStringLiteral("none: the generator's levels"));
    reference_->setToolTip(QStringLiteral("A power meter reading the same level through a "
                                          "splitter; the calibration then follows its readings"));
    instrumentForm->addRow(QStringLiteral("&Generator"), generator_);
    instrumentForm->addRow(QStringLiteral("R&eference meter"), reference_);

    auto* outputBox = new QGroupBox(QStringLiteral("Result"), this);
    outputBox->setObjectName(QStringLiteral("grpOutput"));
    auto* outputRow = new QHBoxLayout(outputBox);
    output_ = TextField(this, "txtOutput", QStringLiteral("a .fcal or .cal file"));
    output_->setToolTip(QStringLiteral(".fcal: a frequency calibration of every frequency; .cal: "
                                       "a calibration file of four ranges from four frequencies"));
    QPushButton* browse = Button(this, "cmdBrowseOutput", QStringLiteral("&Browse\u2026"));
    outputRow->addWidget(output_, 1);
    outputRow->addWidget(browse);

    auto* setup = new QVBoxLayout;
    setup->addWidget(planBox);
    setup->addWidget(instrumentBox);
    setup->addWidget(outputBox);
    setup->addStretch(1);

    chart_ = new AutoCalibrationChart(this);
    frequencyNow_ = WrappingLabel(this, "lblFrequencyNow");
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("prgPoints"));
    progress_->setFormat(QStringLiteral("%v of %m points"));
    timeLeft_ = WrappingLabel(this, "lblTimeLeft");
    runState_ = WrappingLabel(this, "lblRunState");
    auto* live = new QVBoxLayout;
    live->addWidget(chart_, 1);
    live->addWidget(frequencyNow_);
    live->addWidget(progress_);
    live->addWidget(timeLeft_);
    live->addWidget(runState_);

    auto* columns = new QHBoxLayout;
    columns->addLayout(setup);
    columns->addLayout(live, 1);

    start_ = Button(this, "cmdStart", QStringLiteral("S&tart"));
    cancel_ = Button(this, "cmdCancelRun", QStringLiteral("&Cancel"));
    savePartial_ = Button(this, "cmdSavePartial", QStringLiteral("Save &partial result\u2026"));
    close_ = Button(this, "cmdClose", QStringLiteral("Cl&ose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    buttons->addWidget(savePartial_);
    buttons->addStretch(1);
    buttons->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    setupControls_ = {frequencies_, levels_,    settle_,    readings_, maxLevel_, loadPlan,
                      savePlan,     generator_, reference_, output_,   browse};

    for (QLineEdit* field : {frequencies_, levels_}) {
        connect(field, &QLineEdit::textChanged, this, &AutoCalibrationDialog::ShowPlanSummary);
    }
    connect(settle_, &QSpinBox::valueChanged, this, &AutoCalibrationDialog::ShowPlanSummary);
    connect(readings_, &QSpinBox::valueChanged, this, &AutoCalibrationDialog::ShowPlanSummary);
    connect(maxLevel_, &QDoubleSpinBox::valueChanged, this,
            &AutoCalibrationDialog::ShowPlanSummary);
    connect(output_, &QLineEdit::textChanged, this, &AutoCalibrationDialog::ShowPlanSummary);
    connect(loadPlan, &QPushButton::clicked, this, &AutoCalibrationDialog::OnLoadPlan);
    connect(savePlan, &QPushButton::clicked, this, &AutoCalibrationDialog::OnSavePlan);
    connect(browse, &QPushButton::clicked, this, &AutoCalibrationDialog::OnBrowseOutput);
    connect(start_, &QPushButton::clicked, this, &AutoCalibrationDialog::OnStart);
    connect(cancel_, &QPushButton::clicked, this, &AutoCalibrationDialog::OnCancel);
    connect(savePartial_, &QPushButton::clicked, this, &AutoCalibrationDialog::OnSavePartial);
    connect(close_, &QPushButton::clicked, this, &AutoCalibrationDialog::reject);
}

void AutoCalibrationDialog::LoadSettings() {
    frequencies_->setText(Stored(store_, SettingKeys::AutoCalFrequencies, DefaultFrequencies));
    levels_->setText(Stored(store_, SettingKeys::AutoCalLevels, DefaultLevels));
    const PlanFields defaults;
    bool ok = false;
    const int settle = Stored(store_, SettingKeys::AutoCalSettleMs, QString()).toInt(&ok);
    settle_->setValue(ok ? settle : defaults.settleMs);
    const int readings = Stored(store_, SettingKeys::AutoCalReadings, QString()).toInt(&ok);
    readings_->setValue(ok ? readings : defaults.readingsPerPoint);
    const double maxLevel =
        QLocale::c().toDouble(Stored(store_, SettingKeys::AutoCalMaxLevelDbm, QString()), &ok);
    maxLevel_->setValue(ok ? maxLevel : DefaultMaxLevelDbm);
    generator_->setText(Stored(store_, SettingKeys::AutoCalGenerator, defaultGenerator_));
    reference_->setText(Stored(store_, SettingKeys::AutoCalReference, QString()));
    output_->setText(Stored(store_, SettingKeys::AutoCalOutput,
                            CalFolder() + QStringLiteral("/automatic.fcal")));
    ShowPlanSummary();
}

void AutoCalibrationDialog::StoreSettings() {
    const auto keep = [this](const QString& key, const QString& text) {
        // Unchanged values are not written again: every configuration write reaches the disk.
        if (store_.StoredText(key) != text) {
            store_.WriteSetting(key, text);
        }
    };
    keep(SettingKeys::AutoCalFrequencies, frequencies_->text().trimmed());
    keep(SettingKeys::AutoCalLevels, levels_->text().trimmed());
    keep(SettingKeys::AutoCalSettleMs, QString::number(settle_->value()));
    keep(SettingKeys::AutoCalReadings, QString::number(readings_->value()));
    keep(SettingKeys::AutoCalMaxLevelDbm,
         QLocale::c().toString(maxLevel_->value(), 'g', QLocale::FloatingPointShortest));
    keep(SettingKeys::AutoCalGenerator, generator_->text().trimmed());
    keep(SettingKeys::AutoCalReference, reference_->text().trimmed());
    keep(SettingKeys::AutoCalOutput, output_->text().trimmed());
}

void AutoCalibrationDialog::ShowPlanSummary() {
    const PlanRead read = PlanOfFields({frequencies_->text(), levels_->text(), settle_->value(),
                                        readings_->value(), maxLevel_->value()});
    if (!read.plan) {
        planSummary_->setStyleSheet(QStringLiteral("color: #b00000"));
        planSummary_->setText(read.error);
        return;
    }
    if (!Running()) {
        // Between runs the bar tells how many points the plan shown would measure.
        progress_->setRange(0, static_cast<int>(read.plan->PointCount()));
        progress_->setValue(0);
    }
    QString problem;
    if (!output_->text().trimmed().isEmpty()) {
        problem = PlanProblemFor(*read.plan, KindOfOutput(output_->text().trimmed()));
    }
    planSummary_->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
    planSummary_->setText(problem.isEmpty()
                              ? QStringLiteral("%1 frequencies \u00d7 %2 levels: %3 points")
                                    .arg(read.plan->frequenciesHz.size())
                                    .arg(read.plan->levelsDbm.size())
                                    .arg(read.plan->PointCount())
                              : problem);
}

void AutoCalibrationDialog::SetRunning(bool running) {
    for (QWidget* control : setupControls_) {
        control->setEnabled(!running);
    }
    start_->setEnabled(!running);
    cancel_->setEnabled(running);
    savePartial_->setEnabled(!running && !lastPoints_.empty());
}

QString AutoCalibrationDialog::FileFolder() const {
    const QString output = output_->text().trimmed();
    return output.isEmpty() ? CalFolder() : QFileInfo(output).absolutePath();
}

void AutoCalibrationDialog::OnLoadPlan() {
    const std::optional<QString> chosen = prompts_.AskOpenFile({FileFolder(), PlanFilters, 1});
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const PlanRead read = ReadPlanFile(*chosen);
    if (!read.plan) {
        prompts_.ShowMessage(read.error + QStringLiteral("\nThe plan shown stays as it was."),
                             PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    const PlanFields fields = FieldsOfPlan(*read.plan);
    frequencies_->setText(fields.frequencies);
    levels_->setText(fields.levels);
    settle_->setValue(fields.settleMs);
    readings_->setValue(fields.readingsPerPoint);
    maxLevel_->setValue(fields.maxLevelDbm);
}

void AutoCalibrationDialog::OnSavePlan() {
    const PlanRead read = PlanOfFields({frequencies_->text(), levels_->text(), settle_->value(),
                                        readings_->value(), maxLevel_->value()});
    if (!read.plan) {
        prompts_.ShowMessage(read.error + QStringLiteral("\nNothing was saved."), PromptButtons::Ok,
                             PromptIcon::Warning);
        return;
    }
    const std::optional<QString> chosen =
        AskFileToWrite(prompts_, PlanFilters, QStringLiteral("plan"), FileFolder());
    if (!chosen) {
        return;
    }
    const FileWriteResult written = WriteWholeFile(*chosen, PlanText(*read.plan));
    if (!written.ok) {
        prompts_.ShowMessage(QStringLiteral("The plan could not be saved to %1 (%2).")
                                 .arg(Native(*chosen), written.description),
                             PromptButtons::Ok, PromptIcon::Warning);
    }
}

void AutoCalibrationDialog::OnBrowseOutput() {
    const QString current = output_->text().trimmed();
    const int filter = KindOfOutput(current) == CalibrationKind::RangeTable ? 2 : 1;
    const std::optional<QString> chosen =
        prompts_.AskSaveFile({current.isEmpty() ? CalFolder() : current, OutputFilters(), filter});
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".fcal");
    }
    // Whether it may be replaced is asked when a run starts, before anything is measured.
    output_->setText(Native(path));
}

std::optional<CalibrationPlan> AutoCalibrationDialog::CheckedPlan() {
    const auto refuse = [this](const QString& why) {
        prompts_.ShowMessage(why, PromptButtons::Ok, PromptIcon::Warning);
        return std::optional<CalibrationPlan>();
    };
    const PlanRead read = PlanOfFields({frequencies_->text(), levels_->text(), settle_->value(),
                                        readings_->value(), maxLevel_->value()});
    if (!read.plan) {
        return refuse(read.error);
    }
    const QString output = output_->text().trimmed();
    if (output.isEmpty()) {
        return refuse(QStringLiteral("Choose the file the calibration is written to (.fcal for a "
                                     "frequency calibration, .cal for four ranges)."));
    }
    if (QFileInfo(output).isDir()) {
        return refuse(QStringLiteral("%1 is a folder: choose a file to write the calibration to.")
                          .arg(Native(output)));
    }
    if (const QString problem = PlanProblemFor(*read.plan, KindOfOutput(output));
        !problem.isEmpty()) {
        return refuse(problem);
    }
    if (generator_->text().trimmed().isEmpty()) {
        return refuse(QStringLiteral("Give the signal generator's resource, as "
                                     "TCPIP::host::port::SOCKET."));
    }
    if (!m_.DeviceOpen) {
        return refuse(QStringLiteral("The meter is not connected. Connect it (Re-connect in the "
                                     "main window) and start again."));
    }
    return read.plan;
}

bool AutoCalibrationDialog::ConfirmReplacing(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return true;
    }
    return prompts_.ShowMessage(QStringLiteral("%1 already exists.\nReplace it with the new "
                                               "calibration? It is replaced only when the run "
                                               "completes.")
                                    .arg(Native(path)),
                                PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::Yes;
}

void AutoCalibrationDialog::OnStart() {
    if (Running()) {
        return;
    }
    const std::optional<CalibrationPlan> plan = CheckedPlan();
    if (!plan) {
        return;
    }
    const QString output =
        QFileInfo(QDir::fromNativeSeparators(output_->text().trimmed())).absoluteFilePath();
    if (!ConfirmReplacing(output)) {
        return;
    }
    StoreSettings();

    QString problem;
    const QString generatorResource = generator_->text().trimmed();
    std::unique_ptr<SignalSource> generator =
        instruments_.generator ? instruments_.generator(generatorResource, problem) : nullptr;
    if (!generator) {
        prompts_.ShowMessage(
            QStringLiteral("The generator %1 cannot be used: %2")
                .arg(generatorResource, problem.isEmpty()
                                            ? QStringLiteral("this program has no generator client")
                                            : problem),
            PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    std::unique_ptr<ReferenceMeter> reference;
    const QString referenceResource = reference_->text().trimmed();
    if (!referenceResource.isEmpty()) {
        reference =
            instruments_.reference ? instruments_.reference(referenceResource, problem) : nullptr;
        if (!reference) {
            prompts_.ShowMessage(
                QStringLiteral("The reference meter %1 cannot be used: %2")
                    .arg(referenceResource,
                         problem.isEmpty()
                             ? QStringLiteral("this program has no reference meter client")
                             : problem),
                PromptButtons::Ok, PromptIcon::Warning);
            return;
        }
    }
    lastOutput_ = output;
    Measure(*plan, *generator, reference.get());
}

void AutoCalibrationDialog::Measure(const CalibrationPlan& plan, SignalSource& generator,
                                    ReferenceMeter* reference) {
    // The measuring loop ends at its next pass, and what it left in flight is read away, so
    // that every count of the run is the run's own.
    m_.StopRequested = true;
    pump_.RunPendingEvents();
    const MeterHold hold(m_, HolderName());
    link_.DrainBatches();

    FastPointSampler sampler(m_, link_, acquisition_.Options());
    AutoCalibration run(plan, generator, reference, sampler, clock_, pump_);
    const double lowest = plan.levelsDbm.front();
    const double highest = plan.levelsDbm.back();
    connect(&run, &AutoCalibration::frequencyBegun, this,
            [this, lowest, highest](double frequencyHz) {
                chart_->BeginFrequency(frequencyHz, lowest, highest);
                frequencyNow_->setText(
                    QStringLiteral("Measuring at %1").arg(FormatFrequency(frequencyHz)));
            });
    connect(&run, &AutoCalibration::pointMeasured, chart_, &AutoCalibrationChart::Add);
    connect(&run, &AutoCalibration::progressed, this, [this](int done, int total, qint64 msLeft) {
        progress_->setRange(0, total);
        progress_->setValue(done);
        timeLeft_->setText(TimeLeftText(msLeft));
    });

    lastPoints_.clear();
    chart_->Clear();
    progress_->setRange(0, static_cast<int>(plan.PointCount()));
    progress_->setValue(0);
    frequencyNow_->setText(QStringLiteral("Preparing the instruments\u2026"));
    timeLeft_->clear();
    runState_->clear();
    run_ = &run;
    SetRunning(true);
    const CalibrationEnd end = run.Run();
    run_ = nullptr;
    Finish(run, end);
}

void AutoCalibrationDialog::OnCancel() {
    if (run_ != nullptr) {
        run_->Cancel();
        cancel_->setEnabled(false);
        frequencyNow_->setText(QStringLiteral("Cancelling\u2026"));
    }
}

void AutoCalibrationDialog::closeEvent(QCloseEvent* event) {
    if (Running()) {
        // The run ends at its next step; the window closes once it has.
        event->ignore();
        closeAfterRun_ = true;
        OnCancel();
        return;
    }
    StoreSettings();
    QDialog::closeEvent(event);
}

void AutoCalibrationDialog::reject() {
    if (Running()) {
        closeAfterRun_ = true;
        OnCancel();
        return;
    }
    StoreSettings();
    QDialog::reject();
}
