// Tools > Automatic calibration on the simulated meter, with a generator wired to its input: the
// plan's checks, a run that writes the calibration and its report, a run that is cancelled,
// closed or fails, the partial result, the plan files and the settings kept between openings.

#include "calibration/CalFile.h"
#include "calibration/CalibrationResult.h"
#include "calibration/GridFile.h"
#include "state/SettingKeys.h"
#include "support/FakeGenerator.h"
#include "support/TestFiles.h"
#include "support/WindowBench.h"
#include "ui/AutoCalibrationChart.h"
#include "ui/AutoCalibrationDialog.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// What the dialog owns for a run, handing every call to the test's generator, which outlives it.
class GeneratorHandle : public SignalSource {
public:
    explicit GeneratorHandle(SignalSource& to) : to_(to) {}
    InstrumentStatus Prepare(QString& identity) override { return to_.Prepare(identity); }
    InstrumentStatus SetFrequency(double hz) override { return to_.SetFrequency(hz); }
    InstrumentStatus SetLevel(double levelDbm) override { return to_.SetLevel(levelDbm); }
    InstrumentStatus SetOutput(bool on) override { return to_.SetOutput(on); }

private:
    SignalSource& to_;
};

// A reference meter on the same input that reads `offsetDb` above the level applied.
class OffsetReference : public ReferenceMeter {
public:
    OffsetReference(RfSource& input, double offsetDb) : input_(input), offsetDb_(offsetDb) {}
    InstrumentStatus Prepare(QString& identity) override {
        identity = QStringLiteral("Test,Reference,0,1");
        return InstrumentStatus::Ok();
    }
    InstrumentStatus SetFrequency(double) override { return InstrumentStatus::Ok(); }
    InstrumentStatus Read(double& levelDbm) override {
        levelDbm = input_.LevelDbm() + offsetDb_;
        return InstrumentStatus::Ok();
    }

private:
    RfSource& input_;
    double offsetDb_;
};

const QString SimulatedGenerator = QStringLiteral("TCPIP::127.0.0.1::5026::SOCKET");
const QString FourFrequencies = QStringLiteral("50 MHz, 150 MHz, 450 MHz, 1.3 GHz");

// The main window on the simulated meter and the dialog over it, its instruments made from the
// test's generator; the resources asked for are recorded, and a maker can be told to refuse.
struct DialogBench {
    DialogBench() {
        // The start-up's note about a new Default.cal is the window's, not the dialog's.
        window.prompts.shown.clear();
        Open();
    }

    void Open() {
        InstrumentFactory instruments;
        instruments.generator = [this](const QString& resource,
                                       QString& problem) -> std::unique_ptr<SignalSource> {
            asked << resource;
            if (!generatorRefusal.isEmpty()) {
                problem = generatorRefusal;
                return nullptr;
            }
            return std::make_unique<GeneratorHandle>(generator);
        };
        instruments.reference = [this](const QString& resource,
                                       QString& problem) -> std::unique_ptr<ReferenceMeter> {
            asked << resource;
            if (!referenceRefusal.isEmpty()) {
                problem = referenceRefusal;
                return nullptr;
            }
            return std::make_unique<OffsetReference>(window.sim.Rf(), 0.5);
        };
        dialog = std::make_unique<AutoCalibrationDialog>(
            AutoCalibrationParts{window.state, window.store, window.form, window.form.Link(),
                                 window.form.Measuring(), window.clock, window.pump,
                                 window.prompts},
            instruments, SimulatedGenerator);
    }

