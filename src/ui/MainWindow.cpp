#include "ui/MainWindow.h"

#include "calibration/CalFolder.h"
#include "calibration/RangePress.h"
#include "calibration/StartupLoading.h"
#include "ports/Delay.h"
#include "state/MeterHold.h"
#include "state/SettingConversions.h"
#include "state/SettingKeys.h"
#include "ui/AboutDialog.h"
#include "ui/AutoCalibrationDialog.h"
#include "ui/BenchWindow.h"
#include "ui/CalibrationEditor.h"
#include "ui/DialogLayout.h"
#include "ui/FrequencyRow.h"
#include "ui/LossesEditing.h"
#include "ui/QuickCalibrationDialog.h"
#include "ui/StatusLamp.h"
#include "ui/UserGuide.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>

namespace {

using DialogLayout::Place;
using DialogLayout::Rect;

// Adds the alignment to DialogLayout's label; the numeric fields pass right alignment so their
// digits stay in line.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect rect,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    QLabel* label = DialogLayout::Label(parent, name, text, rect);
    label->setAlignment(alignment);
    return label;
}

constexpr int ClientWidthTwips = 4170;
// The frequency row below the range buttons adds its height to the range frame and the window.
constexpr int FrequencyRowTwips = 390;
constexpr int ClientHeightTwips = 4305 + FrequencyRowTwips;
// The meter row, below the range frame, shown with several meter modules only.
constexpr int MeterRowTwips = 420;

} // namespace

// link_ and acquisition_ receive *this before any widget exists, so neither may call a Set method
// until BuildWindow has run.
MainWindow::MainWindow(SharedState& state, SettingsStore& store, D2xx& library, Prompts& prompts,
                       EventPump& pump, Clock& clock, QWidget* parent)
    : QMainWindow(parent), m_(state), store_(store), prompts_(prompts), pump_(pump), clock_(clock),
      link_(state, library, *this, prompts, clock), acquisition_(state, link_, *this, store, pump),
      presentation_(store) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Wattline V2"));
    setWindowIcon(QIcon(QStringLiteral(":/wattline/wattline.png")));
    // The flags are listed in full to leave out the minimise and maximise buttons; the window has
    // one fixed size.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    presentation_.TallyLimits(acquisition_.Feed());
    // The window comes before the menus, because BuildMenus connects to frequencyRow_, which is
    // created here.
    BuildWindow();
    BuildMenus();

    // A member can have a parent here: it is destroyed before the QObject base deletes its
    // children, and leaves the parent's list when it goes.
    rateTimer_.setParent(this);
    rateTimer_.setObjectName(QStringLiteral("Timer1"));
    rateTimer_.setInterval(1000);
    // The rate shown is readings per second: the tick must not drift by the coarse timer's 5 %.
    rateTimer_.setTimerType(Qt::PreciseTimer);
    connect(&rateTimer_, &QTimer::timeout, this, [this] { acquisition_.TimerTick(); });

    frameTimer_.setSingleShot(true);
    // Delivers the update that event() held back. It calls the base class directly, since through
    // this class's event() the freshly restarted sinceFrame_ would hold it back again.
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        sinceFrame_.restart();
        QEvent update(QEvent::UpdateRequest);
        QMainWindow::event(&update);
    });
}

