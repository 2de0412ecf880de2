#pragma once

#include "calibration/CalFile.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;

// Asks the frequency each of a calibration file's four ranges was measured at, so the file can
// become a frequency calibration (CalImport.h). OK takes only four usable frequencies, all
// different; what is wrong is said below the boxes.
class RangeImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit RangeImportDialog(const QString& calPath, QWidget* owner = nullptr);

    // After OK: range n's frequency at n - 1.
    std::array<double, CalColumnCount> FrequenciesHz() const { return frequencies_; }

private:
    void OnOk();

    std::array<QLineEdit*, CalColumnCount> boxes_{};
    std::array<double, CalColumnCount> frequencies_{};
    QLabel* problem_ = nullptr;
};
