#include "remote/GeneratorCommands.h"
#include "remote/GeneratorServer.h"
#include "remote/GeneratorSession.h"
#include "remote/ScpiLineReader.h"
#include "sim/RfSource.h"
#include "sim/SimulatedD2xx.h"
#include "sim/SimulatedGenerator.h"
#include "ui/SimulatorPanel.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTcpSocket>

#include <cmath>
#include <vector>

#include <QtTest>

namespace {

// The generator's command table on a fresh generator and RF source, one client, no socket.
struct GeneratorBench {
    RfSource rf;
    SimulatedGenerator generator{rf};
    ScpiParser parser{GeneratorCommandForms()};
    QList<QByteArray> sent;
    GeneratorSession session{parser, generator,
                             [this](const QByteArray& response) { sent.append(response); }};

    // The line's response, "" when it has none.
    QByteArray Ask(const QByteArray& line) { return session.RunLine(line).value_or(QByteArray()); }
    // Every error the line queued, oldest first, as SYST:ERR? answers them.
    QStringList Errors() {
        QStringList errors;
        while (session.Client().errors.Size() > 0) {
            errors << QString::fromLatin1(session.Client().errors.Next().Formatted());
        }
        return errors;
    }
};

// A client of a real server on 127.0.0.1: one line out, its response back.
class Client {
public:
    explicit Client(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        connected_ = socket_.waitForConnected(5000);
    }
    bool Connected() const { return connected_; }
    QTcpSocket& Socket() { return socket_; }

    void Write(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    // The next response line without its LF; empty when none comes in time.
    QByteArray Line(int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!socket_.canReadLine()) {
            if (deadline.hasExpired() || socket_.state() != QAbstractSocket::ConnectedState) {
                return {};
            }
            QTest::qWait(5);
        }
        return socket_.readLine().chopped(1);
    }
    QByteArray Ask(const QByteArray& line) {
        Write(line + '\n');
        return Line();
    }

private:
    QTcpSocket socket_;
    bool connected_ = false;
};

double Number(const QByteArray& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : std::nan("");
}

} // namespace

