/*
 * Shows loss points in a two-column table and reads them back, converting between the Hz of
 * LossPoint and the MHz on screen. Changes made by code are done with the table's signals blocked,
 * and AddRow and RemoveRow then emit edited once themselves; a cell the user changes is passed on
 * directly. Points checks only that each cell is a number, so the order of the frequencies is for
 * the caller to judge.
 */
#include "ui/LossTableEditor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr double HzPerMhz = 1e6;

QString Number(double value) {
    return QString::number(value, 'g', 12);
}

} // namespace

LossTableEditor::LossTableEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("tblLossPoints"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Frequency (MHz)"), QStringLiteral("Loss (dB)")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(table_);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add &row"), this);
    add->setObjectName(QStringLiteral("cmdAddLossRow"));
    auto* remove = new QPushButton(QStringLiteral("Remove ro&w"), this);
    remove->setObjectName(QStringLiteral("cmdRemoveLossRow"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &LossTableEditor::AddRow);
    connect(remove, &QPushButton::clicked, this, &LossTableEditor::RemoveRow);
    connect(table_, &QTableWidget::cellChanged, this, &LossTableEditor::edited);
}

// The table owns the new items and deletes those they replace. Each setItem emits cellChanged, so
// callers block the table's signals first.
void LossTableEditor::SetRow(int row, double frequencyHz, double lossDb) {
    table_->setItem(row, 0, new QTableWidgetItem(Number(frequencyHz / HzPerMhz)));
    table_->setItem(row, 1, new QTableWidgetItem(Number(lossDb)));
}

void LossTableEditor::SetPoints(const std::vector<LossPoint>& points) {
    const QSignalBlocker blocker(table_);
    table_->setRowCount(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        SetRow(static_cast<int>(i), points[i].frequencyHz, points[i].lossDb);
    }
}

// Stops at the first cell that does not parse, rows counted from 1 for the message. A table
// without rows gives an empty vector, not nullopt.
std::optional<std::vector<LossPoint>> LossTableEditor::Points(QString& problem) const {
    std::vector<LossPoint> points;
    for (int row = 0; row < table_->rowCount(); ++row) {
        std::array<double, 2> values{};
        for (int column = 0; column < 2; ++column) {
            // A cell that was never filled has no item; it is read as empty text and so refused as
            // not a number.
            const QTableWidgetItem* item = table_->item(row, column);
            const QString text = item == nullptr ? QString() : item->text().trimmed();
            bool ok = false;
            values[static_cast<size_t>(column)] = text.toDouble(&ok);
            if (!ok) {
                problem =
                    QStringLiteral("table row %1: \"%2\" is not a number").arg(row + 1).arg(text);
                return std::nullopt;
            }
        }
        points.push_back({values[0] * HzPerMhz, values[1]});
    }
    return points;
}

// A new row an octave above the last, with its loss, for the user to change.
void LossTableEditor::AddRow() {
    QString ignored;
    // Only the last point is wanted; if some cell does not parse, the new row falls back to 1000
    // MHz and 0 dB.
    const std::optional<std::vector<LossPoint>> points = Points(ignored);
    const int row = table_->rowCount();
    {
        // Otherwise edited would go out after the first cell, with the loss beside it still
        // missing.
        const QSignalBlocker blocker(table_);
        table_->insertRow(row);
        // After a last row of 1296 MHz and 0.5 dB this offers 2592 MHz and 0.5 dB, which keeps the
        // frequencies rising.
        if (points && !points->empty() && points->back().frequencyHz > 0.0) {
            SetRow(row, 2.0 * points->back().frequencyHz, points->back().lossDb);
        } else {
            SetRow(row, 1000.0 * HzPerMhz, 0.0);
        }
    }
    table_->setCurrentCell(row, 0);
    emit edited();
}

void LossTableEditor::RemoveRow() {
    const int row = table_->currentRow();
    // No current row, as in an empty table: nothing is removed and no edit is signalled.
    if (row < 0) {
        return;
    }
    {
        const QSignalBlocker blocker(table_);
        table_->removeRow(row);
    }
    // Removing a row changes no cell, so the edit has to be signalled here.
    emit edited();
}
