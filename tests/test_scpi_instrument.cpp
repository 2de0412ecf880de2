#include "calibration/FrequencyText.h"
#include "remote/ScpiSession.h"
#include "sim/DetectorLaw.h"
#include "state/MeterHold.h"
#include "state/SettingKeys.h"
#include "support/RemoteBench.h"

#include <QCoreApplication>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

const QColor Lit(0, 255, 0);

double SimulatedLevel(RemoteBench& b) {
    return b.window.sim.Rf().LevelDbm();
}

// The table calibration reads the simulated meter's -20 dBm exactly.
const QByteArray Level = "-2.00000E+01";

// A definite-length block of big-endian doubles, checked and read.
QList<double> BlockOfDoubles(const QByteArray& answer) {
    const QByteArray block = answer.trimmed().isEmpty() ? answer : answer.chopped(1);
    if (!block.startsWith('#') || block.size() < 2) {
        return {};
    }
    const int digits = block.mid(1, 1).toInt();
    const qsizetype length = block.mid(2, digits).toLongLong();
    const QByteArray data = block.mid(2 + digits);
    if (data.size() != length || length % 8 != 0) {
        return {};
    }
    QList<double> values;
    for (qsizetype i = 0; i < length; i += 8) {
        values << qFromBigEndian<double>(data.constData() + i);
    }
    return values;
}

} // namespace

// The instrument's commands on the window's own parts, through one client's session.
class TestScpiInstrument : public QObject {
    Q_OBJECT
private slots:
    void settingsReachTheWindow() {
        RemoteBench b;
        b.Tell("SENS:RANG 3;CAL:MODE TABLE;UNIT:POW W;SENS:CORR:OFFS 12.5");
        QCOMPARE(b.window.Button("cmdRange3")->palette().color(QPalette::Button), Lit);
        QVERIFY(b.window.Button("cmdRange2")->palette().color(QPalette::Button) != Lit);
        QCOMPARE(b.window.state.SelectedRange, 3);
        QVERIFY(b.window.form.findChild<QCheckBox*>("chkFullCalibration")->isChecked());
        QCOMPARE(b.window.Stored(SettingKeys::FullCalibration), QStringLiteral("1"));
        LevelPresentation& presentation = b.window.form.Presentation();
        QCOMPARE(presentation.Unit(), PowerUnit::Watts);
        QCOMPARE(presentation.OffsetDb(3), 12.5);
        QCOMPARE(presentation.OffsetDb(2), 0.0);

        // A click seen by the next query.
        b.window.Click("cmdRange1");
        b.window.form.findChild<QCheckBox*>("chkFullCalibration")->setChecked(false);
        QCOMPARE(b.Ask("SENS:RANG?"), QByteArray("1"));
        QCOMPARE(b.Ask("CAL:MODE?"), QByteArray("QUICK"));
        QCOMPARE(b.Ask("SENS:CORR:OFFS?"), QByteArray("0.00000E+00"));
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
        QCOMPARE(b.window.pump.passes, 0);
    }

