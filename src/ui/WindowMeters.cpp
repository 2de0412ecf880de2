#include "ui/WindowMeters.h"

#include "state/SettingKeys.h"
#include "ui/BenchWindow.h"

#include <QStringList>

WindowMeters::WindowMeters(D2xx& library, Prompts& prompts, Clock& clock, SettingsStore& shared,
                           SettingsStore& windowStore)
    : prompts_(prompts), shared_(shared), windowStore_(windowStore), set_(library, prompts, clock) {
}

WindowMeters::~WindowMeters() {
    DropCompanions();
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

SecondMeter* WindowMeters::Companion(std::size_t index) {
    for (Beside& companion : companions_) {
        if (companion.index == index) {
            return companion.meter.get();
        }
    }
    return nullptr;
}

bool WindowMeters::Attach(QStringList& problems) {
    if (window_ == nullptr || set_.Count() < 2) {
        return false;
    }
    QStringList names;
    for (std::size_t i = 0; i < set_.Count(); ++i) {
        names << set_.At(i).module.Name();
    }
    window_->OfferMeters(names, static_cast<int>(chosen_));
    return MakeCompanions(problems);
}

bool WindowMeters::MakeCompanions(QStringList& problems) {
    std::vector<CompanionMeter*> measured;
    for (std::size_t index = 0; index < set_.Count(); ++index) {
        if (index == chosen_) {
            continue;
        }
        MeterSet::Meter& meter = set_.At(index);
        Beside companion{index,
                         std::make_unique<SecondMeter>(set_, meter, shared_, SettingsId(index)),
                         std::make_unique<QObject>()};
        if (follow_) {
            follow_(companion.meter->Frequency(), index, *companion.follow);
        }
        companion.meter->Load(prompts_);
        meter.link.OpenDevice();
        if (!meter.state.DeviceOpen) {
            problems << QStringLiteral("%1: %2").arg(meter.module.Name(), meter.lamp.Text());
            continue;
        }
        measured.push_back(companion.meter.get());
        companions_.push_back(std::move(companion));
    }
    if (companions_.empty()) {
        return false;
    }
    MainWindow& window = *window_;
    window.Measuring().SetCompanions(std::move(measured));
    std::vector<BenchWindow::OtherMeter> others;
    for (Beside& companion : companions_) {
        others.push_back(
            {companion.meter->Feed(), companion.meter->Presentation(), companion.meter->Id()});
    }
    window.Bench().ShowOtherMeters(set_.At(chosen_).module.Name(), others);
    // The line between the first two modules, when both measure.
    const std::optional<BenchWindow::OtherMeter> forward = MeterAt(0);
    const std::optional<BenchWindow::OtherMeter> reflected = MeterAt(1);
    if (forward && reflected) {
        line_ = new BenchLine(forward->feed, forward->presentation, forward->name, reflected->feed,
                              reflected->presentation, reflected->name);
        window.Bench().AddPanel(line_);
    }
    return true;
}

std::optional<BenchWindow::OtherMeter> WindowMeters::MeterAt(std::size_t index) {
    if (index == chosen_) {
        return BenchWindow::OtherMeter{window_->Measuring().Feed(), window_->Presentation(),
                                       set_.At(index).module.Name()};
    }
    if (SecondMeter* companion = Companion(index)) {
        return BenchWindow::OtherMeter{companion->Feed(), companion->Presentation(),
                                       companion->Id()};
    }
    return std::nullopt;
}

void WindowMeters::DropCompanions() {
    if (window_) {
        window_->Measuring().SetCompanions({});
        if (!companions_.empty()) {
            window_->Bench().ShowOtherMeters(set_.At(chosen_).module.Name(), {});
        }
    }
    delete line_;
    for (Beside& companion : companions_) {
        MeterSet::Meter& meter = companion.meter->Meter();
        if (meter.state.DeviceOpen) {
            meter.state.DeviceOpen = false;
            meter.link.CloseDevice();
        }
    }
    companions_.clear();
}

void WindowMeters::Choose(std::size_t index) {
    if (window_ == nullptr || index >= set_.Count() || index == chosen_) {
        return;
    }
    MainWindow& window = *window_;
    const QString name = set_.At(index).module.Name();
    // The module the window is to open is a companion's: they let go of their modules first.
    DropCompanions();
    window.Measuring().StartOver(QStringLiteral("the window changes to meter %1").arg(name));
    window.CloseMeter();
    chosen_ = index;
    AimWindow();
    shared_.WriteSetting(SettingKeys::WindowMeter, name);
    window.LoadMeter();
    window.Bench().StartOver();
    QStringList problems;
    Attach(problems);
    if (!problems.isEmpty()) {
        prompts_.ShowMessage(QStringLiteral("Not measured beside the window's meter: ") +
                                 problems.join(QStringLiteral("; ")),
                             PromptButtons::Ok, PromptIcon::Warning);
    }
}