    template <class T> T* Find(const char* name) {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* Field(const char* name) { return Find<QLineEdit>(name); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    void SetPlan(const QString& frequencies, const QString& levels, double maxLevelDbm = 10.0,
                 int readings = 100, int settleMs = 5) {
        Field("txtFrequencies")->setText(frequencies);
        Field("txtLevels")->setText(levels);
        Find<QDoubleSpinBox>("spnMaxLevel")->setValue(maxLevelDbm);
        Find<QSpinBox>("spnReadings")->setValue(readings);
        Find<QSpinBox>("spnSettle")->setValue(settleMs);
    }
    QString Work(const QString& name) const { return QDir(window.home.workPath()).filePath(name); }
    void SetOutput(const QString& name) {
        Field("txtOutput")->setText(name.isEmpty() ? name : Work(name));
    }
    void Start() { Button("cmdStart")->click(); }
    int PointsDone() { return Find<QProgressBar>("prgPoints")->value(); }
    // Clicks `button` in the events of the run once `points` are measured, as a user would.
    void ClickDuringRun(const char* button, int points) {
        window.pump.onPass = [this, button, points](int) {
            if (PointsDone() >= points && dialog->Running()) {
                // Once only; clearing the hook ends this lambda's captures.
                DialogBench* self = this;
                const char* name = button;
                window.pump.onPass = nullptr;
                self->Button(name)->click();
            }
        };
    }
    QString LastMessage() const {
        return window.prompts.shown.isEmpty() ? QString() : window.prompts.shown.last().text;
    }

    WindowBench window;
    FakeGenerator generator{window.sim.Rf()};
    QStringList asked;
    QString generatorRefusal;
    QString referenceRefusal;
    std::unique_ptr<AutoCalibrationDialog> dialog;
};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QByteArray OldCalibration = "# the calibration from before\n";

} // namespace

class TestAutoCalibrationDialog : public QObject {
    Q_OBJECT
private slots:
    void menuOpensIt();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void runWritesCalibrationAndReport_data();
    void runWritesCalibrationAndReport();
    void cancelKeepsOutputAndSavesPartial_data();
    void cancelKeepsOutputAndSavesPartial();
    void measuringStopsForTheRun();
    void closingCancelsTheRun_data();
    void closingCancelsTheRun();
    void failingInstrumentIsNamed_data();
    void failingInstrumentIsNamed();
    void planFilesReadBack();
    void settingsKeptForNextOpening();
};

void TestAutoCalibrationDialog::menuOpensIt() {
    WindowBench bench;
    auto* tools = bench.form.findChild<QMenu*>(QStringLiteral("mnuTools"));
    QVERIFY(tools);
    auto* entry = bench.form.findChild<QAction*>(QStringLiteral("mnuAutoCalibration"));
    QVERIFY(entry);
    QVERIFY(tools->actions().contains(entry));
    QCOMPARE(entry->text(), QStringLiteral("&Automatic calibration\u2026"));
    QVERIFY(entry->isEnabled());
}

void TestAutoCalibrationDialog::refusedBeforeAnythingIsSent_data() {
    QTest::addColumn<QString>("frequencies");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<double>("maxLevel");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("generator");
    QTest::addColumn<bool>("meterOpen");
    QTest::addColumn<QString>("message");
    // The plan's own faults are also shown below the plan as they are typed.
    QTest::addColumn<bool>("shownBelowPlan");
    const QString levels = QStringLiteral("-60 to 0 step 10");
    const QString fcal = QStringLiteral("out.fcal");
    QTest::newRow("frequencies misspelt")
        << "10 MHz to 1 GHz stp 50 MHz" << levels << 10.0 << fcal << SimulatedGenerator << true
        << "line 1: frequencies: \"10 MHz to 1 GHz stp 50 MHz\" is not a value" << true;
    QTest::newRow("no frequencies") << "" << levels << 10.0 << fcal << SimulatedGenerator << true
                                    << "line 1: frequencies:" << true;
    QTest::newRow("frequency twice") << "10 MHz, 10000 kHz" << levels << 10.0 << fcal
                                     << SimulatedGenerator << true << "holds a value twice" << true;
    QTest::newRow("levels falling") << "10 MHz"
                                    << "0 to -60 step 10" << 10.0 << fcal << SimulatedGenerator
                                    << true << "line 2: levels:" << true;
    QTest::newRow("levels above the maximum")
        << "10 MHz"
        << "-20 to 10 step 5" << 0.0 << fcal << SimulatedGenerator << true
        << "its levels reach 10 dBm, above its max_level of 0 dBm" << true;
    QTest::newRow("one level") << "10 MHz"
                               << "-10" << 10.0 << fcal << SimulatedGenerator << true
                               << "at least two levels" << true;
    QTest::newRow("range table of three frequencies")
        << "1 MHz, 2 MHz, 3 MHz" << levels << 10.0 << "out.cal" << SimulatedGenerator << true
        << "exactly four frequencies, one for each range, not 3" << true;
    QTest::newRow("no output file") << "10 MHz" << levels << 10.0 << "" << SimulatedGenerator
                                    << true << "Choose the file" << false;
    QTest::newRow("output is a folder") << "10 MHz" << levels << 10.0 << "." << SimulatedGenerator
                                        << true << "is a folder" << false;
    QTest::newRow("no generator") << "10 MHz" << levels << 10.0 << fcal << "" << true
                                  << "generator's resource" << false;
    QTest::newRow("meter not connected") << "10 MHz" << levels << 10.0 << fcal << SimulatedGenerator
                                         << false << "not connected" << false;
}

void TestAutoCalibrationDialog::refusedBeforeAnythingIsSent() {
    QFETCH(QString, frequencies);
    QFETCH(QString, levels);
    QFETCH(double, maxLevel);
    QFETCH(QString, output);
    QFETCH(QString, generator);
    QFETCH(bool, meterOpen);
    QFETCH(QString, message);
    QFETCH(bool, shownBelowPlan);
    DialogBench b;
    b.SetPlan(frequencies, levels, maxLevel);
    b.SetOutput(output);
    b.Field("txtGenerator")->setText(generator);
    if (!meterOpen) {
        b.window.sim.Devices().SetDevices({});
        b.window.form.Link().OpenDevice();
        QVERIFY(!b.window.state.DeviceOpen);
        b.window.prompts.shown.clear();
    }
    const QString summary = b.Find<QLabel>("lblPlanSummary")->text();
    QCOMPARE(summary.contains(message), shownBelowPlan);
    if (!shownBelowPlan) {
        QVERIFY2(summary.endsWith(QLatin1String(" points")), qPrintable(summary));
    }

    b.Start();
    QCOMPARE(b.window.prompts.shown.size(), 1);
    QVERIFY2(b.LastMessage().contains(message), qPrintable(b.LastMessage()));
    QVERIFY(b.asked.isEmpty());
    QVERIFY(b.generator.commands.isEmpty());
    QVERIFY(b.window.state.MeterHeldBy.isEmpty());
    QVERIFY(!QFileInfo::exists(b.Work(QStringLiteral("out.fcal"))));
    QVERIFY(b.Button("cmdStart")->isEnabled());
}

void TestAutoCalibrationDialog::runWritesCalibrationAndReport_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reference");
    QTest::newRow("frequency calibration") << "auto.fcal" << QString();
    QTest::newRow("four ranges") << "auto.cal" << QString();
    QTest::newRow("frequency calibration by a reference meter")
        << "auto.fcal" << QStringLiteral("TCPIP::10.0.0.9::5025::SOCKET");
}

