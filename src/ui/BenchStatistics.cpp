#include "ui/BenchStatistics.h"

#include "ui/NamedWidgets.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* ValueLabel(QWidget* parent, const char* name) {
    return ValueField(parent, name, QStringLiteral("-888.88 dBm"));
}

} // namespace

BenchStatistics::BenchStatistics(QWidget* parent)
    : QGroupBox(QStringLiteral("Statistics"), parent), minimum_(ValueLabel(this, "lblBenchMin")),
      maximum_(ValueLabel(this, "lblBenchMax")), mean_(ValueLabel(this, "lblBenchMean")),
      count_(ValueLabel(this, "lblBenchCount")), duration_(ValueLabel(this, "lblBenchDuration")) {
    setObjectName(QStringLiteral("grpBenchStatistics"));
    auto* resetButton = new QPushButton(QStringLiteral("Reset"), this);
    resetButton->setObjectName(QStringLiteral("cmdResetStatistics"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Minimum"), minimum_);
    form->addRow(QStringLiteral("Maximum"), maximum_);
    form->addRow(QStringLiteral("Mean"), mean_);
    form->addRow(QStringLiteral("Readings"), count_);
    form->addRow(QStringLiteral("Duration"), duration_);
    form->addRow(resetButton);
    connect(resetButton, &QPushButton::clicked, this, [this] {
        Restart();
        emit reset();
    });
}

void BenchStatistics::Show(ReadoutUnit unit, std::optional<double> referenceDbm, bool moreDigits,
                           bool stale) {
    for (QLabel* label : {minimum_, maximum_, mean_, count_, duration_}) {
        label->setEnabled(!stale);
    }
    if (statistics_.Empty()) {
        for (QLabel* label : {minimum_, maximum_, mean_, count_, duration_}) {
            label->setText(NoValueText);
        }
        return;
    }
    count_->setText(QString::number(statistics_.Count()));
    minimum_->setText(ReadoutText(statistics_.MinDbm(), unit, referenceDbm, moreDigits));
    maximum_->setText(ReadoutText(statistics_.MaxDbm(), unit, referenceDbm, moreDigits));
    mean_->setText(ReadoutText(statistics_.MeanDbm(), unit, referenceDbm, moreDigits));
    duration_->setText(FormatDuration(statistics_.DurationMs()));
}
