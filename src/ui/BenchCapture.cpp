#include "ui/BenchCapture.h"

#include "calibration/WholeFileWrite.h"
#include "measure/CaptureCsv.h"
#include "ui/BenchFileChoice.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

QDoubleSpinBox* NumberBox(QWidget* parent, const char* name, double lowest, double highest,
                          double value, const QString& suffix) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(lowest, highest);
    box->setDecimals(1);
    box->setSuffix(suffix);
    box->setValue(value);
    box->setKeyboardTracking(false);
    return box;
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into at most six parts.
double RoundStep(double span) {
    constexpr int MostParts = 6;
    const double decade = std::pow(10.0, std::floor(std::log10(std::max(span, 1e-9) / MostParts)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (span / (factor * decade) <= MostParts) {
            return factor * decade;
        }
    }
    return 10.0 * decade;
}

} // namespace

BenchCapture::BenchCapture(EnvelopeWatch& watch, Prompts& prompts, QWidget* parent)
    : QWidget(parent), watch_(watch), prompts_(prompts),
      level_(NumberBox(this, "spnCaptureLevel", -300.0, 300.0, CaptureSetup{}.levelDbm,
                       QStringLiteral(" dBm"))),
      edge_(new QComboBox(this)),
      hysteresis_(NumberBox(this, "spnCaptureHysteresis", 0.0, 50.0, CaptureSetup{}.hysteresisDb,
                            QStringLiteral(" dB"))),
      pretrigger_(NumberBox(this, "spnCapturePretrigger", 0.0, 100.0,
                            CaptureSetup{}.preTriggerPercent, QStringLiteral(" %"))),
      readings_(new QSpinBox(this)), arm_(new QPushButton(QStringLiteral("Arm"), this)),
      stop_(new QPushButton(QStringLiteral("Stop"), this)),
      save_(new QPushButton(QStringLiteral("Save\u2026"), this)), state_(new QLabel(this)),
      chart_(new QChart), record_(new QLineSeries(chart_)), triggerLine_(new QLineSeries(chart_)),
      timeAxis_(new QValueAxis(chart_)), levelAxis_(new QValueAxis(chart_)) {
    setObjectName(QStringLiteral("BenchCapture"));
    edge_->setObjectName(QStringLiteral("cboCaptureEdge"));
    edge_->addItem(QStringLiteral("Rising"));
    edge_->addItem(QStringLiteral("Falling"));
    readings_->setObjectName(QStringLiteral("spnCaptureReadings"));
    readings_->setRange(1, CaptureSetup::MaxReadings);
    readings_->setValue(CaptureSetup{}.readings);
    readings_->setKeyboardTracking(false);
    arm_->setObjectName(QStringLiteral("cmdCaptureArm"));
    stop_->setObjectName(QStringLiteral("cmdCaptureStop"));
    save_->setObjectName(QStringLiteral("cmdCaptureSave"));
    state_->setObjectName(QStringLiteral("lblCaptureState"));
    state_->setWordWrap(true);
    hysteresis_->setToolTip(QStringLiteral("The level must first lie this far beyond the trigger "
                                           "level, on the side the edge starts from"));
    pretrigger_->setToolTip(QStringLiteral("The share of the readings kept before the trigger"));

    auto* settings = new QGroupBox(QStringLiteral("Burst capture"), this);
    settings->setObjectName(QStringLiteral("grpBenchCapture"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(arm_);
    buttons->addWidget(stop_);
    buttons->addWidget(save_);
    auto* form = new QFormLayout(settings);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(QStringLiteral("Trigger level"), level_);
    form->addRow(QStringLiteral("Edge"), edge_);
    form->addRow(QStringLiteral("Hysteresis"), hysteresis_);
    form->addRow(QStringLiteral("Pre-trigger"), pretrigger_);
    form->addRow(QStringLiteral("Readings"), readings_);
    form->addRow(buttons);
    form->addRow(state_);

    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->setBackgroundVisible(false);
    chart_->addSeries(record_);
    chart_->addSeries(triggerLine_);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(levelAxis_, Qt::AlignLeft);
    for (QLineSeries* series : {record_, triggerLine_}) {
        series->attachAxis(timeAxis_);
        series->attachAxis(levelAxis_);
    }
    QPen dashed(Qt::darkGray);
    dashed.setStyle(Qt::DashLine);
    triggerLine_->setPen(dashed);
    timeAxis_->setTitleText(QStringLiteral("Time from trigger (\u00b5s)"));
    timeAxis_->setLabelFormat(QStringLiteral("%.0f"));
    timeAxis_->setRange(-100.0, 900.0);
    for (QValueAxis* axis : {timeAxis_, levelAxis_}) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0.0);
    }
    timeAxis_->setTickInterval(200.0);
    levelAxis_->setTickInterval(10.0);
    levelAxis_->setTitleText(QStringLiteral("Level (dBm)"));
    levelAxis_->setLabelFormat(QStringLiteral("%.0f"));
    levelAxis_->setRange(-60.0, 0.0);
    auto* view = new QChartView(chart_, this);
    view->setObjectName(QStringLiteral("chartBenchCapture"));
    view->setBackgroundBrush(palette().base());
    view->setMinimumSize(280, 200);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The settings as narrow as they can be: the chart takes the rest.
    settings->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    layout->addWidget(settings);
    layout->addWidget(view, 1);

    connect(arm_, &QPushButton::clicked, this, &BenchCapture::Arm);
    connect(stop_, &QPushButton::clicked, this, [this] {
        watch_.Disarm();
        Refresh(false);
    });
    connect(save_, &QPushButton::clicked, this, &BenchCapture::Save);
    connect(&watch_, &EnvelopeWatch::captureChanged, this, [this](Capture::State state) {
        // A new capture: the old record goes from the chart when it is next drawn.
        if (state != Capture::State::Complete) {
            recordDrawn_ = false;
        }
    });
    Refresh(false);
}

