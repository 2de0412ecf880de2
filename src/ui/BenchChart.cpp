#include "ui/BenchChart.h"

#include "ui/BenchChartTrace.h"
#include "ui/BenchFileChoice.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStringList>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

struct TimeWindow {
    const char* label;
    qint64 spanMs;
    // The time axis counts seconds up to two minutes, minutes beyond.
    double axisUnitMs;
    const char* axisTitle;
    double tickInterval;
};

constexpr std::array<TimeWindow, 8> TimeWindows{{
    {"10 s", 10'000, 1000.0, "Time (s)", 2.0},
    {"30 s", 30'000, 1000.0, "Time (s)", 5.0},
    {"1 min", 60'000, 1000.0, "Time (s)", 10.0},
    {"2 min", 120'000, 1000.0, "Time (s)", 20.0},
    {"5 min", 300'000, 60'000.0, "Time (min)", 1.0},
    {"10 min", 600'000, 60'000.0, "Time (min)", 2.0},
    {"30 min", 1'800'000, 60'000.0, "Time (min)", 5.0},
    {"1 h", 3'600'000, 60'000.0, "Time (min)", 10.0},
}};
constexpr int DefaultWindow = 2;
// Columns before the chart has been laid out.
constexpr int InitialColumns = 600;
// Readings further apart in time are not joined on the chart.
constexpr double GapMs = 500.0;
// The traces' colours and their names: the window's meter, then the others in turn.
struct TraceColour {
    QColor colour;
    const char* name;
};
const std::array<TraceColour, 8> TraceColours{{{QColor(32, 96, 200), "blue"},
                                               {QColor(220, 110, 20), "orange"},
                                               {QColor(40, 150, 70), "green"},
                                               {QColor(150, 60, 180), "purple"},
                                               {QColor(140, 90, 40), "brown"},
                                               {QColor(0, 140, 140), "teal"},
                                               {QColor(210, 80, 150), "pink"},
                                               {QColor(110, 110, 110), "grey"}}};
const TraceColour& ColourOf(std::size_t trace) {
    return TraceColours.at(trace % TraceColours.size());
}
// The automatic level axis moves in steps of this many dB.
constexpr double LevelStepDb = 5.0;

// Round steps between the level axis's labels, few enough for every label to fit.
double LevelTickInterval(double spanDb) {
    constexpr int MostTicks = 8;
    for (const double step : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
        if (spanDb / step <= MostTicks) {
            return step;
        }
    }
    return 100.0;
}

const TimeWindow& WindowAt(int index) {
    return TimeWindows.at(static_cast<size_t>(std::clamp(index, 0, int(TimeWindows.size()) - 1)));
}

QDoubleSpinBox* LevelBox(QWidget* parent, const char* name, double value) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(-300.0, 300.0);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" dBm"));
    box->setValue(value);
    box->setKeyboardTracking(false);
    box->setEnabled(false);
    return box;
}

} // namespace

BenchChart::BenchChart(Prompts& prompts, QWidget* parent)
    : QWidget(parent), prompts_(prompts), envelope_(WindowAt(DefaultWindow).spanMs, InitialColumns),
      chart_(new QChart), view_(new QChartView(chart_, this)),
      trace_(new BenchChartTrace(ColourOf(0).colour, chart_)), legend_(new QLabel(this)),
      timeAxis_(new QValueAxis(chart_)), levelAxis_(new QValueAxis(chart_)),
      window_(new QComboBox(this)), autoScale_(new QCheckBox(QStringLiteral("Auto"), this)),
      levelFrom_(LevelBox(this, "spnChartFrom", -60.0)),
      levelTo_(LevelBox(this, "spnChartTo", 20.0)),
      pause_(new QPushButton(QStringLiteral("Pause"), this)) {
    setObjectName(QStringLiteral("BenchChart"));
    view_->setObjectName(QStringLiteral("chartBenchLevel"));
    window_->setObjectName(QStringLiteral("cboChartWindow"));
    autoScale_->setObjectName(QStringLiteral("chkChartAuto"));
    pause_->setObjectName(QStringLiteral("cmdChartPause"));
    legend_->setObjectName(QStringLiteral("lblChartLegend"));
    legend_->hide();
    auto* exportPng = new QPushButton(QStringLiteral("Export PNG\u2026"), this);
    exportPng->setObjectName(QStringLiteral("cmdChartExport"));

    for (const TimeWindow& window : TimeWindows) {
        window_->addItem(QString::fromLatin1(window.label));
    }
    window_->setCurrentIndex(DefaultWindow);
    autoScale_->setChecked(true);
    pause_->setCheckable(true);

    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    // Every frame repaints the plot area. The view fills it plainly; the chart's own background
    // (the theme's gradient, a frame, rounded corners) would cost more than the rest of a frame.
    chart_->setBackgroundVisible(false);
    view_->setBackgroundBrush(palette().base());
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(levelAxis_, Qt::AlignLeft);
    // Above the plot area's background and grid.
    trace_->setZValue(10.0);
    timeAxis_->setTickType(QValueAxis::TicksDynamic);
    timeAxis_->setTickAnchor(0.0);
    timeAxis_->setLabelFormat(QStringLiteral("%.0f"));
    levelAxis_->setTickType(QValueAxis::TicksDynamic);
    levelAxis_->setTickAnchor(0.0);
    levelAxis_->setTickInterval(LevelTickInterval(levelTo_->value() - levelFrom_->value()));
    levelAxis_->setLabelFormat(QStringLiteral("%.0f"));
    levelAxis_->setTitleText(QStringLiteral("Level (dBm)"));
    levelAxis_->setRange(levelFrom_->value(), levelTo_->value());
    view_->setRenderHint(QPainter::Antialiasing, false);
    view_->setOptimizationFlags(QGraphicsView::DontSavePainterState |
                                QGraphicsView::DontAdjustForAntialiasing);
    view_->setMinimumSize(320, 200);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Window"), this));
    controls->addWidget(window_);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(QStringLiteral("Level axis"), this));
    controls->addWidget(autoScale_);
    controls->addWidget(levelFrom_);
    controls->addWidget(new QLabel(QStringLiteral("to"), this));
    controls->addWidget(levelTo_);
    controls->addStretch(1);
    controls->addWidget(pause_);
    controls->addWidget(exportPng);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(controls);
    layout->addWidget(legend_);
    layout->addWidget(view_, 1);

    OnWindowChosen(DefaultWindow);
    connect(window_, &QComboBox::currentIndexChanged, this, &BenchChart::OnWindowChosen);
    connect(chart_, &QChart::plotAreaChanged, this, &BenchChart::OnPlotAreaChanged);
    connect(autoScale_, &QCheckBox::toggled, this, [this](bool automatic) {
        levelFrom_->setEnabled(!automatic);
        levelTo_->setEnabled(!automatic);
        Redraw();
    });
    for (QDoubleSpinBox* box : {levelFrom_, levelTo_}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, &BenchChart::Redraw);
    }
    connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
        pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        Redraw();
    });
    connect(exportPng, &QPushButton::clicked, this, &BenchChart::ExportPng);
}

