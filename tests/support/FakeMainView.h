#pragma once

#include "ports/MainView.h"

#include <QString>
#include <QStringList>

#include <array>

// Records what the lower layers show on the main window.
class FakeMainView : public MainView {
public:
    void SetStatus(StatusColour c, const QString& text) override {
        colour = c;
        status = text;
        statusHistory << text;
    }
    void SetLevelText(const QString& text) override { level = text; }
    void SetLevelCurrent(bool current) override { levelCurrent = current; }
    void SetRawCountText(const QString& text) override { rawCount = text; }
    void SetPerSecondText(const QString& text) override { perSecond = text; }
    void SetRateTimerEnabled(bool enabled) override { timerEnabled = enabled; }
    void SetRangeCaption(int range, const QString& caption) override {
        captions.at(static_cast<size_t>(range - 1)) = caption;
    }
    QString RangeCaption(int range) const override {
        return captions.at(static_cast<size_t>(range - 1));
    }
    void SetSelectedRange(int range) override { selectedRange = range; }
    void SetFileLabel(const QString& text) override { fileLabel = text; }
    int FullCalibrationState() const override { return fullCalibration; }
    void SetFullCalibrationState(int state) override { fullCalibration = state; }

    StatusColour colour = StatusColour::Yellow;
    QString status = QStringLiteral("DLP2232M module status");
    QStringList statusHistory;
    QString level;
    bool levelCurrent = false;
    QString rawCount = QStringLiteral("0");
    QString perSecond = QStringLiteral("0");
    bool timerEnabled = false;
    std::array<QString, 4> captions{QStringLiteral("Range 1"), QStringLiteral("Range 2"),
                                    QStringLiteral("Range 3"), QStringLiteral("Range 4")};
    int selectedRange = 0;
    QString fileLabel;
    int fullCalibration = 0;
};