CaptureSetup BenchCapture::Setup() const {
    CaptureSetup setup;
    setup.levelDbm = level_->value();
    setup.edge = edge_->currentIndex() == 1 ? TriggerEdge::Falling : TriggerEdge::Rising;
    setup.hysteresisDb = hysteresis_->value();
    setup.preTriggerPercent = pretrigger_->value();
    setup.readings = readings_->value();
    return setup;
}

QList<QPointF> BenchCapture::Drawn() const {
    return record_->points();
}

void BenchCapture::Arm() {
    watch_.Arm(Setup());
    Refresh(false);
}

void BenchCapture::Refresh(bool stale) {
    const Capture& capture = watch_.Burst();
    const Capture::State state = capture.GetState();
    arm_->setText(state == Capture::State::Idle ? QStringLiteral("Arm") : QStringLiteral("Re-arm"));
    stop_->setEnabled(state == Capture::State::Armed || state == Capture::State::Triggered);
    save_->setEnabled(state == Capture::State::Complete);
    QString text;
    switch (state) {
    case Capture::State::Idle:
        text = QStringLiteral("Idle: Arm waits for the edge.");
        break;
    case Capture::State::Armed:
        text = QStringLiteral("Armed: waiting for a %1 edge through %2 dBm.")
                   .arg(capture.Setup().edge == TriggerEdge::Rising ? QStringLiteral("rising")
                                                                    : QStringLiteral("falling"))
                   .arg(capture.Setup().levelDbm, 0, 'f', 1);
        break;
    case Capture::State::Triggered:
        text = QStringLiteral("Triggered: taking the readings after the edge.");
        break;
    case Capture::State::Complete:
        text = QStringLiteral("Complete: %1 readings, triggered at %2.")
                   .arg(capture.Points().size())
                   .arg(QDateTime::fromMSecsSinceEpoch(capture.TriggerTimeUs().value_or(0) / 1000)
                            .toString(QStringLiteral("HH:mm:ss.zzz")));
        break;
    }
    state_->setText(text);
    state_->setEnabled(!stale);
    if (state == Capture::State::Complete && !recordDrawn_) {
        DrawRecord();
    } else if (state != Capture::State::Complete && !record_->points().isEmpty()) {
        record_->clear();
        triggerLine_->clear();
    }
}

void BenchCapture::DrawRecord() {
    recordDrawn_ = true;
    const Capture& capture = watch_.Burst();
    const std::vector<CapturePoint>& points = capture.Points();
    if (points.empty()) {
        return;
    }
    QList<QPointF> drawn;
    drawn.reserve(static_cast<qsizetype>(points.size()));
    double lowest = capture.Setup().levelDbm;
    double highest = lowest;
    for (const CapturePoint& point : points) {
        drawn.append({static_cast<double>(point.offsetUs), point.levelDbm});
        lowest = std::min(lowest, point.levelDbm);
        highest = std::max(highest, point.levelDbm);
    }
    record_->replace(drawn);
    const double first = static_cast<double>(points.front().offsetUs);
    const double last = std::max(static_cast<double>(points.back().offsetUs), first + 1.0);
    triggerLine_->replace({{first, capture.Setup().levelDbm}, {last, capture.Setup().levelDbm}});
    // Ticks at round steps from the trigger's 0 and from 0 dBm.
    timeAxis_->setRange(first, last);
    timeAxis_->setTickInterval(RoundStep(last - first));
    levelAxis_->setRange(std::floor(lowest) - 1.0, std::ceil(highest) + 1.0);
    levelAxis_->setTickInterval(RoundStep(highest - lowest + 2.0));
}

void BenchCapture::Save() {
    const Capture& capture = watch_.Burst();
    if (capture.GetState() != Capture::State::Complete) {
        return;
    }
    // The record is copied first: a new capture armed while the dialog is open leaves it be.
    const QByteArray csv = CaptureCsv(capture.Points());
    const std::optional<QString> path =
        AskFileToWrite(prompts_, QStringLiteral("CSV files (*.csv)|*.csv|All Files (*.*)|*.*"),
                       QStringLiteral("csv"));
    if (!path) {
        return;
    }
    const FileWriteResult result = WriteWholeFile(*path, csv);
    if (!result.ok) {
        prompts_.Inform(QStringLiteral("The capture could not be saved to %1: %2")
                            .arg(QDir::toNativeSeparators(*path), result.description));
    }
}
