/*
 * Starts the application: reads the options, picks the library that reaches the meter, builds the
 * main form on it and runs the event loop. A simulated library also gets a control panel beside
 * the form. The exit code is 2 for an unknown backend name, 1 when no library can be had, and
 * otherwise that of the event loop.
 */
#include "meter/backends/BackendChoice.h"
#include "shell/Form1.h"
#include "shell/QtEventPump.h"
#include "shell/QtPrompts.h"
#include "sim/SimulatedD2xx.h"
#include "sim/SimulatorPanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace {

// --backend wins over --simulate when both are given. An empty result means the name was not
// recognised, which main turns into exit code 2.
std::optional<Backend> RequestedBackend(const QCommandLineParser& parser,
                                        const QCommandLineOption& simulate,
                                        const QCommandLineOption& backend) {
    if (parser.isSet(backend)) {
        return ParseBackend(parser.value(backend));
    }
    return parser.isSet(simulate) ? Backend::Simulated : Backend::Automatic;
}

// Needs the QApplication to exist, because of the message box. stderr gets the text first, as the
// box blocks until it is closed.
void Fail(const QString& text) {
    std::fprintf(stderr, "wattline: %s\n", qPrintable(text));
    QMessageBox::critical(nullptr, QStringLiteral("Wattline"), text);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wattline"));
    QApplication::setApplicationVersion(QStringLiteral(WATTLINE_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/wattline/wattline.png")));
    // Classic dialog text, narrow enough for every caption to fit the sizes laid out in twips.
    QFont dialogFont(QStringLiteral("Liberation Sans"), 8);
    dialogFont.setStyleHint(QFont::SansSerif);
    QApplication::setFont(dialogFont);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Wattline: the RF power meter on a DLP2232M module.\n"
        "Without options the meter is reached through FTDI's D2XX library when it is installed, "
        "otherwise through libftdi1."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run on the built-in simulated meter and show its control panel."));
    const QCommandLineOption backend(
        QStringLiteral("backend"),
        QStringLiteral("Reach the meter through <name>: d2xx (FTDI's library), libftdi or sim."),
        QStringLiteral("name"));
    parser.addOption(simulate);
    parser.addOption(backend);
    // Ends the program here for --help, --version or an option it does not know.
    parser.process(app);

    const std::optional<Backend> requested = RequestedBackend(parser, simulate, backend);
    if (!requested) {
        std::fprintf(stderr, "wattline: unknown backend \"%s\"; use d2xx, libftdi or sim.\n",
                     qPrintable(parser.value(backend)));
        return 2;
    }
    BackendRequest request;
    request.backend = *requested;
    request.makeSimulated = [] { return std::make_unique<SimulatedD2xx>(); };
    BackendChoice choice = ChooseBackend(request);
    if (!choice.library) {
        Fail(choice.note + QStringLiteral("\nTry wattline --simulate to use the simulated meter."));
        return 1;
    }
    if (!choice.note.isEmpty()) {
        std::fprintf(stderr, "wattline: %s\n", qPrintable(choice.note));
    }

    // Null for a real library, which is also the test for the panel below; choice keeps the
    // ownership.
    auto* simulator = dynamic_cast<SimulatedD2xx*>(choice.library.get());
    if (simulator != nullptr) {
        // Answers take a USB frame, as on the real module, so the rate display means something.
        simulator->Link().SetSpeed(LinkModel::Speed::FullSpeed);
        simulator->Trace().SetEnabled(false);
    }

    SharedState state;
    SettingsStore store(state.AppName);
    QtPrompts prompts;
    QtEventPump pump;
    SteadyClock clock;
    // The form is given references to the objects above, so they are declared first and destroyed
    // after it.
    Form1 form(state, store, *choice.library, prompts, pump, clock);
    prompts.SetMainWindow(&form);
    store.SetFailureHandler([&prompts](const QString& path) {
        prompts.Inform(QStringLiteral("The settings could not be saved to ") + path +
                       QStringLiteral(". Changes made in this run will be lost."));
    });

    // The simulator panel is a second window: left open, it must not keep the program running once
    // the form has closed.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &Form1::closed, &app, &QCoreApplication::quit);

    // Declared after choice, so the panel is destroyed before the simulator it was given.
    std::unique_ptr<SimulatorPanel> panel;
    if (simulator != nullptr) {
        panel = std::make_unique<SimulatorPanel>(*simulator);
    }

    form.Load();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // rect() starts at 0,0, so its centre is the offset from the corner: a screen centre of
    // 959,519 less 199,149 for a 400 by 300 form puts the corner at 760,370.
    form.move(screen.center() - form.rect().center());
    form.show();
    if (panel) {
        panel->move(form.frameGeometry().topRight() + QPoint(12, 0));
        panel->show();
    }
    return app.exec();
}
