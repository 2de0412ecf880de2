#include "app/HeadlessMeters.h"

#include "app/MeterCommandLine.h"
#include "app/SimulatorFrequency.h"
#include "calibration/FrequencyText.h"
#include "calibration/RangePress.h"
#include "calibration/StartupLoading.h"

#include <QFileInfo>

HeadlessMeters::HeadlessMeters(const RunOptions& options, D2xx& library, Prompts& prompts,
                               Clock& clock, SettingsStore& store, EventPump& pump)
    : options_(options), set_(library, prompts, clock), acquisition_(set_, store, pump) {}

bool HeadlessMeters::Prepare(SimulatedD2xx* simulator, QString& error, int& exitCode) {
    const ModuleListing& listing = set_.Discover();
    if (listing.status != FT_OK || listing.modules.empty()) {
        error = QStringLiteral("no meter: no meter module is on the bus");
        exitCode = ExitCode::NoMeter;
        return false;
    }
    const std::vector<std::size_t> chosen =
        ChooseMeters(*options_.meterRun.meters, listing.modules, error);
    if (chosen.empty()) {
        exitCode = ExitCode::BadCommandLine;
        return false;
    }
    if (options_.meterRun.coupling && chosen.size() != 2) {
        error = QStringLiteral("--coupling needs two meters, the forward and the reflected one; "
                               "--meter chose %1")
                    .arg(chosen.size());
        exitCode = ExitCode::BadCommandLine;
        return false;
    }
    acquisition_.Choose(chosen);
    for (std::size_t i = 0; i < acquisition_.Count(); ++i) {
        MeterSetAcquisition::Channel& channel = acquisition_.At(i);
        if (simulator != nullptr) {
            const std::size_t module = chosen.at(i);
            AttachSimulator(channel.frequency, *simulator, SimulatedInput::FollowsFrequency,
                            module);
            if (const std::optional<double> level = SimulatedLevelOf(options_, module)) {
                simulator->Rf(module).SetLevelDbm(*level);
            }
        }
        LoadSettings(channel.meter.state, channel.store, channel.meter.lamp, channel.meter.prompts);
        presentations_.push_back(std::make_unique<LevelPresentation>(channel.store));
        presentations_.back()->LoadOffsets();
        channel.options.Load();
        if (options_.lossesFile.isEmpty()) {
            presentations_.back()->LoadLosses();
        }
        if (!Apply(i, error)) {
            exitCode = ExitCode::BadCommandLine;
            return false;
        }
    }
    for (std::size_t i = 0; i < acquisition_.Count(); ++i) {
        MeterSet::Meter& meter = acquisition_.At(i).meter;
        meter.link.OpenDevice();
        if (!meter.state.DeviceOpen) {
            error = QStringLiteral("no meter %1: %2").arg(meter.module.Name(), meter.lamp.Text());
            exitCode = ExitCode::NoMeter;
            return false;
        }
    }
    return true;
}

bool HeadlessMeters::Apply(std::size_t index, QString& error) {
    MeterSetAcquisition::Channel& channel = acquisition_.At(index);
    LevelPresentation& presentation = *presentations_.at(index);
    SharedState& state = channel.meter.state;
    const SettingsStore::RunOnlyScope runOnly(channel.store);
    if (options_.averageCount) {
        channel.options.SetAverageCount(*options_.averageCount);
    }
    if (options_.conversionTime) {
        channel.options.SetConversionTime(*options_.conversionTime);
    }
    if (options_.calibration) {
        channel.meter.lamp.SetFullCalibrationState(
            *options_.calibration == CalibrationMode::Table ? 1 : 0);
    }
    if (options_.range) {
        PressRange(*options_.range, state, channel.store, channel.meter.lamp,
                   channel.meter.prompts);
    }
    if (options_.offsetDb) {
        presentation.SetOffsetDb(state.SelectedRange, *options_.offsetDb);
    }
    if (options_.upperLimitDbm || options_.lowerLimitDbm) {
        presentation.Limits().SetUpperDbm(options_.upperLimitDbm);
        presentation.Limits().SetLowerDbm(options_.lowerLimitDbm);
        presentation.Limits().SetEnabled(true);
    }
    if (options_.sourceReturnLossDb) {
        channel.options.SetSourceReturnLossDb(options_.sourceReturnLossDb);
    }
    if (options_.sensorReturnLossDb) {
        channel.options.SetSensorReturnLossDb(options_.sensorReturnLossDb);
    }
    if (!options_.lossesFile.isEmpty()) {
        error = presentation.OpenLosses(QFileInfo(options_.lossesFile).absoluteFilePath());
        if (!error.isEmpty()) {
            return false;
        }
    }
    FrequencyChoice& frequency = channel.frequency;
    frequency.LoadFrequency();
    if (options_.frequencyHz) {
        frequency.SetFrequencyHz(*options_.frequencyHz);
    }
    if (options_.calibration) {
        frequency.UseRangeTables(false);
    } else if (options_.frequencyCalibration.isEmpty()) {
        frequency.LoadCalibration(channel.meter.prompts);
    } else if (const QString failed = frequency.OpenGrid(options_.frequencyCalibration, false);
               !failed.isEmpty()) {
        error = QStringLiteral("the frequency calibration did not load: ") + failed;
        return false;
    }
    if (options_.saveSettings) {
        channel.store.SaveRunOnly();
    }
    return true;
}

