#pragma once

#include "calibration/FrequencyChoice.h"
#include "measure/LevelPresentation.h"
#include "measure/MeasuringOptions.h"
#include "measure/ReadingFeed.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "ui/BenchLog.h"
#include "ui/BenchReadout.h"

#include <QMainWindow>
#include <QTimer>

#include <optional>
#include <vector>

class BenchCapture;
class BenchChart;
class BenchEnvelope;
class BenchLimits;
class EnvelopeWatch;
class BenchStatistics;
class QLabel;
class QPushButton;
class QTabWidget;

// The bench: the level large in the unit chosen, each range's offset, the pass/fail limits,
// statistics since the last Reset, and on three pages a scrolling chart, the envelope's figures
// with their CCDF, and a burst capture; the CSV log, fed by every reading the measuring loop
// takes. Per
// reading it only adds up and keeps; the labels and the chart are drawn at most once a screen
// frame. Closing it hides it: statistics and a running log go on. It remembers whether it was
// open, and its size and position.
class BenchWindow : public QMainWindow {
    Q_OBJECT
public:
    BenchWindow(ReadingFeed& feed, MeasuringOptions& options, FrequencyChoice& frequency,
                LevelPresentation& presentation, SettingsStore& store, Prompts& prompts,
                QWidget* parent = nullptr);
    ~BenchWindow() override;

    // Shows (or raises) the window and remembers that it is open.
    void ShowRemembered();
    // The program is closing with the bench open: the bench closes with it, and is to open again
    // at the next start.
    void CloseWithProgram();
    // Asks for a file and starts logging to it; File > Log readings… and the bench's button.
    void AskAndStartLog();

    // Adds a panel below the chart: the line between two meters.
    void AddPanel(QWidget* panel);
    // A meter measured beside the window's in each pass.
    struct OtherMeter {
        ReadingFeed& feed;
        const LevelPresentation& presentation;
        QString name;
    };
    // Their levels, each with its own offsets, become the chart's further traces, named after
    // `firstName` (the window's meter). Called again, the traces follow those meters instead.
    void ShowOtherMeters(const QString& firstName, const std::vector<OtherMeter>& meters);
    // The window has been given another meter: the levels shown, the statistics, the chart and
    // the envelope start again from its readings.
    void StartOver();

    BenchLog& Log() { return log_; }
    BenchChart& Chart() { return *chart_; }
    EnvelopeWatch& Envelope() { return *envelope_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnReading(const Reading& reading);
    void ScheduleFrame();
    // Draws what came since the last frame and hands the log its rows.
    void Frame();
    void ShowLogState();
    void SaveGeometry();

    LevelPresentation& presentation_;
    SettingsStore& store_;
    Prompts& prompts_;
    BenchLog log_;
    std::optional<BenchLevel> latest_;
    // The meter failed after the newest level: the values shown are kept, greyed.
    bool stale_ = false;
    // Has a position: restored, or chosen when first shown.
    bool closingWithProgram_ = false;
    bool placed_ = false;
    BenchReadout* readout_;
    BenchStatistics* statistics_;
    BenchLimits* limits_;
    BenchChart* chart_;
    EnvelopeWatch* envelope_;
    BenchEnvelope* envelopePage_;
    BenchCapture* capturePage_;
    QTabWidget* pages_;
    QPushButton* logButton_;
    QLabel* logState_;
    QLabel* logRows_;
    // What the status bar says when no log runs: its last outcome.
    QString logMessage_ = QStringLiteral("Not logging");
    QTimer frameTimer_;
    QTimer geometryTimer_;
    std::vector<QMetaObject::Connection> otherMeters_;
};
