#include "ui/AboutDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* Fact(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

AboutDialog::AboutDialog(const AboutFacts& facts, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Wattline"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Version:"),
                 Fact(this, "lblVersion", QStringLiteral("Wattline %1").arg(facts.version)));
    form->addRow(QStringLiteral("Meter library:"),
                 Fact(this, "lblMeterLibrary", facts.meterLibrary));
    form->addRow(QStringLiteral("Settings file:"),
                 Fact(this, "lblSettingsFile", facts.settingsFile));
    form->addRow(QStringLiteral("Calibration folder:"),
                 Fact(this, "lblCalibrationFolder", facts.calibrationFolder));
    form->addRow(QStringLiteral("Calibration file:"),
                 Fact(this, "lblCalibrationFile",
                      facts.calibrationFile +
                          (!facts.frequencyCalibration.isEmpty()
                               ? QStringLiteral("\n(not in use: the frequency calibration is)")
                           : facts.tableInUse
                               ? QStringLiteral("\n(its table is in use)")
                               : QStringLiteral("\n(not in use: the quick calibration is)"))));
    if (!facts.frequencyCalibration.isEmpty()) {
        form->addRow(QStringLiteral("Frequency calibration:"),
                     Fact(this, "lblFrequencyCalibrationFile", facts.frequencyCalibration));
    }
    form->addRow(QStringLiteral("Licence:"),
                 Fact(this, "lblLicence",
                      QStringLiteral("Built with Qt %1, running on Qt %2; About Qt gives Qt's "
                                     "licence.")
                          .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()))));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* aboutQt =
        buttons->addButton(QStringLiteral("About &Qt"), QDialogButtonBox::HelpRole);
    aboutQt->setObjectName(QStringLiteral("cmdAboutQt"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(aboutQt, &QPushButton::clicked, this, [this] { QMessageBox::aboutQt(this); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}
