// Settings files as other tools and hand edits leave them: a byte-order mark, blanks inside the
// brackets, CR line ends, continued lines, escaped names. The store reads every key as QSettings
// reads it, and its write changes that key in place and leaves every other byte.
#include "state/SettingKeys.h"
#include "state/SettingsStore.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {

QString Line(const QString& key, const std::optional<QString>& value) {
    return key + (value ? QStringLiteral("=") + *value : QStringLiteral(" absent"));
}

// Every key of the catalogue as QSettings reads it from `bytes`. Each call reads a file of its
// own: QSettings keeps a file it has read and trusts it while its size and time are unchanged.
QStringList ReadByQSettings(const QByteArray& bytes, const QString& folder) {
    static int files = 0;
    const QString path = QDir(folder).filePath(QStringLiteral("qsettings-%1.ini").arg(++files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {QStringLiteral("cannot write ") + path};
    }
    file.close();
    const QSettings settings(path, QSettings::IniFormat);
    QStringList lines;
    for (const auto& info : SettingKeys::Catalogue) {
        const QVariant value = settings.value(QStringLiteral("Settings/") + info.key);
        lines << Line(info.key, value.isValid() ? std::optional(value.toString()) : std::nullopt);
    }
    return lines;
}

QStringList ReadByStore(SettingsStore& store) {
    QStringList lines;
    for (const auto& info : SettingKeys::Catalogue) {
        lines << Line(info.key, store.StoredText(info.key));
    }
    return lines;
}

} // namespace

class TestSettingsFiles : public QObject {
    Q_OBJECT
private slots:
    // `after` is the file once the store has written "x.cal" under LastOpened.
    void readAsQSettingsWriteInPlace_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF[Settings]\nZerodBmRange1=2600\nLastOpened=old.cal\n")
            << QByteArray("\xEF\xBB\xBF[Settings]\nZerodBmRange1=2600\nLastOpened=x.cal\n");
        QTest::newRow("byte-order mark, CR LF, key new to the file")
            << QByteArray("\xEF\xBB\xBF[Settings]\r\nZerodBmRange1=2600\r\n\r\n[Other]\r\nk=v\r\n")
            << QByteArray("\xEF\xBB\xBF[Settings]\r\nZerodBmRange1=2600\r\nLastOpened=x.cal\r\n"
                          "\r\n[Other]\r\nk=v\r\n");
        QTest::newRow("byte-order mark alone")
            << QByteArray("\xEF\xBB\xBF")
            << QByteArray("\xEF\xBB\xBF[Settings]\nLastOpened=x.cal\n");
        QTest::newRow("byte-order mark counts only at the start")
            << QByteArray("[Other]\nk=v\n\xEF\xBB\xBF[Settings]\nLastOpened=old.cal\n")
            << QByteArray("[Other]\nk=v\n\xEF\xBB\xBF[Settings]\nLastOpened=old.cal\n"
                          "\n[Settings]\nLastOpened=x.cal\n");

        QTest::newRow("blanks inside the brackets")
            << QByteArray("[ Settings ]\nLastOpened=old.cal\nZerodBmRange1=2600\n")
            << QByteArray("[ Settings ]\nLastOpened=x.cal\nZerodBmRange1=2600\n");
        QTest::newRow("tabs and blanks around the header")
            << QByteArray("  [\tSettings\t] ; by hand\nLastOpened=old.cal\n")
            << QByteArray("  [\tSettings\t] ; by hand\nLastOpened=x.cal\n");
        QTest::newRow("header not closed") << QByteArray("[Settings\nLastOpened=old.cal\n")
                                           << QByteArray("[Settings\nLastOpened=x.cal\n");
        QTest::newRow("section names differ in case")
            << QByteArray("[settings]\nLastOpened=old.cal\n")
            << QByteArray("[settings]\nLastOpened=old.cal\n\n[Settings]\nLastOpened=x.cal\n");

        QTest::newRow("CR line ends")
            << QByteArray("[Settings]\rZerodBmRange1=2600\rLastOpened=old.cal\rFullCalibration=1\r")
            << QByteArray("[Settings]\rZerodBmRange1=2600\rLastOpened=x.cal\rFullCalibration=1\r");
        QTest::newRow("CR line ends, key new to the file")
            << QByteArray("[Settings]\rZerodBmRange1=2600\r\r[Other]\rk=v\r")
            << QByteArray("[Settings]\rZerodBmRange1=2600\rLastOpened=x.cal\r\r[Other]\rk=v\r");

