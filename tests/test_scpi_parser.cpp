#include "remote/ScpiCommands.h"
#include "remote/ScpiDataFormat.h"
#include "remote/ScpiErrorQueue.h"
#include "remote/ScpiNumeric.h"
#include "remote/ScpiParameters.h"
#include "remote/ScpiParser.h"
#include "remote/StatusRegisters.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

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
        if (command.suffix != 1) {
            text += QStringLiteral("#%1").arg(command.suffix);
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
        // A header without a leading colon continues the previous one's path.
        row("relative to the path", "SENS:CORR:OFFS 1;OFFS?", {"SetOffset(1)", "Offset?"});
        row("path from a long form", "SENSe:AVERage:COUNt 4;COUN?;STAT OFF",
            {"SetAverageCount(4)", "AverageCount?", "SetAverageState(OFF)"});
        row("path without its optional root", "CORR:OFFS 2;GAIN2 3",
            {"SetOffset(2)", "SetOffset(3)"});
        row("from the root when the path has no such command", "SENS:RANG 3;SENS:RANG?",
            {"SetRange(3)", "Range?"});
        row("leading colon back to the root", "TRIG:SOUR BUS;:COUN?",
            {"SetTriggerSource(BUS)", "error -113"});
        row("common command resets the path", "TRIG:SOUR BUS;*CLS;COUN?",
            {"SetTriggerSource(BUS)", "ClearStatus", "error -113"});
        row("path of a status register", "STAT:OPER:ENAB 16;COND?",
            {"SetOperationEnable(16)", "OperationCondition?"});
        row("a query's limit", "SENS:AVER:COUN? MAX", {"AverageCount?(MAX)"});
        row("query without limits takes none", "*IDN? MAX", {"error -108"});
        row("format with its length", "FORM REAL,32", {"SetDataFormat(REAL|32)"});
        row("array fetch beside the scalar one", "FETC:ARR?;FETC?", {"FetchArray?", "Fetch?"});
        row("array's numbers in the array's path", "FETC:ARR?;ARR:SEQ?;FETCH:POW:ARRAY:SEQUENCE?",
            {"FetchArray?", "FetchArraySequence?", "FetchArraySequence?"});
        row("measure with its configuration", "MEAS? -20DBM,3", {"Measure?(-20DBM|3)"});
        row("bus trigger", "*TRG;TRIG", {"BusTrigger", "TriggerNow"});
        row("relative reference", "CALC:REL:MAGN?;CALC:REL?", {"Reference?", "Relative?"});
        // A "#" mnemonic takes a channel's number; none is channel 1.
        row("channel on a measurement", "MEAS2?;FETC2?;READ1?",
            {"Measure?#2", "Fetch?#2", "Read?"});
        row("channel on a long form", "MEASURE2:SCALAR:POWER:AC?", {"Measure?#2"});
        row("channel on the optional root", "SENS2:FREQ 1GHZ;SENSE3:RANG?",
            {"SetFrequency#2(1GHZ)", "Range?#3"});
        row("channel kept by the path", "SENS2:CORR:OFFS 1;OFFS?", {"SetOffset#2(1)", "Offset?#2"});
        row("channel on a fetch's array", "FETC2:ARR?;INIT2;ABOR2",
            {"FetchArray?#2", "Initiate#2", "Abort#2"});
        row("leading zeros", "MEAS02?", {"Measure?#2"});
        row("channel 0", "MEAS0?", {"error -114"});
        row("beyond the last channel", "FETC17?;FETC16?", {"error -114", "Fetch?#16"});
        row("more digits than any channel", "SENS001:RANG?;SENS0001:RANG?",
            {"Range?", "error -114"});
        row("no suffix where none is taken", "*IDN2?;SYST2:ERR?;CALC:LIM2:FAIL?",
            {"error -113", "error -113", "error -113"});
        row("a suffix only after the whole mnemonic", "MEA2?;MEASU2?",
            {"error -113", "error -113"});
        row("a name's own digit is no suffix", "CORR:GAIN2 3;CORR:GAIN 3",
            {"SetOffset(3)", "error -113"});
        row("coupler ports", "CALC:MATH:COUP1 20;COUP2?;CALC:MATH:SWR?",
            {"SetCoupling(20)", "Coupling?#2", "MathSwr?"});
    }
    void parsesLines() {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, parsed);
        const ScpiParser parser(MeterCommandForms());
        QCOMPARE(Describe(parser.ParseLine(line)), parsed);
    }

    void overlongMnemonicIsASyntaxError() {
        const ScpiParser parser(MeterCommandForms());
        // One character over the limit. The name is not in the table either, so -102 instead of
        // -113 shows that the length check takes precedence over the lookup.
        const QByteArray header(ScpiParser::MaxMnemonic + 1, 'A');
        QCOMPARE(Describe(parser.ParseLine(header + '?')), QStringList{"error -102"});
    }

    void errorsNameWhatWasSent() {
        const ScpiParser parser(MeterCommandForms());
        const QList<ScpiParsed> parsed = parser.ParseLine("FOO:BAR? 1");
        QCOMPARE(parsed.size(), 1);
        // The detail is the header with its question mark but without the parameter: the 1 that
        // was sent does not appear.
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
        // Qt's own text-to-double conversion accepts inf and nan, so the reader has to refuse them
        // itself; otherwise a setting could become infinite or not a number.
        QTest::newRow("infinity") << QByteArray("inf") << false << 0.0;
        QTest::newRow("not a number") << QByteArray("nan") << false << 0.0;
        QTest::newRow("hex") << QByteArray("0x10") << false << 0.0;
        QTest::newRow("exponent without digits") << QByteArray("1E") << false << 0.0;
        // The largest double is about 1.8E308. A value beyond it is refused instead of being
        // turned into infinity.
        QTest::newRow("overflow") << QByteArray("1E999") << false << 0.0;
        // This reader knows no units; the same text is accepted by NumericValue when it is told to
        // expect decibels.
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
        // The exponent is read before the suffix: 2.4E3 times 1E6 is 2.4E9 Hz.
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
            // QCOMPARE on doubles allows a tiny relative difference, so rounding from scaling by
            // the suffix does not fail a row.
            QCOMPARE(*parsed, hz);
        }
    }

    // Numbers with MIN, MAX, DEF and unit suffixes, in the unit's base; -104 for what is no
    // number of the kind, -222 beyond the limits, -224 for DEF without a default.
    void numericValues_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("error");
        // The enums travel as int because the columns are declared as int. Rows without an error
        // rely on NoError being 0, which is what the test checks to tell the two kinds of row
        // apart.
        const auto row = [](const char* name, const char* text, ScpiUnit unit, double value,
                            ScpiCode error = ScpiCode::NoError) {
            QTest::newRow(name) << QByteArray(text) << static_cast<int>(unit) << value
                                << static_cast<int>(error);
        };
        row("plain", "3", ScpiUnit::Decibel, 3.0);
        row("dB", "3DB", ScpiUnit::Decibel, 3.0);
        row("dB after a blank", "3 db", ScpiUnit::Decibel, 3.0);
        // MIN, MAX and DEF resolve to the decibel limits set up in numericValues, -10, 10 and 1;
        // change the two together.
        row("MIN", "MIN", ScpiUnit::Decibel, -10.0);
        row("MAXimum", "maximum", ScpiUnit::Decibel, 10.0);
        row("DEF", "DEF", ScpiUnit::Decibel, 1.0);
        row("dBm", "-20DBM", ScpiUnit::Power, -20.0);
        row("plain power is dBm", "-20", ScpiUnit::Power, -20.0);
        // With W the M is milli, whereas with HZ it is mega. 10 mW is 10 * log10(10) = 10 dBm; in
        // the next rows 1 uW is 0.001 mW, so -30 dBm, and 1 W is 1000 mW, so 30 dBm.
        row("10 mW", "10MW", ScpiUnit::Power, 10.0);
        row("1 uW", "1UW", ScpiUnit::Power, -30.0);
        row("1 W", "1 W", ScpiUnit::Power, 30.0);
        // The conversion assumes 50 ohms: 1 mW there is about 0.2236 V, or 223607 uV, and 20 *
        // log10 of that is 106.9897 dBuV, hence 0 dBm.
        row("dBuV", "106.98970004336DBUV", ScpiUnit::Power, 0.0);
        row("hertz", "1E9HZ", ScpiUnit::Frequency, 1e9);
        row("MHZ is mega", "433MHZ", ScpiUnit::Frequency, 433e6);
        row("suffix of another unit", "3DBM", ScpiUnit::Decibel, 0.0, ScpiCode::DataTypeError);
        row("suffix on a plain number", "3DB", ScpiUnit::None, 0.0, ScpiCode::DataTypeError);
        row("dangling exponent", "1E", ScpiUnit::Decibel, 0.0, ScpiCode::DataTypeError);
        row("word", "LOTS", ScpiUnit::Decibel, 0.0, ScpiCode::DataTypeError);
        row("beyond the maximum", "11", ScpiUnit::Decibel, 0.0, ScpiCode::DataOutOfRange);
        // Zero and negative watts have no logarithm and so no level in dBm. Number and suffix are
        // well formed, so the answer is out of range, -222, and not a wrong type.
        row("no power", "0W", ScpiUnit::Power, 0.0, ScpiCode::DataOutOfRange);
        row("negative power", "-1MW", ScpiUnit::Power, 0.0, ScpiCode::DataOutOfRange);
    }
    void numericValues() {
        QFETCH(QByteArray, text);
        QFETCH(int, unit);
        QFETCH(double, value);
        QFETCH(int, error);
        // Limits are given in the unit's base, so a power in watts is compared after its
        // conversion to dBm. This first set serves both power and plain numbers.
        const ScpiLimits limits{-50.0, 50.0, 1.0};
        const ScpiLimits decibels{-10.0, 10.0, 1.0};
        const ScpiLimits hertz{1e3, 1e11, 1e9};
        const auto kind = static_cast<ScpiUnit>(unit);
        const std::variant<double, ScpiCode> parsed =
            NumericValue(text, kind,
                         kind == ScpiUnit::Decibel     ? decibels
                         : kind == ScpiUnit::Frequency ? hertz
                                                       : limits);
        // Error rows compare the code alone; their value column is a filler, and reading a double
        // from a variant that holds a code would throw.
        if (error != 0) {
            QCOMPARE(static_cast<int>(std::get<ScpiCode>(parsed)), error);
            return;
        }
        QVERIFY(std::holds_alternative<double>(parsed));
        // The tolerance is 1e-9 absolute up to 1 and relative above it, about 0.43 Hz at 433 MHz.
        // The absolute part is needed for the dBuV row, whose expected 0 leaves a relative
        // comparison no room for rounding.
        QVERIFY2(std::fabs(std::get<double>(parsed) - value) < 1e-9 * std::max(1.0, value),
                 qPrintable(QString::number(std::get<double>(parsed), 'g', 17)));
    }

    void defaultOfASettingWithout() {
        const ScpiLimits range{1, 4, std::nullopt};
        QCOMPARE(std::get<ScpiCode>(NumericValue("DEF", ScpiUnit::None, range)),
                 ScpiCode::IllegalParameterValue);
        QCOMPARE(LimitValue("MAX", range), std::optional<double>(4.0));
        QCOMPARE(LimitValue("DEF", range), std::nullopt);
        // LimitValue understands the limit words alone: a number gives nothing, even one equal to
        // the maximum.
        QCOMPARE(LimitValue("4", range), std::nullopt);
    }

    // Arrays as the client's format asks: ASCII, or IEEE 488.2 definite-length blocks of IEEE 754
    // values in either byte order; a level that is not there is SCPI's 9.91E37 in every one.
    void formattedValues_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<QByteArray>("expected");
        // The expected bytes are built in a fixed order, so the rows hold on hosts of either
        // endianness.
        const auto bigFloat = [](float v) {
            QByteArray b(4, 0);
            qToBigEndian(v, b.data());
            return b;
        };
        const auto littleDouble = [](double v) {
            QByteArray b(8, 0);
            qToLittleEndian(v, b.data());
            return b;
        };
        QTest::newRow("ASCII") << static_cast<int>(ScpiDataFormat::Type::Ascii) << false
                               << QByteArray("-2.00000E+01,1.25000E-03,9.91E+37");
        // In the block header the first digit tells how many length digits follow: #212 is two
        // digits, 12 bytes, for three floats of four bytes. The doubles below need 24 bytes, hence
        // #224.
        QTest::newRow("REAL,32 normal")
            << static_cast<int>(ScpiDataFormat::Type::Real32) << false
            << QByteArray("#212") + bigFloat(-20.0f) + bigFloat(1.25e-3f) + bigFloat(9.91e37f);
        QTest::newRow("REAL,64 swapped") << static_cast<int>(ScpiDataFormat::Type::Real64) << true
                                         << QByteArray("#224") + littleDouble(-20.0) +
                                                littleDouble(1.25e-3) + littleDouble(9.91e37);
    }
    void formattedValues() {
        QFETCH(int, type);
        QFETCH(bool, swapped);
        QFETCH(QByteArray, expected);
        const ScpiDataFormat format{static_cast<ScpiDataFormat::Type>(type), swapped};
        // NaN marks the level that is not there and has to come out as 9.91E37, never as a NaN bit
        // pattern.
        const std::vector<double> values{-20.0, 1.25e-3, std::nan("")};
        QCOMPARE(FormattedValues(values, format), expected);
    }

    void blockLengthHeaders() {
        const ScpiDataFormat real32{ScpiDataFormat::Type::Real32, false};
        // An empty block still has its header: one length digit, and that digit is 0.
        QCOMPARE(FormattedValues({}, real32), QByteArray("#10"));
        // 250000 floats of 4 bytes are 1000000 bytes, a length of seven digits. The header is then
        // 9 characters: the hash sign, the 7 and the seven digits.
        const std::vector<double> many(250000, -20.0);
        const QByteArray block = FormattedValues(many, real32);
        QVERIFY(block.startsWith("#71000000"));
        QCOMPARE(block.size(), 9 + 1000000);
        // The default format is ASCII, which has no header, so no values give an empty text.
        QCOMPARE(FormattedValues({}, ScpiDataFormat{}), QByteArray());
    }

    // The status byte from the registers: the error queue, QUES and OPER summaries through their
    // enables, the standard events through *ESE, and the service request through *SRE.
    void statusByte() {
        ScpiErrorQueue errors;
        StatusRegisters status;
        QCOMPARE(status.StatusByte(errors, false), 0);
        QCOMPARE(status.StatusByte(errors, true), StatusRegisters::MessageAvailableBit);
        errors.Push({ScpiCode::UndefinedHeader, {}});
        errors.Push({ScpiCode::DataOutOfRange, {}});
        // The two errors also raise standard events, but with nothing enabled yet those stay out
        // of the status byte.
        QCOMPARE(status.StatusByte(errors, false), StatusRegisters::ErrorQueueBit);
        status.SetEventEnable(1 << 5);
        QCOMPARE(status.StatusByte(errors, false),
                 StatusRegisters::ErrorQueueBit | StatusRegisters::EventSummaryBit);
        // The service request bit is the result of this mask and cannot enable itself, so it is
        // dropped when the mask is stored, as the next check shows.
        status.SetServiceEnable(StatusRegisters::EventSummaryBit |
                                StatusRegisters::ServiceRequestBit);
        QCOMPARE(status.ServiceEnable(), StatusRegisters::EventSummaryBit);
        QCOMPARE(status.StatusByte(errors, false), StatusRegisters::ErrorQueueBit |
                                                       StatusRegisters::EventSummaryBit |
                                                       StatusRegisters::ServiceRequestBit);
        // Command error (bit 5) and execution error (bit 4), read once.
        QCOMPARE(status.TakeStandardEvents(errors), (1 << 5) | (1 << 4));
        QCOMPARE(status.TakeStandardEvents(errors), 0);
        // The condition comes and goes before anything is enabled. The event it leaves behind
        // stays latched, so enabling the bit afterwards still raises the summary while the
        // condition is already 0.
        status.questionable.SetCondition(StatusRegisters::PowerBit);
        status.questionable.SetCondition(0);
        QCOMPARE(status.questionable.Condition(), 0);
        QCOMPARE(status.StatusByte(errors, false) & StatusRegisters::QuestionableSummaryBit, 0);
        status.questionable.SetEnable(StatusRegisters::PowerBit);
        QVERIFY(status.StatusByte(errors, false) & StatusRegisters::QuestionableSummaryBit);
        status.operation.SetEnable(StatusRegisters::MeasuringBit);
        status.operation.SetCondition(StatusRegisters::MeasuringBit);
        QVERIFY(status.StatusByte(errors, false) & StatusRegisters::OperationSummaryBit);
        // Clear empties the queue and the latched events but keeps the enable masks; it takes
        // Preset to set the questionable enable back to 0.
        status.Clear(errors);
        QCOMPARE(status.StatusByte(errors, false), 0);
        QCOMPARE(errors.Size(), std::size_t{0});
        QCOMPARE(status.questionable.Enable(), StatusRegisters::PowerBit);
        status.Preset();
        QCOMPARE(status.questionable.Enable(), 0);
    }

    void wordParameters() {
        QCOMPARE(BooleanParameter("on"), std::optional<bool>(true));
        QCOMPARE(BooleanParameter("OFF"), std::optional<bool>(false));
        QCOMPARE(BooleanParameter("1"), std::optional<bool>(true));
        QCOMPARE(BooleanParameter("0"), std::optional<bool>(false));
        QCOMPARE(BooleanParameter("2"), std::nullopt);
        QCOMPARE(BooleanParameter("ONN"), std::nullopt);
        // The result is the index in the list of choices, so the order of that list is part of the
        // caller's contract. Case is ignored, but the whole word must match: WATT is not W.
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
        // A quote of the other kind is ordinary text and needs no doubling.
        QTest::newRow("other quote inside") << QByteArray("'a\"b'") << true << QByteArray("a\"b");
        QTest::newRow("empty string") << QByteArray("\"\"") << true << QByteArray("");
        QTest::newRow("no quotes") << QByteArray("abc") << false << QByteArray();
        // One character cannot be both the opening and the closing quote, so comparing the first
        // and last characters would not be enough.
        QTest::newRow("quote alone") << QByteArray("\"") << false << QByteArray();
        QTest::newRow("unclosed") << QByteArray("\"abc") << false << QByteArray();
        QTest::newRow("mixed quotes") << QByteArray("\"abc'") << false << QByteArray();
        // A quote of the string's own kind has to be doubled inside it; left single, it would end
        // the string before the b.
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
        // Five errors more than fit are pushed, numbered in their detail so that the reads below
        // show which ones were kept.
        for (std::size_t i = 0; i < ScpiErrorQueue::Capacity + 5; ++i) {
            queue.Push({ScpiCode::SyntaxError, QByteArray::number(static_cast<int>(i))});
        }
        QCOMPARE(queue.Size(), ScpiErrorQueue::Capacity);
        QCOMPARE(queue.Next().Formatted(), QByteArray("-102,\"Syntax error;0\""));
        // The oldest errors survive: number 0 was read above and the loop reads up to Capacity -
        // 2. The last place holds the overflow entry instead of the error that came there, and
        // later errors are dropped.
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
        // The detail holds a quote, a control character and more text than an answer should carry.
        // The quote has to come out doubled, or it would end the client's string early, and the
        // control character as a question mark.
        const ScpiError error{ScpiCode::DataTypeError,
                              QByteArray("a\"b\x07") + QByteArray(80, 'x')};
        const QByteArray text = error.Formatted();
        QVERIFY(text.startsWith("-104,\"Data type error;a\"\"b?x"));
        QVERIFY(text.endsWith("x\""));
        // Uncut, the text would be 108 characters: 22 up to the semicolon, 5 for the start of the
        // detail, 80 x and the closing quote. Under 90 shows that the detail is shortened, while
        // the check above shows that the closing quote is kept.
        QVERIFY(text.size() < 90);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The include
// below it is needed because a class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestScpiParser)
#include "test_scpi_parser.moc"
