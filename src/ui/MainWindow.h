#pragma once

#include "calibration/InstrumentFactory.h"
#include "measure/Acquisition.h"
#include "measure/LevelPresentation.h"
#include "meter/MeterLink.h"
#include "ports/Clock.h"
#include "ports/EventPump.h"
#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <array>

class BenchWindow;
class FrequencyRow;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class StatusLamp;

// The main window: status lamp and text, the measuring controls, the calibration choice, the
// four range buttons and the menus (File, Tools, Help).
class MainWindow : public QMainWindow, public MainView {
    Q_OBJECT
public:
    MainWindow(SharedState& state, SettingsStore& store, D2xx& library, Prompts& prompts,
               EventPump& pump, Clock& clock, QWidget* parent = nullptr);

    // The start-up sequence: restore the calibration, then connect to the meter. Runs before
    // the window is shown, so its messages come first.
    void Load();
    // The meter's part of it: its settings, offsets, losses, options, frequency and calibration,
    // then the connection. Run again when the window is given another meter.
    void LoadMeter();
    // Lets go of the module, before the window is given another: nothing is measured until
    // LoadMeter connects again.
    void CloseMeter();
    // With several meter modules, the row below the range buttons that chooses the one this
    // window works on (cboMeter, the modules by `names`); it tells meterChosen. Fewer than two
    // names hide the row.
    void OfferMeters(const QStringList& names, int selected);

    MeterLink& Link() { return link_; }
    Acquisition& Measuring() { return acquisition_; }
    // Unit, offsets and relative reference, shared by the bench and the remote server.
    LevelPresentation& Presentation() { return presentation_; }
    // Opens the bench window (or brings it to the front).
    void ShowBench();
    // The bench window, made when first needed; it lives as long as this window.
    BenchWindow& Bench();
    // Help > About: version, meter library, settings and calibration files, licence.
    void ShowAbout();
    // The instruments Tools > Automatic calibration can drive (without them it reaches none),
    // and the generator it offers at first.
    void SetCalibrationInstruments(const InstrumentFactory& instruments,
                                   const QString& defaultGenerator) {
        instruments_ = instruments;
        defaultGenerator_ = defaultGenerator;
    }

    void SetStatus(StatusColour colour, const QString& text) override;
    void SetLevelText(const QString& text) override;
    void SetLevelCurrent(bool current) override;
    void SetRawCountText(const QString& text) override;
    void SetPerSecondText(const QString& text) override;
    void SetRateTimerEnabled(bool enabled) override;
    void SetRangeCaption(int range, const QString& caption) override;
    QString RangeCaption(int range) const override;
    void SetSelectedRange(int range) override;
    void SetFileLabel(const QString& text) override;
    int FullCalibrationState() const override;
    void SetFullCalibrationState(int state) override;

    // Screen refreshes: the window repaints at most this often while readings pour in.
    static constexpr int FrameIntervalMs = 40;

signals:
    // The shut-down sequence has run and the window has closed.
    void closed();
    // The user chose the meter of OfferMeters' `names` at `index`.
    void meterChosen(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildWindow();
    void BuildMenus();
    void OnFullCalibrationChanged(int state);
    void OnRangePressed(int range);
    void OnQuickCalibration();
    void OnFullCalibration();
    void OnAutoCalibration();
    SharedState& m_;
    SettingsStore& store_;
    Prompts& prompts_;
    EventPump& pump_;
    Clock& clock_;
    MeterLink link_;
    Acquisition acquisition_;
    LevelPresentation presentation_;

    StatusLamp* shpOK_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QLabel* lblContinuous_ = nullptr;
    QLabel* lblPerSecond_ = nullptr;
    QLabel* lblDBM_ = nullptr;
    QLabel* lblFilename_ = nullptr;
    QCheckBox* chkFullCalibration_ = nullptr;
    std::array<QPushButton*, 4> cmdRange_{};
    QTimer rateTimer_;
    BenchWindow* bench_ = nullptr;
    InstrumentFactory instruments_;
    QString defaultGenerator_;
    FrequencyRow* frequencyRow_ = nullptr;
    QWidget* client_ = nullptr;
    QWidget* meterRow_ = nullptr;
    QComboBox* cboMeter_ = nullptr;

    bool shuttingDown_ = false;
    QElapsedTimer sinceFrame_;
    QTimer frameTimer_;
};
