// Help > User guide finds the guide where an install or the build tree puts it and hands it to the
// desktop's viewer; Help > About tells the version, the meter library and the files in use.
#include "calibration/CalFolder.h"
#include "sim/DetectorLaw.h"
#include "support/WindowBench.h"
#include "ui/AboutDialog.h"
#include "ui/UserGuide.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Stands in for the desktop's viewer of local files.
class FileViewer : public QObject {
    Q_OBJECT
public:
    FileViewer() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileViewer() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// A tree of folders under a temporary root: an installed program's prefix, two data folders, a
// build tree and its sources.
UserGuidePlaces PlacesIn(const QTemporaryDir& root, const QString& program) {
    return {root.filePath(program),
            QStringLiteral("../share/doc/wattline"),
            QStringLiteral("doc/wattline"),
            {root.filePath(QStringLiteral("data1")), root.filePath(QStringLiteral("data2"))},
            root.filePath(QStringLiteral("build")),
            root.filePath(QStringLiteral("src"))};
}

bool Make(const QTemporaryDir& root, const QString& file) {
    const QString path = root.filePath(file);
    QFile made(path);
    return QDir().mkpath(QFileInfo(path).path()) && made.open(QIODevice::WriteOnly) &&
           made.write("# Wattline\n") > 0;
}

} // namespace

class TestHelpMenu : public QObject {
    Q_OBJECT
private slots:
    void userGuideIsFound_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("found");
        const QString installed = QStringLiteral("prefix/share/doc/wattline/README.md");
        const QString inData1 = QStringLiteral("data1/doc/wattline/README.md");
        const QString inData2 = QStringLiteral("data2/doc/wattline/README.md");
        const QString source = QStringLiteral("src/README.md");
        QTest::newRow("installed beside the program")
            << QStringList{installed, inData1, source} << "prefix/bin" << installed;
        QTest::newRow("in a data folder") << QStringList{inData2} << "prefix/bin" << inData2;
        QTest::newRow("the first data folder first")
            << QStringList{inData2, inData1} << "prefix/bin" << inData1;
        QTest::newRow("run from the build tree")
            << QStringList{installed, inData1, source} << "build" << source;
        QTest::newRow("the build tree's sources are not an installed program's")
            << QStringList{source} << "prefix/bin" << QString();
        QTest::newRow("nowhere") << QStringList{} << "build" << QString();
    }
    void userGuideIsFound() {
        QFETCH(QStringList, present);
        QFETCH(QString, program);
        QFETCH(QString, found);
        QTemporaryDir root;
        for (const QString& file : present) {
            QVERIFY(Make(root, file));
        }
        QVERIFY(QDir().mkpath(root.filePath(program)));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("build"))));
        const UserGuidePlaces places = PlacesIn(root, program);
        const QStringList candidates = UserGuideCandidates(places);
        const QString expected = found.isEmpty() ? QString() : root.filePath(found);
        QCOMPARE(FindUserGuide(candidates), expected);

        FileViewer viewer;
        ScriptedPrompts prompts;
        OpenUserGuide(places, prompts);
        if (found.isEmpty()) {
            QCOMPARE(viewer.opened, QList<QUrl>{});
            QCOMPARE(prompts.shown.size(), 1);
            const QString message = prompts.shown.first().text;
            QVERIFY2(message.startsWith(QStringLiteral("The user guide was not found.")),
                     qPrintable(message));
            for (const QString& place : candidates) {
                QVERIFY2(message.contains(place), qPrintable(place));
            }
            QVERIFY(
                message.contains(root.filePath(QStringLiteral("data2/doc/wattline/README.md"))));
        } else {
            QCOMPARE(viewer.opened, QList<QUrl>{QUrl::fromLocalFile(expected)});
            QCOMPARE(prompts.shown.size(), 0);
        }
    }

    void helpMenuHasTheGuideAndAbout() {
        WindowBench b;
        auto* help = b.form.findChild<QMenu*>(QStringLiteral("mnuHelp"));
        QVERIFY(help != nullptr);
        QStringList names;
        for (QAction* action : help->actions()) {
            names << action->objectName();
        }
        QCOMPARE(names, (QStringList{"mnuUserGuide", "mnuAbout"}));
    }

    // The menu's guide is the installed one, found in the system's data folders.
    void userGuideMenuOpensTheGuide() {
        WindowBench b;
        QTemporaryDir data;
        QVERIFY(Make(data, QStringLiteral("doc/wattline/README.md")));
        const QByteArray before = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", data.path().toLocal8Bit());
        FileViewer viewer;
        b.prompts.shown.clear();
        b.form.findChild<QAction*>(QStringLiteral("mnuUserGuide"))->trigger();
        qputenv("XDG_DATA_DIRS", before);
        QCOMPARE(viewer.opened, QList<QUrl>{QUrl::fromLocalFile(
                                    data.filePath(QStringLiteral("doc/wattline/README.md")))});
        QVERIFY(b.prompts.shown.isEmpty());
    }

    void aboutTellsVersionLibraryAndFiles_data() {
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("inUse");
        QTest::newRow("quick calibration")
            << false << false << "(not in use: the quick calibration is)";
        QTest::newRow("full table") << true << false << "(its table is in use)";
        QTest::newRow("frequency calibration")
            << true << true << "(not in use: the frequency calibration is)";
    }
    void aboutTellsVersionLibraryAndFiles() {
        QFETCH(bool, table);
        QFETCH(bool, grid);
        QFETCH(QString, inUse);
        WindowBench b;
        b.form.SetFullCalibrationState(table ? 1 : 0);
        if (grid) {
            QCOMPARE(b.form.Measuring().Frequency().OpenGrid(
                         QString::fromLatin1(DetectorLaw::GridPath), false),
                     QString());
        }
        b.form.findChild<QAction*>(QStringLiteral("mnuAbout"))->trigger();
        auto* about = b.form.findChild<AboutDialog*>(QStringLiteral("frmAbout"));
        QVERIFY(about != nullptr);
        QVERIFY(about->isVisible());
        const auto text = [about](const char* name) {
            auto* label = about->findChild<QLabel*>(QString::fromLatin1(name));
            return label != nullptr ? label->text() : QStringLiteral("(no %1)").arg(name);
        };
        QCOMPARE(text("lblVersion"), QStringLiteral("Wattline " WATTLINE_VERSION));
        QCOMPARE(text("lblMeterLibrary"), QStringLiteral("the built-in simulated meter"));
        const QString settings = QDir(b.home.configPath()).filePath("Wattline/Wattline.ini");
        QCOMPARE(text("lblSettingsFile"), settings);
        QVERIFY(QFileInfo(settings).isFile());
        // The data folder holds one of the application's name: here the test's.
        const QString folder =
            QDir(b.home.dataPath()).filePath(QCoreApplication::applicationName());
        QCOMPARE(text("lblCalibrationFolder"), folder);
        QCOMPARE(text("lblCalibrationFile"),
                 QDir(folder).filePath("Default.cal") + QLatin1Char('\n') + inUse);
        QCOMPARE(text("lblFrequencyCalibrationFile"),
                 grid ? QStringLiteral("simulated-detector.fcal (built in)\n") +
                            DetectorLaw::GridPath
                      : QStringLiteral("(no lblFrequencyCalibrationFile)"));
        QVERIFY(text("lblLicence").contains(QStringLiteral("Qt " QT_VERSION_STR)));
        QVERIFY(about->findChild<QPushButton*>(QStringLiteral("cmdAboutQt")) != nullptr);
        QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QVERIFY(!about->isVisible());
    }
};

QTEST_MAIN(TestHelpMenu)
#include "test_help_menu.moc"