bool BenchChart::Paused() const {
    return pause_->isChecked();
}

void BenchChart::Add(qint64 timeMs, double levelDbm, std::optional<double> offsetDb) {
    envelope_.Add(timeMs, levelDbm);
    levelsAdded_ = true;
    if (offsetChanges_.empty() || offsetChanges_.back().second != offsetDb) {
        offsetChanges_.emplace_back(timeMs, offsetDb);
    }
    // The change in force at the start of the longest window stays.
    const qint64 longestStart = timeMs - TimeWindows.back().spanMs;
    while (offsetChanges_.size() > 1 && offsetChanges_[1].first <= longestStart) {
        offsetChanges_.pop_front();
    }
}

void BenchChart::ShowOtherTraces(const QString& firstName, const QStringList& names) {
    for (std::unique_ptr<OtherTrace>& other : others_) {
        delete other->item;
    }
    others_.clear();
    const auto entry = [](const QColor& colour, const QString& name) {
        return QStringLiteral("<span style=\"color:%1\">\u25a0</span> %2")
            .arg(colour.name(), name.toHtmlEscaped());
    };
    QStringList legend{entry(ColourOf(0).colour, firstName)};
    QStringList caption{firstName + u' ' + QLatin1String(ColourOf(0).name)};
    for (qsizetype index = 0; index < names.size(); ++index) {
        const TraceColour& colour = ColourOf(static_cast<std::size_t>(index) + 1);
        auto* item = new BenchChartTrace(colour.colour, chart_);
        item->setZValue(trace_->zValue());
        others_.push_back(std::make_unique<OtherTrace>(
            OtherTrace{LevelEnvelope(envelope_.SpanMs(), envelope_.ColumnCount()), {}, item}));
        legend << entry(colour.colour, names[index]);
        caption << names[index] + u' ' + QLatin1String(colour.name);
    }
    legend_->setText(legend.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")));
    legend_->setVisible(!names.isEmpty());
    traceNames_ = names.isEmpty() ? QString() : caption.join(QStringLiteral(", "));
    levelsAdded_ = true;
}

void BenchChart::AddOther(std::size_t index, qint64 timeMs, double levelDbm) {
    if (index < others_.size()) {
        others_[index]->envelope.Add(timeMs, levelDbm);
        levelsAdded_ = true;
    }
}

const QList<QPointF>& BenchChart::OtherPoints(std::size_t index) const {
    static const QList<QPointF> none;
    return index < others_.size() ? others_[index]->points : none;
}

void BenchChart::StartOver() {
    envelope_.Clear();
    for (std::unique_ptr<OtherTrace>& other : others_) {
        other->envelope.Clear();
    }
    offsetChanges_.clear();
    drawnNewestMs_.reset();
    levelsAdded_ = true;
    Redraw();
}

std::optional<std::pair<double, double>> BenchChart::OffsetsSince(qint64 sinceMs) const {
    std::optional<std::pair<double, double>> range;
    for (std::size_t i = 0; i < offsetChanges_.size(); ++i) {
        const bool inForce =
            i + 1 == offsetChanges_.size() || offsetChanges_[i + 1].first > sinceMs;
        if (!inForce) {
            continue;
        }
        const std::optional<double> offset = offsetChanges_[i].second;
        if (!offset) {
            return std::nullopt;
        }
        range = range ? std::make_pair(std::min(range->first, *offset),
                                       std::max(range->second, *offset))
                      : std::make_pair(*offset, *offset);
    }
    return range;
}

void BenchChart::Refresh(ReadoutUnit unit, std::optional<double> referenceDbm) {
    const std::optional<double> asked =
        unit == ReadoutUnit::Relative ? referenceDbm : std::optional<double>();
    if (!levelsAdded_ && asked == referenceDbm_) {
        return;
    }
    referenceDbm_ = asked;
    Redraw();
}

void BenchChart::Redraw() {
    if (Paused() || !isVisible()) {
        return;
    }
    levelsAdded_ = false;
    const TimeWindow& window = WindowAt(window_->currentIndex());
    const double shiftDb = referenceDbm_.value_or(0.0);
    // Every trace ends where the newest of the meters' levels is.
    qint64 newestMs = envelope_.NewestMs();
    for (const std::unique_ptr<OtherTrace>& other : others_) {
        if (!other->envelope.Empty()) {
            newestMs = std::max(newestMs, other->envelope.NewestMs());
        }
    }
    double lowest = HUGE_VAL;
    double highest = -HUGE_VAL;
    CollectPoints(envelope_, newestMs, shiftDb, points_, lowest, highest);
    for (std::unique_ptr<OtherTrace>& other : others_) {
        CollectPoints(other->envelope, newestMs, shiftDb, other->points, lowest, highest);
    }
    levelAxis_->setTitleText(referenceDbm_ ? QStringLiteral("Level (dB rel)")
                                           : QStringLiteral("Level (dBm)"));
    // The axis limits are in the axis' unit.
    const QString suffix = referenceDbm_ ? QStringLiteral(" dB") : QStringLiteral(" dBm");
    levelFrom_->setSuffix(suffix);
    levelTo_->setSuffix(suffix);
    drawnNewestMs_ = points_.isEmpty() ? std::nullopt : std::optional<qint64>(envelope_.NewestMs());
    drawnReferenceDbm_ = referenceDbm_;
    drawnOffsets_ = OffsetsSince(envelope_.NewestMs() - window.spanMs);
    ApplyLevelAxis(lowest, highest);
    // Half a second without readings (a stop, a modal box), and at least two empty columns,
    // break the line.
    const double gap =
        std::max(2.5 * static_cast<double>(envelope_.SliceMs()), GapMs) / window.axisUnitMs;
    const QPointF from(timeAxis_->min(), levelAxis_->min());
    const QPointF to(timeAxis_->max(), levelAxis_->max());
    trace_->Show(points_, gap, chart_->plotArea(), from, to);
    for (const std::unique_ptr<OtherTrace>& other : others_) {
        other->item->Show(other->points, gap, chart_->plotArea(), from, to);
    }
}

void BenchChart::CollectPoints(const LevelEnvelope& envelope, qint64 newestMs, double shiftDb,
                               QList<QPointF>& points, double& lowest, double& highest) {
    const TimeWindow& window = WindowAt(window_->currentIndex());
    const double centreMs = static_cast<double>(envelope.SliceMs()) / 2.0;
    envelope.CollectColumns(columns_);
    points.clear();
    points.reserve(static_cast<qsizetype>(columns_.size() * 2));
    for (const LevelEnvelope::Column& column : columns_) {
        const double x =
            (static_cast<double>(column.startMs) + centreMs - static_cast<double>(newestMs)) /
            window.axisUnitMs;
        points.append(QPointF(x, column.minDbm - shiftDb));
        points.append(QPointF(x, column.maxDbm - shiftDb));
        lowest = std::min(lowest, column.minDbm - shiftDb);
        highest = std::max(highest, column.maxDbm - shiftDb);
    }
}

void BenchChart::ApplyLevelAxis(double lowest, double highest) {
    double from = levelFrom_->value();
    double to = levelTo_->value();
    if (autoScale_->isChecked()) {
        if (lowest > highest) {
            return;
        }
        // Kept while the levels still fit it with half a dB to spare and fill a fair part of it,
        // so noise near a step does not make the axis jump back and forth.
        const double wantedFrom = std::floor((lowest - 1.0) / LevelStepDb) * LevelStepDb;
        const double wantedTo = std::ceil((highest + 1.0) / LevelStepDb) * LevelStepDb;
        const double shownFrom = levelAxis_->min();
        const double shownTo = levelAxis_->max();
        const bool fits = shownFrom <= lowest - 0.5 && shownTo >= highest + 0.5 &&
                          shownTo - shownFrom <= 1.5 * (wantedTo - wantedFrom);
        if (fits) {
            return;
        }
        from = wantedFrom;
        to = wantedTo;
    }
    if (from < to && (from != levelAxis_->min() || to != levelAxis_->max())) {
        levelAxis_->setTickInterval(LevelTickInterval(to - from));
        levelAxis_->setRange(from, to);
    }
}

void BenchChart::OnWindowChosen(int index) {
    const TimeWindow& window = WindowAt(index);
    timeAxis_->setTitleText(QString::fromLatin1(window.axisTitle));
    timeAxis_->setTickInterval(window.tickInterval);
    timeAxis_->setRange(-static_cast<double>(window.spanMs) / window.axisUnitMs, 0.0);
    envelope_.Reshape(window.spanMs, envelope_.ColumnCount());
    for (std::unique_ptr<OtherTrace>& other : others_) {
        other->envelope.Reshape(window.spanMs, envelope_.ColumnCount());
    }
    Redraw();
}

void BenchChart::OnPlotAreaChanged(const QRectF& plotArea) {
    const int columns = std::max(1, static_cast<int>(plotArea.width()));
    if (columns != envelope_.ColumnCount()) {
        envelope_.Reshape(envelope_.SpanMs(), columns);
        for (std::unique_ptr<OtherTrace>& other : others_) {
            other->envelope.Reshape(envelope_.SpanMs(), columns);
        }
    }
    // Drawn again once the chart's layout is done, even while no readings come.
    QMetaObject::invokeMethod(this, &BenchChart::Redraw, Qt::QueuedConnection);
}

void BenchChart::ExportPng() {
    const std::optional<QString> path =
        AskFileToWrite(prompts_, QStringLiteral("PNG pictures (*.png)|*.png|All Files (*.*)|*.*"),
                       QStringLiteral("png"));
    if (!path) {
        return;
    }
    // Written whole or not at all: a failed save leaves any earlier file as it was.
    QSaveFile file(*path);
    const bool saved =
        file.open(QIODevice::WriteOnly) && Picture().save(&file, "PNG") && file.commit();
    if (!saved) {
        prompts_.ShowMessage(QStringLiteral("The chart could not be saved to %1: %2")
                                 .arg(QDir::toNativeSeparators(*path), file.errorString()),
                             PromptButtons::Ok, PromptIcon::Warning);
    }
}

QString BenchChart::Caption() const {
    QStringList parts;
    if (drawnNewestMs_) {
        const QDateTime edge = QDateTime::fromMSecsSinceEpoch(*drawnNewestMs_);
        const int offsetMinutes = edge.offsetFromUtc() / 60;
        parts << QStringLiteral("Right edge %1 UTC%2%3:%4")
                     .arg(edge.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                     .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                     .arg(std::abs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
                     .arg(std::abs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
    } else {
        parts << QStringLiteral("No readings");
    }
    parts << (drawnReferenceDbm_
                  ? QStringLiteral("level in dB against %1 dBm").arg(*drawnReferenceDbm_, 0, 'f', 2)
                  : QStringLiteral("level in dBm"));
    if (drawnOffsets_) {
        parts << (drawnOffsets_->first == drawnOffsets_->second
                      ? QStringLiteral("offset %1 dB").arg(drawnOffsets_->first, 0, 'f', 2)
                      : QStringLiteral("offsets %1 to %2 dB")
                            .arg(drawnOffsets_->first, 0, 'f', 2)
                            .arg(drawnOffsets_->second, 0, 'f', 2));
    }
    if (!traceNames_.isEmpty()) {
        parts << traceNames_;
    }
    return parts.join(QStringLiteral(", "));
}

QImage BenchChart::Picture() const {
    QImage picture = view_->grab().toImage();
    QPainter painter(&picture);
    painter.setFont(font());
    // In the plot area's top left corner, on a box of the background colour.
    const QRect plot =
        view_->mapFromScene(chart_->plotArea()).boundingRect().translated(view_->viewport()->pos());
    constexpr int Inset = 6;
    constexpr int Padding = 3;
    const QString caption = Caption();
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect text(plot.topLeft() + QPoint(Inset + Padding, Inset + Padding),
                     QSize(metrics.horizontalAdvance(caption), metrics.height()));
    QColor box = palette().base().color();
    box.setAlpha(230);
    painter.fillRect(text.adjusted(-Padding, -Padding, Padding, Padding), box);
    painter.setPen(palette().text().color());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, caption);
    return picture;
}