void TestAutoCalibrationDialog::runWritesCalibrationAndReport() {
    QFETCH(QString, output);
    QFETCH(QString, reference);
    DialogBench b;
    // A frequency calibration in use, which a new calibration file must take the place of.
    QVERIFY(b.window.form.Measuring()
                .Frequency()
                .OpenGrid(QStringLiteral(":/wattline/simulated-detector.fcal"), false)
                .isEmpty());
    b.SetPlan(FourFrequencies, QStringLiteral("-70 to 10 step 10"), 10.0);
    b.SetOutput(output);
    b.Field("txtReference")->setText(reference);
    QStringList holders;
    b.generator.onCommand = [&](const QString&) { holders << b.window.state.MeterHeldBy; };
    b.window.prompts.answers = {PromptAnswer::Yes};

    b.Start();
    const QString path = b.Work(output);
    const QStringList resources = reference.isEmpty() ? QStringList{SimulatedGenerator}
                                                      : QStringList{SimulatedGenerator, reference};
    QCOMPARE(b.asked, resources);
    // The meter was held for the whole run, and is free again.
    QCOMPARE(holders.count(AutoCalibrationDialog::HolderName()), holders.size());
    QVERIFY(b.window.state.MeterHeldBy.isEmpty());
    QCOMPARE(b.generator.commands.last(), QStringLiteral("OUTP OFF"));
    QCOMPARE(*b.generator.highestDbm, 10.0);
    QCOMPARE(b.PointsDone(), 36);
    QCOMPARE(b.dialog->findChild<AutoCalibrationChart*>()->Points().size(), 9);

    // One message names every file written and asks to use the calibration.
    QCOMPARE(b.window.prompts.shown.size(), 1);
    const QString told = b.LastMessage();
    for (const QString& file : {path, ReportCsvPath(path), ReportPlotPath(path)}) {
        QVERIFY2(told.contains(QDir::toNativeSeparators(file)), qPrintable(told));
    }
    const QList<QByteArray> lines = FileBytes(ReportCsvPath(path)).split('\n');
    QCOMPARE(lines.size(), 36 + 2);
    // With a reference meter, its readings are the points' levels.
    QCOMPARE(lines[1].split(',').at(2), reference.isEmpty() ? QByteArray() : "-69.500");
    const QImage plot(ReportPlotPath(path));
    QVERIFY(!plot.isNull());
    QCOMPARE(plot.size(), ReportPlotSize);

    // Yes: the new calibration is in use at once.
    if (output.endsWith(QLatin1String(".fcal"))) {
        const GridRead read = ReadGridFile(path);
        QVERIFY2(read.grid, qPrintable(read.error));
        QCOMPARE(read.grid->frequencies.size(), std::size_t(4));
        QCOMPARE(read.grid->frequencies[0].points[0].reference,
                 reference.isEmpty() ? QStringLiteral("generator Test,Generator,0,1")
                                     : QStringLiteral("reference meter Test,Reference,0,1"));
        QCOMPARE(b.window.state.GridFileName, path);
        QCOMPARE(b.window.Stored(SettingKeys::FrequencyCalibration), path);
    } else {
        QCOMPARE(ReadCalColumn(path, 2).outcome, CalReadOutcome::Loaded);
        QCOMPARE(b.window.state.CalFileName, path);
        QCOMPARE(b.window.Stored(SettingKeys::LastOpened), path);
        QVERIFY(!b.window.form.Measuring().Frequency().HasGrid());
        QCOMPARE(b.window.form.FullCalibrationState(), 1);
        QCOMPARE(b.window.Label("lblFilename")->text(), path);
        QCOMPARE(b.window.form.RangeCaption(2), QStringLiteral("150 MHz"));
    }
    QVERIFY(!b.Button("cmdSavePartial")->isEnabled());
}

