#include "ui/CalibrationEditorCountCell.h"

#include "calibration/CalCellCheck.h"

#include <QLineEdit>

CalibrationEditorCountCell::CalibrationEditorCountCell(int firstCountRow, QObject* parent)
    : QStyledItemDelegate(parent), firstCountRow_(firstCountRow) {}

void CalibrationEditorCountCell::setModelData(QWidget* editor, QAbstractItemModel* model,
                                              const QModelIndex& index) const {
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr || index.row() < firstCountRow_) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = line->text();
    // Leaving a cell as it was is no entry, whatever it holds.
    if (text == index.data(Qt::EditRole).toString()) {
        return;
    }
    if (!EnteredCount(text)) {
        emit refused(index.row(), index.column());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void CalibrationEditorCountCell::Finish(QWidget* editor) {
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