LogColumns HeadlessMeters::Columns() const {
    LogColumns columns;
    columns.meter = true;
    columns.ratio = acquisition_.Count() == 2;
    columns.line = columns.ratio && options_.meterRun.coupling.has_value();
    return columns;
}

QStringList HeadlessMeters::Descriptions() {
    QStringList lines;
    for (std::size_t i = 0; i < acquisition_.Count(); ++i) {
        MeterSetAcquisition::Channel& channel = acquisition_.At(i);
        const SharedState& state = channel.meter.state;
        const QString calibration =
            channel.frequency.HasGrid()
                ? QStringLiteral("frequency calibration ") + channel.frequency.Description()
            : channel.meter.lamp.FullCalibrationState() == 1 ? QStringLiteral("table calibration")
                                                             : QStringLiteral("quick calibration");
        lines << QStringLiteral("meter %1: range %2, %3 at %4, offset %5 dB, average of %6")
                     .arg(channel.Id(), QString::number(state.SelectedRange), calibration,
                          FormatFrequency(state.FrequencyHz),
                          QString::number(presentations_.at(i)->OffsetDb(state.SelectedRange), 'f',
                                          2),
                          QString::number(channel.options.AverageCount()));
    }
    return lines;
}

std::optional<LoggedReading> HeadlessMeters::Row(const Reading& reading) {
    for (std::size_t i = 0; i < acquisition_.Count(); ++i) {
        if (acquisition_.At(i).Id() != reading.meter) {
            continue;
        }
        const LevelPresentation& presentation = *presentations_.at(i);
        LoggedReading row{reading,
                          presentation.AddedDb(reading.range, reading.frequencyHz),
                          false,
                          presentation.Limits().Judge(presentation.MeasuredDbm(reading)),
                          {}};
        if (i == 0) {
            forward_ = reading;
        } else if (i == 1 && forward_ && forward_->timeUs == reading.timeUs &&
                   forward_->averageDbm && reading.averageDbm) {
            // The averaged levels as logged, offsets and losses applied.
            const double forwardDbm = presentations_.at(0)->WithOffset(
                *forward_->averageDbm, forward_->range, forward_->frequencyHz);
            const double reflectedDbm =
                presentation.WithOffset(*reading.averageDbm, reading.range, reading.frequencyHz);
            row.line.ratioDb = RatioDb(reflectedDbm, forwardDbm);
            if (options_.meterRun.coupling) {
                row.line.line = ReadLine(forwardDbm, reflectedDbm, *options_.meterRun.coupling);
            }
        }
        return row;
    }
    return std::nullopt;
}

QString HeadlessMeters::FailureText() {
    for (std::size_t i = 0; i < acquisition_.Count(); ++i) {
        const MeterSet::Meter& meter = acquisition_.At(i).meter;
        if (!MeterSet::Measuring(meter)) {
            return QStringLiteral("%1: %2").arg(meter.module.Name(), meter.lamp.Text());
        }
    }
    return {};
}

QStringList HeadlessMeters::Close() {
    QStringList failures;
    acquisition_.BeginClosing();
    for (std::size_t i = 0; i < acquisition_.Count(); ++i) {
        MeterSet::Meter& meter = acquisition_.At(i).meter;
        if (meter.state.DeviceOpen) {
            meter.state.DeviceOpen = false;
            if (meter.link.CloseDevice() != FT_OK) {
                failures << QStringLiteral("%1: %2").arg(meter.module.Name(), meter.lamp.Text());
            }
        }
    }
    return failures;
}
