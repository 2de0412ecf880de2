#include "app/DesktopLine.h"

#include "app/SimulatorFrequency.h"
#include "ui/BenchWindow.h"

DesktopLine::DesktopLine(D2xx& library, Prompts& prompts, Clock& clock, SettingsStore& store)
    : prompts_(prompts), store_(store), set_(library, prompts, clock) {}

DesktopLine::~DesktopLine() {
    if (window_ != nullptr) {
        window_->Measuring().SetCompanion(nullptr);
    }
    delete line_;
    set_.CloseAll();
}

bool DesktopLine::Attach(MainWindow& window, SimulatedD2xx* simulator, QString& problem) {
    set_.Discover();
    if (set_.Count() < 2) {
        return false;
    }
    second_ = std::make_unique<SecondMeter>(set_, set_.At(1), store_);
    if (simulator != nullptr) {
        AttachSimulator(second_->Frequency(), *simulator, SimulatedInput::FollowsFrequency, 1);
    }
    second_->Load(prompts_);
    MeterSet::Meter& meter = second_->Meter();
    meter.link.OpenDevice();
    if (!meter.state.DeviceOpen) {
        problem = QStringLiteral("%1: %2").arg(meter.module.Name(), meter.lamp.Text());
        second_.reset();
        return false;
    }
    window_ = &window;
    window.Measuring().SetCompanion(second_.get());
    line_ =
        new BenchLine(window.Measuring().Feed(), window.Presentation(), set_.At(0).module.Name(),
                      second_->Feed(), second_->Presentation(), second_->Id());
    window.Bench().AddPanel(line_);
    window.Bench().ShowSecondMeter(second_->Feed(), second_->Presentation(),
                                   set_.At(0).module.Name(), second_->Id());
    return true;
}
