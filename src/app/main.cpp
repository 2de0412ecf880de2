#include "meter/backends/BackendChoice.h"
#include "ports/LogCategories.h"
#include "ports/QtEventPump.h"
#include "sim/SimulatedD2xx.h"
#include "ui/MainWindow.h"
#include "ui/QtPrompts.h"
#include "ui/SimulatorPanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace {

std::optional<Backend> RequestedBackend(const QCommandLineParser& parser,
                                        const QCommandLineOption& simulate,
                                        const QCommandLineOption& backend) {
    if (parser.isSet(backend)) {
        return ParseBackend(parser.value(backend));
    }
    return parser.isSet(simulate) ? Backend::Simulated : Backend::Automatic;
}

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
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Print every layer's debug output, the meter trace among it."));
    parser.addOption(simulate);
    parser.addOption(backend);
    parser.addOption(verbose);
    parser.process(app);
    if (parser.isSet(verbose)) {
        EnableVerboseLogging();
    }

    const std::optional<Backend> requested = RequestedBackend(parser, simulate, backend);
    if (!requested) {
        std::fprintf(stderr, "wattline: unknown backend \"%s\"; use d2xx, libftdi or sim.\n",
                     qPrintable(parser.value(backend)));
        return 2;
    }
    BackendRequest request;
    request.backend = *requested;
    // The simulated meter, when chosen, stays reachable for its panel.
    SimulatedD2xx* simulator = nullptr;
    request.makeSimulated = [&simulator] {
        auto made = std::make_unique<SimulatedD2xx>();
        // Answers take a USB frame, as on the real module, so the rate display means something.
        made->Link().SetSpeed(LinkModel::Speed::FullSpeed);
        made->Trace().SetEnabled(false);
        simulator = made.get();
        return made;
    };
    BackendChoice choice = ChooseBackend(request);
    if (!choice.library) {
        Fail(choice.note + QStringLiteral("\nTry wattline --simulate to use the simulated meter."));
        return 1;
    }
    if (!choice.note.isEmpty()) {
        std::fprintf(stderr, "wattline: %s\n", qPrintable(choice.note));
    }

    SharedState state;
    SettingsStore store(state.AppName);
    QtPrompts prompts;
    QtEventPump pump;
    SteadyClock clock;
    MainWindow window(state, store, *choice.library, prompts, pump, clock);
    prompts.SetMainWindow(&window);
    store.SetFailureHandler([&prompts](const QString& path) {
        prompts.Inform(QStringLiteral("The settings could not be saved to ") + path +
                       QStringLiteral(". Changes made in this run will be lost."));
    });

    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::closed, &app, &QCoreApplication::quit);

    std::unique_ptr<SimulatorPanel> panel;
    if (simulator != nullptr) {
        panel = std::make_unique<SimulatorPanel>(*simulator);
    }

    window.Load();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
    window.show();
    if (panel) {
        panel->move(window.frameGeometry().topRight() + QPoint(12, 0));
        panel->show();
    }
    return app.exec();
}
