#include "remote/ScpiCommands.h"
#include "remote/ScpiErrorQueue.h"
#include "remote/ScpiParameters.h"
#include "remote/ScpiParser.h"

#include <QtTest>

namespace {

// A parsed line written out for comparison: "Measure?", "SetOffset(3.5)", "error -113".
QStringList Describe(const QList<ScpiParsed>& parsed) {
    static const QMetaEnum names = QMetaEnum::fromType<MeterCommand>();
    QStringList out;
    for (const ScpiParsed& unit : parsed) {
        if (const auto* error = std::get_if<ScpiError>(&unit)) {
            out << QStringLiteral("error %1").arg(static_cast<int>(error->code));
            continue;
        }
        const auto& command = std::get<ScpiCommand>(unit);
        QString text = QString::fromLatin1(names.valueToKey(command.id));
        if (command.query) {
            text += QLatin1Char('?');
        }
        if (!command.parameters.isEmpty()) {
            QStringList parameters;
            for (const QByteArray& p : command.parameters) {
                parameters << QString::fromLatin1(p);
            }
            text += QLatin1Char('(') + parameters.join(QLatin1Char('|')) + QLatin1Char(')');
        }
        out << text;
    }
    return out;
}

} // namespace

// The SCPI parser on the meter's command table, the parameter readers and the error queue:
// no sockets, no meter.
class TestScpiParser : public QObject {
    Q_OBJECT
private slots:
    void parsesLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("parsed");
        const auto row = [](const char* name, const char* line, QStringList parsed) {
            QTest::newRow(name) << QByteArray(line) << parsed;
        };
        row("common query", "*IDN?", {"Identify?"});
        row("common query, lower case", "*idn?", {"Identify?"});
        row("short form", "MEAS:POW?", {"Measure?"});
        row("long form, mixed case", "Measure:Power?", {"Measure?"});
        row("every optional node", ":MEASure:SCALar:POWer:AC?", {"Measure?"});
        row("optional nodes left out", "MEAS?", {"Measure?"});
        row("read and fetch", "READ?;FETC?", {"Read?", "Fetch?"});
        row("optional first node", "CORR:OFFS 3.5", {"SetOffset(3.5)"});
        row("with SENSe", "SENSe:CORRection:OFFSet:MAGNitude -10", {"SetOffset(-10)"});
        row("setting and its query", "SENS:RANG 3;SENS:RANG?", {"SetRange(3)", "Range?"});
        row("several on one line, blanks", "  UNIT:POW W ;  *RST;SYST:ERR? ",
            {"SetUnit(W)", "Reset", "NextError?"});
        row("empty commands skipped", ";;*CLS;;", {"ClearStatus"});
        row("empty line", "", {});
        row("tab before the parameter", "SENS:AVER:COUN\t16", {"SetAverageCount(16)"});
        row("quoted semicolon stays a parameter", "UNIT:POW 'a;b';*OPC?",
            {"SetUnit('a;b')", "OperationComplete?"});
        row("doubled quote inside a string", "UNIT:POW \"a\"\";b\"", {"SetUnit(\"a\"\";b\")"});
        row("token with a comma inside", "SYST:AUTH \"a,b\";SYST:ERR?",
            {"Authenticate(\"a,b\")", "NextError?"});
        row("partial mnemonic is not a form", "MEASU:POW?", {"error -113"});
        row("unknown header", "FOO:BAR 1", {"error -113"});
        row("query of a setting-only command", "*RST?", {"error -113"});
        row("setting form of a query-only command", "*IDN", {"error -113"});
        row("missing parameter", "SENS:RANG", {"error -109"});
        row("parameter not allowed", "*IDN? 5", {"error -108"});
        row("too many parameters", "UNIT:POW W,DBM", {"error -108"});
        row("empty parameter", "UNIT:POW W,", {"error -102"});
        row("double colon", "MEAS::POW?", {"error -102"});
        row("no blank before the parameter", "SENS:RANG?3", {"error -102"});
        row("control character", "*IDN?\x01", {"error -102"});
        row("byte above ASCII", "*IDN\xe9?", {"error -102"});
        row("unterminated string", "UNIT:POW 'W", {"error -102"});
        row("mnemonic starting with a digit", "1MEAS?", {"error -102"});
        row("lone star", "*", {"error -102"});
        row("error does not stop the rest", "BAD;*IDN?", {"error -113", "Identify?"});
    }
    void parsesLines() {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, parsed);
        const ScpiParser parser(MeterCommandForms());
        QCOMPARE(Describe(parser.ParseLine(line)), parsed);
    }

    void overlongMnemonicIsASyntaxError() {
        const ScpiParser parser(MeterCommandForms());
        const QByteArray header(ScpiParser::MaxMnemonic + 1, 'A');
        QCOMPARE(Describe(parser.ParseLine(header + '?')), QStringList{"error -102"});
    }

    void errorsNameWhatWasSent() {
        const ScpiParser parser(MeterCommandForms());
        const QList<ScpiParsed> parsed = parser.ParseLine("FOO:BAR? 1");
        QCOMPARE(parsed.size(), 1);
        QCOMPARE(std::get<ScpiError>(parsed[0]).Formatted(),
                 QByteArray("-113,\"Undefined header;FOO:BAR?\""));
    }

    void numericParameters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << QByteArray("3") << true << 3.0;
        QTest::newRow("signed decimal") << QByteArray("-12.5") << true << -12.5;
        QTest::newRow("leading point") << QByteArray(".5") << true << 0.5;
        QTest::newRow("trailing point") << QByteArray("+2.") << true << 2.0;
        QTest::newRow("exponent") << QByteArray("1.5E-3") << true << 1.5e-3;
        QTest::newRow("lower-case exponent") << QByteArray("2e2") << true << 200.0;
        QTest::newRow("word") << QByteArray("ten") << false << 0.0;
        QTest::newRow("infinity") << QByteArray("inf") << false << 0.0;
        QTest::newRow("not a number") << QByteArray("nan") << false << 0.0;
        QTest::newRow("hex") << QByteArray("0x10") << false << 0.0;
        QTest::newRow("exponent without digits") << QByteArray("1E") << false << 0.0;
        QTest::newRow("overflow") << QByteArray("1E999") << false << 0.0;
        QTest::newRow("unit suffix") << QByteArray("3DB") << false << 0.0;
        QTest::newRow("sign alone") << QByteArray("-") << false << 0.0;
    }
    void numericParameters() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const std::optional<double> parsed = NumericParameter(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(*parsed, value);
        }
    }

    // Frequencies with SCPI's suffixes; MHZ is megahertz.
    void frequencyParameters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("hz");
        QTest::newRow("plain hertz") << QByteArray("145000000") << true << 145e6;
        QTest::newRow("exponent") << QByteArray("433E6") << true << 433e6;
        QTest::newRow("HZ") << QByteArray("1000HZ") << true << 1000.0;
        QTest::newRow("kHz with a blank") << QByteArray("100 kHz") << true << 100e3;
        QTest::newRow("MHZ is mega") << QByteArray("433 MHZ") << true << 433e6;
        QTest::newRow("MAHZ") << QByteArray("433mahz") << true << 433e6;
        QTest::newRow("GHz, decimals") << QByteArray("1.296GHz") << true << 1.296e9;
        QTest::newRow("exponent and suffix") << QByteArray("2.4E3MHZ") << true << 2.4e9;
        QTest::newRow("unknown suffix") << QByteArray("433 MEG") << false << 0.0;
        QTest::newRow("suffix alone") << QByteArray("GHZ") << false << 0.0;
        QTest::newRow("dangling exponent") << QByteArray("1E") << false << 0.0;
        QTest::newRow("not a number") << QByteArray("nan") << false << 0.0;
    }
    void frequencyParameters() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(double, hz);
        const std::optional<double> parsed = FrequencyParameter(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(*parsed, hz);
        }
    }

    void wordParameters() {
        QCOMPARE(BooleanParameter("on"), std::optional<bool>(true));
        QCOMPARE(BooleanParameter("OFF"), std::optional<bool>(false));
        QCOMPARE(BooleanParameter("1"), std::optional<bool>(true));
        QCOMPARE(BooleanParameter("0"), std::optional<bool>(false));
        QCOMPARE(BooleanParameter("2"), std::nullopt);
        QCOMPARE(BooleanParameter("ONN"), std::nullopt);
        QCOMPARE(ChoiceParameter("w", {"DBM", "W"}), std::optional<int>(1));
        QCOMPARE(ChoiceParameter("Table", {"QUICK", "TABLE"}), std::optional<int>(1));
        QCOMPARE(ChoiceParameter("WATT", {"DBM", "W"}), std::nullopt);
    }

    void stringParameters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("double quotes") << QByteArray("\"ab c\"") << true << QByteArray("ab c");
        QTest::newRow("single quotes") << QByteArray("'abc'") << true << QByteArray("abc");
        QTest::newRow("doubled quote") << QByteArray("\"a\"\"b\"") << true << QByteArray("a\"b");
        QTest::newRow("other quote inside") << QByteArray("'a\"b'") << true << QByteArray("a\"b");
        QTest::newRow("empty string") << QByteArray("\"\"") << true << QByteArray("");
        QTest::newRow("no quotes") << QByteArray("abc") << false << QByteArray();
        QTest::newRow("quote alone") << QByteArray("\"") << false << QByteArray();
        QTest::newRow("unclosed") << QByteArray("\"abc") << false << QByteArray();
        QTest::newRow("mixed quotes") << QByteArray("\"abc'") << false << QByteArray();
        QTest::newRow("single quote inside") << QByteArray("\"a\"b\"") << false << QByteArray();
    }
    void stringParameters() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, value);
        const std::optional<QByteArray> parsed = StringParameter(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(*parsed, value);
        }
    }

    void errorQueueKeepsOrderAndReportsOverflow() {
        ScpiErrorQueue queue;
        QCOMPARE(queue.Next().Formatted(), QByteArray("0,\"No error\""));
        for (std::size_t i = 0; i < ScpiErrorQueue::Capacity + 5; ++i) {
            queue.Push({ScpiCode::SyntaxError, QByteArray::number(static_cast<int>(i))});
        }
        QCOMPARE(queue.Size(), ScpiErrorQueue::Capacity);
        QCOMPARE(queue.Next().Formatted(), QByteArray("-102,\"Syntax error;0\""));
        for (std::size_t i = 1; i < ScpiErrorQueue::Capacity - 1; ++i) {
            QCOMPARE(queue.Next().detail, QByteArray::number(static_cast<int>(i)));
        }
        QCOMPARE(queue.Next().Formatted(), QByteArray("-350,\"Queue overflow\""));
        QCOMPARE(queue.Next().code, ScpiCode::NoError);
        // Room again after reading: the next error is kept as it is.
        queue.Push({ScpiCode::DataOutOfRange, {}});
        queue.Clear();
        QCOMPARE(queue.Next().code, ScpiCode::NoError);
    }

    void errorDetailIsSanitised() {
        const ScpiError error{ScpiCode::DataTypeError,
                              QByteArray("a\"b\x07") + QByteArray(80, 'x')};
        const QByteArray text = error.Formatted();
        QVERIFY(text.startsWith("-104,\"Data type error;a\"\"b?x"));
        QVERIFY(text.endsWith("x\""));
        QVERIFY(text.size() < 90);
    }
};

QTEST_GUILESS_MAIN(TestScpiParser)
#include "test_scpi_parser.moc"
