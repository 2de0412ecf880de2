#pragma once

#include "calibration/LossStack.h"

#include <QWidget>

#include <optional>
#include <vector>

class QTableWidget;

// A loss table as the user edits it: one row per frequency, in MHz, with its loss in dB, and
// buttons that add a row below the last or remove the selected one. Numbers are read with "."
// as the decimal point, whatever the locale, as the program's files are.
class LossTableEditor : public QWidget {
    Q_OBJECT
public:
    explicit LossTableEditor(QWidget* parent = nullptr);

    // Shows the points without signalling an edit.
    void SetPoints(const std::vector<LossPoint>& points);
    // The rows as points, or empty with `problem` saying which cell is not a number.
    std::optional<std::vector<LossPoint>> Points(QString& problem) const;

signals:
    // A cell was changed, or a row added or removed.
    void edited();

private:
    void AddRow();
    void RemoveRow();
    void SetRow(int row, double frequencyHz, double lossDb);

    QTableWidget* table_ = nullptr;
};
