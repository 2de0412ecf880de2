#include "ui/BenchWindow.h"

#include "measure/EnvelopeWatch.h"
#include "measure/Power.h"
#include "state/SettingKeys.h"
#include "ui/BenchCapture.h"
#include "ui/BenchChart.h"
#include "ui/BenchCorrection.h"
#include "ui/BenchEnvelope.h"
#include "ui/BenchFileChoice.h"
#include "ui/BenchLimits.h"
#include "ui/BenchMeasuring.h"
#include "ui/BenchOffsets.h"
#include "ui/BenchStatistics.h"
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Moving or resizing is stored once the window has been still this long.
constexpr int GeometrySaveDelayMs = 1000;
constexpr QSize DefaultSize(760, 560);
// Between the bench and the main window when it is placed beside it.
constexpr int Gap = 12;

} // namespace

BenchWindow::BenchWindow(ReadingFeed& feed, MeasuringOptions& options, FrequencyChoice& frequency,
                         LevelPresentation& presentation, SettingsStore& store, Prompts& prompts,
                         QWidget* parent)
    : QMainWindow(parent), presentation_(presentation), store_(store), prompts_(prompts),
      log_(prompts), readout_(new BenchReadout(presentation)), statistics_(new BenchStatistics),
      limits_(new BenchLimits(presentation.Limits())), chart_(new BenchChart(prompts)),
      envelope_(new EnvelopeWatch(feed, presentation, this)),
      envelopePage_(new BenchEnvelope(*envelope_, options)),
      capturePage_(new BenchCapture(*envelope_, prompts)), pages_(new QTabWidget),
      logButton_(new QPushButton), logState_(new QLabel), logRows_(new QLabel) {
    setObjectName(QStringLiteral("BenchWindow"));
    setWindowTitle(QStringLiteral("Wattline bench"));
    setWindowFlag(Qt::Window);
    logButton_->setObjectName(QStringLiteral("cmdBenchLog"));
    logState_->setObjectName(QStringLiteral("lblBenchLogState"));
    logRows_->setObjectName(QStringLiteral("lblBenchLogRows"));
    logRows_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The count changes every frame while logging: a fixed size spares the window a new layout.
    logRows_->setFixedSize(logRows_->fontMetrics().horizontalAdvance(
                               QStringLiteral("8888888888 rows, 8888888 dropped")),
                           logRows_->fontMetrics().height());

    auto* client = new QWidget(this);
    auto* layout = new QGridLayout(client);
    layout->addWidget(readout_, 0, 0);
    layout->addWidget(statistics_, 0, 1);
    // Two columns of settings, so the window stays low enough for a laptop's screen.
    auto* settings = new QVBoxLayout;
    settings->addWidget(new BenchOffsets(presentation));
    settings->addWidget(new BenchCorrection(frequency, presentation, options, prompts));
    settings->addStretch(1);
    layout->addLayout(settings, 0, 2, 2, 1);
    auto* moreSettings = new QVBoxLayout;
    moreSettings->addWidget(new BenchMeasuring(options, feed, log_));
    moreSettings->addWidget(limits_);
    moreSettings->addStretch(1);
    layout->addLayout(moreSettings, 0, 3, 2, 1);
    // The envelope and the capture share the chart's place, so the window grows no larger.
    pages_->setObjectName(QStringLiteral("tabBenchPages"));
    pages_->addTab(chart_, QStringLiteral("Level"));
    pages_->addTab(envelopePage_, QStringLiteral("Envelope"));
    pages_->addTab(capturePage_, QStringLiteral("Burst capture"));
    pages_->setDocumentMode(true);
    layout->addWidget(pages_, 1, 0, 1, 2);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);
    setCentralWidget(client);
    statusBar()->addWidget(logState_, 1);
    statusBar()->addWidget(logRows_);
    statusBar()->addPermanentWidget(logButton_);

    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(MainWindow::FrameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, &BenchWindow::Frame);
    geometryTimer_.setSingleShot(true);
    geometryTimer_.setInterval(GeometrySaveDelayMs);
    connect(&geometryTimer_, &QTimer::timeout, this, &BenchWindow::SaveGeometry);

    connect(&feed, &ReadingFeed::readingTaken, this, &BenchWindow::OnReading);
    connect(&feed, &ReadingFeed::measuringStopped, this, &BenchWindow::ScheduleFrame);
    connect(&feed, &ReadingFeed::measuringPaused, this,
            [this](qint64 timeUs, const QString&) { log_.AppendPause(timeUs); });
    connect(readout_, &BenchReadout::unitChanged, this, &BenchWindow::Frame);
    connect(statistics_, &BenchStatistics::reset, this, &BenchWindow::Frame);
    // A page shown draws at once what came while it was hidden.
    connect(pages_, &QTabWidget::currentChanged, this, &BenchWindow::Frame);
    connect(&log_, &BenchLog::stateChanged, this, [this](const QString& text) {
        logMessage_ = text;
        ShowLogState();
    });
    connect(&log_, &BenchLog::rowsDropped, this, [this](const QString& text) {
        logMessage_ = text;
        ShowLogState();
    });
    connect(logButton_, &QPushButton::clicked, this, [this] {
        if (log_.IsOn()) {
            log_.Stop();
        } else {
            AskAndStartLog();
        }
    });

    const QByteArray geometry = QByteArray::fromBase64(
        store_.ReadSetting(SettingKeys::BenchGeometry, QString()).toLatin1());
    placed_ = !geometry.isEmpty() && restoreGeometry(geometry);
    if (!placed_) {
        resize(DefaultSize);
    }
    ShowLogState();
}

