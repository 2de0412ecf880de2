#pragma once

#include <QStyledItemDelegate>

// How the full calibration editor's grid takes typed text. From row `firstCountRow` down a cell
// holds a count: text the ADC cannot give (calibration/CalCellCheck.h) never reaches the cell,
// which keeps its text, and `refused` names the cell. Rows above take any text.
class CalibrationEditorCountCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    CalibrationEditorCountCell(int firstCountRow, QObject* parent);

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // Hands an open cell editor's text over as Return does, so nothing typed is left behind.
    void Finish(QWidget* editor);

signals:
    // Runs inside the grid's commit: whoever shows a message for it must do so later, or the
    // editor's loss of focus to the message would commit it a second time.
    void refused(int row, int column) const;

private:
    int firstCountRow_;
};