void TestAutoCalibrationDialog::cancelKeepsOutputAndSavesPartial_data() {
    QTest::addColumn<QString>("output");
    // Three points of one frequency make a frequency calibration, but no calibration file of four
    // ranges: then the partial result is their report alone.
    QTest::addColumn<bool>("partialCalibration");
    QTest::newRow("frequency calibration") << "kept.fcal" << true;
    QTest::newRow("four ranges") << "kept.cal" << false;
}

void TestAutoCalibrationDialog::cancelKeepsOutputAndSavesPartial() {
    QFETCH(QString, output);
    QFETCH(bool, partialCalibration);
    DialogBench b;
    b.SetPlan(FourFrequencies, QStringLiteral("-60 to 0 step 10"));
    b.SetOutput(output);
    const QString path = b.Work(output);
    WriteFile(path, OldCalibration);
    // Yes to replacing it once the run completes: it never does.
    b.window.prompts.answers = {PromptAnswer::Yes};
    b.ClickDuringRun("cmdCancelRun", 3);

    b.Start();
    QVERIFY(!b.dialog->Running());
    QCOMPARE(b.window.prompts.shown.size(), 2);
    QVERIFY(b.window.prompts.shown[0].text.contains(QLatin1String("already exists")));
    QVERIFY2(b.LastMessage().contains(QLatin1String("cancelled after 3 of 28 points")),
             qPrintable(b.LastMessage()));
    QVERIFY(b.LastMessage().contains(QDir::toNativeSeparators(path) + " was not changed"));
    QCOMPARE(FileBytes(path), OldCalibration);
    QVERIFY(!QFileInfo::exists(ReportCsvPath(path)));
    QVERIFY(!QFileInfo::exists(ReportPlotPath(path)));
    QCOMPARE(b.generator.commands.last(), QStringLiteral("OUTP OFF"));
    QVERIFY(b.window.state.MeterHeldBy.isEmpty());

    // The partial result is offered under a new name beside the output.
    QPushButton* savePartial = b.Button("cmdSavePartial");
    QVERIFY(savePartial->isEnabled());
    b.window.prompts.files = {std::nullopt};
    savePartial->click();
    const QString suggested = b.window.prompts.fileRequests.last().initialFolder;
    QVERIFY2(suggested.startsWith(b.Work(QStringLiteral("kept.partial-"))), qPrintable(suggested));
    QCOMPARE(QFileInfo(suggested).suffix(), QFileInfo(path).suffix());
    QVERIFY(!QFileInfo::exists(suggested));

    // Not over the output itself.
    b.window.prompts.files = {path};
    savePartial->click();
    QVERIFY(b.LastMessage().contains(QLatin1String("not written over")));
    QCOMPARE(FileBytes(path), OldCalibration);

    b.window.prompts.files = {suggested};
    savePartial->click();
    if (partialCalibration) {
        QVERIFY2(b.LastMessage().contains(QLatin1String("saved")), qPrintable(b.LastMessage()));
        const GridRead partial = ReadGridFile(suggested);
        QVERIFY2(partial.grid, qPrintable(partial.error));
        QCOMPARE(partial.grid->PointCount(), std::size_t(3));
    } else {
        QVERIFY2(b.LastMessage().contains(QLatin1String("No calibration can be made")),
                 qPrintable(b.LastMessage()));
        QVERIFY(!QFileInfo::exists(suggested));
    }
    QVERIFY(b.LastMessage().contains(QDir::toNativeSeparators(ReportCsvPath(suggested))));
    QCOMPARE(FileBytes(ReportCsvPath(suggested)).count('\n'), 3 + 1);
    QCOMPARE(QImage(ReportPlotPath(suggested)).size(), ReportPlotSize);
    QCOMPARE(FileBytes(path), OldCalibration);
}