    // A script's settings last for the run: the settings file keeps what the window saved there,
    // until the client asks for SYST:SAVE.
    void remoteSettingsLastForTheRun_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("not saved") << false;
        QTest::newRow("SYST:SAVE") << true;
    }
    void remoteSettingsLastForTheRun() {
        QFETCH(bool, save);
        RemoteBench b;
        const QString offsetKey = SettingKeys::OffsetKey(3);
        b.Tell("SENS:RANG 3;CAL:MODE TABLE;SENS:CORR:OFFS 20;SENS:AVER:COUN 16");
        if (save) {
            b.Tell("SYST:SAVE");
        }
        QCOMPARE(b.window.Stored(offsetKey), QStringLiteral("20"));
        QCOMPARE(b.window.form.Presentation().OffsetDb(3), 20.0);
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
        const auto onDisk = [&b](const QString& key) {
            return QSettings(b.window.store.FilePath(), QSettings::IniFormat)
                .value("Settings/" + key, QStringLiteral("absent"))
                .toString();
        };
        const QStringList expected =
            save ? QStringList{"20", "16", "1"} : QStringList{"absent", "absent", "absent"};
        QTRY_COMPARE_WITH_TIMEOUT((QStringList{onDisk(offsetKey), onDisk(SettingKeys::AverageCount),
                                               onDisk(SettingKeys::FullCalibration)}),
                                  expected, 2000);
    }

    // A modal dialog opened between two readings runs its own event loop until it closes. Any
    // dialog but one that takes readings itself lets measuring go on, and a client's measurement
    // is answered meanwhile; one that holds the meter pauses the loop (told once) and a client is
    // refused at once rather than left waiting.
    void modalDialogAndMeasuring_data() {
        QTest::addColumn<QString>("holder");
        QTest::newRow("message box") << QString();
        QTest::newRow("quick calibration") << QStringLiteral("the quick calibration");
    }
    void modalDialogAndMeasuring() {
        QFETCH(QString, holder);
        RemoteBench b;
        ReadingFeed& feed = b.window.form.Measuring().Feed();
        int readingsInDialog = 0;
        bool inDialog = false;
        QObject::connect(&feed, &ReadingFeed::readingTaken, &feed, [&](const Reading& reading) {
            readingsInDialog += inDialog && reading.Measured() ? 1 : 0;
        });
        QSignalSpy paused(&feed, &ReadingFeed::measuringPaused);
        QList<QByteArray> answers;
        b.onPass = [&](int pass) {
            if (pass == 5) {
                std::optional<MeterHold> hold;
                if (!holder.isEmpty()) {
                    hold.emplace(b.window.state, holder);
                }
                QEventLoop dialog;
                QTimer::singleShot(400, &dialog, &QEventLoop::quit);
                QTimer::singleShot(50, &dialog, [&] { b.session.Receive("MEAS:POW?\r\n"); });
                inDialog = true;
                const qsizetype before = b.sent.size();
                dialog.exec();
                inDialog = false;
                // Answered while the dialog was still open.
                answers = b.sent.mid(before);
            }
            if (pass >= 8) {
                b.window.form.Measuring().Stop();
            }
        };
        // The loop runs inside this exchange; the dialog's answer is its only one.
        QCOMPARE(b.Exchange("INIT:CONT ON", 0), answers);
        QCOMPARE(answers.size(), 1);
        const QByteArray error = b.Ask("SYST:ERR?");
        if (holder.isEmpty()) {
            QVERIFY2(readingsInDialog > 10, qPrintable(QString::number(readingsInDialog)));
            QVERIFY(answers.first().trimmed() != RemoteInstrument::NotANumber);
            QCOMPARE(error, QByteArray("0,\"No error\""));
            QCOMPARE(paused.size(), 0);
        } else {
            QCOMPARE(readingsInDialog, 0);
            QCOMPARE(answers.first().trimmed(), RemoteInstrument::NotANumber);
            QVERIFY2(error.startsWith("-213,") && error.contains(holder.toUtf8()), error);
            QCOMPARE(paused.size(), 1);
            QCOMPARE(paused.first().at(1).toString(), holder);
        }
    }

    void refusedValuesChangeNothing_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("range 0") << QByteArray("SENS:RANG 0") << QByteArray("-222,");
        QTest::newRow("range 5") << QByteArray("SENS:RANG 5") << QByteArray("-222,");
        QTest::newRow("range in words") << QByteArray("SENS:RANG two") << QByteArray("-104,");
        QTest::newRow("offset beyond 200 dB")
            << QByteArray("SENS:CORR:OFFS 201") << QByteArray("-222,");
        QTest::newRow("averaging 1025") << QByteArray("SENS:AVER:COUN 1025") << QByteArray("-222,");
        QTest::newRow("unit") << QByteArray("UNIT:POW VOLT") << QByteArray("-224,");
        QTest::newRow("speed") << QByteArray("SENS:SPE TURBO") << QByteArray("-224,");
        QTest::newRow("calibration") << QByteArray("CAL:MODE FULL") << QByteArray("-224,");
        QTest::newRow("relative") << QByteArray("CALC:REL:STAT MAYBE") << QByteArray("-224,");
        QTest::newRow("relative without a level")
            << QByteArray("CALC:REL:AUTO ONCE") << QByteArray("-230,");
        QTest::newRow("frequency below 1 kHz") << QByteArray("SENS:FREQ 10") << QByteArray("-222,");
        QTest::newRow("frequency beyond 100 GHz")
            << QByteArray("SENS:FREQ 101 GHZ") << QByteArray("-222,");
        QTest::newRow("frequency suffix") << QByteArray("SENS:FREQ 433 MEG") << QByteArray("-104,");
    }
    void refusedValuesChangeNothing() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, error);
        RemoteBench b;
        b.Tell(command);
        QVERIFY(b.Ask("SYST:ERR?").startsWith(error));
        QCOMPARE(b.Ask("SENS:RANG?;SENS:AVER:COUN?;UNIT:POW?;CAL:MODE?;CALC:REL?;FREQ?"),
                 QByteArray("2;1;DBM;QUICK;0;1.000000000E+09"));
        QCOMPARE(b.window.form.Presentation().OffsetDb(2), 0.0);
    }

    void measureWhileIdleRunsTheLoopForItsConversions_data() {
        QTest::addColumn<int>("average");
        QTest::newRow("one conversion") << 1;
        QTest::newRow("sixteen") << 16;
    }
    void measureWhileIdleRunsTheLoopForItsConversions() {
        QFETCH(int, average);
        RemoteBench b;
        b.Tell("CAL:MODE TABLE;SENS:AVER:COUN " + QByteArray::number(average));
        const QByteArray answer = b.Ask("MEAS:POW?");
        QCOMPARE(answer.toDouble(), SimulatedLevel(b));
        QCOMPARE(b.window.pump.passes, average);
        QCOMPARE(b.deepest, 1);
        QVERIFY(!b.measuring.Running());
        QCOMPARE(b.window.Stored(SettingKeys::Active), QStringLiteral("N"));
        // The loop showed its level on the window, and FETC? gives it without a conversion.
        QVERIFY(!b.window.Label("lblDBM")->text().isEmpty());
        QVERIFY(!b.Ask("FETC?").isEmpty());
        QCOMPARE(b.window.pump.passes, average);
    }

    // Fast mode from the next pass on: one batch holds all the readings a measurement averages.
    void fastSpeedMeasuresFromOneBatch() {
        RemoteBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        QCOMPARE(b.Ask("SENS:SPE?"), QByteArray("NORM"));
        b.Tell("CAL:MODE TABLE;SENS:SPEED FAST;SENS:AVER:COUN 16");
        QCOMPARE(b.window.form.Measuring().Options().Speed(), MeasuringSpeed::Fast);
        QCOMPARE(b.Ask("SENS:SPE?"), QByteArray("FAST"));
        QCOMPARE(b.Ask("MEAS:POW?").toDouble(), SimulatedLevel(b));
        QCOMPARE(b.window.pump.passes, 1);
        b.Tell("*RST");
        QCOMPARE(b.Exchange("SENS:SPE?;SENS:AVER:COUN?", 1), (QList<QByteArray>{"NORM;1\n"}));
        QCOMPARE(b.window.form.Measuring().Options().Speed(), MeasuringSpeed::Normal);
    }

    void measureDuringARunTakesTheNextReadingOfThatRun() {
        RemoteBench b;
        b.Tell("CAL:MODE TABLE;UNIT:POW W;SENS:CORR:OFFS 10;SENS:AVER:COUN 4");
        int askedAt = 0;
        int answeredAt = 0;
        b.onPass = [&](int pass) {
            if (pass == 3) {
                askedAt = pass;
                b.session.Receive("MEAS:POW?\n");
            }
            if (answeredAt == 0 && !b.sent.isEmpty()) {
                answeredAt = pass;
            }
            if (pass == 8) {
                b.window.Click("cmdStop");
            }
        };
        b.window.Click("cmdContinuous");
        // One loop, the user's: never a second one inside it, and it ran on after the answer.
        QCOMPARE(b.deepest, 1);
        QCOMPARE(b.window.pump.passes, 8);
        // Its four conversions are the run's next four readings.
        QCOMPARE(answeredAt, askedAt + 4);
        QCOMPARE(b.sent.size(), 1);
        const double expected = 1e-3 * std::pow(10.0, (SimulatedLevel(b) + 10.0) / 10.0);
        QVERIFY(std::fabs(b.sent[0].toDouble() - expected) < expected * 1e-5);
    }

    void continuousMeasuringAndAbort() {
        RemoteBench b;
        b.onPass = [&](int pass) {
            if (pass == 4) {
                b.session.Receive("INIT:CONT?;ABOR;INIT:CONT?\n");
            }
        };
        b.Exchange("INIT:CONT ON", 0);
        QVERIFY(b.window.pump.passes >= 4);
        QCOMPARE(b.sent, (QList<QByteArray>{"1;0\n"}));
        QVERIFY(!b.measuring.Running());
        QCOMPARE(b.deepest, 1);
    }

    // The frequency as SCPI writes it, with or without a suffix, stored as the window's box
    // stores it, and answered in hertz.
    void frequencyIsSetAndAnswered_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<double>("hz");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("hertz") << QByteArray("SENS:FREQ 145000000") << 145e6
                               << QByteArray("1.450000000E+08");
        QTest::newRow("MHZ") << QByteArray("FREQ 433.92 MHZ") << 433.92e6
                             << QByteArray("4.339200000E+08");
        QTest::newRow("long form, GHz")
            << QByteArray("SENSe:FREQuency 1.296GHz") << 1.296e9 << QByteArray("1.296000000E+09");
    }
    void frequencyIsSetAndAnswered() {
        QFETCH(QByteArray, command);
        QFETCH(double, hz);
        QFETCH(QByteArray, answer);
        RemoteBench b;
        b.Tell(command);
        QCOMPARE(b.window.state.FrequencyHz, hz);
        QCOMPARE(b.Ask("SENS:FREQ?"), answer);
        QCOMPARE(b.window.Stored(SettingKeys::FrequencyHz), FrequencyToText(hz));
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // A level read at a frequency outside the frequency calibration sets the questionable
    // status's calibration bit; within it, the level is the one applied.
    void outsideTheFrequencyCalibrationIsQuestionable_data() {
        QTest::addColumn<QByteArray>("frequency");
        QTest::addColumn<int>("condition");
        QTest::newRow("433 MHz") << QByteArray("433MHZ") << 0;
        QTest::newRow("6 GHz, the top") << QByteArray("6GHZ") << 0;
        QTest::newRow("10 GHz") << QByteArray("10GHZ") << StatusRegisters::CalibrationBit;
        QTest::newRow("500 kHz") << QByteArray("500KHZ") << StatusRegisters::CalibrationBit;
    }
    void outsideTheFrequencyCalibrationIsQuestionable() {
        QFETCH(QByteArray, frequency);
        QFETCH(int, condition);
        RemoteBench b;
        FrequencyChoice& choice = b.window.form.Measuring().Frequency();
        QObject::connect(&choice, &FrequencyChoice::frequencyChanged,
                         [&b](double hz) { b.window.sim.Rf().SetFrequencyHz(hz); });
        QVERIFY(choice.OpenGrid(QString::fromLatin1(DetectorLaw::GridPath), false).isEmpty());
        b.Tell("SENS:FREQ " + frequency);
        // The simulated detector holds its end response beyond its law's span: the grid's end
        // reads it.
        QVERIFY(std::fabs(b.Ask("MEAS:POW?").toDouble() - SimulatedLevel(b)) < 0.05);
        QCOMPARE(b.Ask("STAT:QUES:COND?").toInt(), condition);
        QCOMPARE(b.Ask("FETC?").isEmpty(), false);
        QCOMPARE(b.Ask("STAT:QUES:COND?").toInt(), condition);
    }

    // FETC? gives the measurement that MEAS? answered, and a reference taken then reads 0 dB:
    // every answer is the level of the measurement's own readings.
    void answersAreTheMeasurementsOwn_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("average");
        QTest::newRow("table, one") << QByteArray("TABLE") << 1;
        QTest::newRow("table, four") << QByteArray("TABLE") << 4;
        QTest::newRow("quick, one") << QByteArray("QUICK") << 1;
    }
    void answersAreTheMeasurementsOwn() {
        QFETCH(QByteArray, mode);
        QFETCH(int, average);
        RemoteBench b;
        b.Tell("CAL:MODE " + mode + ";SENS:AVER:COUN " + QByteArray::number(average));
        const QByteArray measured = b.Ask("MEAS:POW?");
        QVERIFY(measured != RemoteInstrument::NotANumber);
        QCOMPARE(b.Ask("FETC?"), measured);
        b.Tell("CALC:REL:STAT ON");
        QVERIFY(std::fabs(b.Ask("MEAS:POW?").toDouble()) < 0.05);
    }

    // A level beyond the calibration is answered, and flagged in the questionable status.
    void rangeFlagSetsTheQuestionableStatus_data() {
        QTest::addColumn<double>("levelDbm");
        QTest::addColumn<int>("condition");
        QTest::newRow("within the table") << -20.0 << 0;
        QTest::newRow("above +13 dBm") << 16.0 << StatusRegisters::PowerBit;
        QTest::newRow("below -80 dBm") << -84.0 << StatusRegisters::PowerBit;
    }
    void rangeFlagSetsTheQuestionableStatus() {
        QFETCH(double, levelDbm);
        QFETCH(int, condition);
        RemoteBench b;
        b.window.sim.Rf().SetLevelDbm(levelDbm);
        b.Tell("CAL:MODE TABLE");
        QVERIFY(std::fabs(b.Ask("MEAS:POW?").toDouble() - levelDbm) < 0.05);
        QCOMPARE(b.Ask("STAT:QUES:COND?").toInt(), condition);
        QCOMPARE(b.Ask("STAT:QUES:EVEN?").toInt(), condition);
        QCOMPARE(b.Ask("STAT:QUES?").toInt(), 0);
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    void failedReadingAnswersNotANumber() {
        RemoteBench b;
        // The ADC off: the count reads 0, the loop stops, the query must not hang.
        b.window.sim.Adc().SetPowered(false);
        QCOMPARE(b.Ask("MEAS:POW?"), RemoteInstrument::NotANumber);
        QVERIFY(b.Ask("SYST:ERR?").startsWith("-230,"));
        QVERIFY(!b.measuring.Running());
        QCOMPARE(b.Ask("STAT:QUES:COND?").toInt(), StatusRegisters::FailedBit);
    }

    void measureWithoutMeterAnswersNotANumber() {
        RemoteBench b([](SimulatedD2xx& sim) { sim.Devices().SetDescriptions({}); });
        QCOMPARE(b.Ask("READ?"), RemoteInstrument::NotANumber);
        QCOMPARE(b.window.pump.passes, 0);
        QVERIFY(b.Ask("SYST:ERR?").startsWith("-230,"));
    }

    // One response message per line, its answers in the order of the questions, a measurement's
    // among them.
    void answersKeepTheOrderOfQuestions() {
        RemoteBench b;
        const QList<QByteArray> answers = b.Exchange("MEAS:POW?;*IDN?\nSENS:RANG?", 2);
        QCOMPARE(answers.size(), 2);
        const QList<QByteArray> first = answers[0].trimmed().split(';');
        QCOMPARE(first.size(), 2);
        QVERIFY(first[0].toDouble() != 0.0);
        QVERIFY(first[1].startsWith("Wattline,"));
        QCOMPARE(answers[1], QByteArray("2\n"));
    }

    void heldLoopIsNotStoppedRemotely() {
        RemoteBench b;
        b.measuring.SetHeld(true);
        b.Tell("ABOR;INIT:CONT OFF");
        QVERIFY(b.Ask("SYST:ERR?").startsWith("-221,"));
        QVERIFY(b.Ask("SYST:ERR?").startsWith("-221,"));
        // A measurement waits for the holder's loop rather than starting one.
        b.session.Receive("MEAS:POW?\n");
        QCoreApplication::processEvents();
        QCOMPARE(b.window.pump.passes, 0);
        b.onPass = [&](int pass) {
            if (pass == 2) {
                b.window.Click("cmdStop");
            }
        };
        b.window.Click("cmdContinuous");
        QCOMPARE(b.sent.size(), 3);
        QVERIFY(b.sent.last().toDouble() != 0.0);
        QCOMPARE(b.window.pump.passes, 2);
    }

    void overlongLinesAndGarbage() {
        RemoteBench b;
        b.session.Receive(QByteArray(ScpiSession::MaxLineBytes + 1, 'X'));
        b.session.Receive("still the same line\n");
        QVERIFY(b.Ask("SYST:ERR?").startsWith("-363,"));
        QVERIFY(!b.session.Abusive());
        // Refused lines in a row turn the client abusive; one good line clears the count.
        for (int i = 0; i < ScpiSession::StrikeLimit - 1; ++i) {
            b.session.Receive("%%%\n");
        }
        QCOMPARE(b.Ask("*OPC?"), QByteArray("1"));
        for (int i = 0; i < ScpiSession::StrikeLimit - 1; ++i) {
            b.session.Receive("%%%\n");
        }
        QVERIFY(!b.session.Abusive());
        b.session.Receive("%%%\n");
        QVERIFY(b.session.Abusive());
    }

    void endlessLineIsAbusive() {
        RemoteBench b;
        const QByteArray chunk(4096, 'A');
        for (qsizetype sent = 0; sent <= ScpiSession::MaxDiscardBytes + 2 * chunk.size();
             sent += chunk.size()) {
            b.session.Receive(chunk);
        }
        QVERIFY(b.session.Abusive());
    }

    // The client's trigger system: INIT arms it, the source starts it, FETC? reads the newest
    // completed measurement until the next INIT, ABOR or CONF. Each row sends its lines one by
    // one; the last line's answer and the first error are checked.
    void triggerSystem_data() {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("error");
        const auto row = [](const char* name, QList<QByteArray> lines, const QByteArray& answer,
                            const char* error = "0,") {
            QTest::newRow(name) << lines << answer << QByteArray(error);
        };
        const QByteArray nan = RemoteInstrument::NotANumber;
        row("nothing to fetch before INIT", {"FETC?"}, nan, "-230,");
        row("INIT then FETC?", {"INIT", "FETC?"}, Level);
        row("INIT and FETC? on one line", {"INIT;FETC?"}, Level);
        row("READ? and MEAS? alike", {"READ?;MEAS?"}, Level + ';' + Level);
        row("INIT while one runs", {"TRIG:COUN 3;INIT;INIT", "FETC?"}, Level, "-213,");
        row("ABOR discards the levels", {"INIT;*WAI;ABOR", "FETC?"}, nan, "-230,");
        row("CONF discards the levels", {"READ?", "CONF", "FETC?"}, nan, "-230,");
        row("a bus trigger awaited", {"TRIG:SOUR BUS;INIT", "FETC?"}, nan, "-230,");
        row("*TRG starts it", {"TRIG:SOUR BUS;INIT;*TRG", "FETC?"}, Level);
        row("*TRG with nothing armed", {"TRIG:SOUR BUS;*TRG", "*OPC?"}, "1", "-211,");
        row("HOLD ignores *TRG", {"TRIG:SOUR HOLD;INIT;*TRG", "FETC?"}, nan, "-211,");
        row("TRIG starts a held one", {"TRIG:SOUR HOLD;INIT;TRIG", "FETC?"}, Level);
        row("READ? cannot wait for a bus trigger", {"TRIG:SOUR BUS", "READ?"}, nan, "-214,");
        row("CONF sets a single immediate measurement",
            {"TRIG:SOUR BUS;TRIG:COUN 5;CONF -20DBM,3", "TRIG:SOUR?;TRIG:COUN?;CONF?"},
            "IMM;1;\"POW:AC -2.00000E+01,3\"");
        row("CONF refuses a resolution", {"TRIG:SOUR BUS;CONF DEF,9", "TRIG:SOUR?"}, "BUS",
            "-222,");
        row("limits of the settings",
            {"SENS:RANG? MIN;SENS:RANG? MAX;SENS:AVER:COUN? MAX;TRIG:COUN? MAX;SENS:FREQ? DEF"},
            "1;4;1024;1000000;1.000000000E+09");
        row("a limit a setting has not", {"SENS:RANG? DEF"}, "", "-224,");
        row("settings by their limits",
            {"SENS:RANG MAX;SENS:AVER:COUN MAX;TRIG:COUN MIN", "SENS:RANG?;AVER:COUN?;:TRIG:COUN?"},
            "4;1024;1");
        row("operation condition while waiting", {"TRIG:SOUR BUS;INIT", "STAT:OPER:COND?"}, "32");
        row("reference read back", {"CALC:REL:MAGN 1MW", "CALC:REL:MAGN?"}, "0.00000E+00");
        row("no reference", {"CALC:REL:MAGN?"}, nan, "-230,");
        row("self-test", {"*TST?"}, "0");
        row("options and edition", {"*OPT?;SYST:VERS?"}, "0;1999.0");
    }
    void triggerSystem() {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, error);
        RemoteBench b;
        b.Tell("CAL:MODE TABLE");
        QByteArray last;
        for (const QByteArray& line : lines) {
            last = b.Exchange(line, line.contains('?') ? 1 : 0).value(0).trimmed();
        }
        QCOMPARE(last, answer);
        QVERIFY2(b.Ask("SYST:ERR?").startsWith(error), error.constData());
    }

    // A buffer holds the measuring loop's readings in order, every one from the first after INIT,
    // none dropped or repeated, at either speed; FETC? gives the newest.
    void bufferHoldsEveryReading_data() {
        QTest::addColumn<QByteArray>("speed");
        QTest::newRow("normal") << QByteArray("NORM");
        QTest::newRow("fast") << QByteArray("FAST");
    }
    void bufferHoldsEveryReading() {
        QFETCH(QByteArray, speed);
        RemoteBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        constexpr int Count = 300;
        QList<double> taken;
        QObject::connect(&b.window.form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [&taken](const Reading& reading) {
                             taken << (reading.levelDbm ? *reading.levelDbm : -999.0);
                         });
        // A new level every pass, so a reading out of place shows.
        b.onPass = [&b](int pass) { b.window.sim.Rf().SetLevelDbm(-40.0 + 0.1 * pass); };
        b.Tell("CAL:MODE TABLE;FORM REAL,64;SENS:SPE " + speed + ";TRIG:COUN " +
               QByteArray::number(Count) + ";INIT");
        const QByteArray answers = b.Exchange("*OPC?;FETC:ARR?;FETC?", 1).value(0);
        QVERIFY(answers.startsWith("1;#"));
        const qsizetype fetched = answers.lastIndexOf(';');
        const QList<double> buffer = BlockOfDoubles(answers.mid(2, fetched - 2) + '\n');
        QCOMPARE(buffer.size(), Count);
        QVERIFY(taken.size() >= Count);
        for (int i = 0; i < Count; ++i) {
            QVERIFY2(std::fabs(buffer[i] - taken[i]) < 1e-6,
                     qPrintable(
                         QStringLiteral("%1: %2 against %3").arg(i).arg(buffer[i]).arg(taken[i])));
        }
        QVERIFY(buffer.first() != buffer.last());
        // Written with six digits.
        QVERIFY(std::fabs(answers.mid(fetched + 1).trimmed().toDouble() - buffer.last()) < 1e-4);
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // With INIT:CONT ON each INIT continues the client's stream where its last buffer ended: a
    // client that fetches late (the loop runs on meanwhile, more than a buffer of readings) still
    // gets every reading of the loop once, in order, each numbered by FETC:ARR:SEQ?.
    void streamHoldsEveryReadingAcrossBuffers_data() {
        QTest::addColumn<QByteArray>("speed");
        QTest::newRow("normal") << QByteArray("NORM");
        QTest::newRow("fast") << QByteArray("FAST");
    }
    void streamHoldsEveryReadingAcrossBuffers() {
        QFETCH(QByteArray, speed);
        RemoteBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        constexpr int Count = 40;
        constexpr int Buffers = 5;
        // Passes between an answer and the next fetch: more readings than a buffer holds.
        constexpr int Delay = 100;
        QList<double> taken;
        QObject::connect(&b.window.form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [&taken](const Reading& reading) {
                             taken << (reading.levelDbm ? *reading.levelDbm : -999.0);
                         });
        QList<double> levels;
        QList<double> numbers;
        int nextFetch = 3;
        b.onPass = [&](int pass) {
            b.window.sim.Rf().SetLevelDbm(-40.0 + 0.01 * pass);
            const qsizetype answered = b.sent.size();
            if (answered > levels.size() / Count) {
                const QByteArray answer = b.sent.last();
                const qsizetype split = answer.indexOf(";#");
                levels << BlockOfDoubles(answer.left(split) + '\n');
                numbers << BlockOfDoubles(answer.mid(split + 1));
                nextFetch = answered < Buffers ? pass + Delay : -1;
                if (answered == Buffers) {
                    b.session.Receive("ABOR\r\n");
                }
            }
            if (pass == nextFetch) {
                b.session.Receive("FETC:ARR?;FETC:ARR:SEQ?;INIT\r\n");
                nextFetch = -1;
            }
        };
        b.Tell("CAL:MODE TABLE;FORM REAL,64;SENS:SPE " + speed + ";TRIG:COUN " +
               QByteArray::number(Count));
        b.Exchange("INIT:CONT ON;INIT", Buffers);
        QCOMPARE(b.sent.size(), Buffers);
        QCOMPARE(levels.size(), Count * Buffers);
        QCOMPARE(numbers.size(), Count * Buffers);
        QVERIFY(taken.size() > Count * (Buffers + 1));
        for (int i = 0; i < Count * Buffers; ++i) {
            QVERIFY2(numbers[i] == i && std::fabs(levels[i] - taken[i]) < 1e-6,
                     qPrintable(QStringLiteral("%1: number %2, level %3 against %4")
                                    .arg(i)
                                    .arg(numbers[i])
                                    .arg(levels[i])
                                    .arg(taken[i])));
        }
        QVERIFY(levels.first() != levels.last());
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // The stream ends with continuous measuring: what it measured after its last full buffer is
    // the next INIT's buffer, short and with -230; the INIT after it measures afresh, as does
    // READ? at any time.
    void streamEndsWithContinuousMeasuring_data() {
        QTest::addColumn<bool>("stopButton");
        QTest::newRow("INIT:CONT OFF") << false;
        QTest::newRow("Stop") << true;
    }
    void streamEndsWithContinuousMeasuring() {
        QFETCH(bool, stopButton);
        RemoteBench b;
        constexpr int Count = 20;
        b.onPass = [&](int pass) {
            if (pass != 30) {
                return;
            }
            if (stopButton) {
                b.window.form.Measuring().Stop();
            } else {
                b.session.Receive("INIT:CONT OFF\r\n");
            }
        };
        b.Tell("FORM ASC;TRIG:COUN " + QByteArray::number(Count));
        b.Exchange("INIT:CONT ON;INIT", 0);
        b.onPass = {};
        QVERIFY(!b.measuring.Running());
        QCOMPARE(b.Ask("FETC:ARR:SEQ?"), QByteArray("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,"
                                                    "17,18,19"));
        const QList<QByteArray> rest = b.Ask("INIT;FETC:ARR:SEQ?").split(',');
        QVERIFY2(!rest.isEmpty() && rest.size() < Count, rest.join(',').constData());
        for (int i = 0; i < rest.size(); ++i) {
            QCOMPARE(rest[i].toInt(), Count + i);
        }
        QVERIFY(b.Ask("SYST:ERR?").startsWith("-230,"));
        QCOMPARE(b.Ask("INIT;FETC:ARR:SEQ?").split(',').size(), Count);
        QCOMPARE(b.Ask("FETC:ARR:SEQ?").split(',').first(), QByteArray("0"));
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // READ? while a stream waits for the next INIT: fresh readings, not the waiting ones.
    void readDuringStreamMeasuresAfresh() {
        RemoteBench b;
        QByteArray read;
        b.onPass = [&b, &read](int pass) {
            b.window.sim.Rf().SetLevelDbm(-40.0 + 0.1 * pass);
            if (pass == 30) {
                b.session.Receive("READ?\r\n");
            }
            if (!b.sent.isEmpty() && read.isEmpty()) {
                read = b.sent.last().trimmed();
                b.session.Receive("ABOR\r\n");
            }
        };
        b.Tell("CAL:MODE TABLE;TRIG:COUN 5");
        b.Exchange("INIT:CONT ON;INIT", 1);
        QVERIFY2(read.toDouble() > -37.05, read.constData());
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // A client that falls a full memory behind its stream: what no longer fits is dropped and
    // counted, its numbers missing, and the buffers resume with what was kept.
    void streamDropsWhatDoesNotFit() {
        ClientMeasurement measurement;
        measurement.count = 10;
        quint64 reading = 100;
        const auto add = [&measurement, &reading] {
            RemoteMeasuring::Result result;
            result.levelDbm = -20.0;
            result.firstReading = reading++;
            return measurement.Add(result);
        };
        measurement.Arm();
        measurement.OpenStream();
        measurement.Start();
        for (int i = 0; i < 9; ++i) {
            QVERIFY(!add());
        }
        QVERIFY(add());
        measurement.Finish();
        constexpr int Behind = ClientMeasurement::MaxCount + 5;
        for (int i = 0; i < Behind; ++i) {
            add();
        }
        QCOMPARE(measurement.TakeDropped(), 15);
        QCOMPARE(measurement.TakeDropped(), 0);
        measurement.Arm();
        measurement.Start();
        QVERIFY(measurement.Complete());
        QCOMPARE(measurement.Entries().size(), std::size_t{10});
        QCOMPARE(measurement.Entries().front().sequence, quint32{10});
        QCOMPARE(measurement.Entries().back().sequence, quint32{19});
        measurement.Finish();
        // Kept to the last one that fitted; the next reading's number shows the gap.
        for (int i = 0; i < (ClientMeasurement::MaxCount - 20) / 10; ++i) {
            measurement.Arm();
            measurement.Start();
            measurement.Finish();
        }
        QCOMPARE(measurement.Entries().back().sequence, quint32{ClientMeasurement::MaxCount - 1});
        measurement.Arm();
        measurement.Start();
        QVERIFY(!measurement.Complete());
        add();
        QCOMPARE(measurement.Entries().front().sequence, quint32{Behind + 10});
    }

    // *OPC sets the operation-complete event once the measurement has ended; meanwhile the
    // operation register says it runs, and the status byte sums up what is enabled.
    void operationCompleteAfterTheMeasurement() {
        RemoteBench b;
        b.Tell("*ESE 1;*SRE 32;STAT:OPER:ENAB 16");
        QCOMPARE(b.Ask("*ESE?;*SRE?;STAT:OPER:ENAB?"), QByteArray("1;32;16"));
        const QByteArray during =
            b.Exchange("TRIG:COUN 20;INIT;*OPC;STAT:OPER:COND?;*ESR?;*STB?", 1).value(0).trimmed();
        QCOMPARE(during,
                 QByteArray("16;0;") + QByteArray::number(StatusRegisters::OperationSummaryBit |
                                                          StatusRegisters::MessageAvailableBit));
        QCOMPARE(b.Ask("*WAI;STAT:OPER:COND?;*STB?"),
                 QByteArray("0;") + QByteArray::number(StatusRegisters::OperationSummaryBit |
                                                       StatusRegisters::EventSummaryBit |
                                                       StatusRegisters::ServiceRequestBit |
                                                       StatusRegisters::MessageAvailableBit));
        QCOMPARE(b.Ask("*ESR?;*ESR?;STAT:OPER?;STAT:OPER?"), QByteArray("1;0;48;0"));
        // A command error is not among the events *ESE lets into the status byte.
        b.Tell("*CLS;BAD");
        QCOMPARE(b.Ask("*STB?"), QByteArray::number(StatusRegisters::ErrorQueueBit));
        QCOMPARE(b.Ask("SYST:ERR:COUN?;*ESR?"), QByteArray("1;32"));
        b.Tell("STAT:PRES");
        QCOMPARE(b.Ask("STAT:OPER:ENAB?;STAT:QUES:ENAB?;*ESE?"), QByteArray("0;0;1"));
    }

    // *TST?: connected, the synchronising echo, a conversion.
    void selfTest_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("result");
        QTest::newRow("passes") << 0 << 0;
        QTest::newRow("no meter") << 1 << RemoteInstrument::SelfTestNotConnected;
        QTest::newRow("no echo") << 2 << RemoteInstrument::SelfTestNoEcho;
        QTest::newRow("ADC off") << 3 << RemoteInstrument::SelfTestNoConversion;
        QTest::newRow("held by a dialog") << 4 << RemoteInstrument::SelfTestMeterHeld;
    }
    void selfTest() {
        QFETCH(int, fault);
        QFETCH(int, result);
        RemoteBench b([fault](SimulatedD2xx& sim) {
            if (fault == 1) {
                sim.Devices().SetDescriptions({});
            }
        });
        std::optional<MeterHold> hold;
        if (fault == 2) {
            FaultPlan& faults = b.window.sim.Faults();
            faults.NeverAnswer(faults.Calls(SimFunction::Write) + 1);
        } else if (fault == 3) {
            b.window.sim.Adc().SetPowered(false);
        } else if (fault == 4) {
            hold.emplace(b.window.state, QStringLiteral("the quick calibration"));
        }
        QCOMPARE(b.Ask("*TST?").toInt(), result);
    }

    // *TST? between two passes of fast mode, with a batch still in flight: the batch is read
    // away before the probe, so neither its echo nor the conversion takes the batch's answers,
    // and measuring goes on after it.
    void selfTestBetweenFastBatches() {
        RemoteBench b;
        QByteArray answer;
        int passesAfter = 0;
        b.onPass = [&b, &answer, &passesAfter](int pass) {
            if (pass == 3) {
                QVERIFY(b.window.form.Measuring().Options().Speed() == MeasuringSpeed::Fast);
                QCOMPARE(b.window.form.Link().BatchesInFlightCount(), 1);
                b.session.Receive("*TST?\r\n");
            }
            if (!b.sent.isEmpty() && answer.isEmpty()) {
                answer = b.sent.last().trimmed();
            } else if (!answer.isEmpty() && ++passesAfter == 3) {
                b.window.form.Measuring().Stop();
            }
        };
        b.Exchange("SENS:SPE FAST;INIT:CONT ON", 1);
        QCOMPARE(answer, QByteArray("0"));
        QCOMPARE(passesAfter, 3);
        QVERIFY(b.window.state.DeviceOpen);
    }

    // Levels as the client asks for them: the unit it chose (the window's unit follows), the
    // offset on or off, under either name.
    void levelsAsAnswered_data() {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("windowUnit");
        const auto dbm = static_cast<int>(PowerUnit::Dbm);
        const auto watts = static_cast<int>(PowerUnit::Watts);
        QTest::newRow("dBm") << QByteArray("UNIT:POW DBM") << -20.0 << QByteArray("DBM") << dbm;
        QTest::newRow("dBuV") << QByteArray("UNIT:POW DBUV") << -20.0 + 106.98970004336
                              << QByteArray("DBUV") << dbm;
        QTest::newRow("W") << QByteArray("UNIT:POW W") << 1e-5 << QByteArray("W") << watts;
        QTest::newRow("mW") << QByteArray("UNIT:POW MW") << 1e-2 << QByteArray("MW") << watts;
        QTest::newRow("uW") << QByteArray("UNIT:POW UW") << 10.0 << QByteArray("UW") << watts;
        QTest::newRow("offset") << QByteArray("SENS:CORR:OFFS 10DB") << -10.0 << QByteArray("DBM")
                                << dbm;
        QTest::newRow("offset as the input gain")
            << QByteArray("SENS:CORR:GAIN2:INP:MAGN 6") << -14.0 << QByteArray("DBM") << dbm;
        QTest::newRow("offset off")
            << QByteArray("SENS:CORR:OFFS 10;OFFS:STAT OFF") << -20.0 << QByteArray("DBM") << dbm;
        QTest::newRow("averaging off")
            << QByteArray("SENS:AVER:COUN 8;AVER:STAT OFF") << -20.0 << QByteArray("DBM") << dbm;
    }
    void levelsAsAnswered() {
        QFETCH(QByteArray, setup);
        QFETCH(double, expected);
        QFETCH(QByteArray, unit);
        QFETCH(int, windowUnit);
        RemoteBench b;
        b.Tell("CAL:MODE TABLE;" + setup);
        const double answer = b.Ask("READ?").toDouble();
        QVERIFY2(std::fabs(answer - expected) < 1e-5 * std::fabs(expected),
                 qPrintable(QString::number(answer)));
        QCOMPARE(b.Ask("UNIT:POW?"), unit);
        QCOMPARE(static_cast<int>(b.window.form.Presentation().Unit()), windowUnit);
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // The window's unit changed to the other kind: the client's answers follow it.
    void windowUnitWins() {
        RemoteBench b;
        b.Tell("CAL:MODE TABLE;UNIT:POW MW");
        b.window.form.Presentation().SetUnit(PowerUnit::Dbm);
        QCOMPARE(b.Ask("UNIT:POW?;READ?"), QByteArray("DBM;") + Level);
    }

    void errorQueueOverflowsPerClient() {
        RemoteBench b;
        QByteArray line;
        for (std::size_t i = 0; i < ScpiErrorQueue::Capacity + 3; ++i) {
            line += "NOPE;";
        }
        b.Tell(line);
        QList<QByteArray> errors;
        for (std::size_t i = 0; i < ScpiErrorQueue::Capacity + 1; ++i) {
            errors << b.Ask("SYST:ERR?").left(4);
        }
        QCOMPARE(errors.count("-113"), static_cast<qsizetype>(ScpiErrorQueue::Capacity - 1));
        QCOMPARE(errors[ScpiErrorQueue::Capacity - 1], QByteArray("-350"));
        QCOMPARE(errors.last(), QByteArray("0,\"N"));
        // *CLS empties it.
        b.Tell("NOPE;*CLS");
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }
};

QTEST_MAIN(TestScpiInstrument)
#include "test_scpi_instrument.moc"
