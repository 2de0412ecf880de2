#include "ui/BenchEnvelope.h"

#include "measure/LevelText.h"
#include "ui/NamedWidgets.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct WindowLength {
    const char* label;
    qint64 lengthUs;
};

constexpr std::array<WindowLength, 5> Lengths{{
    {"10 ms", 10'000},
    {"100 ms", 100'000},
    {"1 s", 1'000'000},
    {"3 s", 3'000'000},
    {"10 s", 10'000'000},
}};
constexpr int DefaultLength = 2;
// The probability axis: 100 % down to the curve's lowest, 0.01 %.
constexpr double TopPercent = 100.0;
constexpr double BottomPercent = 0.01;

QLabel* ValueLabel(QWidget* parent, const char* name) {
    return ValueField(parent, name, QStringLiteral("-888.888 dBm"));
}

QString DurationText(qint64 us) {
    return us >= 1'000'000 ? QStringLiteral("%1 s").arg(us / 1e6, 0, 'f', 2)
                           : QStringLiteral("%1 ms").arg(us / 1e3, 0, 'f', 1);
}

} // namespace

BenchEnvelope::BenchEnvelope(EnvelopeWatch& watch, MeasuringOptions& options, QWidget* parent)
    : QWidget(parent), watch_(watch), options_(options), length_(new QComboBox(this)),
      kind_(new QComboBox(this)), peak_(ValueLabel(this, "lblEnvelopePeak")),
      peakWatts_(ValueLabel(this, "lblEnvelopePep")),
      average_(ValueLabel(this, "lblEnvelopeAverage")),
      crest_(ValueLabel(this, "lblEnvelopeCrest")),
      readings_(ValueLabel(this, "lblEnvelopeReadings")),
      span_(ValueLabel(this, "lblEnvelopeSpan")), speedNote_(new QLabel(this)), chart_(new QChart),
      series_(new QLineSeries(chart_)), dbAxis_(new QValueAxis(chart_)),
      probabilityAxis_(new QLogValueAxis(chart_)) {
    setObjectName(QStringLiteral("BenchEnvelope"));
    length_->setObjectName(QStringLiteral("cboEnvelopeWindow"));
    kind_->setObjectName(QStringLiteral("cboEnvelopeMode"));
    speedNote_->setObjectName(QStringLiteral("lblEnvelopeSpeed"));
    for (const WindowLength& length : Lengths) {
        length_->addItem(QString::fromLatin1(length.label));
    }
    length_->setCurrentIndex(DefaultLength);
    kind_->addItem(QStringLiteral("Sliding"));
    kind_->addItem(QStringLiteral("Block"));
    kind_->setToolTip(QStringLiteral("Sliding: the last window's length up to the newest reading. "
                                     "Block: one whole window after another."));
    speedNote_->setWordWrap(true);
    speedNote_->setText(QStringLiteral("Normal speed reads far too seldom for an envelope: "
                                       "choose Fast under Measuring."));
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("cmdEnvelopeReset"));

    auto* figures = new QGroupBox(QStringLiteral("Envelope"), this);
    figures->setObjectName(QStringLiteral("grpBenchEnvelope"));
    auto* window = new QHBoxLayout;
    window->addWidget(length_);
    window->addWidget(kind_);
    auto* form = new QFormLayout(figures);
    form->addRow(QStringLiteral("Window"), window);
    form->addRow(QStringLiteral("Peak (PEP)"), peak_);
    form->addRow(QString(), peakWatts_);
    form->addRow(QStringLiteral("Average"), average_);
    form->addRow(QStringLiteral("Crest factor"), crest_);
    form->addRow(QStringLiteral("Readings"), readings_);
    form->addRow(QStringLiteral("Spanning"), span_);
    form->addRow(reset);
    form->addRow(speedNote_);

    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->setBackgroundVisible(false);
    chart_->setTitle(QStringLiteral("CCDF"));
    chart_->addSeries(series_);
    chart_->addAxis(dbAxis_, Qt::AlignBottom);
    chart_->addAxis(probabilityAxis_, Qt::AlignLeft);
    series_->attachAxis(dbAxis_);
    series_->attachAxis(probabilityAxis_);
    dbAxis_->setTitleText(QStringLiteral("dB above average"));
    dbAxis_->setLabelFormat(QStringLiteral("%.0f"));
    dbAxis_->setRange(0.0, 10.0);
    probabilityAxis_->setBase(10.0);
    probabilityAxis_->setRange(BottomPercent, TopPercent);
    probabilityAxis_->setLabelFormat(QStringLiteral("%g %%"));
    probabilityAxis_->setMinorTickCount(-1);
    probabilityAxis_->setTitleText(QStringLiteral("Probability"));
    auto* view = new QChartView(chart_, this);
    view->setObjectName(QStringLiteral("chartBenchCcdf"));
    view->setBackgroundBrush(palette().base());
    view->setMinimumSize(280, 200);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The settings as narrow as they can be: the chart takes the rest.
    figures->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    layout->addWidget(figures);
    layout->addWidget(view, 1);

    connect(length_, &QComboBox::currentIndexChanged, this, &BenchEnvelope::ApplyWindow);
    connect(kind_, &QComboBox::currentIndexChanged, this, &BenchEnvelope::ApplyWindow);
    connect(reset, &QPushButton::clicked, this, [this] {
        watch_.ResetFigures();
        redraw_ = true;
        Refresh(drawnStale_);
    });
    ApplyWindow();
}

