/*
 * Links the measuring controls to the loop's options and the log controls to the log. Speed,
 * average and conversion time work both ways, since the options can change elsewhere; the choice
 * of rows to log goes outwards only, and its boxes hold that state. The rate and the missed cycles
 * arrive through the feed's tallied signal. The three calls that end the constructor bring the
 * display and the log into line with the starting state.
 */
#include "ui/BenchMeasuring.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {
// Sets the range before the constructor connects the box, so a value moved into range is not
// reported to anyone. The log factor's box, for one, goes from Qt's initial 0 to its minimum of 2.
QSpinBox* SpinBox(const QString& name, int lowest, int highest, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(lowest, highest);
    // Applied when the value is complete, not for every key typed on the way to it.
    box->setKeyboardTracking(false);
    return box;
}
} // namespace

BenchMeasuring::BenchMeasuring(MeasuringOptions& options, ReadingFeed& feed, BenchLog& log,
                               QWidget* parent)
    : QGroupBox(QStringLiteral("Measuring"), parent), options_(options), log_(log),
      speed_(new QComboBox(this)), average_(SpinBox(QStringLiteral("spnBenchAverage"), 1,
                                                    MeasuringOptions::MaxAverageCount, this)),
      conversion_(SpinBox(QStringLiteral("spnBenchConversionUs"),
                          static_cast<int>(MeasuringOptions::MinConversionTime.count()),
                          static_cast<int>(MeasuringOptions::MaxConversionTime.count()), this)),
      rate_(new QLabel(this)), misses_(new QLabel(this)), logKeep_(new QComboBox(this)),
      logFactor_(
          SpinBox(QStringLiteral("spnBenchLogFactor"), 2, ReadingDecimator::MaxFactor, this)) {
    setObjectName(QStringLiteral("grpBenchMeasuring"));
    speed_->setObjectName(QStringLiteral("cboBenchSpeed"));
    // The order is fixed by the index: 1 is read as Fast below and set for Fast in ShowOptions.
    // Filling the empty list moves the index from -1 to 0, unheard because nothing is connected
    // yet.
    speed_->addItems({QStringLiteral("Normal"), QStringLiteral("Fast")});
    speed_->setToolTip(QStringLiteral("Fast: many conversions per USB round trip"));
    average_->setToolTip(QStringLiteral("Readings averaged (as power) for the level shown"));
    conversion_->setSuffix(QStringLiteral(" µs"));
    conversion_->setToolTip(QStringLiteral(
        "How long fast mode lets the converter work before reading it out; raise it when "
        "cycles are missed"));
    rate_->setObjectName(QStringLiteral("lblBenchRate"));
    misses_->setObjectName(QStringLiteral("lblBenchMisses"));
    misses_->setWordWrap(true);
    logKeep_->setObjectName(QStringLiteral("cboBenchLogKeep"));
    // ApplyLogKeep casts the index straight to Decimation, so the entries must stand in the order
    // of that enumeration's values.
    logKeep_->addItems({QStringLiteral("every reading"), QStringLiteral("every n-th"),
                        QStringLiteral("mean of n")});
    // Not connected yet, so the log learns of this 10 through the ApplyLogKeep call at the end.
    logFactor_->setValue(10);
    logFactor_->setPrefix(QStringLiteral("n = "));

    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(QStringLiteral("Speed"), speed_);
    form->addRow(QStringLiteral("Average"), average_);
    form->addRow(QStringLiteral("Conversion"), conversion_);
    form->addRow(QStringLiteral("Rate"), rate_);
    form->addRow(QStringLiteral("Missed"), misses_);
    form->addRow(QStringLiteral("Log"), logKeep_);
    form->addRow(QString(), logFactor_);

    connect(speed_, &QComboBox::currentIndexChanged, this, [this](int index) {
        options_.SetSpeed(index == 1 ? MeasuringSpeed::Fast : MeasuringSpeed::Normal);
    });
    connect(average_, &QSpinBox::valueChanged, this,
            [this](int count) { options_.SetAverageCount(count); });
    connect(conversion_, &QSpinBox::valueChanged, this, [this](int microseconds) {
        options_.SetConversionTime(std::chrono::microseconds(microseconds));
    });
    // Both signals lead to one slot that ignores their argument and reads both boxes, because the
    // log takes mode and factor together.
    connect(logKeep_, &QComboBox::currentIndexChanged, this, &BenchMeasuring::ApplyLogKeep);
    connect(logFactor_, &QSpinBox::valueChanged, this, &BenchMeasuring::ApplyLogKeep);
    connect(&options_, &MeasuringOptions::changed, this, &BenchMeasuring::ShowOptions);
    connect(&feed, &ReadingFeed::tallied, this, &BenchMeasuring::ShowTally);
    ShowOptions();
    ShowTally(0, 0);
    ApplyLogKeep();
}

void BenchMeasuring::ShowOptions() {
    // Setting a box would otherwise write to the options while the boxes after it still show old
    // values. The blockers last until the method returns, so they cover all three.
    const QSignalBlocker speedBlocker(speed_);
    const QSignalBlocker averageBlocker(average_);
    const QSignalBlocker conversionBlocker(conversion_);
    speed_->setCurrentIndex(options_.Speed() == MeasuringSpeed::Fast ? 1 : 0);
    average_->setValue(options_.AverageCount());
    conversion_->setValue(static_cast<int>(options_.ConversionTime().count()));
}

void BenchMeasuring::ShowTally(int readingsPerSecond, qint64 misses) {
    // Numbers follow the user's locale: 1200 misses read "1,200 (raise the conversion time)" in US
    // English, and 0 reads "none" without the advice.
    const QLocale locale;
    rate_->setText(QStringLiteral("%1 readings/s").arg(locale.toString(readingsPerSecond)));
    misses_->setText(
        misses == 0
            ? QStringLiteral("none")
            : QStringLiteral("%1 (raise the conversion time)").arg(locale.toString(misses)));
}

void BenchMeasuring::ApplyLogKeep() {
    const auto mode = static_cast<Decimation>(logKeep_->currentIndex());
    // The factor means nothing when every reading is kept. It is still passed on, and the disabled
    // box remembers it for a later change of mode.
    logFactor_->setEnabled(mode != Decimation::EveryReading);
    log_.SetDecimation(mode, logFactor_->value());
}
