/*
 * Builds one box per range and keeps it in step with the presentation in both directions. Ranges
 * count from 1 in the labels and in the presentation but from 0 in the array, so range 1 is
 * offsets_[0].
 */
#include "ui/BenchOffsets.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSignalBlocker>

BenchOffsets::BenchOffsets(LevelPresentation& presentation, QWidget* parent)
    : QGroupBox(QStringLiteral("Offset"), parent), presentation_(presentation) {
    setObjectName(QStringLiteral("grpBenchOffsets"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    for (int range = 1; range <= static_cast<int>(offsets_.size()); ++range) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QStringLiteral("spnOffsetRange%1").arg(range));
        box->setRange(-LevelPresentation::MaxOffsetDb, LevelPresentation::MaxOffsetDb);
        box->setDecimals(2);
        box->setSingleStep(0.5);
        box->setSuffix(QStringLiteral(" dB"));
        // Stored when the value is complete, not for every key typed on the way to it.
        box->setKeyboardTracking(false);
        offsets_[static_cast<size_t>(range - 1)] = box;
        form->addRow(QStringLiteral("Range %1").arg(range), box);
        // The range is captured by value, since the loop's variable is gone by the time the user
        // edits a box.
        connect(box, &QDoubleSpinBox::valueChanged, this,
                [this, range](double offsetDb) { presentation_.SetOffsetDb(range, offsetDb); });
    }
    connect(&presentation_, &LevelPresentation::changed, this, &BenchOffsets::ShowOffsets);
    ShowOffsets();
}

void BenchOffsets::ShowOffsets() {
    for (int range = 1; range <= static_cast<int>(offsets_.size()); ++range) {
        QDoubleSpinBox* box = offsets_[static_cast<size_t>(range - 1)];
        // The box rounds to two decimals, so without the blocker an offset of 1.234 set elsewhere
        // would be written back as 1.23.
        const QSignalBlocker blocker(box);
        box->setValue(presentation_.OffsetDb(range));
    }
}