void BenchEnvelope::ApplyWindow() {
    const int index = std::clamp(length_->currentIndex(), 0, static_cast<int>(Lengths.size()) - 1);
    watch_.SetWindow(
        {kind_->currentIndex() == 1 ? EnvelopeWindow::Kind::Block : EnvelopeWindow::Kind::Sliding,
         Lengths.at(static_cast<std::size_t>(index)).lengthUs});
    redraw_ = true;
    Refresh(drawnStale_);
}

void BenchEnvelope::Refresh(bool stale) {
    speedNote_->setVisible(options_.Speed() != MeasuringSpeed::Fast);
    if (!isVisible() || (!redraw_ && drawnSeen_ == watch_.Seen() && drawnStale_ == stale)) {
        return;
    }
    redraw_ = false;
    drawnSeen_ = watch_.Seen();
    drawnStale_ = stale;
    ShowFigures(stale);
    DrawCurve();
}

void BenchEnvelope::ShowFigures(bool stale) {
    const Envelope& figures = watch_.Figures();
    for (QLabel* label : {peak_, peakWatts_, average_, crest_, readings_, span_}) {
        label->setEnabled(!stale);
    }
    readings_->setText(QString::number(figures.Readings()));
    const std::optional<double> peak = figures.PeakDbm();
    const std::optional<double> average = figures.AverageDbm();
    const std::optional<double> crest = figures.CrestFactorDb();
    const std::optional<qint64> first = figures.FirstUs();
    const std::optional<qint64> last = figures.LastUs();
    peak_->setText(peak ? ReadoutText(*peak, ReadoutUnit::Dbm, std::nullopt, true) : NoValueText);
    peakWatts_->setText(peak ? ReadoutText(*peak, ReadoutUnit::Watts, std::nullopt, true)
                             : NoValueText);
    average_->setText(average ? ReadoutText(*average, ReadoutUnit::Dbm, std::nullopt, true)
                              : NoValueText);
    crest_->setText(crest ? FormatDecibels(*crest, 2) + QStringLiteral(" dB") : NoValueText);
    span_->setText(first && last ? DurationText(*last - *first) : NoValueText);
}

void BenchEnvelope::DrawCurve() {
    watch_.Figures().CollectCcdf(curve_);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(curve_.size()));
    double highestDb = 0.0;
    for (const CcdfPoint& point : curve_) {
        points.append({point.aboveAverageDb, point.probability * 100.0});
        highestDb = std::max(highestDb, point.aboveAverageDb);
    }
    series_->replace(points);
    // From the average to a whole dB past the curve's highest level, at least 3 dB.
    dbAxis_->setRange(0.0, std::max(3.0, std::ceil(highestDb + 0.5)));
}
