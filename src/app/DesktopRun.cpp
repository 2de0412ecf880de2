#include "app/DesktopRun.h"

#include "app/CommandLine.h"
#include "app/MeterCommandLine.h"
#include "app/MeterLibrary.h"
#include "app/Publishing.h"
#include "app/RemoteControl.h"
#include "app/ScpiInstruments.h"
#include "app/SignalStop.h"
#include "app/SimulatedGeneratorEndpoint.h"
#include "app/SimulatorFrequency.h"
#include "ports/LogCategories.h"
#include "ports/QtEventPump.h"
#include "ui/MainWindow.h"
#include "ui/QtPrompts.h"
#include "ui/SimulatorPanel.h"
#include "ui/WindowMeters.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace {

void Fail(const QString& text) {
    std::fprintf(stderr, "wattline: %s\n", qPrintable(text));
    QMessageBox::critical(nullptr, QStringLiteral("Wattline"), text);
}

// The window's title tells that it is under remote control, and by how many clients.
void ShowRemoteClients(MainWindow& window, const QString& baseTitle, int clients) {
    window.setWindowTitle(
        QStringLiteral("%1 \u2014 Remote: %2 %3")
            .arg(baseTitle, QString::number(clients),
                 clients == 1 ? QStringLiteral("client") : QStringLiteral("clients")));
}

// Without a display Qt would abort while making the application; a user should hear why, and
// what to run instead. A platform chosen on purpose (offscreen, a test) is left to Qt.
bool DisplayMissing() {
    const auto unset = [](const char* name) { return qEnvironmentVariableIsEmpty(name); };
    return unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY");
}

} // namespace

