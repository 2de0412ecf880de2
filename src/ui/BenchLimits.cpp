/*
 * Shows a shared LevelLimits object and passes the user's input on to it. Input takes effect
 * through the object's setters, and its changed signal leads back to ShowLimits, which rewrites
 * the boxes from the stored values. The failure count can also be refreshed alone through
 * ShowCount, without touching the boxes.
 */
#include "ui/BenchLimits.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The user's own decimal separator, or ".".
std::optional<double> LevelFromUser(const QString& text) {
    // Where the comma is the decimal mark, "-10,5" is read by this first attempt. Text that it
    // refuses gets a second one under the C locale's rules.
    bool ok = false;
    double level = QLocale().toDouble(text, &ok);
    if (!ok) {
        level = text.toDouble(&ok);
    }
    if (!ok || !std::isfinite(level) || std::fabs(level) > LevelLimits::MaxLevelDbm) {
        return std::nullopt;
    }
    return level;
}

// Writes in the same locale that LevelFromUser tries first, so shown text can be read back. Ten
// significant digits without trailing zeros turn -10.50 into "-10.5", with the locale's own mark.
QString LevelForUser(std::optional<double> level) {
    return level ? QLocale().toString(*level, 'g', 10) : QString();
}

} // namespace

BenchLimits::BenchLimits(LevelLimits& limits, QWidget* parent)
    : QGroupBox(QStringLiteral("Limits"), parent), limits_(limits),
      enabled_(new QCheckBox(QStringLiteral("Pass/fail"), this)), upper_(new QLineEdit(this)),
      lower_(new QLineEdit(this)), failures_(new QLabel(this)),
      beep_(new QCheckBox(QStringLiteral("Beep on failure"), this)) {
    setObjectName(QStringLiteral("grpBenchLimits"));
    enabled_->setObjectName(QStringLiteral("chkLimits"));
    upper_->setObjectName(QStringLiteral("txtUpperLimit"));
    lower_->setObjectName(QStringLiteral("txtLowerLimit"));
    failures_->setObjectName(QStringLiteral("lblLimitFailures"));
    beep_->setObjectName(QStringLiteral("chkLimitBeep"));
    for (QLineEdit* box : {upper_, lower_}) {
        box->setPlaceholderText(QStringLiteral("none"));
        box->setToolTip(QStringLiteral("dBm, offset and losses included; empty for no limit"));
    }
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("cmdResetLimitFailures"));

    auto* form = new QFormLayout(this);
    form->addRow(enabled_);
    form->addRow(QStringLiteral("Upper (dBm)"), upper_);
    form->addRow(QStringLiteral("Lower (dBm)"), lower_);
    auto* count = new QHBoxLayout;
    count->addWidget(failures_, 1);
    count->addWidget(reset);
    form->addRow(QStringLiteral("Failures"), count);
    form->addRow(beep_);

    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { limits_.SetEnabled(on); });
    connect(upper_, &QLineEdit::editingFinished, this, [this] { ApplyLevel(upper_, true); });
    connect(lower_, &QLineEdit::editingFinished, this, [this] { ApplyLevel(lower_, false); });
    connect(reset, &QPushButton::clicked, this, [this] { limits_.ClearCount(); });
    connect(&limits_, &LevelLimits::changed, this, &BenchLimits::ShowLimits);
    // The tick is read when a failure begins, so ticking the box during a failure does not beep
    // until the next one begins.
    connect(&limits_, &LevelLimits::failureBegan, this, [this] {
        if (beep_->isChecked()) {
            QApplication::beep();
        }
    });
    ShowLimits();
}

void BenchLimits::ApplyLevel(QLineEdit* box, bool upper) {
    const QString text = box->text().trimmed();
    // Stays without a value for an empty box, and passing that on is what removes the limit.
    std::optional<double> level;
    if (!text.isEmpty()) {
        level = LevelFromUser(text);
        if (!level) {
            ShowLimits();
            return;
        }
    }
    if (upper) {
        limits_.SetUpperDbm(level);
    } else {
        limits_.SetLowerDbm(level);
    }
}

void BenchLimits::ShowLimits() {
    {
        // Without the blocker, a change made elsewhere would come back as a SetEnabled call. The
        // line edits need none, because setText does not emit editingFinished.
        const QSignalBlocker blocker(enabled_);
        enabled_->setChecked(limits_.Enabled());
    }
    upper_->setText(LevelForUser(limits_.UpperDbm()));
    lower_->setText(LevelForUser(limits_.LowerDbm()));
    ShowCount();
}

void BenchLimits::ShowCount() {
    failures_->setText(QLocale().toString(limits_.FailCount()));
}
