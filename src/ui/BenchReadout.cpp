#include "ui/BenchReadout.h"

#include "measure/RangeLimits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

BenchReadout::BenchReadout(LevelPresentation& presentation, QWidget* parent)
    : QWidget(parent), presentation_(presentation), level_(new QLabel(NoValueText, this)),
      uncertainty_(new QLabel(this)), offset_(new QLabel(this)), flag_(new QLabel(this)),
      reference_(new QLabel(this)), unit_(new QComboBox(this)),
      moreDigits_(new QCheckBox(QStringLiteral("More digits"), this)),
      setReference_(new QPushButton(QStringLiteral("Set reference"), this)),
      clearReference_(new QPushButton(QStringLiteral("Clear"), this)) {
    level_->setObjectName(QStringLiteral("lblBenchLevel"));
    uncertainty_->setObjectName(QStringLiteral("lblBenchUncertainty"));
    uncertainty_->setToolTip(
        QStringLiteral("Half-width of a 95 % interval around the level: the calibration, its "
                       "interpolation, the mismatch of the return losses entered and the noise "
                       "of the readings"));
    offset_->setObjectName(QStringLiteral("lblBenchOffset"));
    // A long list of losses wraps instead of widening the window on every new reading.
    offset_->setWordWrap(true);
    flag_->setObjectName(QStringLiteral("lblBenchRangeFlag"));
    flag_->setStyleSheet(QStringLiteral("QLabel { color: #b36b00; font-weight: bold; }"));
    reference_->setObjectName(QStringLiteral("lblBenchReference"));
    unit_->setObjectName(QStringLiteral("cboBenchUnit"));
    moreDigits_->setObjectName(QStringLiteral("chkBenchMoreDigits"));
    setReference_->setObjectName(QStringLiteral("cmdSetReference"));
    clearReference_->setObjectName(QStringLiteral("cmdClearReference"));

    QFont large = level_->font();
    large.setPointSize(28);
    large.setBold(true);
    level_->setFont(large);
    level_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    level_->setBackgroundRole(QPalette::Base);
    level_->setAutoFillBackground(true);
    plain_ = level_->palette();
    // A fixed size, wide enough for the longest text, so a new level never asks the window for
    // a new layout.
    level_->setFixedSize(QFontMetrics(large).horizontalAdvance(QStringLiteral("-888.88 dBm")),
                         QFontMetrics(large).height());
    QFont medium = uncertainty_->font();
    medium.setPointSize(14);
    uncertainty_->setFont(medium);
    uncertainty_->setFixedWidth(
        QFontMetrics(medium).horizontalAdvance(QStringLiteral("\u00b1 88.88 dB")));
    // In ReadoutUnit's order.
    unit_->addItems({QStringLiteral("dBm"), QStringLiteral("W"), QStringLiteral("dB rel")});

    auto* controls = new QHBoxLayout;
    controls->addWidget(unit_);
    controls->addWidget(moreDigits_);
    controls->addStretch(1);
    controls->addWidget(setReference_);
    controls->addWidget(clearReference_);
    auto* notes = new QHBoxLayout;
    notes->addWidget(offset_, 1);
    notes->addWidget(flag_);
    notes->addWidget(reference_);
    auto* layout = new QGridLayout(this);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(level_);
    levelRow->addWidget(uncertainty_, 0, Qt::AlignBottom);
    levelRow->addStretch(1);
    layout->addLayout(levelRow, 0, 0);
    layout->addLayout(notes, 1, 0);
    layout->addLayout(controls, 2, 0);

    connect(unit_, &QComboBox::currentIndexChanged, this, &BenchReadout::OnUnitChosen);
    connect(moreDigits_, &QCheckBox::toggled, this, &BenchReadout::unitChanged);
    connect(setReference_, &QPushButton::clicked, this, &BenchReadout::CaptureReference);
    connect(clearReference_, &QPushButton::clicked, this,
            [this] { presentation_.SetReferenceDbm(std::nullopt); });
    connect(&presentation_, &LevelPresentation::changed, this,
            &BenchReadout::OnPresentationChanged);
    connect(&presentation_.Limits(), &LevelLimits::changed, this, &BenchReadout::ShowVerdict);
    OnPresentationChanged();
}

