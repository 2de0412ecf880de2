#include "ui/QuickCalibrationDialog.h"

#include "calibration/AverageReadings.h"
#include "calibration/SettingsCheck.h"
#include "measure/RangeSelection.h"
#include "state/SettingConversions.h"
#include "state/SettingKeys.h"
#include "ui/DialogLayout.h"

#include <QGroupBox>

namespace {

using namespace DialogLayout;

} // namespace

QuickCalibrationDialog::QuickCalibrationDialog(SharedState& state, SettingsStore& store,
                                               MainView& view, MeterLink& link, EventPump& pump,
                                               Prompts& prompts, QWidget* owner)
    : QDialog(owner), m_(state), store_(store), view_(view), link_(link), pump_(pump),
      prompts_(prompts) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Quick Calibration"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(Size(7545, 2025));
    BuildWindow();
}

void QuickCalibrationDialog::BuildWindow() {
    auto* frame1 = Place(new QGroupBox(QStringLiteral("Calibration"), this), "Frame1",
                         Rect(60, 30, 5985, 1485));

    struct Column {
        const char* label;
        const char* caption;
        int labelLeft;
        int buttonLeft;
        const char* zeroButton;
        const char* minus40Button;
    };
    const std::array<Column, 4> columns{{
        {"Label4", "Range 1", 480, 180, "cmdCal0dBRange1", "cmdCalMinus40dBRange1"},
        {"Label5", "Range 2", 1890, 1650, "cmdCal0dBRange2", "cmdCalMinus40dBRange2"},
        {"Label6", "Range 3", 3420, 3150, "cmdCal0dBRange3", "cmdCalMinus40dBRange3"},
        {"Label1", "Range 4", 4920, 4620, "cmdCal0dBRange4", "cmdCalMinus40dBRange4"},
    }};
    std::array<QPushButton*, 4> zero{};
    std::array<QPushButton*, 4> minus40{};
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        const size_t n = i + 1;
        Label(frame1, c.label, QString::fromLatin1(c.caption), Rect(c.labelLeft, 270, 615, 255));
        zero[i] = Button(frame1, c.zeroButton, QStringLiteral("Cal 0dB"),
                         Rect(c.buttonLeft, 570, 1125, 315));
        minus40[i] = Button(frame1, c.minus40Button, QStringLiteral("Cal -40dB"),
                            Rect(c.buttonLeft, 1020, 1125, 315));
        connect(zero[i], &QPushButton::clicked, this, [this, n] { Measure(m_.ZeroCounts.at(n)); });
        connect(minus40[i], &QPushButton::clicked, this,
                [this, n] { Measure(m_.Minus40Counts.at(n)); });
    }

    auto* starter =
        Button(this, "cmdStarterValues", QStringLiteral("Reset to approximate starter values"),
               Rect(240, 1650, 5685, 285));
    auto* ok = Button(this, "OKButton", QStringLiteral("OK"), Rect(6210, 120, 1215, 375));
    auto* cancel =
        Button(this, "CancelButton", QStringLiteral("Cancel"), Rect(6210, 600, 1215, 375));
    Label(this, "Label2", QStringLiteral("Reading"), Rect(6450, 1320, 915, 285));
    lblReading_ = Label(this, "lblReading", QString(), Rect(6540, 1680, 795, 315));

    connect(starter, &QPushButton::clicked, this, &QuickCalibrationDialog::OnStarterValues);
    connect(ok, &QPushButton::clicked, this, &QuickCalibrationDialog::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QuickCalibrationDialog::OnCancel);

    const std::array<QWidget*, 11> focusOrder{ok,         cancel,  minus40[2], zero[2],
                                              minus40[1], zero[1], minus40[0], zero[0],
                                              starter,    zero[3], minus40[3]};
    for (size_t i = 1; i < focusOrder.size(); ++i) {
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    }
    ok->setFocus();
}

void QuickCalibrationDialog::Measure(float& point) {
    const std::optional<float> mean = AverageReadings(m_, link_, pump_, prompts_);
    if (!mean) {
        return;
    }
    point = *mean;
    lblReading_->setText(CountText(*mean));
}

void QuickCalibrationDialog::OnStarterValues() {
    for (size_t i = 0; i < StarterZero.size(); ++i) {
        m_.ZeroCounts.at(i + 1) = StarterZero[i];
        m_.Minus40Counts.at(i + 1) = StarterMinus40[i];
    }
}

void QuickCalibrationDialog::OnOk() {
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        const auto i = static_cast<size_t>(n);
        if (!(m_.Minus40Counts.at(i) < m_.ZeroCounts.at(i))) {
            prompts_.Inform(QStringLiteral("The Range%1 calibration for 0dBm is not greater than "
                                           "the -40dBm setting.")
                                .arg(n));
            return;
        }
    }
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        store_.WriteSetting(SettingKeys::ZeroKey(n),
                            SingleToText(m_.ZeroCounts.at(static_cast<size_t>(n))));
    }
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        store_.WriteSetting(SettingKeys::Minus40Key(n),
                            SingleToText(m_.Minus40Counts.at(static_cast<size_t>(n))));
    }
    ApplyQuickRange(2, m_, view_);
    accept();
}

void QuickCalibrationDialog::OnCancel() {
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        m_.ZeroCounts.at(static_cast<size_t>(n)) = ReadStoredCount(store_, SettingKeys::ZeroKey(n));
    }
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        m_.Minus40Counts.at(static_cast<size_t>(n)) =
            ReadStoredCount(store_, SettingKeys::Minus40Key(n));
    }
    // The range stays; its pair is taken again in case a range was chosen (by a button or a
    // remote client) while points measured here were in memory.
    ApplyQuickRange(m_.SelectedRange, m_, view_);
    reject();
}
