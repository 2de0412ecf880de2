#include "remote/InstrumentExchange.h"
#include "remote/InstrumentResource.h"
#include "remote/ScpiGenerator.h"
#include "remote/ScpiReferenceMeter.h"
#include "support/FakeScpiInstrument.h"

#include <QLocale>
#include <QTimer>
#include <QtTest>

#include <chrono>

namespace {

using Reply = FakeScpiInstrument::Reply;
using namespace std::chrono_literals;

// A setting as the instruments are sent it: the command, then its confirmation.
QList<QByteArray> Confirmed(const QByteArray& command) {
    return {command, "*OPC?", "SYST:ERR?"};
}

QString GeneratorName(const FakeScpiInstrument& fake) {
    return QStringLiteral("Generator ") + fake.Resource().Name();
}

Reply MakeReply(int kind, const QByteArray& text) {
    return {static_cast<Reply::Kind>(kind), text};
}

} // namespace

// The SCPI client that drives a signal generator and a reference meter during an automatic
// calibration: the resources it reaches, what it sends, and how every failure is bounded and
// named, against a scripted instrument on 127.0.0.1.
class TestScpiInstrumentClient : public QObject {
    Q_OBJECT
private slots:
    void readsResources_data() {
        QTest::addColumn<QString>("text");
        // As messages name the resource; empty when it is refused.
        QTest::addColumn<QString>("name");
        // Part of the refusal.
        QTest::addColumn<QString>("refusal");
        const QString supported = QStringLiteral(
            "only raw-socket resources such as TCPIP::192.168.1.20::5025::SOCKET are supported");
        QTest::newRow("full") << "TCPIP::192.168.1.20::5025::SOCKET"
                              << "TCPIP::192.168.1.20::5025::SOCKET"
                              << "";
        QTest::newRow("board number") << "TCPIP0::10.0.0.5::5026::SOCKET"
                                      << "TCPIP::10.0.0.5::5026::SOCKET"
                                      << "";
        QTest::newRow("lower case, name") << "tcpip3::siggen.lab.example::1234::socket"
                                          << "TCPIP::siggen.lab.example::1234::SOCKET"
                                          << "";
        QTest::newRow("no port") << "TCPIP::192.168.1.20::SOCKET"
                                 << "TCPIP::192.168.1.20::5025::SOCKET"
                                 << "";
        QTest::newRow("IPv6") << "TCPIP::[fe80::1]::5030::SOCKET"
                              << "TCPIP::[fe80::1]::5030::SOCKET"
                              << "";
        // A link-local address's zone must not be taken for a placeholder of the name.
        QTest::newRow("IPv6 with zone") << "TCPIP0::[fe80::%0]::55::SOCKET"
                                        << "TCPIP::[fe80::%0]::55::SOCKET"
                                        << "";
        QTest::newRow("IPv6 without port") << "TCPIP0::[2001:db8::7]::SOCKET"
                                           << "TCPIP::[2001:db8::7]::5025::SOCKET"
                                           << "";
        QTest::newRow("bare address") << " 192.168.1.20 "
                                      << "TCPIP::192.168.1.20::5025::SOCKET"
                                      << "";
        QTest::newRow("address and port") << "192.168.1.20:5030"
                                          << "TCPIP::192.168.1.20::5030::SOCKET"
                                          << "";
        QTest::newRow("bare name") << "siggen"
                                   << "TCPIP::siggen::5025::SOCKET"
                                   << "";
        QTest::newRow("bare IPv6 and port") << "[::1]:6000"
                                            << "TCPIP::[::1]::6000::SOCKET"
                                            << "";
        QTest::newRow("lowest port") << "TCPIP::meter::1::SOCKET"
                                     << "TCPIP::meter::1::SOCKET"
                                     << "";
        QTest::newRow("highest port") << "TCPIP::meter::65535::SOCKET"
                                      << "TCPIP::meter::65535::SOCKET"
                                      << "";

        QTest::newRow("INSTR") << "TCPIP::192.168.1.20::INSTR"
                               << "" << supported;
        QTest::newRow("VXI-11 device") << "TCPIP0::192.168.1.20::inst0::INSTR"
                                       << "" << supported;
        QTest::newRow("socket port then INSTR") << "TCPIP::192.168.1.20::5025::INSTR"
                                                << "" << supported;
        QTest::newRow("no resource class") << "TCPIP::192.168.1.20"
                                           << "" << supported;
        QTest::newRow("GPIB") << "GPIB0::19::INSTR"
                              << "" << supported;
        QTest::newRow("USB") << "USB0::0x0957::0x1F01::MY123::INSTR"
                             << "" << supported;
        QTest::newRow("serial") << "ASRL1::INSTR"
                                << "" << supported;
        QTest::newRow("port 0") << "TCPIP::192.168.1.20::0::SOCKET"
                                << ""
                                << "the port must be 1 to 65535";
        QTest::newRow("port too high") << "TCPIP::192.168.1.20::65536::SOCKET"
                                       << ""
                                       << "the port must be 1 to 65535";
        QTest::newRow("bare port too high") << "192.168.1.20:99999999999"
                                            << ""
                                            << "the port must be 1 to 65535";
        QTest::newRow("empty host") << "TCPIP::::5025::SOCKET"
                                    << ""
                                    << "no host given";
        QTest::newRow("empty brackets") << "TCPIP::[]::SOCKET"
                                        << ""
                                        << "no host given";
        QTest::newRow("port alone") << ":5025"
                                    << ""
                                    << "no host given";
        QTest::newRow("empty") << "  "
                               << ""
                               << "no instrument resource given";
        QTest::newRow("IPv6 without brackets") << "fe80::1"
                                               << ""
                                               << "an IPv6 address goes in brackets";
        QTest::newRow("IPv4 in brackets") << "TCPIP::[192.168.1.20]::5025::SOCKET"
                                          << ""
                                          << "192.168.1.20 is no IPv6 address";
        QTest::newRow("octet too large") << "TCPIP::300.1.1.1::5025::SOCKET"
                                         << ""
                                         << "300.1.1.1 is no host name or IPv4 address";
        QTest::newRow("not a name") << "TCPIP::sig_gen!::5025::SOCKET"
                                    << ""
                                    << "sig_gen! is no host name or IPv4 address";
    }
    void readsResources() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const ResourceRead read = ParseInstrumentResource(text);
        QCOMPARE(read.resource ? read.resource->Name() : QString(), name);
        if (name.isEmpty()) {
            QVERIFY2(read.error.contains(refusal), qPrintable(read.error));
            // The user sees what was given.
            QVERIFY2(read.error.contains(text.trimmed()), qPrintable(read.error));
        } else {
            QVERIFY(read.error.isEmpty());
        }
    }

    void readsErrorAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("no error, signed")
            << QByteArray("+0,\"No error\"") << true << 0 << "No error";
        QTest::newRow("no error") << QByteArray("0,\"No error\"") << true << 0 << "No error";
        QTest::newRow("out of range")
            << QByteArray("-222,\"Data out of range\"") << true << -222 << "Data out of range";
        QTest::newRow("blanks, detail") << QByteArray(" -113 , \"Undefined header;FOO\" ") << true
                                        << -113 << "Undefined header;FOO";
        QTest::newRow("doubled quotes")
            << QByteArray("201,\"Said \"\"hi\"\"\"") << true << 201 << "Said \"hi\"";
        QTest::newRow("unquoted text")
            << QByteArray("-350,Queue overflow") << true << -350 << "Queue overflow";
        QTest::newRow("text alone") << QByteArray("\"No error\"") << false << 0 << "";
        QTest::newRow("number alone") << QByteArray("1") << false << 0 << "";
        QTest::newRow("no comma") << QByteArray("+0 \"No error\"") << false << 0 << "";
        QTest::newRow("word") << QByteArray("fine") << false << 0 << "";
        QTest::newRow("empty") << QByteArray() << false << 0 << "";
    }
    void readsErrorAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, read);
        QFETCH(int, code);
        QFETCH(QString, text);
        const std::optional<InstrumentError> error = ParseErrorAnswer(answer);
        QCOMPARE(error.has_value(), read);
        if (error) {
            QCOMPARE(error->code, code);
            QCOMPARE(error->text, text);
        }
    }

    void drivesTheGenerator() {
        FakeScpiInstrument fake;
        QVERIFY(fake.IsListening());
        ScpiGenerator generator(fake.Resource());
        QString identity;
        const InstrumentStatus prepared = generator.Prepare(identity);
        QVERIFY2(prepared.ok, qPrintable(prepared.error));
        QCOMPARE(identity, QString::fromLatin1(FakeScpiInstrument::Identity));
        QVERIFY(generator.SetFrequency(433.92e6).ok);
        QVERIFY(generator.SetLevel(-20.0).ok);
        QVERIFY(generator.SetOutput(true).ok);
        QVERIFY(generator.SetOutput(false).ok);

        QList<QByteArray> expected{"*IDN?"};
        for (const char* command :
             {"*CLS", "*RST", "OUTP OFF", "FREQ 433920000", "POW -20.00", "OUTP ON", "OUTP OFF"}) {
            expected += Confirmed(command);
        }
        QCOMPARE(fake.received, expected);
        QCOMPARE(fake.connections, 1);
    }

    void sendsNumbersAsWritten_data() {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("levelDbm");
        QTest::addColumn<QByteArray>("frequency");
        QTest::addColumn<QByteArray>("level");
        QTest::newRow("whole hertz")
            << 433.92e6 << -20.0 << QByteArray("433920000") << QByteArray("-20.00");
        QTest::newRow("gigahertz, no exponent")
            << 2.4e9 << 10.0 << QByteArray("2400000000") << QByteArray("10.00");
        QTest::newRow("fraction of a hertz")
            << 145012500.25 << -127.5 << QByteArray("145012500.25") << QByteArray("-127.50");
        QTest::newRow("level rounded") << 1.5 << 13.456 << QByteArray("1.5") << QByteArray("13.46");
        QTest::newRow("level rounding to zero")
            << 1000.0 << -0.004 << QByteArray("1000") << QByteArray("0.00");
    }
    void sendsNumbersAsWritten() {
        QFETCH(double, hz);
        QFETCH(double, levelDbm);
        QFETCH(QByteArray, frequency);
        QFETCH(QByteArray, level);
        // A decimal comma in the user's locale must not reach the instruments.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        FakeScpiInstrument fake;
        ScpiGenerator generator(fake.Resource());
        ScpiReferenceMeter reference(fake.Resource());
        QString identity;
        QVERIFY(generator.Prepare(identity).ok);
        QVERIFY(reference.Prepare(identity).ok);
        fake.received.clear();
        QVERIFY(generator.SetFrequency(hz).ok);
        QVERIFY(generator.SetLevel(levelDbm).ok);
        QVERIFY(reference.SetFrequency(hz).ok);
        QLocale::setDefault(before);
        QCOMPARE(fake.received, Confirmed("FREQ " + frequency) + Confirmed("POW " + level) +
                                    Confirmed("SENS:FREQ " + frequency));
    }

    void readsTheReferenceMeter() {
        FakeScpiInstrument fake;
        ScpiReferenceMeter reference(fake.Resource());
        QString identity;
        QVERIFY(reference.Prepare(identity).ok);
        QCOMPARE(identity, QString::fromLatin1(FakeScpiInstrument::Identity));
        QVERIFY(reference.SetFrequency(1e9).ok);
        double level = 0.0;
        const InstrumentStatus read = reference.Read(level);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(level, -20.5);
        const QList<QByteArray> expected = QList<QByteArray>{"*IDN?"} + Confirmed("*CLS") +
                                           Confirmed("SENS:FREQ 1000000000") +
                                           QList<QByteArray>{"READ?", "SYST:ERR?"};
        QCOMPARE(fake.received, expected);

        // A reading the meter itself reports an error with is not taken.
        fake.Once("SYST:ERR?", Reply::Line("-230,\"Data stale\""));
        level = 1.0;
        const InstrumentStatus stale = reference.Read(level);
        QVERIFY(!stale.ok);
        QCOMPARE(stale.error, QStringLiteral("Reference meter ") + fake.Resource().Name() +
                                  QStringLiteral(": READ? gave -230,\"Data stale\""));
        QCOMPARE(level, 1.0);
    }

    void readsLevels_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("levelDbm");
        QTest::newRow("SCPI number") << QByteArray("-2.05000E+01") << true << -20.5;
        QTest::newRow("signed, CR LF") << QByteArray("+3.25\r") << true << 3.25;
        QTest::newRow("blanks") << QByteArray(" -7 ") << true << -7.0;
        QTest::newRow("not a number") << QByteArray("9.91E37") << false << 0.0;
        QTest::newRow("not a number, signed exponent") << QByteArray("9.91E+37") << false << 0.0;
        QTest::newRow("negative infinity") << QByteArray("-9.9E37") << false << 0.0;
        QTest::newRow("NaN") << QByteArray("NAN") << false << 0.0;
        QTest::newRow("inf") << QByteArray("inf") << false << 0.0;
        QTest::newRow("word") << QByteArray("abc") << false << 0.0;
        QTest::newRow("empty") << QByteArray("") << false << 0.0;
        QTest::newRow("two values") << QByteArray("-20.5,-20.6") << false << 0.0;
        QTest::newRow("group separator") << QByteArray("-20,500") << false << 0.0;
        QTest::newRow("unit") << QByteArray("-20.5 dBm") << false << 0.0;
    }
    void readsLevels() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, taken);
        QFETCH(double, levelDbm);
        FakeScpiInstrument fake;
        fake.Answer("READ?", Reply::Line(answer));
        ScpiReferenceMeter reference(fake.Resource());
        QString identity;
        QVERIFY(reference.Prepare(identity).ok);
        double level = 99.0;
        const InstrumentStatus read = reference.Read(level);
        QCOMPARE(read.ok, taken);
        if (taken) {
            QCOMPARE(level, levelDbm);
            return;
        }
        QCOMPARE(level, 99.0);
        QCOMPARE(read.error, QStringLiteral("Reference meter %1: READ? answered \"%2\", not a "
                                            "level in dBm")
                                 .arg(fake.Resource().Name(), QString::fromLatin1(answer)));
    }

    void namesEveryFailure_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure");
        // Whether the connection survives: it ends when a late or cut answer could be misread.
        QTest::addColumn<bool>("connected");
        const int line = int(Reply::Kind::Line);
        QTest::newRow("instrument's error")
            << QByteArray("SYST:ERR?") << line << QByteArray("-222,\"Data out of range\"")
            << "POW -20.00 gave -222,\"Data out of range\"" << true;
        QTest::newRow("silent") << QByteArray("*OPC?") << int(Reply::Kind::Silent) << QByteArray()
                                << "no answer to *OPC? within 200 ms" << false;
        QTest::newRow("closed") << QByteArray("*OPC?") << int(Reply::Kind::Close) << QByteArray()
                                << "the connection closed before *OPC? was answered" << false;
        QTest::newRow("garbage to *OPC?")
            << QByteArray("*OPC?") << line << QByteArray("maybe")
            << "*OPC? after POW -20.00 answered \"maybe\", not 1" << true;
        QTest::newRow("*OPC? not done") << QByteArray("*OPC?") << line << QByteArray("0")
                                        << "*OPC? after POW -20.00 answered \"0\", not 1" << true;
        QTest::newRow("control characters shown as ?")
            << QByteArray("*OPC?") << line << QByteArray("\x01\x7f")
            << "*OPC? after POW -20.00 answered \"??\", not 1" << true;
        QTest::newRow("garbage to SYST:ERR?")
            << QByteArray("SYST:ERR?") << line << QByteArray("fine")
            << "SYST:ERR? after POW -20.00 answered \"fine\", not an error number and text" << true;
        QTest::newRow("endless answer") << QByteArray("*OPC?") << int(Reply::Kind::Bytes)
                                        << QByteArray(ScpiInstrument::MaxAnswerBytes + 4096, '1')
                                        << "the answer to *OPC? is longer than 64 KiB" << false;
        QTest::newRow("line one byte too long")
            << QByteArray("*OPC?") << line << QByteArray(ScpiInstrument::MaxAnswerBytes + 1, '1')
            << "the answer to *OPC? is longer than 64 KiB" << false;
    }
    void namesEveryFailure() {
        QFETCH(QByteArray, command);
        QFETCH(int, kind);
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        QFETCH(bool, connected);
        FakeScpiInstrument fake;
        ScpiGenerator generator(fake.Resource());
        generator.Instrument().SetAnswerTimeout(200ms);
        QString identity;
        QVERIFY(generator.Prepare(identity).ok);
        fake.Once(command, MakeReply(kind, reply));
        const InstrumentStatus status = generator.SetLevel(-20.0);
        QVERIFY(!status.ok);
        QCOMPARE(status.error, GeneratorName(fake) + QStringLiteral(": ") + failure);
        QCOMPARE(generator.Instrument().IsConnected(), connected);
        // The next setting goes through on a connection that survived, and is refused plainly
        // on one that did not.
        const InstrumentStatus next = generator.SetLevel(-10.0);
        if (connected) {
            QVERIFY2(next.ok, qPrintable(next.error));
        } else {
            QCOMPARE(next.error,
                     GeneratorName(fake) + QStringLiteral(": not connected, POW -10.00 not sent"));
        }
    }

    void acceptsAnAnswerAtTheLengthBound() {
        FakeScpiInstrument fake;
        fake.Once("*IDN?", Reply::Line(QByteArray(ScpiInstrument::MaxAnswerBytes, 'A')));
        ScpiGenerator generator(fake.Resource());
        QString identity;
        const InstrumentStatus prepared = generator.Prepare(identity);
        QVERIFY2(prepared.ok, qPrintable(prepared.error));
        // The report keeps the start of a long identity.
        QCOMPARE(identity, QString(200, QLatin1Char('A')) + QStringLiteral("..."));
    }

    void dropsLinesNobodyAskedFor() {
        FakeScpiInstrument fake;
        ScpiGenerator generator(fake.Resource());
        QString identity;
        QVERIFY(generator.Prepare(identity).ok);
        // A second line after the answer would otherwise be read as SYST:ERR?'s.
        fake.Once("*OPC?", Reply::Bytes("1\n1\n"));
        fake.received.clear();
        const InstrumentStatus status = generator.SetLevel(-20.0);
        QVERIFY2(status.ok, qPrintable(status.error));
        QCOMPARE(fake.received, Confirmed("POW -20.00"));
    }

    void boundsTheErrorQueue_data() {
        QTest::addColumn<bool>("endless");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("reads");
        QTest::newRow("two errors")
            << false << "POW -20.00 gave -222,\"Data out of range\" (and 1 more)" << 3;
        QTest::newRow("never empties")
            << true << "POW -20.00 gave -350,\"Queue overflow\" (and more errors)" << MaxErrorReads;
    }
    void boundsTheErrorQueue() {
        QFETCH(bool, endless);
        QFETCH(QString, failure);
        QFETCH(int, reads);
        FakeScpiInstrument fake;
        ScpiGenerator generator(fake.Resource());
        QString identity;
        QVERIFY(generator.Prepare(identity).ok);
        if (endless) {
            fake.Answer("SYST:ERR?", Reply::Line("-350,\"Queue overflow\""));
        } else {
            fake.Once("SYST:ERR?", Reply::Line("-222,\"Data out of range\""));
            fake.Once("SYST:ERR?", Reply::Line("-221,\"Settings conflict\""));
        }
        fake.received.clear();
        const InstrumentStatus status = generator.SetLevel(-20.0);
        QCOMPARE(status.error, GeneratorName(fake) + QStringLiteral(": ") + failure);
        QCOMPARE(fake.received.count("SYST:ERR?"), reads);
    }

    void reportsARefusedConnection() {
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        const InstrumentResource resource{QStringLiteral("127.0.0.1"), closedPort};
        ScpiGenerator generator(resource);
        QString identity = QStringLiteral("stale");
        const InstrumentStatus status = generator.Prepare(identity);
        QVERIFY(!status.ok);
        QCOMPARE(status.error, QStringLiteral("Generator TCPIP::127.0.0.1::%1::SOCKET: connection "
                                              "refused")
                                   .arg(closedPort));
        QVERIFY(identity.isEmpty());
    }

    void turnsTheOutputOffAfterALostConnection_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("kind");
        // Whether the instrument is gone for good once the connection is lost.
        QTest::addColumn<bool>("gone");
        QTest::newRow("instrument closed the connection")
            << QByteArray("POW -20.00") << int(Reply::Kind::Close) << false;
        QTest::newRow("answer timed out")
            << QByteArray("*OPC?") << int(Reply::Kind::Silent) << false;
        QTest::newRow("instrument gone")
            << QByteArray("POW -20.00") << int(Reply::Kind::Close) << true;
    }
    void turnsTheOutputOffAfterALostConnection() {
        QFETCH(QByteArray, command);
        QFETCH(int, kind);
        QFETCH(bool, gone);
        FakeScpiInstrument fake;
        ScpiGenerator generator(fake.Resource());
        generator.Instrument().SetAnswerTimeout(200ms);
        QString identity;
        QVERIFY(generator.Prepare(identity).ok);
        QVERIFY(generator.SetOutput(true).ok);
        fake.Once(command, MakeReply(kind, {}));
        QVERIFY(!generator.SetLevel(-20.0).ok);
        if (gone) {
            fake.Stop();
        }
        fake.received.clear();

        const InstrumentStatus off = generator.SetOutput(false);
        if (gone) {
            QCOMPARE(off.error, GeneratorName(fake) + QStringLiteral(": connection refused"));
            QCOMPARE(fake.connections, 1);
            return;
        }
        QVERIFY2(off.ok, qPrintable(off.error));
        QCOMPARE(fake.connections, 2);
        QCOMPARE(fake.received, Confirmed("OUTP OFF"));
    }

    void runsEventsWhileWaiting() {
        FakeScpiInstrument fake;
        // Only a timer that fires during the wait makes the instrument answer.
        fake.Answer("*IDN?", Reply::Silent());
        fake.onCommand = [&fake](const QByteArray& command) {
            if (command == "*IDN?") {
                QTimer::singleShot(0, [&fake] { fake.Send("Fake,late\r\n"); });
            }
        };
        ScpiGenerator generator(fake.Resource());
        QString identity;
        const InstrumentStatus prepared = generator.Prepare(identity);
        QVERIFY2(prepared.ok, qPrintable(prepared.error));
        QCOMPARE(identity, QStringLiteral("Fake,late"));
    }

    void refusesACallWhileAnotherWaits() {
        FakeScpiInstrument fake;
        fake.Answer("*IDN?", Reply::Silent());
        ScpiGenerator generator(fake.Resource());
        InstrumentStatus level;
        InstrumentStatus off;
        fake.onCommand = [&](const QByteArray& command) {
            if (command == "*IDN?") {
                QTimer::singleShot(0, [&] {
                    level = generator.SetLevel(-10.0);
                    off = generator.SetOutput(false);
                    fake.Send("Fake,1\n");
                });
            }
        };
        QString identity;
        const InstrumentStatus prepared = generator.Prepare(identity);
        QVERIFY2(prepared.ok, qPrintable(prepared.error));
        QCOMPARE(identity, QStringLiteral("Fake,1"));
        QCOMPARE(level.error, GeneratorName(fake) +
                                  QStringLiteral(": POW -10.00 refused: still waiting on *IDN?"));
        QCOMPARE(off.error, GeneratorName(fake) +
                                QStringLiteral(": OUTP OFF refused: still waiting on *IDN?"));
        QVERIFY(!fake.received.contains("POW -10.00"));
        QCOMPARE(fake.received.count("OUTP OFF"), 1);
        QCOMPARE(fake.connections, 1);
    }
};

QTEST_GUILESS_MAIN(TestScpiInstrumentClient)
#include "test_scpi_instrument_client.moc"