        QTest::newRow("value continued on the next line")
            << QByteArray("[Settings]\nLastOpened=old\\\n  er.cal\nZerodBmRange1=2600\n")
            << QByteArray("[Settings]\nLastOpened=x.cal\nZerodBmRange1=2600\n");
        QTest::newRow("continued after CR LF")
            << QByteArray("[Settings]\r\nLastOpened=ol\\\r\nd.cal\r\nFullCalibration=1\r\n")
            << QByteArray("[Settings]\r\nLastOpened=x.cal\r\nFullCalibration=1\r\n");
        QTest::newRow("continued after CR")
            << QByteArray("[Settings]\rLastOpened=ol\\\rd.cal\rFullCalibration=1\r")
            << QByteArray("[Settings]\rLastOpened=x.cal\rFullCalibration=1\r");
        QTest::newRow("continuation takes in the next key's line")
            << QByteArray("[Settings]\nFullCalibration=1\\\nLastOpened=old.cal\nZerodBmRange1=9\n")
            << QByteArray("[Settings]\nFullCalibration=1\\\nLastOpened=old.cal\nZerodBmRange1=9\n"
                          "LastOpened=x.cal\n");
        QTest::newRow("a comment continues nothing")
            << QByteArray("[Settings]\nZerodBmRange1=2600 ; by hand\\\nLastOpened=old.cal\n")
            << QByteArray("[Settings]\nZerodBmRange1=2600 ; by hand\\\nLastOpened=x.cal\n");

        QTest::newRow("last line cut short after a backslash")
            << QByteArray("[Settings]\nZerodBmRange1=2600\\")
            << QByteArray("[Settings]\nZerodBmRange1=2600\\\n\nLastOpened=x.cal\n");
        QTest::newRow("value ends in a backslash: its blanks stay")
            << QByteArray("[Settings]\nLastOpened=old.cal  \\")
            << QByteArray("[Settings]\nLastOpened=x.cal");

        QTest::newRow("escaped key") << QByteArray("[Settings]\nLast%4Fpened = old.cal\n")
                                     << QByteArray("[Settings]\nLast%4Fpened = x.cal\n");
        QTest::newRow("escaped key, four digits")
            << QByteArray("[Settings]\nLast%U004fpened=old.cal\n")
            << QByteArray("[Settings]\nLast%U004fpened=x.cal\n");
        QTest::newRow("percent sign that escapes nothing")
            << QByteArray("[Settings]\nLast%4Gpened=old.cal\nLastOpened%=old.cal\n")
            << QByteArray("[Settings]\nLast%4Gpened=old.cal\nLastOpened%=old.cal\n"
                          "LastOpened=x.cal\n");
        QTest::newRow("key in a group of the section")
            << QByteArray("[Settings]\nSub\\LastOpened=old.cal\n")
            << QByteArray("[Settings]\nSub\\LastOpened=old.cal\nLastOpened=x.cal\n");
        QTest::newRow("form feed around the key")
            << QByteArray("[Settings]\n\fLastOpened\v=old.cal\n")
            << QByteArray("[Settings]\n\fLastOpened\v=x.cal\n");
        QTest::newRow("escaped section name") << QByteArray("[Sett%69ngs]\nLastOpened=old.cal\n")
                                              << QByteArray("[Sett%69ngs]\nLastOpened=x.cal\n");
        QTest::newRow("section twice, once escaped: a new key goes to the last")
            << QByteArray("[Settings]\nZerodBmRange1=2600\n\n[Other]\nk=v\n\n[Sett%69ngs]\n"
                          "FullCalibration=1\n")
            << QByteArray("[Settings]\nZerodBmRange1=2600\n\n[Other]\nk=v\n\n[Sett%69ngs]\n"
                          "FullCalibration=1\nLastOpened=x.cal\n");

        QTest::newRow("blanks after a closing quote")
            << QByteArray("[Settings]\nLastOpened=\"old\"  .cal\n")
            << QByteArray("[Settings]\nLastOpened=x.cal\n");
        QTest::newRow("escapes without a meaning")
            << QByteArray("[Settings]\nLastOpened=o\\ld\\;\\xg.cal\\x\n")
            << QByteArray("[Settings]\nLastOpened=x.cal\n");
    }
    void readAsQSettingsWriteInPlace() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        QStringList reported;
        store.SetFailureHandler([&reported](const QString& path) { reported << path; });
        const QString path = store.FilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
        }
        const QStringList read = ReadByQSettings(before, home.workPath());
        QCOMPARE(ReadByStore(store), read);

        store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("x.cal"));
        QCOMPARE(FileBytes(path), after);
        QStringList written = read;
        for (QString& line : written) {
            if (line.startsWith(SettingKeys::LastOpened + QLatin1Char('=')) ||
                line == Line(SettingKeys::LastOpened, std::nullopt)) {
                line = Line(SettingKeys::LastOpened, QStringLiteral("x.cal"));
            }
        }
        QCOMPARE(ReadByQSettings(after, home.workPath()), written);
        QCOMPARE(ReadByStore(store), written);
        QVERIFY(reported.isEmpty());
    }
};

QTEST_MAIN(TestSettingsFiles)
#include "test_settings_files.moc"
