#include "ui/RangeImportDialog.h"

#include "calibration/FrequencyText.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

RangeImportDialog::RangeImportDialog(const QString& calPath, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("dlgRangeImport"));
    setWindowTitle(QStringLiteral("Import a range calibration"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("The frequency each range of %1 was calibrated at:")
                                 .arg(QDir::toNativeSeparators(calPath)),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    for (int range = 1; range <= CalColumnCount; ++range) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtImportRange%1").arg(range));
        box->setPlaceholderText(QStringLiteral("433M, 1.296 GHz, 145000000"));
        boxes_.at(static_cast<std::size_t>(range - 1)) = box;
        form->addRow(QStringLiteral("Range %1").arg(range), box);
    }
    layout->addLayout(form);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("lblImportProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    layout->addWidget(problem_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &RangeImportDialog::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RangeImportDialog::OnOk() {
    std::array<double, CalColumnCount> frequencies{};
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const std::optional<double> hz = ParseFrequency(boxes_.at(i)->text());
        if (!hz) {
            problem_->setText(QStringLiteral("Range %1: \"%2\" is not a frequency from %3 to %4.")
                                  .arg(QString::number(i + 1), boxes_.at(i)->text().trimmed(),
                                       FormatFrequency(Frequency::MinHz),
                                       FormatFrequency(Frequency::MaxHz)));
            boxes_.at(i)->setFocus();
            return;
        }
        const auto same = std::find(frequencies.begin(), frequencies.begin() + i, *hz);
        if (same != frequencies.begin() + i) {
            problem_->setText(QStringLiteral("Ranges %1 and %2 are both at %3: each range needs "
                                             "a frequency of its own.")
                                  .arg(QString::number(same - frequencies.begin() + 1),
                                       QString::number(i + 1), FormatFrequency(*hz)));
            boxes_.at(i)->setFocus();
            return;
        }
        frequencies.at(i) = *hz;
    }
    frequencies_ = frequencies;
    accept();
}