void TestAutoCalibrationDialog::measuringStopsForTheRun() {
    DialogBench b;
    b.SetPlan(QStringLiteral("100 MHz"), QStringLiteral("-60 to 0 step 20"));
    b.SetOutput(QStringLiteral("during.fcal"));
    // Started from the measuring loop's events, as the Tools menu would be while it runs.
    int readingsBefore = -1;
    bool ran = false;
    int passesAfter = 0;
    b.window.pump.onPass = [&](int pass) {
        if (pass == 3 && readingsBefore < 0) {
            readingsBefore = b.window.form.Measuring().ReadingCount();
            b.Start();
            ran = true;
        } else if (ran && ++passesAfter == 100) {
            // A loop that went on measuring is ended here, so the test fails instead of hanging.
            b.window.state.StopRequested = true;
        }
    };
    b.window.Click("cmdContinuous");
    QVERIFY(readingsBefore > 0);
    QCOMPARE(passesAfter, 0);
    QCOMPARE(b.PointsDone(), 4);
    QVERIFY(QFileInfo::exists(b.Work(QStringLiteral("during.fcal"))));
    // The loop ended at its first pass after the run, and took no reading of its own meanwhile.
    QCOMPARE(b.window.form.Measuring().ReadingCount(), readingsBefore);
    QCOMPARE(b.window.Stored(SettingKeys::Active), QStringLiteral("N"));
    QCOMPARE(b.window.form.Link().BatchesInFlightCount(), 0);
}

void TestAutoCalibrationDialog::closingCancelsTheRun_data() {
    QTest::addColumn<bool>("titleBar");
    QTest::newRow("Close button") << false;
    QTest::newRow("title bar") << true;
}

void TestAutoCalibrationDialog::closingCancelsTheRun() {
    QFETCH(bool, titleBar);
    DialogBench b;
    b.SetPlan(QStringLiteral("100 MHz, 200 MHz"), QStringLiteral("-60 to 0 step 10"));
    b.SetOutput(QStringLiteral("closed.fcal"));
    b.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.dialog.get()));
    bool closed = false;
    b.window.pump.onPass = [&](int) {
        if (b.PointsDone() >= 2 && !closed) {
            closed = true;
            if (titleBar) {
                b.dialog->close();
            } else {
                b.Button("cmdClose")->click();
            }
            // Still open, until the run has ended.
            QVERIFY(b.dialog->isVisible());
        }
    };

    b.Start();
    QVERIFY(closed);
    QVERIFY(!b.dialog->Running());
    QVERIFY(!b.dialog->isVisible());
    QCOMPARE(b.dialog->result(), int(QDialog::Rejected));
    QVERIFY(b.LastMessage().contains(QLatin1String("cancelled after 2 of 14 points")));
    QCOMPARE(b.generator.commands.last(), QStringLiteral("OUTP OFF"));
    QVERIFY(!b.generator.outputOn);
    QVERIFY(!QFileInfo::exists(b.Work(QStringLiteral("closed.fcal"))));
}

