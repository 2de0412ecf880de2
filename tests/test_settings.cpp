/*
 * Checks how a settings store turns values into text, reads them back and keeps them in an INI
 * file. Store tests set up a TestSettingsHome, open a SettingsStore, write through it, then look
 * at the result from outside, with QSettings or as raw bytes, as well as through the store's own
 * reads. Two timings run through the cases: keys such as LastOpened are on disk when the write
 * returns, while Reading and Active may wait for a sync interval or for the store's destruction.
 * Several tests therefore end the store in an inner block before they open the file.
 */
#include "state/IniText.h"
#include "state/SettingConversions.h"
#include "state/SettingKeys.h"
#include "state/SettingsStore.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Qt Test calls each private slot as a test, and a slot ending in _data fills the rows for the
// slot of the same name. The class has no fields: a test that needs a store builds its own home
// and store, so no test depends on what another one left behind.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // The texts carry at most seven significant digits, drop trailing zeros and use no exponent.
    // -12.345678 is cut to -12.34568 by rounding the last digit. 123456789 is held in a float as
    // 123456792; seven digits give 1234568, and two zeros fill up the places to 123456800.
    void singleToText_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative level") << -12.345678f << "-12.34568";
        QTest::newRow("whole negative") << -20.0f << "-20";
        QTest::newRow("seven digits") << 2.0174346f << "2.017435";
        QTest::newRow("quarter") << -59.75f << "-59.75";
        QTest::newRow("count") << 2556.0f << "2556";
        QTest::newRow("zero") << 0.0f << "0";
        QTest::newRow("small fraction") << 0.00125f << "0.00125";
        QTest::newRow("large rounded") << 123456789.0f << "123456800";
        // Floats just below 10 are about 0.00000095 apart, so this literal is stored as exactly
        // 10, and the text must show neither a decimal point nor zeros after it.
        QTest::newRow("rounds up a digit") << 9.9999999f << "10";
    }
    void singleToText() {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(SingleToText(value), text);
    }

    // Blanks around a number are accepted, but the rest of the text must be one finite number. The
    // 0.0f in the invalid rows only fills the column and is not compared.
    void textToSingle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<float>("value");
        QTest::newRow("count") << "2519" << true << 2519.0f;
        QTest::newRow("signed fraction") << "-12.5" << true << -12.5f;
        QTest::newRow("blanks") << " 913 " << true << 913.0f;
        QTest::newRow("empty") << "" << false << 0.0f;
        QTest::newRow("letters") << "abc" << false << 0.0f;
        QTest::newRow("trailing letters") << "12x" << false << 0.0f;
        QTest::newRow("not a number") << "nan" << false << 0.0f;
        QTest::newRow("infinite") << "inf" << false << 0.0f;
        // The largest float is about 3.4e38. 1e39 fits in a double, so this row fails if the text
        // is parsed as a double and narrowed without a range check.
        QTest::newRow("beyond single precision") << "1e39" << false << 0.0f;
        // Refused outright, so that a typed "2,556" becomes neither 2556 nor 2.
        QTest::newRow("group separator") << "2,556" << false << 0.0f;
    }
    void textToSingle() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(float, value);
        const auto result = TextToSingle(text);
        QCOMPARE(result.has_value(), valid);
        // QCOMPARE leaves the function on a mismatch, so when this line is reached with valid set,
        // the optional holds a value and may be dereferenced.
        if (valid) {
            QCOMPARE(*result, value);
        }
    }

    // -1 in the state column means that the text is no state at all. "2" is refused although
    // Qt::Checked has that number: the stored texts are plain 0 and 1, not Qt's enumeration
    // values.
    void checkState_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::newRow("clear") << "0" << 0;
        QTest::newRow("ticked") << "1" << 1;
        QTest::newRow("two") << "2" << -1;
        QTest::newRow("word") << "yes" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void checkState() {
        QFETCH(QString, text);
        QFETCH(int, state);
        const auto result = TextToCheckState(text);
        QCOMPARE(result.value_or(-1), state);
        // The way back is checked only for accepted texts, since -1 has no text to return to.
        if (state >= 0) {
            QCOMPARE(CheckStateToText(state), text);
        }
    }

    // With nothing stored, a read has to return the default its caller passes. The loop repeats
    // this for each catalogue entry, so a newly added key is covered without touching the test.
    void defaultsOnEmptyStore() {
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        // The default goes in as a number and comes back as text, as a stored value would.
        QCOMPARE(store.ReadSetting(SettingKeys::ZerodBmRange1, 2556), QStringLiteral("2556"));
        for (const auto& info : SettingKeys::Catalogue) {
            QCOMPARE(store.ReadSetting(info.key, info.defaultText), info.defaultText);
        }
        // These lookups take only the key and need no store.
        QCOMPARE(SettingKeys::DefaultFor(SettingKeys::Minus40dBmRange3), QStringLiteral("1800"));
        QCOMPARE(SettingKeys::DefaultFor(SettingKeys::LastOpened), QStringLiteral("Default.cal"));
    }

    // One key of each timing: LastOpened goes to disk at once, Reading may be held back. A caller
    // must not notice the difference when reading.
    void writtenValueIsReadAtOnce_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("configuration") << SettingKeys::LastOpened;
        QTest::newRow("status") << SettingKeys::Reading;
    }
    void writtenValueIsReadAtOnce() {
        QFETCH(QString, key);
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        store.WriteSetting(key, QStringLiteral("first"));
        // Follows the first write at once, so the status key's new text may still be pending. The
        // read must return it rather than the older text.
        store.WriteSetting(key, QStringLiteral("dir/second.cal"));
        QCOMPARE(store.ReadSetting(key, QString()), QStringLiteral("dir/second.cal"));
    }

    void fileOnDiskAfterStoreIsDestroyed() {
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        QString path;
        {
            // The store lives only in this block. Its destructor writes what is still pending, so
            // the file is complete when QSettings opens it below.
            SettingsStore store(app);
            store.WriteSetting(SettingKeys::Active, QStringLiteral("N"));
            store.WriteSetting(SettingKeys::Reading, QStringLiteral("-1"));
            // Replaces "-1" before the store goes; the file must end up with the last text, not
            // the first.
            store.WriteSetting(SettingKeys::Reading, QStringLiteral("-20.5"));
            path = store.FilePath();
        }
        // Guards the test itself: the file must lie under the test's own configuration folder and
        // not among the user's real settings.
        QVERIFY(path.startsWith(home.configPath()));
        QSettings onDisk(path, QSettings::IniFormat);
        QCOMPARE(onDisk.value("Settings/Reading").toString(), QStringLiteral("-20.5"));
        QCOMPARE(onDisk.value("Settings/Active").toString(), QStringLiteral("N"));
    }

    // A failed write is told to the handler once, with the file's path.
    void failedWriteIsReportedOnce() {
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        QStringList reported;
        // The list is declared after the store and is therefore destroyed before it. That relies
        // on the store's destructor not calling the handler, which lastFlushReportsOnTheTerminal
        // checks.
        store.SetFailureHandler([&reported](const QString& path) { reported << path; });
        // This write has to succeed: it creates the file that is removed below and shows that a
        // good save reports nothing.
        store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("a.cal"));
        QVERIFY(reported.isEmpty());
        // A folder where the file was: no user, root included, can write it.
        const QString path = store.FilePath();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        // Both writes fail, being configuration keys that are saved at once, yet the list may hold
        // the path only one time. The second failure in a row stays silent.
        store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("b.cal"));
        store.WriteSetting(SettingKeys::FullCalibration, QStringLiteral("1"));
        QCOMPARE(reported, QStringList{path});
    }

    // What the handler reports through may be gone at exit: the last flush of a store being
    // destroyed reports on the terminal instead.
    void lastFlushReportsOnTheTerminal() {
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        bool handlerRan = false;
        // Held by pointer so that reset() below picks the moment of destruction while the test can
        // still look at handlerRan afterwards.
        auto store = std::make_unique<SettingsStore>(app);
        store->SetFailureHandler([&handlerRan](const QString&) { handlerRan = true; });
        // The first status write reaches the disk straight away, or there would be no file to
        // remove below. It also starts the interval during which the next write is held back.
        store->WriteSetting(SettingKeys::Active, QStringLiteral("Y"));
        const QString path = store->FilePath();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        // Within the status keys' sync interval: pending until the store goes.
        store->WriteSetting(SettingKeys::Active, QStringLiteral("N"));
        // Shows that "N" is still pending. Had it been tried already, the handler would have run
        // and the destructor would have nothing left to report.
        QVERIFY(!handlerRan);
        // Has to be set before reset(), which triggers the warning. Qt Test fails the test if the
        // announced message does not arrive, so this line is the check that the terminal report is
        // made.
        QTest::ignoreMessage(
            QtWarningMsg, qPrintable(QStringLiteral("The settings could not be saved to ") + path));
        store.reset();
        QVERIFY(!handlerRan);
    }

    void configurationKeyReachesDiskAtOnce() {
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        // The first Reading starts the sync interval and the second falls within it. Saving the
        // configuration key must take the pending "2" along, so that one write brings the whole
        // file up to date.
        store.WriteSetting(SettingKeys::Reading, QStringLiteral("1"));
        store.WriteSetting(SettingKeys::Reading, QStringLiteral("2"));
        store.WriteSetting(SettingKeys::ZerodBmRange2, QStringLiteral("3000"));
        // Read while the store is alive and with no event loop run in between, so neither the
        // destructor nor a delayed sync can account for the contents.
        QFile file(store.FilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("ZerodBmRange2=3000"));
        QVERIFY(text.contains("Reading=2"));
    }

    // Whatever QSettings writes, the store reads back, and the other way round.
    void sameTextsAsQSettings_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("count") << "2556";
        QTest::newRow("empty") << "";
        // Left unquoted, the comma would make QSettings read a list of two strings.
        QTest::newRow("comma") << "a,b.cal";
        QTest::newRow("backslashes") << "C:\\cal\\x.cal";
        QTest::newRow("quote") << "say \"hi\"";
        QTest::newRow("leading blank") << " lead";
        QTest::newRow("trailing blank") << "trail ";
        QTest::newRow("semicolon") << "a;b";
        QTest::newRow("equals") << "a=b";
        // QSettings marks typed values with a leading @, as in @ByteArray(...), and doubles the
        // sign for plain text: "@home.cal" is stored as "@@home.cal". Both sides have to add and
        // remove the extra sign alike.
        QTest::newRow("at sign") << "@home.cal";
        QTest::newRow("two at signs") << "@@x";
        QTest::newRow("not ASCII") << QStringLiteral("M\u00e4rz/\u65e5\u672c.cal");
        QTest::newRow("line break") << "one\ntwo\r\n";
        // Hex escapes have no fixed length. U+0001 written as \x1 and followed by a plain "a"
        // would read back as the single character \x1a, so the character after the escape needs
        // escaping too. The null character followed by "7" sets the same trap with an octal
        // escape.
        QTest::newRow("control then hex digit") << QString(QChar(1)) + "a" + QChar(0) + "7";
        QTest::newRow("base64") << "AdnQywADAAAAAAH/AAAAag==";
    }
    void sameTextsAsQSettings() {
        QFETCH(QString, value);
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        store.WriteSetting(SettingKeys::LastOpened, value);
        QCOMPARE(QSettings(store.FilePath(), QSettings::IniFormat).value("Settings/LastOpened"),
                 QVariant(value));
        // The default "absent" tells a stored empty text from a key that was not found, which
        // matters for the "empty" row.
        QCOMPARE(store.ReadSetting(SettingKeys::LastOpened, QStringLiteral("absent")), value);
        {
            // QSettings saves its changes when it is destroyed, so the block must end before the
            // store reads.
            QSettings qt(store.FilePath(), QSettings::IniFormat);
            qt.setValue("Settings/BenchGeometry", value);
        }
        // The file was changed by someone else while the store was open. Answering from what it
        // knew before would give "absent".
        QCOMPARE(store.ReadSetting(SettingKeys::BenchGeometry, QStringLiteral("absent")), value);
    }

    // Texts typed by hand read as typed; where QSettings sees a list, the store sees the text.
    void handTypedTexts_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("comma") << QByteArray("2556,5") << "2556,5";
        QTest::newRow("blanks") << QByteArray("  2556 \t") << "2556";
        // Outside quotes a semicolon starts a comment, and the blank before it goes too. The next
        // row shows that quotes keep blanks.
        QTest::newRow("comment") << QByteArray("2556 ; measured in May") << "2556";
        QTest::newRow("quoted") << QByteArray("\" 2556 \"") << " 2556 ";
        QTest::newRow("unclosed quote") << QByteArray("\"abc") << "abc";
        // \x41 is hexadecimal and \101 octal for 65, the letter A.
        QTest::newRow("escapes") << QByteArray("a\\tb\\x41\\101") << "a\tbAA";
        // In UTF-8 the byte e9 opens a longer sequence, but the line ends after it, so it is read
        // as the replacement character.
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9") << QStringLiteral("caf\ufffd");
        QTest::newRow("byte array") << QByteArray("@ByteArray(x)") << "x";
    }
    void handTypedTexts() {
        QFETCH(QByteArray, line);
        QFETCH(QString, text);
        // The typed line stands before another key, so a value that ran past its line end, such as
        // the unclosed quote, would spoil the LastOpened check.
        const QByteArray file = "[Settings]\nFullCalibration=" + line + "\nLastOpened=a.cal\n";
        QCOMPARE(IniValue(file, "Settings", "FullCalibration"), std::optional<QString>(text));
        QCOMPARE(IniValue(file, "Settings", "LastOpened"), std::optional<QString>("a.cal"));
        // An absent key and an absent section both give no value, as distinct from an empty text.
        QCOMPARE(IniValue(file, "Settings", "Active"), std::nullopt);
        QCOMPARE(IniValue(file, "Other", "LastOpened"), std::nullopt);
    }

    // A write changes its key's line and nothing else, whatever the file holds: comments, other
    // sections, hand spacing, CR LF, bytes that are not UTF-8, a last line cut short.
    void writeKeepsEveryOtherByte_data() {
        // readBefore is what the store returns before the write; "absent" there is the default the
        // test passes in, meaning that the key was not found.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("readBefore");
        // The comment "; mine" sits on the key's own line and is replaced with it. The CR LF at
        // the end of that line stays.
        QTest::newRow("replaced in place, CR LF kept")
            << QByteArray("[Settings]\r\nA = 1\r\nLastOpened=old.cal ; mine\r\nB=2\r\n")
            << QByteArray("[Settings]\r\nA = 1\r\nLastOpened=x.cal\r\nB=2\r\n") << "old.cal";
        // The new line goes after the section's last entry and before the blank line, so the gap
        // above [Other] is kept.
        QTest::newRow("added to its section")
            << QByteArray("; by hand\n[Settings]\nZerodBmRange1 = 2556\n\n[Other]\nk=v\n")
            << QByteArray("; by hand\n[Settings]\nZerodBmRange1 = "
                          "2556\nLastOpened=x.cal\n\n[Other]\nk=v\n")
            << "absent";
        // The cut line is ended first. Without that line break the file would hold
        // "Minus40dBLastOpened=x.cal" and the key would be lost.
        QTest::newRow("last line cut short")
            << QByteArray("[Settings]\nZerodBmRange1=2556\nMinus40dB")
            << QByteArray("[Settings]\nZerodBmRange1=2556\nMinus40dB\nLastOpened=x.cal\n")
            << "absent";
        // "[Sett" opens no section, so it is kept as a line of its own and a full [Settings]
        // section is added after a blank line.
        QTest::newRow("header cut short")
            << QByteArray("[Sett") << QByteArray("[Sett\n\n[Settings]\nLastOpened=x.cal\n")
            << "absent";
        QTest::newRow("not UTF-8")
            << QByteArray("[Settings]\nReading=caf\xe9\nLastOpened=old\n\xff\xfe\n")
            << QByteArray("[Settings]\nReading=caf\xe9\nLastOpened=x.cal\n\xff\xfe\n") << "old";
        QTest::newRow("no section yet")
            << QByteArray("[Other]\nk=v")
            << QByteArray("[Other]\nk=v\n\n[Settings]\nLastOpened=x.cal\n") << "absent";
        // Nothing stands before the section here, so no blank line is put in front of it.
        QTest::newRow("empty file")
            << QByteArray() << QByteArray("[Settings]\nLastOpened=x.cal\n") << "absent";
        // Reads take the last of two equal keys. Replacing the first would leave the store
        // returning "b" after a successful write.
        QTest::newRow("key twice: the last one counts")
            << QByteArray("[Settings]\nLastOpened=a\nLastOpened=b\n")
            << QByteArray("[Settings]\nLastOpened=a\nLastOpened=x.cal\n") << "b";
        QTest::newRow("unclosed quote swallows nothing")
            << QByteArray("[Settings]\nLastOpened=\"abc\nZerodBmRange1=1\n")
            << QByteArray("[Settings]\nLastOpened=x.cal\nZerodBmRange1=1\n") << "abc";
        // Both sections have the key, so a search by key name alone would change the wrong line.
        QTest::newRow("same key in another section")
            << QByteArray("[Other]\nLastOpened=o\n[Settings]\nLastOpened=s\n")
            << QByteArray("[Other]\nLastOpened=o\n[Settings]\nLastOpened=x.cal\n") << "s";
    }
    void writeKeepsEveryOtherByte() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, readBefore);
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        QStringList reported;
        store.SetFailureHandler([&reported](const QString& path) { reported << path; });
        // Opening a QFile for writing does not create folders, and the store has written nothing
        // yet that could have made this one.
        QVERIFY(QDir().mkpath(QFileInfo(store.FilePath()).path()));
        {
            QFile file(store.FilePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
        }
        QCOMPARE(store.ReadSetting(SettingKeys::LastOpened, QStringLiteral("absent")), readBefore);
        store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("x.cal"));
        // Compared as bytes right after the write. Decoded text would hide a lost CR LF or an
        // altered invalid byte.
        QCOMPARE(FileBytes(store.FilePath()), after);
        QCOMPARE(store.ReadSetting(SettingKeys::LastOpened, QString()), QStringLiteral("x.cal"));
        // A file that cannot be fully read is no failure to save.
        QVERIFY(reported.isEmpty());
    }

    // A file that is there but cannot be read is not replaced by one holding only the key
    // written: the write fails and says so.
    void unreadableFileIsNotReplaced() {
        TestSettingsHome home;
        QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/wattline-settings-XXXXXX"));
        QVERIFY(scratch.isValid());
        // Sends user-scope INI files to the scratch folder, so that the store opened below finds
        // the prepared file. Its path is spelled out by hand because it has to exist before that
        // store does.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
        const QString folder = scratch.filePath(QStringLiteral("Wattline"));
        const QString path = folder + QStringLiteral("/Wattline.ini");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray before = "[Settings]\nZerodBmRange1=2600\nLastOpened=mine.cal\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
        }
        // Both folders are opened to everyone and the file stays writable, so the missing read
        // permission is the only obstacle. With tighter folders the write could fail for another
        // reason and the test would prove nothing.
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                         QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                         QFile::WriteOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(scratch.path(), all));
        QVERIFY(QFile::setPermissions(folder, all));
        QVERIFY(
            QFile::setPermissions(path, QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));

        // Root can read a file whatever its permission bits say, hence the detour through
        // RunUnprivileged. LastOpened is saved at once, so the handler has run by the time the
        // callback returns, and the outcome travels only in its result.
        const bool reported = RunUnprivileged([] {
            const QString app = QStringLiteral("Wattline");
            SettingsStore store(app);
            bool failed = false;
            store.SetFailureHandler([&failed](const QString&) { failed = true; });
            store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("other.cal"));
            return failed;
        });

        // Read permission has to be back before FileBytes can compare the contents.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(reported);
        QCOMPARE(FileBytes(path), before);
    }

    // Writing the text a key already holds leaves the file alone.
    void unchangedValueIsNotWritten() {
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("a.cal"));
        // Moving the file's time back a minute makes a rewrite visible even where file times are
        // coarse.
        const QDateTime backdated = QFileInfo(store.FilePath()).lastModified().addSecs(-60);
        {
            QFile file(store.FilePath());
            // The time can only be set on an open file. Read-only mode leaves the contents alone.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(backdated, QFileDevice::FileModificationTime));
        }
        store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("a.cal"));
        QCOMPARE(QFileInfo(store.FilePath()).lastModified(), backdated);
        // The counterpart: a changed text does have to move the time, or a store that had stopped
        // writing would pass.
        store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("b.cal"));
        QVERIFY(QFileInfo(store.FilePath()).lastModified() > backdated);
    }

    void statusBurstSyncsRarely() {
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        const int before = store.FileSyncCount();
        for (int i = 0; i < 2000; ++i) {
            store.WriteSetting(SettingKeys::Reading, QString::number(i));
            // Lets a delayed sync run during the burst. Without it the count would stay low merely
            // because no event was handled.
            QCoreApplication::processEvents();
        }
        // A burst far shorter than the sync interval puts the file on disk once.
        QVERIFY(store.FileSyncCount() - before <= 2);
        QCOMPARE(store.ReadSetting(SettingKeys::Reading, QString()), QStringLiteral("1999"));
        // No further write follows, so the last value must get to disk by itself. The macro
        // handles events and tries again for up to two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            QSettings(store.FilePath(), QSettings::IniFormat).value("Settings/Reading").toString(),
            QStringLiteral("1999"), 2000);
    }

    // A value written under a run-only scope is what every read sees, and never reaches the file
    // unless saved on purpose; a deliberate change of the same key afterwards is saved at once.
    void runOnlyValues_data() {
        // An empty onDisk means that the key must be missing from the file: toString() on a
        // missing value gives an empty text.
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("setAfterwards");
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("left for the run") << false << false << QString();
        QTest::newRow("saved on purpose") << true << false << QStringLiteral("20");
        QTest::newRow("set afterwards") << false << true << QStringLiteral("5");
    }
    void runOnlyValues() {
        QFETCH(bool, saved);
        QFETCH(bool, setAfterwards);
        QFETCH(QString, onDisk);
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        const QString key = SettingKeys::OffsetKey(3);
        QString path;
        {
            SettingsStore store(app);
            // Written outside the scope, so it belongs in the file in each row. Only the key
            // written under the scope may be held back.
            store.WriteSetting(SettingKeys::AverageCount, QStringLiteral("4"));
            {
                // The mark lasts beyond the scope: the reads below happen after it has ended and
                // still see "20" as a run-only value.
                const SettingsStore::RunOnlyScope scope(store);
                store.WriteSetting(key, QStringLiteral("20"));
            }
            QCOMPARE(store.ReadSetting(key, QStringLiteral("0")), QStringLiteral("20"));
            QCOMPARE(store.RunOnlyKeys(), QStringList{key});
            if (saved) {
                store.SaveRunOnly();
            }
            if (setAfterwards) {
                store.WriteSetting(key, QStringLiteral("5"));
                // An ordinary write takes the key off the run-only list, so that "5" is saved like
                // any other value.
                QVERIFY(store.RunOnlyKeys().isEmpty());
            }
            // Another write to the file keeps the run-only value out of it.
            store.WriteSetting(SettingKeys::LastOpened, QStringLiteral("a.cal"));
            path = store.FilePath();
        }
        // Opened after the store is gone, which also covers the destructor: its last flush must
        // not let the run-only value slip into the file.
        const QSettings file(path, QSettings::IniFormat);
        QCOMPARE(file.value("Settings/" + key).toString(), onDisk);
        QCOMPARE(file.value("Settings/AverageCount").toString(), QStringLiteral("4"));
        // A second store under the same name plays the next start of the program. In the "left for
        // the run" row it finds nothing and returns the empty default.
        SettingsStore nextRun(app);
        QCOMPARE(nextRun.ReadSetting(key, QString()), onDisk);
    }

    // However often a client asks to save, the file is written a few times a second at most.
    void savingIsCoalesced() {
        TestSettingsHome home;
        const QString app = QStringLiteral("Wattline");
        SettingsStore store(app);
        const int before = store.FileSyncCount();
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 500; ++i) {
            {
                const SettingsStore::RunOnlyScope scope(store);
                // Alternates between 2 and 3, since writing an unchanged text would leave the file
                // alone and prove nothing. The last round, i = 499, gives 2 + 1 = 3, the value
                // awaited at the end.
                store.WriteSetting(SettingKeys::AverageCount, QString::number(2 + i % 2));
            }
            store.SaveRunOnly();
            QCoreApplication::processEvents();
        }
        // The limit grows with the measured time, so a slow machine does not fail the test. A loop
        // of one second may write 2 + 5 = 7 times; the floor of 0.2 s allows 3 writes however fast
        // the loop is.
        const double seconds = std::max(0.2, static_cast<double>(elapsed.elapsed()) / 1000.0);
        QVERIFY2(store.FileSyncCount() - before <= 2 + 5 * seconds,
                 qPrintable(QStringLiteral("%1 writes in %2 s")
                                .arg(store.FileSyncCount() - before)
                                .arg(seconds)));
        QTRY_COMPARE_WITH_TIMEOUT(QSettings(store.FilePath(), QSettings::IniFormat)
                                      .value("Settings/AverageCount")
                                      .toString(),
                                  QStringLiteral("3"), 2000);
    }
};

// Supplies main() with an application object, which the event handling in the tests needs. The
// include after it is required because a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same file.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