BenchWindow::~BenchWindow() {
    // A move the delay has not stored yet, when the program closes with the bench open.
    if (geometryTimer_.isActive()) {
        SaveGeometry();
    }
}

void BenchWindow::AddPanel(QWidget* panel) {
    auto* layout = static_cast<QGridLayout*>(centralWidget()->layout());
    panel->setParent(centralWidget());
    layout->addWidget(panel, layout->rowCount(), 0, 1, layout->columnCount());
}

void BenchWindow::ShowOtherMeters(const QString& firstName, const std::vector<OtherMeter>& meters) {
    for (const QMetaObject::Connection& connection : otherMeters_) {
        disconnect(connection);
    }
    otherMeters_.clear();
    QStringList names;
    for (std::size_t index = 0; index < meters.size(); ++index) {
        const OtherMeter& meter = meters[index];
        names << meter.name;
        // A reading that measured nothing adds nothing: the trace breaks rather than repeat a
        // level.
        otherMeters_.push_back(connect(
            &meter.feed, &ReadingFeed::readingTaken, this,
            [this, index, &presentation = meter.presentation](const Reading& reading) {
                if (const std::optional<double> levelDbm = presentation.MeasuredDbm(reading)) {
                    chart_->AddOther(index, reading.TimeMs(), *levelDbm);
                    ScheduleFrame();
                }
            }));
    }
    chart_->ShowOtherTraces(firstName, names);
}

void BenchWindow::StartOver() {
    latest_.reset();
    stale_ = false;
    statistics_->Restart();
    chart_->StartOver();
    envelope_->ResetFigures();
    Frame();
}

void BenchWindow::ShowRemembered() {
    // The first time, beside the main window and never over it, so its menus and Start stay in
    // reach: to its left (the simulator panel takes the right), else below it; where neither
    // fits, the main window moves right to make room.
    // Shown first, so its size is the one its layout asks for.
    show();
    if (!placed_ && parentWidget() != nullptr && parentWidget()->isVisible()) {
        QWidget* mainWindow = parentWidget();
        const QRect main = mainWindow->frameGeometry();
        const QRect screen = mainWindow->screen()->availableGeometry();
        const QSize size = frameGeometry().size();
        const int top = std::clamp(main.top(), screen.top(),
                                   std::max(screen.top(), screen.bottom() - size.height()));
        if (main.left() - size.width() - Gap >= screen.left()) {
            move(main.left() - size.width() - Gap, top);
        } else if (main.bottom() + Gap + size.height() <= screen.bottom()) {
            move(std::clamp(main.left(), screen.left(),
                            std::max(screen.left(), screen.right() - size.width())),
                 main.bottom() + Gap);
        } else {
            move(screen.left(), top);
            const int mainLeft = screen.left() + size.width() + Gap;
            if (mainLeft + main.width() <= screen.right()) {
                mainWindow->move(mainLeft, main.top());
            }
        }
    }
    placed_ = true;
    raise();
    activateWindow();
    store_.WriteSetting(SettingKeys::BenchOpen, QStringLiteral("Y"));
}