// The simulated signal generator: its command table, its model on the simulated meter's input,
// and its TCP server on 127.0.0.1 with real sockets.
class TestScpiSimGenerator : public QObject {
    Q_OBJECT
private slots:
    void answersCommands_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("response");
        // The errors the line queued, as SYST:ERR? gives them, oldest first.
        QTest::addColumn<QStringList>("errors");
        const auto row = [](const char* name, const char* line, const char* response,
                            QStringList errors = {}) {
            QTest::newRow(name) << QByteArray(line) << QByteArray(response) << errors;
        };
        row("identity says simulated", "*IDN?",
            "Wattline,Simulated signal generator,0," WATTLINE_VERSION);
        row("reset state", "*RST;FREQ?;POW?;OUTP?", "1.000000000E+09;-3.00000E+01;0");
        row("operation complete", "*OPC?", "1");
        row("*OPC sets its event bit", "*OPC;*ESR?;*ESR?", "1;0");
        row("no error", "SYST:ERR?", "0,\"No error\"");
        row("error count", "FOO;SYST:ERR:COUN?", "1", {"-113,\"Undefined header;FOO\""});
        row("*CLS empties the queue", "FOO;*CLS;SYST:ERR?;*ESR?", "0,\"No error\";0");
        row("errors show in *ESR?", "FOO;POW 99;*ESR?", "48",
            {"-113,\"Undefined header;FOO\"", "-222,\"Data out of range;99\""});
        row("frequency in Hz", "FREQ 433920000;FREQ?", "4.339200000E+08");
        row("frequency with a suffix", "FREQ 433.92MHZ;FREQ?", "4.339200000E+08");
        row("frequency, blank before the suffix", "FREQ 1.296 GHz;FREQ?", "1.296000000E+09");
        row("kHz", "FREQ 100 KHZ;FREQ?", "1.000000000E+05");
        row("long form with SOURce and CW", "SOURce:FREQuency:CW 2E9;:FREQ?", "2.000000000E+09");
        row("FIXed", "FREQ:FIX 3GHZ;FREQ:FIX?", "3.000000000E+09");
        row("frequency limits", "FREQ? MIN;FREQ? MAX", "9.000000000E+03;6.000000000E+09");
        row("frequency MAX", "FREQ MAX;FREQ?", "6.000000000E+09");
        row("frequency above the range", "FREQ 6.1GHZ;FREQ?", "1.000000000E+09",
            {"-222,\"Data out of range;6.1GHZ\""});
        row("frequency below the range", "FREQ 8 KHZ", "", {"-222,\"Data out of range;8 KHZ\""});
        row("frequency with a level's suffix", "FREQ 10 DBM", "",
            {"-104,\"Data type error;10 DBM\""});
        row("frequency missing", "FREQ", "", {"-109,\"Missing parameter;FREQ\""});
        row("level", "POW -20;POW?", "-2.00000E+01");
        row("level, every node", "SOUR:POW:LEV:IMM:AMPL -12.5 DBM;POW:LEV?", "-1.25000E+01");
        row("level in mW", "POW 1 MW;POW?", "0.00000E+00");
        row("level limits", "POW? MIN;POW? MAX;POW? DEF", "-1.30000E+02;2.00000E+01;-3.00000E+01");
        row("level above the range", "POW 21", "", {"-222,\"Data out of range;21\""});
        row("level below the range", "POW -131", "", {"-222,\"Data out of range;-131\""});
        row("level not a number", "POW loud", "", {"-104,\"Data type error;loud\""});
        row("level query's odd parameter", "POW? LOUD", "",
            {"-224,\"Illegal parameter value;LOUD\""});
        row("two parameters", "POW -10,-20", "", {"-108,\"Parameter not allowed;POW\""});
        row("output on", "OUTP ON;OUTP?", "1");
        row("output 1 then OFF", "OUTP 1;OUTP:STAT OFF;OUTP?", "0");
        row("output's illegal value", "OUTP 2", "", {"-224,\"Illegal parameter value;2\""});
        row("output missing", "OUTP", "", {"-109,\"Missing parameter;OUTP\""});
        row("undefined header", "SOUR:VOLT 1", "", {"-113,\"Undefined header;SOUR:VOLT\""});
        row("level error", "SIM:LEV:ERR 0.5;SIM:LEV:ERR?", "5.00000E-01");
        row("level error in dB", "SIMulation:LEVel:ERRor -1.5 DB;SIM:LEV:ERR?", "-1.50000E+00");
        row("level error too large", "SIM:LEV:ERR 21", "", {"-222,\"Data out of range;21\""});
        row("noise", "SIM:NOIS 0.2;SIM:NOIS?", "2.00000E-01");
        row("negative noise", "SIM:NOIS -0.1", "", {"-222,\"Data out of range;-0.1\""});
        row("actual level, output off", "SIM:LEV:ACT?", "-9.00000E+01");
        row("actual level, output on", "POW -20;OUTP ON;SIM:LEV:ACT?", "-2.00000E+01");
        row("actual level with the error", "SIM:LEV:ERR 0.5;POW -20;OUTP ON;SIM:LEV:ACT?",
            "-1.95000E+01");
        row("actual level held at the meter's limit", "POW -120;OUTP ON;SIM:LEV:ACT?",
            "-9.00000E+01");
        row("seed", "SIM:SEED 42", "");
        row("seed out of range", "SIM:SEED -1", "", {"-222,\"Data out of range;-1\""});
        row("*RST keeps the simulation's errors", "SIM:LEV:ERR 1;*RST;SIM:LEV:ERR?", "1.00000E+00");
        row("relative path", "SOUR:POW -10;POW?;:OUTP:STAT ON;STAT?", "-1.00000E+01;1");
        row("self-test and version", "*TST?;SYST:VERS?", "0;1999.0");
    }
    void answersCommands() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, response);
        QFETCH(QStringList, errors);
        GeneratorBench b;
        QCOMPARE(b.Ask(line), response);
        QCOMPARE(b.Errors(), errors);
    }

    void appliesLevelAndError() {
        RfSource rf;
        SimulatedGenerator generator(rf);
        QVERIFY(generator.SetLevelDbm(-20.0));
        QVERIFY(generator.SetLevelErrorDb(0.5));
        generator.SetOutput(true);
        QCOMPARE(rf.LevelDbm(), -19.5);
        QCOMPARE(generator.OutputLevelDbm(), -19.5);
        QCOMPARE(generator.AppliedLevelDbm(), -19.5);
        // Refused values change nothing.
        QVERIFY(!generator.SetLevelDbm(25.0));
        QVERIFY(!generator.SetLevelDbm(std::nan("")));
        QVERIFY(!generator.SetLevelErrorDb(-20.5));
        QCOMPARE(rf.LevelDbm(), -19.5);
        // Beyond the meter's input range the RF source holds its limit; the output does not.
        QVERIFY(generator.SetLevelDbm(20.0));
        QCOMPARE(generator.OutputLevelDbm(), 20.5);
        QCOMPARE(rf.LevelDbm(), RfSource::MaximumLevelDbm);
    }

    void outputOffIsTheMinimumLevel() {
        RfSource rf;
        rf.SetLevelDbm(-10.0);
        SimulatedGenerator generator(rf);
        // It starts off: no signal at the meter.
        QVERIFY(!generator.Output());
        QCOMPARE(rf.LevelDbm(), RfSource::MinimumLevelDbm);
        QVERIFY(generator.SetLevelDbm(-5.0));
        QCOMPARE(rf.LevelDbm(), RfSource::MinimumLevelDbm);
        generator.SetOutput(true);
        QCOMPARE(rf.LevelDbm(), -5.0);
        generator.SetOutput(false);
        QCOMPARE(rf.LevelDbm(), RfSource::MinimumLevelDbm);
        QCOMPARE(generator.LevelDbm(), -5.0);
    }

    void setsTheFrequency() {
        RfSource rf;
        SimulatedGenerator generator(rf);
        QCOMPARE(rf.FrequencyHz(), SimulatedGenerator::ResetFrequencyHz);
        QVERIFY(generator.SetFrequencyHz(433.92e6));
        QCOMPARE(rf.FrequencyHz(), 433.92e6);
        // With the output off the frequency is still the generator's.
        QVERIFY(!generator.SetFrequencyHz(8e3));
        QVERIFY(!generator.SetFrequencyHz(6.5e9));
        QCOMPARE(rf.FrequencyHz(), 433.92e6);
        // The range is a setting: outside the new one, values are held within it.
        QVERIFY(generator.SetRange({100e3, 400e6, -100.0, 10.0}));
        QCOMPARE(generator.FrequencyHz(), 400e6);
        QCOMPARE(rf.FrequencyHz(), 400e6);
        QVERIFY(!generator.SetRange({1e6, 1e5, -100.0, 10.0}));
    }

    void resets() {
        RfSource rf;
        SimulatedGenerator generator(rf);
        QVERIFY(generator.SetFrequencyHz(2e9));
        QVERIFY(generator.SetLevelDbm(0.0));
        QVERIFY(generator.SetLevelErrorDb(0.7));
        generator.SetOutput(true);
        QSignalSpy changed(&generator, &SimulatedGenerator::changed);
        generator.Reset();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(generator.FrequencyHz(), 1e9);
        QCOMPARE(generator.LevelDbm(), -30.0);
        QVERIFY(!generator.Output());
        QCOMPARE(rf.LevelDbm(), RfSource::MinimumLevelDbm);
        QCOMPARE(rf.FrequencyHz(), 1e9);
        // The simulation's error is a test's, not the instrument's state.
        QCOMPARE(generator.LevelErrorDb(), 0.7);
    }

    void noiseIsSeededAndBounded() {
        const auto draws = [](std::uint32_t seed, double sigma) {
            RfSource rf;
            SimulatedGenerator generator(rf);
            generator.SetOutput(true);
            generator.Seed(seed);
            generator.SetNoiseDb(sigma);
            std::vector<double> errors;
            for (int i = 0; i < 2000; ++i) {
                generator.SetLevelDbm(-20.0);
                errors.push_back(generator.DrawnErrorDb());
                // What reaches the meter is the set level plus this draw.
                if (std::fabs(rf.LevelDbm() - (-20.0 + errors.back())) > 1e-12) {
                    return std::vector<double>{};
                }
            }
            return errors;
        };
        const std::vector<double> first = draws(7, 0.5);
        QCOMPARE(first.size(), std::size_t{2000});
        QCOMPARE(draws(7, 0.5), first);
        QVERIFY(draws(8, 0.5) != first);
        double sum = 0.0;
        double squares = 0.0;
        for (const double e : first) {
            QVERIFY(std::fabs(e) <= SimulatedGenerator::NoiseBound * 0.5);
            sum += e;
            squares += e * e;
        }
        const double mean = sum / first.size();
        const double sigma = std::sqrt(squares / first.size() - mean * mean);
        QVERIFY2(std::fabs(mean) < 0.05, qPrintable(QString::number(mean)));
        QVERIFY2(sigma > 0.45 && sigma < 0.55, qPrintable(QString::number(sigma)));
        // Drawn anew at every level setting only: switching the output keeps the draw.
        RfSource rf;
        SimulatedGenerator generator(rf);
        generator.SetNoiseDb(1.0);
        generator.SetLevelDbm(-20.0);
        const double drawn = generator.DrawnErrorDb();
        QVERIFY(drawn != 0.0);
        generator.SetOutput(true);
        generator.SetFrequencyHz(2e9);
        QCOMPARE(generator.DrawnErrorDb(), drawn);
        QCOMPARE(generator.AppliedLevelDbm(), -20.0 + drawn);
        // No noise, no draw.
        generator.SetNoiseDb(0.0);
        generator.SetLevelDbm(-20.0);
        QCOMPARE(generator.AppliedLevelDbm(), -20.0);
    }

    void cutsLines() {
        ScpiLineReader reader;
        QList<QByteArray> lines;
        int overruns = 0;
        const auto feed = [&](QByteArrayView bytes) {
            while (const auto piece = reader.Next(bytes)) {
                if (piece->overrun) {
                    ++overruns;
                } else {
                    lines << piece->line;
                }
            }
        };
        feed("*IDN?\r\nPOW -");
        feed("20\n\nOUTP");
        QCOMPARE(lines, (QList<QByteArray>{"*IDN?", "POW -20", ""}));
        feed(QByteArray(ScpiLineReader::MaxLineBytes, 'X'));
        feed("X\nOUTP ON\n");
        QCOMPARE(overruns, 1);
        QCOMPARE(lines.last(), QByteArray("OUTP ON"));
        QVERIFY(!reader.Endless());
        // A line that never ends.
        const QByteArray chunk(4096, 'Y');
        for (qsizetype sent = 0; sent <= ScpiLineReader::MaxDiscardBytes + chunk.size();
             sent += chunk.size()) {
            feed(chunk);
        }
        QVERIFY(reader.Endless());
        feed("\n*IDN?\n");
        QCOMPARE(lines.last(), QByteArray("OUTP ON"));
    }

    void sessionJoinsAnswersPerLine() {
        GeneratorBench b;
        b.session.Receive("*IDN?;*OPC?\nPOW -10\n");
        b.session.Receive("POW?\n");
        QCOMPARE(b.sent.size(), 2);
        QVERIFY(b.sent.at(0).endsWith(";1\n"));
        QCOMPARE(b.sent.at(1), QByteArray("-1.00000E+01\n"));
        // A line too long is dropped with -363; the next one runs.
        b.session.Receive(QByteArray(ScpiLineReader::MaxLineBytes + 1, 'X') + "\nSYST:ERR?\n");
        QVERIFY(b.sent.last().startsWith("-363,"));
        QVERIFY(!b.session.Abusive());
        // Nothing but nonsense, line after line.
        for (int i = 0; i < GeneratorSession::StrikeLimit; ++i) {
            b.session.Receive("NONSENSE\n");
        }
        QVERIFY(b.session.Abusive());
    }

    void servesClientsOverTcp() {
        RfSource rf;
        SimulatedGenerator generator(rf);
        GeneratorServer server(generator);
        QString error;
        QVERIFY2(server.Listen(QHostAddress::LocalHost, 0, error), qPrintable(error));
        QVERIFY(server.Port() != 0);

        Client first(server.Port());
        Client second(server.Port());
        QVERIFY(first.Connected() && second.Connected());
        QTRY_COMPARE(server.ClientCount(), 2);
        QVERIFY(first.Ask("*IDN?").startsWith("Wattline,Simulated signal generator,"));
        // One generator: what one client sets, the other sees, and the meter's input follows.
        QCOMPARE(first.Ask("FREQ 433.92 MHZ;POW -20;OUTP ON;*OPC?"), QByteArray("1"));
        QCOMPARE(second.Ask("FREQ?;POW?;OUTP?"), QByteArray("4.339200000E+08;-2.00000E+01;1"));
        QCOMPARE(rf.FrequencyHz(), 433.92e6);
        QCOMPARE(rf.LevelDbm(), -20.0);
        QCOMPARE(Number(second.Ask("SIM:LEV:ACT?")), -20.0);
        // Each client has its own error queue.
        first.Write("POW 99\n");
        QCOMPARE(second.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
        QCOMPARE(first.Ask("SYST:ERR?"), QByteArray("-222,\"Data out of range;99\""));
        // Lines that arrive in pieces, and several in one write.
        first.Write("PO");
        QTest::qWait(20);
        first.Write("W?\r\nOUTP?\n");
        QCOMPARE(first.Line(), QByteArray("-2.00000E+01"));
        QCOMPARE(first.Line(), QByteArray("1"));

        // An over-long line is dropped with -363; the connection stays and answers.
        first.Write(QByteArray(3 * ScpiLineReader::MaxLineBytes, 'X') + '\n');
        QCOMPARE(first.Ask("SYST:ERR?").left(5), QByteArray("-363,"));
        QCOMPARE(first.Ask("*OPC?"), QByteArray("1"));

        // A line that never ends closes that client's connection only.
        const QByteArray flood(16 * 1024, 'Z');
        for (qsizetype sent = 0; sent <= ScpiLineReader::MaxDiscardBytes + 2 * flood.size() &&
                                 second.Socket().state() == QAbstractSocket::ConnectedState;
             sent += flood.size()) {
            second.Write(flood);
            QTest::qWait(5);
        }
        QTRY_COMPARE(server.ClientCount(), 1);
        QCOMPARE(first.Ask("OUTP OFF;SIM:LEV:ACT?"), QByteArray("-9.00000E+01"));
        QCOMPARE(rf.LevelDbm(), RfSource::MinimumLevelDbm);

        // A client that goes away is removed.
        first.Socket().disconnectFromHost();
        QTRY_COMPARE(server.ClientCount(), 0);
    }

    void keepsTheOrderWhileEventsRunInACommand() {
        RfSource rf;
        SimulatedGenerator generator(rf);
        GeneratorServer server(generator);
        QString error;
        QVERIFY(server.Listen(QHostAddress::LocalHost, 0, error));
        Client client(server.Port());
        QVERIFY(client.Connected());
        // What listens to the generator lets events run (as a calibration run in this process
        // does), and the client's next line arrives meanwhile: it runs after the line before.
        bool asked = false;
        connect(&generator, &SimulatedGenerator::changed, this, [&] {
            if (!asked && generator.LevelDbm() == -10.0) {
                asked = true;
                client.Write("OUTP?\n");
                QTest::qWait(100);
            }
        });
        client.Write("POW -10\nOUTP ON\n");
        QCOMPARE(client.Line(), QByteArray("1"));
        QVERIFY(asked);
    }

    void refusesAPortInUse() {
        RfSource rf;
        SimulatedGenerator generator(rf);
        GeneratorServer first(generator);
        QString error;
        QVERIFY(first.Listen(QHostAddress::LocalHost, 0, error));
        GeneratorServer second(generator);
        QVERIFY(!second.Listen(QHostAddress::LocalHost, first.Port(), error));
        QVERIFY2(error.contains(QString::number(first.Port())), qPrintable(error));
    }

    void limitsClients() {
        RfSource rf;
        SimulatedGenerator generator(rf);
        GeneratorServer server(generator);
        QString error;
        QVERIFY(server.Listen(QHostAddress::LocalHost, 0, error));
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < GeneratorServer::MaxClients; ++i) {
            clients.push_back(std::make_unique<Client>(server.Port()));
            QCOMPARE(clients.back()->Ask("*OPC?"), QByteArray("1"));
        }
        Client extra(server.Port());
        QTRY_VERIFY(extra.Socket().state() == QAbstractSocket::UnconnectedState);
        QCOMPARE(server.ClientCount(), GeneratorServer::MaxClients);
    }

    void panelShowsTheGenerator() {
        SimulatedD2xx simulator;
        SimulatorPanel panel(simulator);
        SimulatedGenerator generator(simulator.Rf());
        panel.FollowGenerator(generator);
        auto* line = panel.findChild<QLabel*>(QStringLiteral("lblGenerator"));
        QVERIFY(line != nullptr);
        QVERIFY2(line->text().contains(QStringLiteral("output off")), qPrintable(line->text()));
        // The panel only shows the level: it cannot set one against the generator.
        auto* box = panel.findChild<QDoubleSpinBox*>(QStringLiteral("spnLevel"));
        QVERIFY(!box->isEnabled());
        QVERIFY(!panel.findChild<QSlider*>(QStringLiteral("sldLevel"))->isEnabled());
        QCOMPARE(box->value(), RfSource::MinimumLevelDbm);
        generator.SetLevelDbm(-12.5);
        generator.SetOutput(true);
        QVERIFY2(line->text().contains(QStringLiteral("-12.50 dBm")), qPrintable(line->text()));
        QVERIFY(line->text().contains(QStringLiteral("output on")));
        QCOMPARE(box->value(), -12.5);
    }
};

QTEST_MAIN(TestScpiSimGenerator)
#include "test_scpi_sim_generator.moc"