ReadoutUnit BenchReadout::Unit() const {
    if (presentation_.ReferenceDbm()) {
        return ReadoutUnit::Relative;
    }
    return presentation_.Unit() == PowerUnit::Watts ? ReadoutUnit::Watts : ReadoutUnit::Dbm;
}

bool BenchReadout::MoreDigits() const {
    return moreDigits_->isChecked();
}

void BenchReadout::Show(const std::optional<BenchLevel>& level, bool stale) {
    shown_ = level;
    setReference_->setEnabled(shown_.has_value());
    level_->setEnabled(!stale);
    const std::optional<double> reference = presentation_.ReferenceDbm();
    reference_->setText(
        reference ? QStringLiteral("Reference ") +
                        ReadoutText(*reference, ReadoutUnit::Dbm, std::nullopt, MoreDigits())
                  : QString());
    ShowVerdict();
    if (!shown_) {
        level_->setText(NoValueText);
        uncertainty_->clear();
        offset_->clear();
        flag_->clear();
        return;
    }
    flag_->setText(QString::fromLatin1(RangeFlagText(shown_->flag)));
    const double offsetDb = presentation_.AppliedOffsetDb(shown_->range);
    level_->setText(
        ReadoutText(presentation_.WithOffset(shown_->levelDbm, shown_->range, shown_->frequencyHz),
                    Unit(), presentation_.ReferenceDbm(), MoreDigits()));
    uncertainty_->setText(shown_->uncertaintyDb ? UncertaintyText(*shown_->uncertaintyDb)
                                                : QString());
    QStringList added;
    if (offsetDb != 0.0) {
        added << OffsetText(offsetDb);
    }
    const QString losses = presentation_.LossesText(shown_->frequencyHz);
    if (!losses.isEmpty()) {
        added << QStringLiteral("Losses ") + losses;
    }
    offset_->setText(added.join(QStringLiteral("; ")));
}

void BenchReadout::OnUnitChosen(int index) {
    const auto chosen = static_cast<ReadoutUnit>(index);
    if (chosen == ReadoutUnit::Relative) {
        // Relative to nothing means nothing: the level shown becomes the reference.
        CaptureReference();
    } else {
        presentation_.SetReferenceDbm(std::nullopt);
        presentation_.SetUnit(chosen == ReadoutUnit::Watts ? PowerUnit::Watts : PowerUnit::Dbm);
    }
    // Without a level to refer to, the box goes back to the unit in use.
    ShowUnitChoice();
}

void BenchReadout::CaptureReference() {
    if (shown_) {
        presentation_.SetReferenceDbm(
            presentation_.WithOffset(shown_->levelDbm, shown_->range, shown_->frequencyHz));
    }
}

void BenchReadout::OnPresentationChanged() {
    clearReference_->setEnabled(presentation_.ReferenceDbm().has_value());
    ShowUnitChoice();
    emit unitChanged();
}

void BenchReadout::ShowVerdict() {
    const std::optional<double> levelDbm =
        shown_ ? std::optional<double>(
                     presentation_.WithOffset(shown_->levelDbm, shown_->range, shown_->frequencyHz))
               : std::nullopt;
    const LimitVerdict verdict = presentation_.Limits().Judge(levelDbm);
    if (verdict == LimitVerdict::None) {
        level_->setPalette(plain_);
        return;
    }
    // Light backgrounds with black text: readable in a light and a dark theme alike.
    QPalette coloured = plain_;
    coloured.setColor(QPalette::Base,
                      IsFailure(verdict) ? QColor(0xf4, 0xb8, 0xb8) : QColor(0xbd, 0xe8, 0xbd));
    coloured.setColor(QPalette::WindowText, Qt::black);
    level_->setPalette(coloured);
}

void BenchReadout::ShowUnitChoice() {
    const QSignalBlocker blocker(unit_);
    unit_->setCurrentIndex(static_cast<int>(Unit()));
}
