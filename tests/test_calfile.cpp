#include "calibration/CalCount.h"
#include "calibration/CalFile.h"
#include "calibration/CalFileName.h"
#include "calibration/CalFolder.h"
#include "calibration/DefaultCal.h"
#include "state/SettingKeys.h"
#include "state/SettingsStore.h"
#include "support/FakeMainView.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

Q_DECLARE_METATYPE(CalReadOutcome)

namespace {

QStringList ToList(const std::array<QString, CalColumnCount>& fields) {
    return QStringList(fields.begin(), fields.end());
}

QStringList Four(const QString& text) {
    return {text, text, text, text};
}

} // namespace

class TestCalFile : public QObject {
    Q_OBJECT
private slots:
    void defaultFileByteForByte() {
        TestSettingsHome home;
        SharedState state;
        state.AppName = QStringLiteral("Wattline");
        SettingsStore store(state.AppName);
        FakeMainView view;

        const CalWriteResult result = CreateDefaultCal(state, store, view);

        QVERIFY(result.ok);
        QCOMPARE(result.errorNumber, 0);
        QVERIFY(DefaultCalPath().startsWith(home.dataPath() + QLatin1Char('/')));
        const QByteArray bytes = FileBytes(DefaultCalPath());
        QCOMPARE(bytes.size(), 2679);
        QCOMPARE(bytes, FileBytes(Fixture(QStringLiteral("default.cal"))));
        QVERIFY(bytes.endsWith("\r\n"));
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        QCOMPARE(lines.size(), 95);
        for (const QByteArray& line : lines) {
            QVERIFY(line.endsWith('\r'));
            QCOMPARE(line.count('\r'), 1);
        }
        QCOMPARE(lines.at(0), QByteArray("Range 1,Range 2,Range 3,Range 4\r"));
        QCOMPARE(lines.at(81), QByteArray(" 3400 , 3400 , 3400 , 3400 \r"));
        QCOMPARE(lines.at(94), QByteArray(" 3920 , 3920 , 3920 , 3920 \r"));
        QCOMPARE(state.CalFileName, DefaultCalPath());
        QCOMPARE(store.ReadSetting(SettingKeys::LastOpened, QString()), DefaultCalPath());
        QCOMPARE(view.fileLabel, DefaultCalPath());
        QVERIFY(QDir().isEmpty());
    }

    void readWriteReadDropsTheBlanks() {
        TestSettingsHome home;
        const CalFileContents first = ReadCalFile(Fixture(QStringLiteral("default.cal")));
        QCOMPARE(first.outcome, CalReadOutcome::Loaded);
        QCOMPARE(ToList(first.names),
                 QStringList({QStringLiteral("Range 1"), QStringLiteral("Range 2"),
                              QStringLiteral("Range 3"), QStringLiteral("Range 4")}));
        QCOMPARE(ToList(first.rows.at(0)), Four(QStringLiteral("200")));

        const CalWriteResult written =
            WriteCalFile(QStringLiteral("copy.cal"), first.names, first.rows);
        QVERIFY(written.ok);
        const QList<QByteArray> lines = FileBytes(QStringLiteral("copy.cal")).split('\n');
        QCOMPARE(lines.at(1), QByteArray("200,200,200,200\r"));
        QCOMPARE(lines.at(94), QByteArray("3920,3920,3920,3920\r"));

        const CalFileContents second = ReadCalFile(QStringLiteral("copy.cal"));
        QCOMPARE(second.outcome, CalReadOutcome::Loaded);
        QCOMPARE(ToList(second.names), ToList(first.names));
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(ToList(second.rows.at(k)), ToList(first.rows.at(k)));
        }
    }

    void readingRules_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<CalReadOutcome>("outcome");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("row0");
        QTest::addColumn<QStringList>("row93");
        const QStringList defaultNames{"Range 1", "Range 2", "Range 3", "Range 4"};
        const QStringList empty{"", "", "", ""};
        QTest::newRow("blanks around counts") << "default.cal" << CalReadOutcome::Loaded
                                              << defaultNames << Four("200") << Four("3920");
        QTest::newRow("quotes, comma in a name, text after a quote")
            << "quoted_names.cal" << CalReadOutcome::Loaded
            << QStringList{"Band, low", "Mid", "High", "  Top  "} << Four("200") << Four("3920");
        QTest::newRow("96 lines: the extra line is not read")
            << "ninety_six_lines.cal" << CalReadOutcome::Loaded << defaultNames << Four("200")
            << Four("3920");
        QTest::newRow("94 lines fail") << "ninety_four_lines.cal" << CalReadOutcome::ReadFailed
                                       << defaultNames << Four("200") << empty;
        QTest::newRow("three header names shift every field")
            << "three_names.cal" << CalReadOutcome::ReadFailed
            << QStringList{"Range 1", "Range 2", "Range 3", "200"}
            << QStringList{"200", "200", "200", "240"} << QStringList{"3920", "3920", "3920", ""};
        QTest::newRow("abc in a column is just text")
            << "abc_in_column3.cal" << CalReadOutcome::Loaded << defaultNames << Four("200")
            << Four("3920");
        QTest::newRow("lone LF ends a line") << "lf_line_ends.cal" << CalReadOutcome::Loaded
                                             << defaultNames << Four("200") << Four("3920");
        QTest::newRow("lone CR ends a line") << "cr_line_ends.cal" << CalReadOutcome::Loaded
                                             << defaultNames << Four("200") << Four("3920");
        QTest::newRow("last line without a line end")
            << "no_final_line_end.cal" << CalReadOutcome::Loaded << defaultNames << Four("200")
            << Four("3920");
        QTest::newRow("empty file")
            << "empty.cal" << CalReadOutcome::ReadFailed << empty << empty << empty;
        QTest::newRow("missing file")
            << "no_such_file.cal" << CalReadOutcome::CannotOpen << empty << empty << empty;
    }
    void readingRules() {
        QFETCH(QString, fixture);
        QFETCH(CalReadOutcome, outcome);
        QFETCH(QStringList, names);
        QFETCH(QStringList, row0);
        QFETCH(QStringList, row93);
        const CalFileContents contents = ReadCalFile(Fixture(fixture));
        QCOMPARE(contents.outcome, outcome);
        QCOMPARE(contents.reason.isEmpty(), outcome == CalReadOutcome::Loaded);
        QCOMPARE(ToList(contents.names), names);
        QCOMPARE(ToList(contents.rows.at(0)), row0);
        QCOMPARE(ToList(contents.rows.at(93)), row93);
    }

    void onlyRegularFilesAreOpened_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