void BenchWindow::AskAndStartLog() {
    const std::optional<QString> path =
        AskFileToWrite(prompts_, QStringLiteral("CSV files (*.csv)|*.csv|All Files (*.*)|*.*"),
                       QStringLiteral("csv"));
    if (path) {
        log_.Start(*path);
    }
}

void BenchWindow::OnReading(const Reading& reading) {
    // Any other outcome has stopped the loop: what was measured before stays on show.
    if (reading.status != ReadingStatus::Ok) {
        stale_ = true;
        ScheduleFrame();
        return;
    }
    stale_ = false;
    const double offsetDb = presentation_.AddedDb(reading.range, reading.frequencyHz);
    log_.Append(reading, offsetDb, presentation_.Limits().Check());
    if (reading.levelDbm) {
        // The readout shows the average; the statistics and the chart take every reading.
        std::optional<double> uncertaintyDb;
        if (reading.uncertaintyDb) {
            uncertaintyDb = static_cast<double>(*reading.uncertaintyDb);
        }
        latest_ = BenchLevel{reading.averageDbm.value_or(static_cast<double>(*reading.levelDbm)),
                             reading.range, reading.flag, reading.frequencyHz, uncertaintyDb};
        const double levelDbm = OffsetLevelDbm(static_cast<double>(*reading.levelDbm), offsetDb);
        statistics_->Add(levelDbm, reading.TimeMs());
        chart_->Add(reading.TimeMs(), levelDbm, offsetDb);
    }
    ScheduleFrame();
}

void BenchWindow::ScheduleFrame() {
    if (!frameTimer_.isActive()) {
        frameTimer_.start();
    }
}

void BenchWindow::Frame() {
    log_.HandOver();
    if (!isVisible()) {
        return;
    }
    const ReadoutUnit unit = readout_->Unit();
    const std::optional<double> referenceDbm = presentation_.ReferenceDbm();
    readout_->Show(latest_, stale_);
    statistics_->Show(unit, referenceDbm, readout_->MoreDigits(), stale_);
    limits_->ShowCount();
    chart_->Refresh(unit, referenceDbm);
    envelopePage_->Refresh(stale_);
    capturePage_->Refresh(stale_);
    ShowLogState();
}

void BenchWindow::ShowLogState() {
    logButton_->setText(log_.IsOn() ? QStringLiteral("Stop log")
                                    : QStringLiteral("Start log\u2026"));
    // While logging, a message about dropped rows stays on show beside the file.
    const QString logging =
        QStringLiteral("Logging to %1").arg(QDir::toNativeSeparators(log_.Path()));
    logState_->setText(!log_.IsOn()         ? logMessage_
                       : log_.Dropped() > 0 ? logging + QStringLiteral(": ") + logMessage_
                                            : logging);
    const QString rows =
        log_.Dropped() > 0
            ? QStringLiteral("%1 rows, %2 dropped").arg(log_.Rows()).arg(log_.Dropped())
            : QStringLiteral("%1 rows").arg(log_.Rows());
    logRows_->setText(log_.IsOn() ? rows : QString());
}

void BenchWindow::SaveGeometry() {
    store_.WriteSetting(SettingKeys::BenchGeometry, QString::fromLatin1(saveGeometry().toBase64()));
}

void BenchWindow::CloseWithProgram() {
    closingWithProgram_ = true;
    close();
}

void BenchWindow::closeEvent(QCloseEvent* event) {
    geometryTimer_.stop();
    SaveGeometry();
    if (!closingWithProgram_) {
        store_.WriteSetting(SettingKeys::BenchOpen, QStringLiteral("N"));
    }
    event->accept();
}

void BenchWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible()) {
        geometryTimer_.start();
    }
}

void BenchWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) {
        geometryTimer_.start();
    }
}

void BenchWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Frame();
}
