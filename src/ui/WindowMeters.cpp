#include "ui/WindowMeters.h"

#include "state/SettingKeys.h"
#include "ui/BenchWindow.h"

#include <QStringList>

WindowMeters::WindowMeters(D2xx& library, Prompts& prompts, Clock& clock, SettingsStore& shared,
                           SettingsStore& windowStore)
    : prompts_(prompts), shared_(shared), windowStore_(windowStore), set_(library, prompts, clock) {
}

WindowMeters::~WindowMeters() {
    DropCompanion();
}

QString WindowMeters::SettingsId(std::size_t index) {
    return index == 0 ? QString() : set_.At(index).module.Name();
}

bool WindowMeters::Prepare(MainWindow& window, FollowFrequency follow) {
    window_ = &window;
    follow_ = std::move(follow);
    set_.Discover();
    if (set_.Count() > 1) {
        const QString remembered = shared_.ReadSetting(SettingKeys::WindowMeter, QString());
        for (std::size_t i = 0; i < set_.Count(); ++i) {
            if (set_.At(i).module.Name() == remembered) {
                chosen_ = i;
            }
        }
        connect(&window, &MainWindow::meterChosen, this,
                [this](int index) { Choose(static_cast<std::size_t>(index)); });
    }
    AimWindow();
    return set_.Count() > 1;
}

void WindowMeters::AimWindow() {
    MainWindow& window = *window_;
    if (set_.Count() > 1) {
        window.Link().SetModule(set_.At(chosen_).module);
        windowStore_.SelectMeter(SettingsId(chosen_), false);
    }
    windowFollow_ = std::make_unique<QObject>();
    if (follow_) {
        follow_(window.Measuring().Frequency(), chosen_, *windowFollow_);
    }
}

bool WindowMeters::Attach(QString& problem) {
    if (window_ == nullptr || set_.Count() < 2) {
        return false;
    }
    QStringList names;
    for (std::size_t i = 0; i < set_.Count(); ++i) {
        names << set_.At(i).module.Name();
    }
    window_->OfferMeters(names, static_cast<int>(chosen_));
    return MakeCompanion(problem);
}

bool WindowMeters::MakeCompanion(QString& problem) {
    const std::size_t other = chosen_ == 0 ? 1 : 0;
    MeterSet::Meter& meter = set_.At(other);
    second_ = std::make_unique<SecondMeter>(set_, meter, shared_, SettingsId(other));
    secondFollow_ = std::make_unique<QObject>();
    if (follow_) {
        follow_(second_->Frequency(), other, *secondFollow_);
    }
    second_->Load(prompts_);
    meter.link.OpenDevice();
    if (!meter.state.DeviceOpen) {
        problem = QStringLiteral("%1: %2").arg(meter.module.Name(), meter.lamp.Text());
        second_.reset();
        secondFollow_.reset();
        return false;
    }
    MainWindow& window = *window_;
    window.Measuring().SetCompanion(second_.get());
    ReadingFeed& windowFeed = window.Measuring().Feed();
    const QString windowName = set_.At(chosen_).module.Name();
    line_ = chosen_ < other ? new BenchLine(windowFeed, window.Presentation(), windowName,
                                            second_->Feed(), second_->Presentation(), second_->Id())
                            : new BenchLine(second_->Feed(), second_->Presentation(), second_->Id(),
                                            windowFeed, window.Presentation(), windowName);
    window.Bench().AddPanel(line_);
    window.Bench().ShowSecondMeter(second_->Feed(), second_->Presentation(), windowName,
                                   second_->Id());
    return true;
}

void WindowMeters::DropCompanion() {
    if (window_ != nullptr) {
        window_->Measuring().SetCompanion(nullptr);
    }
    delete line_;
    if (second_ && second_->Meter().state.DeviceOpen) {
        second_->Meter().state.DeviceOpen = false;
        second_->Meter().link.CloseDevice();
    }
    second_.reset();
    secondFollow_.reset();
}

void WindowMeters::Choose(std::size_t index) {
    if (window_ == nullptr || index >= set_.Count() || index == chosen_) {
        return;
    }
    MainWindow& window = *window_;
    const QString name = set_.At(index).module.Name();
    // The module the window is to open may be the companion's: it lets go of it first.
    DropCompanion();
    window.Measuring().StartOver(QStringLiteral("the window changes to meter %1").arg(name));
    window.CloseMeter();
    chosen_ = index;
    AimWindow();
    shared_.WriteSetting(SettingKeys::WindowMeter, name);
    window.LoadMeter();
    window.Bench().StartOver();
    if (QString problem; !Attach(problem) && !problem.isEmpty()) {
        prompts_.ShowMessage(QStringLiteral("The second meter is not measured: ") + problem,
                             PromptButtons::Ok, PromptIcon::Warning);
    }
}