#ifdef Q_OS_UNIX
        // Opening a FIFO for reading would wait for a writer for ever.
        QTest::newRow("fifo") << "fifo";
#endif
    }
    void onlyRegularFilesAreOpened() {
        QFETCH(QString, kind);
        TestSettingsHome home;
        const QString name = QStringLiteral("special.cal");
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir(home.workPath()).mkdir(name));
        } else {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(name.toLocal8Bit().constData(), 0600), 0);
#endif
        }
        const CalFileContents contents = ReadCalFile(name);
        QCOMPARE(contents.outcome, CalReadOutcome::CannotOpen);
        QCOMPARE(contents.reason, QStringLiteral("it is not a regular file"));
    }

    void nameWithCommaReadsBackAsTwoFields() {
        TestSettingsHome home;
        CalNames names = DefaultCalNames();
        names[0] = QStringLiteral("Low, wide");
        QVERIFY(WriteCalFile(QStringLiteral("comma.cal"), names, DefaultCalRows()).ok);
        QVERIFY(FileBytes(QStringLiteral("comma.cal"))
                    .startsWith("Low, wide,Range 2,Range 3,Range 4\r\n"));

        const CalFileContents contents = ReadCalFile(QStringLiteral("comma.cal"));
        QCOMPARE(contents.outcome, CalReadOutcome::Loaded);
        QCOMPARE(ToList(contents.names), QStringList({"Low", "wide", "Range 2", "Range 3"}));
        QCOMPARE(ToList(contents.rows.at(0)), QStringList({"Range 4", "200", "200", "200"}));
    }

    void loadColumn_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("range");
        QTest::addColumn<CalReadOutcome>("outcome");
        QTest::addColumn<float>("entry0");
        QTest::addColumn<float>("entry40");
        QTest::addColumn<float>("entry80");
        QTest::addColumn<float>("entry93");
        QTest::newRow("default, range 3") << "default.cal" << 3 << CalReadOutcome::Loaded << 200.0f
                                          << 1800.0f << 3400.0f << 3920.0f;
        QTest::newRow("other columns, range 4") << "other_names.cal" << 4 << CalReadOutcome::Loaded
                                                << 204.0f << 1804.0f << 3404.0f << 3924.0f;
        QTest::newRow("abc in the loaded column")
            << "abc_in_column3.cal" << 3 << CalReadOutcome::ReadFailed << -1.0f << -1.0f << -1.0f
            << -1.0f;
        QTest::newRow("abc in another column")
            << "abc_in_column3.cal" << 2 << CalReadOutcome::Loaded << 200.0f << 1800.0f << 3400.0f
            << 3920.0f;
        QTest::newRow("96 lines") << "ninety_six_lines.cal" << 1 << CalReadOutcome::Loaded << 200.0f
                                  << 1800.0f << 3400.0f << 3920.0f;
        QTest::newRow("94 lines") << "ninety_four_lines.cal" << 1 << CalReadOutcome::ReadFailed
                                  << -1.0f << -1.0f << -1.0f << -1.0f;
        QTest::newRow("three header names") << "three_names.cal" << 2 << CalReadOutcome::ReadFailed
                                            << -1.0f << -1.0f << -1.0f << -1.0f;
        QTest::newRow("missing file") << "no_such_file.cal" << 2 << CalReadOutcome::CannotOpen
                                      << -1.0f << -1.0f << -1.0f << -1.0f;
    }
    void loadColumn() {
        QFETCH(QString, fixture);
        QFETCH(int, range);
        QFETCH(CalReadOutcome, outcome);
        QFETCH(float, entry0);
        QFETCH(float, entry40);
        QFETCH(float, entry80);
        QFETCH(float, entry93);
        TestSettingsHome home;
        SharedState state;
        state.AppName = QStringLiteral("Wattline");
        state.CalTable.fill(-1.0f);
        SettingsStore store(state.AppName);
        store.WriteSetting(SettingKeys::LastOpened, Fixture(fixture));
        FakeMainView view;
        view.captions.fill(QStringLiteral("before"));

        const CalLoadResult result = LoadCalColumn(range, state, store, view);

        QCOMPARE(result.outcome, outcome);
        QCOMPARE(state.CalFileName, Fixture(fixture));
        QCOMPARE(state.CalTable.at(0), entry0);
        QCOMPARE(state.CalTable.at(40), entry40);
        QCOMPARE(state.CalTable.at(80), entry80);
        QCOMPARE(state.CalTable.at(93), entry93);
        QCOMPARE(view.captions.at(0) == QStringLiteral("before"),
                 outcome != CalReadOutcome::Loaded);
        QVERIFY(view.fileLabel.isEmpty());
    }

    void parseCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<float>("value");
        QTest::newRow("digits") << "3400" << true << 3400.0f;
        QTest::newRow("blanks around") << "  200 " << true << 200.0f;
        QTest::newRow("sign and fraction") << "-12.5" << true << -12.5f;
        QTest::newRow("plus sign") << "+7" << true << 7.0f;
        QTest::newRow("exponent") << "1.5e3" << true << 1500.0f;
        QTest::newRow("negative exponent") << "25E-1" << true << 2.5f;
        QTest::newRow("point without fraction") << "12." << true << 12.0f;
        QTest::newRow("fraction only") << ".5" << true << 0.5f;
        QTest::newRow("empty") << "" << false << 0.0f;
        QTest::newRow("blanks only") << "   " << false << 0.0f;
        QTest::newRow("letters") << "abc" << false << 0.0f;
        QTest::newRow("trailing letters") << "12x" << false << 0.0f;
        QTest::newRow("blank inside") << "12 34" << false << 0.0f;
        QTest::newRow("comma as point") << "12,5" << false << 0.0f;
        QTest::newRow("hexadecimal") << "0x10" << false << 0.0f;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0f;
        QTest::newRow("infinity") << "inf" << false << 0.0f;
        QTest::newRow("beyond single precision") << "1e39" << false << 0.0f;
    }
    void parseCount() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(float, value);
        const auto result = ParseCalCount(text);
        QCOMPARE(result.has_value(), valid);
        if (valid) {
            QCOMPARE(*result, value);
        }
    }

    void extensionRule_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("result");
        QTest::newRow("no extension") << "spring"
                                      << "spring.cal";
        QTest::newRow("upper case kept") << "spring.CAL"
                                         << "spring.CAL";
        QTest::newRow("mixed case kept") << "x.Cal"
                                         << "x.Cal";
        QTest::newRow("shorter than four") << "cal"
                                           << "cal.cal";
        QTest::newRow("partial extension") << "x.ca"
                                           << "x.ca.cal";
        QTest::newRow("folder named x.cal") << "/data/x.cal/spring"
                                            << "/data/x.cal/spring.cal";
        QTest::newRow("path with extension") << "/data/x.cal/y.cal"
                                             << "/data/x.cal/y.cal";
    }
    void extensionRule() {
        QFETCH(QString, chosen);
        QFETCH(QString, result);
        QCOMPARE(ApplyCalExtension(chosen), result);
    }

    void defaultName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDefault");
        QTest::newRow("as written") << "Default.cal" << true;
        QTest::newRow("lower case") << "default.cal" << true;
        QTest::newRow("mixed case") << "DEFAULT.Cal" << true;
        QTest::newRow("folder part") << "cal/Default.cal" << false;
        QTest::newRow("current folder part") << "./Default.cal" << false;
        QTest::newRow("other file") << "spring.cal" << false;
        QTest::newRow("blank after") << "Default.cal " << false;
    }
    void defaultName() {
        QFETCH(QString, name);
        QFETCH(bool, isDefault);
        QCOMPARE(IsDefaultCalName(name), isDefault);
    }

    // The default file is Default.cal, in any letter case, in the data folder; "<folder>" stands
    // for that folder and "<work>" for the working folder.
    void defaultPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDefault");
        QTest::newRow("data folder") << "<folder>/Default.cal" << true;
        QTest::newRow("data folder, lower case") << "<folder>/default.cal" << true;
        QTest::newRow("data folder, roundabout") << "<folder>/./sub/../Default.cal" << true;
        QTest::newRow("working folder") << "<work>/Default.cal" << false;
        QTest::newRow("name alone") << "Default.cal" << false;
        QTest::newRow("below the data folder") << "<folder>/sub/Default.cal" << false;
        QTest::newRow("other file in the data folder") << "<folder>/spring.cal" << false;
    }
    void defaultPath() {
        QFETCH(QString, path);
        QFETCH(bool, isDefault);
        TestSettingsHome home;
        QVERIFY(CalFolder().startsWith(home.dataPath() + QLatin1Char('/')));
        path.replace(QStringLiteral("<folder>"), CalFolder())
            .replace(QStringLiteral("<work>"), home.workPath());
        QCOMPARE(IsDefaultCalPath(path), isDefault);
    }

    void writeFailureLeavesTargetUntouched_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "missing/out.cal";
        QTest::newRow("target is a folder") << "folder.cal";
    }
    void writeFailureLeavesTargetUntouched() {
        QFETCH(QString, target);
        TestSettingsHome home;
        QDir work(home.workPath());
        QVERIFY(work.mkdir(QStringLiteral("folder.cal")));
        QFile inside(QStringLiteral("folder.cal/kept.txt"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
        inside.close();
        const QStringList before = work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const CalWriteResult result = WriteCalFile(target, DefaultCalNames(), DefaultCalRows());

        QVERIFY(!result.ok);
        QVERIFY(result.errorNumber != 0);
        QVERIFY(!result.description.isEmpty());
        QCOMPARE(work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(QFileInfo(QStringLiteral("folder.cal")).isDir());
        QCOMPARE(FileBytes(QStringLiteral("folder.cal/kept.txt")), QByteArray("kept"));
    }

    // A writable file in a folder that takes no new file is still saved, in place.
    void writesInPlaceWhenTheFolderIsReadOnly() {
        QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/wattline-cal-XXXXXX"));
        QVERIFY(scratch.isValid());
        const QString folder = scratch.filePath(QStringLiteral("locked"));
        const QString target = folder + QStringLiteral("/spring.cal");
        QVERIFY(QDir().mkpath(folder));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
        old.close();
        const auto everyone = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                              QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(scratch.path(), everyone | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(target, everyone | writable));
        QVERIFY(QFile::setPermissions(folder, everyone));

        const bool saved = RunUnprivileged(
            [&target] { return WriteCalFile(target, DefaultCalNames(), DefaultCalRows()).ok; });

        QVERIFY(QFile::setPermissions(folder, everyone | QFile::WriteOwner));
        QVERIFY(saved);
        QCOMPARE(FileBytes(target), FileBytes(Fixture(QStringLiteral("default.cal"))));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("spring.cal")});
    }

    void writeReplacesAnExistingFileWhole() {
        TestSettingsHome home;
        QFile old(QStringLiteral("spring.cal"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
        old.close();

        QVERIFY(WriteCalFile(QStringLiteral("spring.cal"), DefaultCalNames(), DefaultCalRows()).ok);

        QCOMPARE(FileBytes(QStringLiteral("spring.cal")),
                 FileBytes(Fixture(QStringLiteral("default.cal"))));
        QCOMPARE(QDir(home.workPath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("spring.cal")});
    }
};

QTEST_GUILESS_MAIN(TestCalFile)
#include "test_calfile.moc"
