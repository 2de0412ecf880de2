#pragma once

#include <QDialog>
#include <QString>

// What Help > About tells, gathered when it opens.
struct AboutFacts {
    QString version;
    // The library the meter is reached through.
    QString meterLibrary;
    QString settingsFile;
    QString calibrationFolder;
    // The current calibration file, and whether its table is in use (else the quick one is).
    QString calibrationFile;
    bool tableInUse = false;
    // The frequency calibration in use, with its file; empty when the range tables are.
    QString frequencyCalibration;
};

// The program's version, the meter library it runs on, where its settings and calibration files
// are, and the licence of the Qt it is built with (About Qt shows Qt's own terms). Every text can
// be selected and copied.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const AboutFacts& facts, QWidget* parent = nullptr);
};