void TestAutoCalibrationDialog::failingInstrumentIsNamed_data() {
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QString>("generatorRefusal");
    QTest::addColumn<QString>("referenceRefusal");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("points");
    QTest::newRow("generator refuses a level mid-run")
        << 8 << QString() << QString()
        << "stopped after 3 of 14 points: Generator test: POW "
           "-30.00 gave -222,\"Data out of range\""
        << 3;
    QTest::newRow("generator refuses its reset")
        << 1 << QString() << QString()
        << "could not begin: Generator test: *RST gave -222,\"Data out of range\"" << 0;
    QTest::newRow("generator cannot be reached")
        << 0 << "connection refused" << QString()
        << "The generator TCPIP::127.0.0.1::5026::SOCKET cannot be used: connection refused" << 0;
    QTest::newRow("reference meter cannot be reached")
        << 0 << QString() << "no answer to *IDN?"
        << "The reference meter TCPIP::10.0.0.9::5025::SOCKET cannot be used: no answer" << 0;
}

void TestAutoCalibrationDialog::failingInstrumentIsNamed() {
    QFETCH(int, failAt);
    QFETCH(QString, generatorRefusal);
    QFETCH(QString, referenceRefusal);
    QFETCH(QString, message);
    QFETCH(int, points);
    DialogBench b;
    b.generator.failAt = failAt;
    b.generatorRefusal = generatorRefusal;
    b.referenceRefusal = referenceRefusal;
    b.SetPlan(QStringLiteral("100 MHz, 200 MHz"), QStringLiteral("-60 to 0 step 10"));
    b.SetOutput(QStringLiteral("kept.fcal"));
    if (!referenceRefusal.isEmpty()) {
        b.Field("txtReference")->setText(QStringLiteral("TCPIP::10.0.0.9::5025::SOCKET"));
    }
    const QString path = b.Work(QStringLiteral("kept.fcal"));
    WriteFile(path, OldCalibration);
    b.window.prompts.answers = {PromptAnswer::Yes};

    b.Start();
    QVERIFY2(b.LastMessage().contains(message), qPrintable(b.LastMessage()));
    QCOMPARE(FileBytes(path), OldCalibration);
    QVERIFY(!QFileInfo::exists(ReportCsvPath(path)));
    QVERIFY(b.window.state.MeterHeldBy.isEmpty());
    QCOMPARE(b.PointsDone(), points);
    QCOMPARE(b.Button("cmdSavePartial")->isEnabled(), points > 0);
    if (failAt > 0) {
        QVERIFY(b.LastMessage().contains(QDir::toNativeSeparators(path) + " was not changed"));
        QCOMPARE(b.generator.commands.last(), QStringLiteral("OUTP OFF"));
    } else {
        // Nothing was sent to an instrument that was never made.
        QVERIFY(b.generator.commands.isEmpty());
    }
}

