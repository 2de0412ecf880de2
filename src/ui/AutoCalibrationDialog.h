#pragma once

#include "calibration/AutoCalibration.h"
#include "calibration/CalibrationPlan.h"
#include "calibration/CalibrationPoint.h"
#include "calibration/InstrumentFactory.h"
#include "measure/Acquisition.h"
#include "meter/MeterLink.h"
#include "ports/Clock.h"
#include "ports/EventPump.h"
#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"
#include "ui/CalibrationReportPlot.h"

#include <QDialog>

#include <optional>
#include <vector>

class AutoCalibrationChart;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

// What the automatic calibration works with: the main window's meter, measuring and calibration
// state, and the prompts.
struct AutoCalibrationParts {
    SharedState& state;
    SettingsStore& store;
    MainView& view;
    MeterLink& link;
    Acquisition& acquisition;
    Clock& clock;
    EventPump& pump;
    Prompts& prompts;
};

// Tools > Automatic calibration: a signal generator steps through a plan of frequencies and
// levels while the meter measures each point, and the result is written as a frequency
// calibration (.fcal) or a calibration file of four ranges (.cal), with its report beside it.
//
// The plan, the instruments and the output file are kept in the settings store for the next
// opening. Start checks them, asks before an existing output file is replaced, stops measuring
// and holds the meter for the run, which goes on inside the Start handler with the window alive:
// progress, the frequency measured and its curve so far. Cancel (or closing the window) ends the
// run at its next step. Only a complete run writes the output file, and offers to use the new
// calibration at once; after any other end the output file is as it was, and the points measured
// can be saved under a new name.
class AutoCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    // `defaultGenerator` is offered when no generator was chosen before: the simulated one with
    // the simulated meter.
    AutoCalibrationDialog(const AutoCalibrationParts& parts, const InstrumentFactory& instruments,
                          const QString& defaultGenerator, QWidget* owner = nullptr);
    ~AutoCalibrationDialog() override;

    bool Running() const { return run_ != nullptr; }

    // The owner of the meter while a run holds it.
    static QString HolderName() { return QStringLiteral("the automatic calibration"); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildWindow();
    void LoadSettings();
    void StoreSettings();
    void ShowPlanSummary();
    void SetRunning(bool running);

    void OnLoadPlan();
    void OnSavePlan();
    void OnBrowseOutput();
    void OnStart();
    void OnCancel();
    void OnSavePartial();

    // The plan and output the fields give, checked; empty, with the reason told, when not.
    std::optional<CalibrationPlan> CheckedPlan();
    bool ConfirmReplacing(const QString& path);
    void Measure(const CalibrationPlan& plan, SignalSource& generator, ReferenceMeter* reference);
    // What the run that just ended leaves: its points kept, told to the user.
    void Finish(AutoCalibration& run, CalibrationEnd end);
    // A complete run: the result written, and the offer to use it.
    void Complete();
    // Makes the calibration in `path` the one in use: a frequency calibration as File > Open
    // frequency calibration does, a calibration file as the calibration editor's Load does.
    void UseCalibration(const QString& path);
    // Writes the last run's calibration and report to `path`: the files written (and what the
    // calibration had to leave out) for the user, or empty with `error`.
    std::optional<QStringList> WriteResult(const QString& path, QString& error);
    // The report's picture beside `path`: its name, or why it was not written.
    QStringList WriteReportPicture(const QString& path);
    QString FileFolder() const;
    // The output file dialog's choices: frequency calibrations, calibration files, any file.
    static QString OutputFilters();

    SharedState& m_;
    SettingsStore& store_;
    MainView& view_;
    MeterLink& link_;
    Acquisition& acquisition_;
    Clock& clock_;
    EventPump& pump_;
    Prompts& prompts_;
    InstrumentFactory instruments_;
    QString defaultGenerator_;

    // The run in progress; null between runs.
    AutoCalibration* run_ = nullptr;
    bool closeAfterRun_ = false;
    // The last run: its plan, heading and output file, and the points it measured that were
    // not written (a run that did not complete, or whose result could not be written), for
    // Save partial result.
    CalibrationPlan lastPlan_;
    std::vector<CalibrationPoint> lastPoints_;
    ReportHeading lastHeading_;
    // What its levels came from, as the calibration file names it.
    QString lastLevelSource_;
    QString lastOutput_;

    QLineEdit* frequencies_ = nullptr;
    QLineEdit* levels_ = nullptr;
    QSpinBox* settle_ = nullptr;
    QSpinBox* readings_ = nullptr;
    QDoubleSpinBox* maxLevel_ = nullptr;
    QLabel* planSummary_ = nullptr;
    QLineEdit* generator_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QLineEdit* output_ = nullptr;
    AutoCalibrationChart* chart_ = nullptr;
    QLabel* frequencyNow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* timeLeft_ = nullptr;
    QLabel* runState_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* savePartial_ = nullptr;
    QPushButton* close_ = nullptr;
    QList<QWidget*> setupControls_;
};