void MainWindow::BuildWindow() {
    auto* client = new QWidget(this);
    client_ = client;
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(DialogLayout::ToPixels(ClientWidthTwips),
                         DialogLayout::ToPixels(ClientHeightTwips));
    setCentralWidget(client);

    shpOK_ = Place(new StatusLamp(client), "shpOK", Rect(180, 30, 285, 285));
    lblStatus_ = MakeLabel(client, "lblStatus", QStringLiteral("DLP2232M module status"),
                           Rect(660, 90, 3405, 495));
    lblStatus_->setWordWrap(true);

    auto* frame3 = Place(new QGroupBox(client), "Frame3", Rect(60, 600, 4065, 2775));
    MakeLabel(frame3, "Label2", QStringLiteral("Reading"), Rect(1680, 270, 825, 285));
    auto* start = DialogLayout::Button(frame3, "cmdContinuous", QStringLiteral("Start"),
                                       Rect(180, 510, 1185, 315));
    lblContinuous_ = MakeLabel(frame3, "lblContinuous", QStringLiteral("0"),
                               Rect(1620, 540, 675, 255), Qt::AlignRight | Qt::AlignTop);
    lblPerSecond_ = MakeLabel(frame3, "lblPerSecond", QStringLiteral("0"),
                              Rect(2400, 540, 555, 285), Qt::AlignRight | Qt::AlignTop);
    MakeLabel(frame3, "Label3", QStringLiteral("Per sec"), Rect(3060, 540, 585, 345));
    auto* stop =
        DialogLayout::Button(frame3, "cmdStop", QStringLiteral("Stop"), Rect(180, 930, 1185, 315));
    lblDBM_ = MakeLabel(frame3, "lblDBM", QString(), Rect(1680, 1050, 1815, 465),
                        Qt::AlignRight | Qt::AlignTop);
    QFont levelFont(QStringLiteral("Arial"), 18);
    levelFont.setWeight(QFont::Normal);
    lblDBM_->setFont(levelFont);
    lblDBM_->setBackgroundRole(QPalette::Base);
    lblDBM_->setForegroundRole(QPalette::Text);
    lblDBM_->setAutoFillBackground(true);
    auto* reconnect = DialogLayout::Button(frame3, "cmdOpen", QStringLiteral("Re-connect"),
                                           Rect(180, 1350, 1185, 315));
    chkFullCalibration_ =
        Place(new QCheckBox(QStringLiteral("Use a full calibration file"), frame3),
              "chkFullCalibration", Rect(210, 1830, 3015, 255));
    lblFilename_ = MakeLabel(frame3, "lblFilename", QString(), Rect(90, 2190, 3885, 495));
    lblFilename_->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblFilename_->setWordWrap(true);

    auto* frame2 = Place(new QGroupBox(QStringLiteral("Select frequency range"), client), "Frame2",
                         Rect(60, 3480, 4065, 765 + FrequencyRowTwips));
    const std::array<int, 4> lefts{90, 1080, 2070, 3060};
    for (int n = 1; n <= 4; ++n) {
        const QByteArray name = "cmdRange" + QByteArray::number(n);
        auto* button =
            DialogLayout::Button(frame2, name.constData(), QStringLiteral("Range %1").arg(n),
                                 Rect(lefts[static_cast<size_t>(n - 1)], 300, 915, 315));
        button->setAutoFillBackground(true);
        cmdRange_[static_cast<size_t>(n - 1)] = button;
        connect(button, &QPushButton::clicked, this, [this, n] { OnRangePressed(n); });
    }

    frequencyRow_ = new FrequencyRow(frame2, 705, acquisition_.Frequency(), prompts_);

    connect(start, &QPushButton::clicked, this, [this] { acquisition_.Start(); });
    connect(stop, &QPushButton::clicked, this, [this] { acquisition_.Stop(); });
    connect(reconnect, &QPushButton::clicked, this, [this] { link_.OpenDevice(); });
    connect(chkFullCalibration_, &QCheckBox::stateChanged, this,
            [this](int state) { OnFullCalibrationChanged(state == Qt::Checked ? 1 : 0); });
}

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction* log = file->addAction(QStringLiteral("&Log readings\u2026"));
    log->setObjectName(QStringLiteral("mnuLogReadings"));
    connect(log, &QAction::triggered, this, [this] {
        ShowBench();
        Bench().AskAndStartLog();
    });
    QAction* openGrid = file->addAction(QStringLiteral("Open &frequency calibration\u2026"));
    openGrid->setObjectName(QStringLiteral("mnuOpenFrequencyCalibration"));
    connect(openGrid, &QAction::triggered, frequencyRow_, &FrequencyRow::OpenCalibration);
    QAction* importCal = file->addAction(
        QStringLiteral("&Import a range calibration as frequency calibration\u2026"));
    importCal->setObjectName(QStringLiteral("mnuImportRangeCalibration"));
    connect(importCal, &QAction::triggered, frequencyRow_, &FrequencyRow::ImportRangeCalibration);
    QAction* rangeTables = file->addAction(QStringLiteral("Use &range calibration tables"));
    rangeTables->setObjectName(QStringLiteral("mnuRangeTables"));
    rangeTables->setEnabled(false);
    connect(rangeTables, &QAction::triggered, this,
            [this] { acquisition_.Frequency().UseRangeTables(true); });
    connect(&acquisition_.Frequency(), &FrequencyChoice::calibrationChanged, rangeTables,
            [this, rangeTables] { rangeTables->setEnabled(acquisition_.Frequency().HasGrid()); });
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    QAction* quick = tools->addAction(QStringLiteral("&Quick Calibration of meter"));
    quick->setObjectName(QStringLiteral("mnuCalibrate"));
    connect(quick, &QAction::triggered, this, &MainWindow::OnQuickCalibration);
    QAction* full = tools->addAction(QStringLiteral("&Full Calibration of meter"));
    full->setObjectName(QStringLiteral("mnuFullCalibrate"));
    connect(full, &QAction::triggered, this, &MainWindow::OnFullCalibration);
    QAction* automatic = tools->addAction(QStringLiteral("&Automatic calibration\u2026"));
    automatic->setObjectName(QStringLiteral("mnuAutoCalibration"));
    connect(automatic, &QAction::triggered, this, &MainWindow::OnAutoCalibration);
    QAction* bench = tools->addAction(QStringLiteral("&Bench\u2026"));
    bench->setObjectName(QStringLiteral("mnuBench"));
    connect(bench, &QAction::triggered, this, &MainWindow::ShowBench);
    QAction* losses = tools->addAction(QStringLiteral("&Losses in front of the sensor\u2026"));
    losses->setObjectName(QStringLiteral("mnuLosses"));
    connect(losses, &QAction::triggered, this, [this] {
        EditLosses(presentation_, acquisition_.Frequency().FrequencyHz(), prompts_, this);
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction* guide = help->addAction(QStringLiteral("&User guide"));
    guide->setObjectName(QStringLiteral("mnuUserGuide"));
    connect(guide, &QAction::triggered, this,
            [this] { OpenUserGuide(ThisProgramsGuidePlaces(), prompts_); });
    QAction* about = help->addAction(QStringLiteral("&About Wattline"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);
}

void MainWindow::Load() {
    LoadMeter();
    adjustSize();
    setFixedSize(sizeHint());
    if (store_.ReadSetting(SettingKeys::BenchOpen, QStringLiteral("N")) == QStringLiteral("Y")) {
        ShowBench();
    }
}

void MainWindow::LoadMeter() {
    LoadSettings(m_, store_, *this, prompts_);
    presentation_.LoadOffsets();
    const QString lossesError = presentation_.LoadLosses();
    if (!lossesError.isEmpty()) {
        prompts_.ShowMessage(lossesError + QStringLiteral("\r\nNo losses are added until they "
                                                          "are set again under Tools > Losses in "
                                                          "front of the sensor."),
                             PromptButtons::Ok, PromptIcon::Warning);
    }
    acquisition_.Options().Load();
    acquisition_.Frequency().LoadFrequency();
    acquisition_.Frequency().LoadCalibration(prompts_);
    link_.OpenDevice();
}

void MainWindow::CloseMeter() {
    if (m_.DeviceOpen) {
        m_.DeviceOpen = false;
        link_.CloseDevice();
    }
}

void MainWindow::OfferMeters(const QStringList& names, int selected) {
    if (meterRow_ == nullptr) {
        meterRow_ = Place(new QWidget(client_), "fraMeter",
                          Rect(60, ClientHeightTwips, 4065, MeterRowTwips - 60));
        MakeLabel(meterRow_, "lblMeter", QStringLiteral("Meter"), Rect(30, 75, 900, 255));
        cboMeter_ = Place(new QComboBox(meterRow_), "cboMeter", Rect(960, 30, 2100, 315));
        connect(cboMeter_, &QComboBox::activated, this, &MainWindow::meterChosen);
    }
    {
        const QSignalBlocker quiet(cboMeter_);
        cboMeter_->clear();
        cboMeter_->addItems(names);
        cboMeter_->setCurrentIndex(selected);
    }
    const bool several = names.size() > 1;
    meterRow_->setVisible(several);
    client_->setFixedHeight(
        DialogLayout::ToPixels(ClientHeightTwips + (several ? MeterRowTwips : 0)));
    adjustSize();
    setFixedSize(sizeHint());
}

// Creates the bench at first use and keeps it, owned by this window. closeEvent tests bench_
// itself, because calling this would create a bench just to close it.
BenchWindow& MainWindow::Bench() {
    if (bench_ == nullptr) {
        bench_ = new BenchWindow(acquisition_.Feed(), acquisition_.Options(),
                                 acquisition_.Frequency(), presentation_, store_, prompts_, this);
    }
    return *bench_;
}

void MainWindow::ShowBench() {
    Bench().ShowRemembered();
}

void MainWindow::ShowAbout() {
    // Collected when the dialog opens. The last entry puts the calibration's description and its
    // file name on two lines, or is empty when no grid is in use.
    const AboutFacts facts{QStringLiteral(WATTLINE_VERSION),
                           link_.Library().Describe(),
                           store_.FilePath(),
                           CalFolder(),
                           m_.CalFileName,
                           FullCalibrationState() == 1,
                           acquisition_.Frequency().HasGrid()
                               ? acquisition_.Frequency().Description() + QLatin1Char('\n') +
                                     acquisition_.Frequency().GridFileName()
                               : QString()};
    // Window-modal, not a nested event loop: a run goes on measuring behind it.
    auto* dialog = new AboutDialog(facts, this);
    // open() returns at once, so the dialog has to outlive this function and deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::SetStatus(StatusColour colour, const QString& text) {
    shpOK_->setFillColor(ToColor(colour));
    lblStatus_->setText(text);
}

void MainWindow::SetLevelText(const QString& text) {
    lblDBM_->setText(text);
}
void MainWindow::SetLevelCurrent(bool current) {
    // Greyed, an old level cannot be taken for one measured now. Set on every reading: only a
    // change is passed on, so the label is not repainted for nothing.
    const QPalette::ColorRole role = current ? QPalette::Text : QPalette::PlaceholderText;
    if (lblDBM_->foregroundRole() != role) {
        lblDBM_->setForegroundRole(role);
    }
}
void MainWindow::SetRawCountText(const QString& text) {
    lblContinuous_->setText(text);
}
void MainWindow::SetPerSecondText(const QString& text) {
    lblPerSecond_->setText(text);
}

// Starting a QTimer that is already running begins its interval again; the isActive test keeps
// repeated calls from putting off the one-second tick.
void MainWindow::SetRateTimerEnabled(bool enabled) {
    if (!enabled) {
        rateTimer_.stop();
    } else if (!rateTimer_.isActive()) {
        rateTimer_.start();
    }
}

// range runs from 1 to 4, as on the buttons.
void MainWindow::SetRangeCaption(int range, const QString& caption) {
    cmdRange_.at(static_cast<size_t>(range - 1))->setText(caption);
}

QString MainWindow::RangeCaption(int range) const {
    return cmdRange_.at(static_cast<size_t>(range - 1))->text();
}

// Each button starts again from the style's own palette, which clears the earlier highlight; a
// range outside 1 to 4 leaves none of them green.
void MainWindow::SetSelectedRange(int range) {
    for (int n = 1; n <= 4; ++n) {
        QPushButton* button = cmdRange_[static_cast<size_t>(n - 1)];
        QPalette palette = button->style()->standardPalette();
        if (n == range) {
            palette.setColor(QPalette::Button, QColor(0, 255, 0));
        }
        button->setPalette(palette);
    }
}

void MainWindow::SetFileLabel(const QString& text) {
    lblFilename_->setText(text);
}

int MainWindow::FullCalibrationState() const {
    return chkFullCalibration_->isChecked() ? 1 : 0;
}

// Only 1 checks the box; any other state clears it. A real change goes on through stateChanged to
// OnFullCalibrationChanged.
void MainWindow::SetFullCalibrationState(int state) {
    chkFullCalibration_->setChecked(state == 1);
}

void MainWindow::OnFullCalibrationChanged(int state) {
    store_.WriteSetting(SettingKeys::FullCalibration, CheckStateToText(state));
}

void MainWindow::OnRangePressed(int range) {
    PressRange(range, m_, store_, *this, prompts_);
}

void MainWindow::OnQuickCalibration() {
    // Declared before the dialog and so destroyed after it: the meter is held for as long as the
    // dialog exists.
    const MeterHold hold(m_, QStringLiteral("the quick calibration"));
    QuickCalibrationDialog dialog(m_, store_, *this, link_, pump_, prompts_, this);
    dialog.exec();
}

void MainWindow::OnFullCalibration() {
    {
        // The inner block ends both the editor and the hold before the label is updated.
        const MeterHold hold(m_, QStringLiteral("the calibration editor"));
        CalibrationEditor editor(m_, store_, *this, link_, pump_, prompts_, this);
        editor.exec();
    }
    // The editor works on the same shared state, so the calibration file named there may be
    // another one now.
    lblFilename_->setText(m_.CalFileName);
}

void MainWindow::OnAutoCalibration() {
    // The dialog holds the meter while a run measures, not while it is only open.
    AutoCalibrationDialog dialog({m_, store_, *this, link_, acquisition_, clock_, pump_, prompts_},
                                 instruments_, defaultGenerator_, this);
    dialog.exec();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close that arrives during the shut-down wait belongs to the close already running.
    if (shuttingDown_) {
        event->ignore();
        return;
    }
    // Set before anything else, because the Delay below is given the event pump and a second close
    // can arrive while it waits.
    shuttingDown_ = true;
    // Only a bench on screen is told of the shut-down; one never opened or already closed is left
    // alone.
    if (bench_ != nullptr && bench_->isVisible()) {
        bench_->CloseWithProgram();
    }
    acquisition_.BeginClosing();
    store_.WriteSetting(SettingKeys::Active, QStringLiteral("N"));
    // Measuring is stopped and given time to end before the device is closed under it.
    acquisition_.Stop();
    Delay(clock_, pump_, 500 * 10000);
    // CloseDevice is tried only when a device is open. If it fails, the state is marked closed by
    // hand and the window still closes.
    if (m_.DeviceOpen && link_.CloseDevice() != FT_OK) {
        m_.DeviceOpen = false;
        SetStatus(StatusColour::Red,
                  QStringLiteral("Close device failed in procedure Form Unload."));
        m_.StopRequested = true;
    }
    // Comes after the last setting is written, so that the "N" above is included.
    store_.Flush();
    event->accept();
    emit closed();
}

bool MainWindow::event(QEvent* event) {
    // Readings arrive far faster than the screen refreshes: repaint at most once a frame, always
    // with the newest texts.
    if (event->type() == QEvent::UpdateRequest) {
        // sinceFrame_ is not valid until the first update, which therefore passes at once. A later
        // one that comes too early waits for the rest of the interval: 5 ms after a frame, the
        // timer is set to FrameIntervalMs - 5.
        if (sinceFrame_.isValid() && sinceFrame_.elapsed() < FrameIntervalMs) {
            // One waiting repaint covers everything changed by the time it runs, so further
            // requests need no timer of their own.
            if (!frameTimer_.isActive()) {
                frameTimer_.start(FrameIntervalMs - static_cast<int>(sinceFrame_.elapsed()));
            }
            // Reports the event as handled, which keeps the base class from painting now.
            return true;
        }
        sinceFrame_.restart();
    }
    return QMainWindow::event(event);
}