void TestAutoCalibrationDialog::planFilesReadBack() {
    DialogBench b;
    b.SetPlan(QStringLiteral("1 MHz to 2.001 GHz step 50 MHz"), QStringLiteral("-70, -65.5, 3"),
              7.0, 250, 40);
    const QString planPath = b.Work(QStringLiteral("bench.plan"));
    b.window.prompts.files = {planPath};
    b.Button("cmdSavePlan")->click();
    const PlanRead saved = ReadPlanFile(planPath);
    QVERIFY2(saved.plan, qPrintable(saved.error));
    QCOMPARE(saved.plan->frequenciesHz.size(), std::size_t(41));
    QCOMPARE(saved.plan->levelsDbm, (std::vector<double>{-70.0, -65.5, 3.0}));
    QCOMPARE(saved.plan->readingsPerPoint, 250);
    QCOMPARE(saved.plan->settle, std::chrono::milliseconds(40));
    QCOMPARE(saved.plan->maxLevelDbm, 7.0);

    b.SetPlan(QStringLiteral("10 MHz"), QStringLiteral("-10, 0"), 0.0, 10, 0);
    b.window.prompts.files = {planPath};
    b.Button("cmdLoadPlan")->click();
    QCOMPARE(b.Field("txtFrequencies")->text(), QStringLiteral("1 MHz to 2.001 GHz step 50 MHz"));
    QCOMPARE(b.Field("txtLevels")->text(), QStringLiteral("-70, -65.5, 3"));
    QCOMPARE(b.Find<QSpinBox>("spnReadings")->value(), 250);
    QCOMPARE(b.Find<QSpinBox>("spnSettle")->value(), 40);
    QCOMPARE(b.Find<QDoubleSpinBox>("spnMaxLevel")->value(), 7.0);

    // A plan that cannot be read is named, and the fields stay.
    const QString bad = b.Work(QStringLiteral("bad.plan"));
    WriteFile(bad, "frequencies: 1 MHz\nlevels: -10 to 0 step 1\nmax_level: -20\n");
    b.window.prompts.files = {bad};
    b.Button("cmdLoadPlan")->click();
    QVERIFY2(b.LastMessage().contains(QLatin1String("above its max_level")),
             qPrintable(b.LastMessage()));
    QVERIFY(b.LastMessage().contains(bad));
    QCOMPARE(b.Field("txtFrequencies")->text(), QStringLiteral("1 MHz to 2.001 GHz step 50 MHz"));

    // A plan with faults is not saved.
    b.Field("txtLevels")->setText(QStringLiteral("-10 to 0 stp 1"));
    const qsizetype asked = b.window.prompts.fileRequests.size();
    b.Button("cmdSavePlan")->click();
    QVERIFY(b.LastMessage().contains(QLatin1String("Nothing was saved")));
    QCOMPARE(b.window.prompts.fileRequests.size(), asked);
}

void TestAutoCalibrationDialog::settingsKeptForNextOpening() {
    DialogBench b;
    // The first opening offers the simulated generator and a plan to start from.
    QCOMPARE(b.Field("txtGenerator")->text(), SimulatedGenerator);
    QVERIFY(!b.Field("txtFrequencies")->text().isEmpty());
    QVERIFY(b.Find<QLabel>("lblPlanSummary")->text().endsWith(QLatin1String(" points")));

    b.SetPlan(FourFrequencies, QStringLiteral("-50 to 5 step 5"), 5.0, 321, 45);
    b.Field("txtGenerator")->setText(QStringLiteral("TCPIP::192.168.1.20::5025::SOCKET"));
    b.Field("txtReference")->setText(QStringLiteral("TCPIP::192.168.1.21::5025::SOCKET"));
    b.SetOutput(QStringLiteral("ranges.cal"));
    b.Button("cmdClose")->click();

    b.Open();
    QCOMPARE(b.Field("txtFrequencies")->text(), FourFrequencies);
    QCOMPARE(b.Field("txtLevels")->text(), QStringLiteral("-50 to 5 step 5"));
    QCOMPARE(b.Find<QDoubleSpinBox>("spnMaxLevel")->value(), 5.0);
    QCOMPARE(b.Find<QSpinBox>("spnReadings")->value(), 321);
    QCOMPARE(b.Find<QSpinBox>("spnSettle")->value(), 45);
    QCOMPARE(b.Field("txtGenerator")->text(), QStringLiteral("TCPIP::192.168.1.20::5025::SOCKET"));
    QCOMPARE(b.Field("txtReference")->text(), QStringLiteral("TCPIP::192.168.1.21::5025::SOCKET"));
    QCOMPARE(b.Field("txtOutput")->text(), b.Work(QStringLiteral("ranges.cal")));
    QCOMPARE(b.window.Stored(SettingKeys::AutoCalReadings), QStringLiteral("321"));
    QCOMPARE(b.window.Stored(SettingKeys::AutoCalMaxLevelDbm), QStringLiteral("5"));
}

QTEST_MAIN(TestAutoCalibrationDialog)
#include "test_auto_calibration_dialog.moc"