int RunDesktop(int& argc, char** argv) {
    if (DisplayMissing()) {
        std::fprintf(stderr, "wattline: there is no display to open the window on (neither DISPLAY "
                             "nor WAYLAND_DISPLAY is set). To log or serve without a window, add "
                             "--headless.\n");
        return ExitCode::BadCommandLine;
    }
    QApplication app(argc, argv);
    // A file size limit or a closed pipe fails the log's write instead of killing the program.
    IgnoreWriteSignals();
    QApplication::setApplicationName(QStringLiteral("Wattline"));
    QApplication::setApplicationVersion(QStringLiteral(WATTLINE_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/wattline/wattline.png")));
    // Classic dialog text, narrow enough for every caption to fit the sizes laid out in twips.
    QFont dialogFont(QStringLiteral("Liberation Sans"), 8);
    dialogFont.setStyleHint(QFont::SansSerif);
    QApplication::setFont(dialogFont);

    int exitCode = ExitCode::Done;
    const std::optional<RunOptions> options = TakeCommandLine(exitCode);
    if (!options) {
        return exitCode;
    }
    if (options->verbose) {
        EnableVerboseLogging();
    }

    // Without the SCPI server the window chooses among several modules itself.
    MeterLibrary meter =
        OpenMeterLibrary(options->backend, options->simulatedModules, !options->servePort);
    if (!meter.choice.library) {
        Fail(meter.choice.note +
             QStringLiteral("\nTry wattline --simulate to use the simulated meter."));
        return ExitCode::NoLibrary;
    }
    if (!meter.choice.note.isEmpty()) {
        std::fprintf(stderr, "wattline: %s\n", qPrintable(meter.choice.note));
    }

    SharedState state;
    SettingsStore store(state.AppName);
    // With several modules the window works on one of them, and on that one's settings.
    SettingsStore windowStore(store, QString(), false);
    QtPrompts prompts;
    QtEventPump pump;
    SteadyClock clock;
    MainWindow window(state, windowStore, *meter.choice.library, prompts, pump, clock);
    prompts.SetMainWindow(&window);
    store.SetFailureHandler([&prompts](const QString& path) {
        prompts.Inform(QStringLiteral("The settings could not be saved to ") + path +
                       QStringLiteral(". Changes made in this run will be lost."));
    });

    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::closed, &app, &QCoreApplication::quit);

    // Before the panel, which shows the levels and the envelope played.
    if (meter.simulator != nullptr) {
        for (std::size_t module = 0; module < meter.simulator->Devices().ModuleCount(); ++module) {
            if (const std::optional<double> level = SimulatedLevelOf(*options, module)) {
                meter.simulator->Rf(module).SetLevelDbm(*level);
            }
        }
        if (options->simEnvelope) {
            meter.simulator->Rf().SetEnvelope(*options->simEnvelope);
        }
    }
    std::unique_ptr<SimulatorPanel> panel;
    if (meter.simulator != nullptr) {
        panel = std::make_unique<SimulatorPanel>(*meter.simulator);
    }

    std::unique_ptr<SimulatedGeneratorEndpoint> generator;
    if (meter.simulator != nullptr && options->simGeneratorPort) {
        QString error;
        generator = StartSimulatedGenerator(meter.simulator->Rf(), *options, error);
        if (!generator) {
            Fail(QStringLiteral("The simulated signal generator is not running: ") + error);
            return ExitCode::BadCommandLine;
        }
        panel->FollowGenerator(generator->Generator());
    }
    // Several modules: the window works on the one chosen, the first other one is measured
    // beside it for the bench's line. With the SCPI server every other one is a channel instead.
    std::unique_ptr<WindowMeters> meters;
    if (!options->servePort && (options->simulatedModules > 1 || meter.simulator == nullptr)) {
        // The meter chosen last is read before the start-up sequence would name the settings.
        state.AppName = SharedState::ProgramName();
        meters = std::make_unique<WindowMeters>(*meter.choice.library, prompts, clock, store,
                                                windowStore);
        meters->Prepare(window, [&meter, &generator](FrequencyChoice& choice, std::size_t module,
                                                     QObject& context) {
            if (meter.simulator != nullptr) {
                // The simulated generator drives the first module's input.
                AttachSimulator(choice, *meter.simulator,
                                generator && module == 0 ? SimulatedInput::FromGenerator
                                                         : SimulatedInput::FollowsFrequency,
                                module, &context);
            }
        });
    } else if (meter.simulator != nullptr) {
        AttachSimulator(window.Measuring().Frequency(), *meter.simulator,
                        generator ? SimulatedInput::FromGenerator
                                  : SimulatedInput::FollowsFrequency);
    }
    // With the simulated meter, the automatic calibration offers the simulated generator's
    // address at first: where it listens when it runs here, otherwise its usual port.
    const quint16 generatorPort = generator ? generator->Port() : quint16(5026);
    window.SetCalibrationInstruments(
        ScpiInstrumentFactory(),
        meter.simulator != nullptr
            ? QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(generatorPort)
            : QString());
    window.Load();

    if (meters) {
        QStringList problems;
        meters->Attach(problems);
        for (const QString& problem : problems) {
            std::fprintf(stderr, "wattline: not measured beside the window's meter: %s\n",
                         qPrintable(problem));
        }
    }
    std::unique_ptr<RemoteControl> remote;
    if (options->servePort) {
        remote = std::make_unique<RemoteControl>(FrontEndParts{state, windowStore, window, prompts,
                                                               window.Presentation(),
                                                               window.Measuring(), window.Link()},
                                                 options->access);
        if (options->simulatedModules > 1 || meter.simulator == nullptr) {
            for (const QString& failure : remote->AddMeters(*meter.choice.library, prompts, clock,
                                                            pump, meter.simulator, *options)) {
                std::fprintf(stderr, "wattline: no meter on %s\n", qPrintable(failure));
            }
        }
        QString error;
        if (remote->Listen(*options, error)) {
            const QString baseTitle = window.windowTitle();
            ShowRemoteClients(window, baseTitle, 0);
            QObject::connect(&remote->Server(), &ScpiServer::clientCountChanged, &window,
                             [&window, baseTitle](int clients) {
                                 ShowRemoteClients(window, baseTitle, clients);
                             });
        } else {
            remote.reset();
            Fail(QStringLiteral("The SCPI server is not running: ") + error);
        }
    }

    std::unique_ptr<Publishing> publishing;
    if (options->mqtt || options->metricsPort) {
        publishing = std::make_unique<Publishing>(
            PublishingParts{window.Measuring().Feed(), window.Presentation(), state},
            meter.simulator != nullptr ? QStringLiteral("sim") : QStringLiteral("meter"),
            [](const QString& notice) {
                std::fprintf(stderr, "wattline: %s\n", qPrintable(notice));
            });
        QString error;
        if (!publishing->Start(*options, error)) {
            publishing.reset();
            Fail(QStringLiteral("Publishing is not running: ") + error);
        }
    }

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
    window.show();
    // The bench first: it may move the main window to make room beside it.
    if (options->bench) {
        window.ShowBench();
    }
    if (panel) {
        panel->move(window.frameGeometry().topRight() + QPoint(12, 0));
        panel->show();
        // Closed, the panel comes back from the Tools menu.
        if (auto* tools = window.findChild<QMenu*>(QStringLiteral("mnuTools"))) {
            QAction* reopen = tools->addAction(QStringLiteral("&Simulator panel"));
            reopen->setObjectName(QStringLiteral("mnuSimulatorPanel"));
            QObject::connect(reopen, &QAction::triggered, panel.get(), &SimulatorPanel::Present);
        }
    }
    return app.exec();
}
