/*
 * Checks how losses in front of a sensor are built, summed, described and stored as JSON. Most
 * tests are table driven: a function ending in _data fills typed rows and its namesake runs once
 * for each row, so the values in a row must follow the order of the columns. Components come from
 * the Make functions, which return either a component or an error text, and a stack of them goes
 * through TotalLoss and DescribeLosses or through WriteLossStack and ReadLossStack. The file tests
 * each work in their own temporary folder, so they share no files with one another.
 */
#include "calibration/LossStack.h"
#include "calibration/LossStackFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

// QTest can only keep a type in a data column, and QFETCH can only take it out again, when the
// meta-type system knows it. The macro has to stand at global scope, so these lines cannot move
// into the unnamed namespace below.
Q_DECLARE_METATYPE(LossComponent)
Q_DECLARE_METATYPE(LossStack)
Q_DECLARE_METATYPE(LossComponentMade)

namespace {

// Stands both for "no frequency given" and for "no loss known" in the rows below.
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// Unwraps a result that the test needs to be good. A refusal ends the whole program with the
// reason, because this also runs inside the _data functions and helpers, where there is a value to
// return and no row to fail. Tests that expect a refusal keep the LossComponentMade instead.
LossComponent Made(const LossComponentMade& made) {
    if (!made.Ok()) {
        qFatal("%s", qPrintable(made.error));
    }
    return made.component;
}

LossComponent Fixed(const QString& name, double db) {
    return Made(MakeFixedLoss(name, db));
}

// A cable: 0.1 dB at 100 MHz, 0.4 dB at 1 GHz, 0.7 dB at 3 GHz.
LossComponent Cable() {
    return Made(MakeTableLoss(QStringLiteral("cable"), {{1e8, 0.1}, {1e9, 0.4}, {3e9, 0.7}}));
}

QString PadFile() {
    return Fixture(QStringLiteral("pad_10db.s2p"));
}

LossComponent Pad() {
    return Made(MakeTouchstoneLoss(QStringLiteral("pad"), PadFile()));
}

// NaN compares unequal to everything, itself included, so an expected NaN needs its own branch. If
// only the actual value is NaN, the difference is NaN, the comparison is false and the check fails
// as it should. The tolerance is absolute, so it also works for an expected loss of 0 dB, where a
// relative one would shrink to nothing.
bool SameLoss(double actual, double expected) {
    return std::isnan(expected) ? std::isnan(actual) : std::abs(actual - expected) < 1e-9;
}

// Puts the path in for each capital PAD; the search is case sensitive, so the component name "pad"
// stays. The path goes in as it is, without JSON escaping, so it must not hold quotes or
// backslashes.
QByteArray WithPadPath(const char* text, const QString& path) {
    return QByteArray(text).replace("PAD", path.toUtf8());
}

// Compares in order and with exact equality of the doubles, on purpose without a tolerance: a
// number that lost its last digit on the way through the file must count as different. The points
// are compared for each kind, so for a Touchstone component they show that its data were read
// again.
bool SameComponents(const LossStack& a, const LossStack& b) {
    if (a.components.size() != b.components.size()) {
        return false;
    }
    for (size_t i = 0; i < a.components.size(); ++i) {
        const LossComponent& x = a.components[i];
        const LossComponent& y = b.components[i];
        if (x.name != y.name || x.kind != y.kind || x.fixedDb != y.fixedDb || x.path != y.path ||
            x.points.size() != y.points.size()) {
            return false;
        }
        for (size_t k = 0; k < x.points.size(); ++k) {
            if (x.points[k].frequencyHz != y.points[k].frequencyHz ||
                x.points[k].lossDb != y.points[k].lossDb) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// The losses in front of the sensor: each kind of component at a frequency, the total and its
// description, and the stack's file.
class TestLossStack : public QObject {
    Q_OBJECT
private slots:
    // The last column tells whether the frequency lies outside the component's data; the loss
    // beside it is what is used all the same.
    void componentLoss_data() {
        QTest::addColumn<LossComponent>("component");
        QTest::addColumn<double>("frequencyHz");
        QTest::addColumn<double>("lossDb");
        QTest::addColumn<bool>("outside");

        QTest::newRow("fixed") << Fixed(QStringLiteral("pad"), 30.0) << 1e9 << 30.0 << false;
        // A fixed loss does not depend on frequency, so even NaN gives the full 30 dB and does not
        // count as outside.
        QTest::newRow("fixed, no frequency")
            << Fixed(QStringLiteral("pad"), 30.0) << NotANumber << 30.0 << false;
        QTest::newRow("table, at a point") << Cable() << 1e9 << 0.4 << false;
        QTest::newRow("table, first point") << Cable() << 1e8 << 0.1 << false;
        QTest::newRow("table, last point") << Cable() << 3e9 << 0.7 << false;
        // Halfway in frequency is halfway in loss: linear in f, not in log f.
        QTest::newRow("table, halfway") << Cable() << 5.5e8 << 0.25 << false;
        // 1.5 GHz is a quarter of the way from 1 GHz to 3 GHz, so the loss is 0.4 + 0.25 * (0.7 -
        // 0.4) = 0.475 dB.
        QTest::newRow("table, a quarter of the way") << Cable() << 1.5e9 << 0.475 << false;
        // Beyond either end the table is not extrapolated: the nearest end point's loss is held
        // and flagged. At 50 MHz that is the 0.1 dB of the 100 MHz point, at 6 GHz the 0.7 dB of
        // the 3 GHz point.
        QTest::newRow("table, below its frequencies") << Cable() << 5e7 << 0.1 << true;
        QTest::newRow("table, at 0 Hz") << Cable() << 0.0 << 0.1 << true;
        QTest::newRow("table, above its frequencies") << Cable() << 6e9 << 0.7 << true;
        // Without a frequency there is no nearest end to hold, so the loss itself is NaN, and the
        // flag is set too.
        QTest::newRow("table, no frequency") << Cable() << NotANumber << NotANumber << true;
        QTest::newRow("one point, at it")
            << Made(MakeTableLoss(QStringLiteral("adapter"), {{2e9, 0.05}})) << 2e9 << 0.05
            << false;
        // A single point has no interval to interpolate in. Its loss still applies elsewhere, but
        // anything other than its own frequency counts as outside.
        QTest::newRow("one point, beside it")
            << Made(MakeTableLoss(QStringLiteral("adapter"), {{2e9, 0.05}})) << 1e9 << 0.05 << true;
        // The expected values come from the pad fixture. The same rules hold as for an entered
        // table: linear between points, the end value held and flagged beyond them.
        QTest::newRow("Touchstone, at a point") << Pad() << 1e6 << 10.02 << false;
        QTest::newRow("Touchstone, halfway") << Pad() << 5.5e8 << 10.13 << false;
        QTest::newRow("Touchstone, above") << Pad() << 1e10 << 10.6 << true;
    }
    void componentLoss() {
        QFETCH(LossComponent, component);
        QFETCH(double, frequencyHz);
        QFETCH(double, lossDb);
        QFETCH(bool, outside);

        const LossAtFrequency loss = ComponentLoss(component, frequencyHz);

        // Prints 12 significant digits on failure, since the default of 6 could show two different
        // losses as the same number.
        QVERIFY2(SameLoss(loss.lossDb, lossDb), qPrintable(QString::number(loss.lossDb, 'g', 12)));
        QCOMPARE(loss.outsideTable, outside);
    }

    void totalAndDescription_data() {
        QTest::addColumn<LossStack>("stack");
        QTest::addColumn<double>("frequencyHz");
        QTest::addColumn<double>("totalDb");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<QString>("description");

        // An empty stack is a valid one: it loses nothing, is not outside at any frequency and its
        // description stops after the total, without a colon. The plain string literals in this
        // column are turned into QString by QTest's own operator.
        QTest::newRow("nothing") << LossStack{} << 1e9 << 0.0 << false << "+0.0 dB";
        QTest::newRow("pad and cable")
            << LossStack{{Fixed(QStringLiteral("pad"), 30.0), Cable()}} << 1e9 << 30.4 << false
            << "+30.4 dB: 30.0 dB pad, 0.4 dB cable";
        // Each part is rounded for display only, and the total is rounded from the exact sum: 0.25
        // + 10.13 + 0.04 = 10.42 shows as 10.4, while the parts show as 0.3, 10.1 and 0.0. The
        // parts keep the order of the stack.
        QTest::newRow("in order, each rounded")
            << LossStack{{Cable(), Pad(), Fixed(QStringLiteral("adapter"), 0.04)}} << 5.5e8
            << 0.25 + 10.13 + 0.04 << false
            << "+10.4 dB: 0.3 dB cable, 10.1 dB pad, 0.0 dB adapter";
        // A gain is a negative loss: -20 + 6 = -14 dB. The total carries a sign either way, the
        // parts only a minus.
        QTest::newRow("a gain") << LossStack{{Fixed(QStringLiteral("preamp"), -20.0),
                                              Fixed(QStringLiteral("pad"), 6.0)}}
                                << 1e9 << -14.0 << false << "-14.0 dB: -20.0 dB preamp, 6.0 dB pad";
        // -0.04 dB rounds to zero at one decimal and must not appear as "-0.0". Only the text
        // changes; the total is still -0.04.
        QTest::newRow("a small gain shows no minus")
            << LossStack{{Fixed(QStringLiteral("adapter"), -0.04)}} << 1e9 << -0.04 << false
            << "+0.0 dB: 0.0 dB adapter";
        // 4 GHz is above the cable's last point, so its 0.7 dB is held. One such component is
        // enough to flag the total, but the note in the text stands only beside the component it
        // concerns.
        QTest::newRow("one component outside")
            << LossStack{{Fixed(QStringLiteral("pad"), 20.0), Cable()}} << 4e9 << 20.7 << true
            << "+20.7 dB: 20.0 dB pad, 0.7 dB cable (outside its frequencies)";
    }
    void totalAndDescription() {
        QFETCH(LossStack, stack);
        QFETCH(double, frequencyHz);
        QFETCH(double, totalDb);
        QFETCH(bool, outside);
        QFETCH(QString, description);

        const LossAtFrequency total = TotalLoss(stack, frequencyHz);

        QVERIFY2(SameLoss(total.lossDb, totalDb), qPrintable(QString::number(total.lossDb)));
        QCOMPARE(total.outsideTable, outside);
        QCOMPARE(DescribeLosses(stack, frequencyHz), description);
    }

    // The Make functions run here, while the rows are built, and the row keeps their result. Apart
    // from the entry under test the arguments are acceptable, so the message can be tied to one
    // rule.
    void refusesAComponent_data() {
        QTest::addColumn<LossComponentMade>("made");
        QTest::addColumn<QString>("error");
        const std::vector<LossPoint> twoPoints{{1e8, 0.1}, {1e9, 0.4}};

        // Blanks are trimmed before the name is checked, so a name of blanks only counts as empty.
        QTest::newRow("empty name")
            << MakeFixedLoss(QStringLiteral("  "), 1.0) << "the name is empty";
        // One character over the limit. The text spells the limit out, so changing
        // LossNameMaxLength means changing this row too.
        QTest::newRow("long name") << MakeFixedLoss(QString(LossNameMaxLength + 1, 'x'), 1.0)
                                   << "the name is longer than 200 characters";
        QTest::newRow("two lines")
            << MakeTableLoss(QStringLiteral("a\nb"), twoPoints) << "the name is more than one line";
        QTest::newRow("fixed, not finite")
            << MakeFixedLoss(QStringLiteral("pad"), std::numeric_limits<double>::infinity())
            << "the loss is not a finite number";
        QTest::newRow("table, empty")
            << MakeTableLoss(QStringLiteral("cable"), {}) << "the table has no frequencies";
        // These rows are all alike, so their frequencies do not rise either. The message about the
        // size shows that the count is checked before the rows are.
        QTest::newRow("table, too long")
            << MakeTableLoss(QStringLiteral("cable"),
                             std::vector<LossPoint>(LossTableMaxPoints + 1))
            << "the table has more than 100000 frequencies";
        QTest::newRow("table, frequency below 0")
            << MakeTableLoss(QStringLiteral("cable"), {{-1.0, 0.1}})
            << "table row 1: the frequency is not 0 Hz or more";
        QTest::newRow("table, loss not finite")
            << MakeTableLoss(QStringLiteral("cable"), {{1e8, 0.1}, {1e9, NotANumber}})
            << "table row 2: the loss is not a finite number";
        // Frequencies must rise strictly: the third row repeats the 1 GHz of the second and is
        // refused. Rows are counted from 1, and frequencies are written out in full Hz rather than
        // with an exponent.
        QTest::newRow("table, frequencies fall")
            << MakeTableLoss(QStringLiteral("cable"), {{1e8, 0.1}, {1e9, 0.4}, {1e9, 0.5}})
            << "table row 3: the frequency 1000000000 Hz does not rise above 1000000000 Hz";
        QTest::newRow("Touchstone, gone")
            << MakeTouchstoneLoss(QStringLiteral("pad"), QStringLiteral("/nowhere/pad.s2p"))
            << "the Touchstone file /nowhere/pad.s2p is gone";
        // A file that exists but cannot be used gets a different message from a missing one: its
        // path followed by the reader's own reason.
        QTest::newRow("Touchstone, not one")
            << MakeTouchstoneLoss(QStringLiteral("pad"), Fixture(QStringLiteral("default.cal")))
            << QStringLiteral("the Touchstone file %1 cannot be read: only two-port files (.s2p) "
                              "are read")
                   .arg(Fixture(QStringLiteral("default.cal")));
    }
    void refusesAComponent() {
        QFETCH(LossComponentMade, made);
        QFETCH(QString, error);
        QCOMPARE(made.error, error);
        QVERIFY(!made.Ok());
    }

    // A relative path is resolved against the current folder at the moment the component is made,
    // so the test has to move into the work folder for that one call.
    void namesAreTrimmedAndPathsMadeAbsolute() {
        QTemporaryDir work;
        QVERIFY(QFile::copy(PadFile(), work.filePath(QStringLiteral("pad.s2p"))));
        const QString before = QDir::currentPath();
        QDir::setCurrent(work.path());
        const LossComponentMade made =
            MakeTouchstoneLoss(QStringLiteral("  10 dB pad "), QStringLiteral("pad.s2p"));
        // Put back before the first check, because a failing QVERIFY returns at once and would
        // leave the later tests running in a folder that is about to be deleted.
        QDir::setCurrent(before);

        QVERIFY2(made.Ok(), qPrintable(made.error));
        QCOMPARE(made.component.name, QStringLiteral("10 dB pad"));
        QCOMPARE(made.component.path,
                 QDir(work.path()).absoluteFilePath(QStringLiteral("pad.s2p")));
        // The points are already loaded when the component is made; the pad fixture has four of
        // them.
        QCOMPARE(made.component.points.size(), size_t(4));
    }

    // The documented file, byte for byte.
    void fileText() {
        const LossStack stack{
            {Fixed(QStringLiteral("pad"), 30.0),
             Made(MakeTableLoss(QStringLiteral("cable"), {{1e8, 0.1}, {1e9, 0.4}})), Pad()}};
        // White space counts here: the raw string starts right at the brace and ends with one
        // newline. The keys of each object are in alphabetical order, whole numbers have no
        // decimal point, and a Touchstone component stores only its path, not its points.
        const QByteArray expected = WithPadPath(R"({
    "components": [
        {
            "kind": "fixed",
            "lossDb": 30,
            "name": "pad"
        },
        {
            "kind": "table",
            "name": "cable",
            "points": [
                {
                    "frequencyHz": 100000000,
                    "lossDb": 0.1
                },
                {
                    "frequencyHz": 1000000000,
                    "lossDb": 0.4
                }
            ]
        },
        {
            "kind": "touchstone",
            "name": "pad",
            "path": "PAD"
        }
    ],
    "format": "Wattline loss stack",
    "version": 1
}
)",
                                                PadFile());
        QCOMPARE(LossStackText(stack), expected);
    }

    void writeAndReadBack() {
        QTemporaryDir work;
        const QString touchstone = work.filePath(QStringLiteral("coupler.s2p"));
        QVERIFY(QFile::copy(PadFile(), touchstone));
        // Values chosen to be hard to carry through text: a name with quotes, a tab and a letter
        // outside ASCII, the double next above 30, which needs 17 significant digits, and a table
        // that starts at 0 Hz, the lowest frequency allowed.
        const LossStack stack{
            {Fixed(QStringLiteral("pad, \"30 dB\"\t\u00e9"), 30.000000000000004),
             Made(MakeTableLoss(QStringLiteral("cable"), {{0.0, 0.0}, {1.2345678901234e9, 0.1}})),
             Made(MakeTouchstoneLoss(QStringLiteral("coupler"), touchstone))}};
        const QString file = work.filePath(QStringLiteral("stack.json"));

        const FileWriteResult written = WriteLossStack(file, stack);
        QVERIFY2(written.ok, qPrintable(written.description));
        const LossStackRead read = ReadLossStack(file);

        QVERIFY2(read.Ok(), qPrintable(read.error));
        QVERIFY(SameComponents(read.stack, stack));
        // The bytes on disk are exactly those of LossStackText, so the fileText test also speaks
        // for what is written.
        QCOMPARE(FileBytes(file), LossStackText(stack));
    }

    // The Touchstone file is read with the stack, not kept from when it was saved.
    void touchstoneDataComeWithTheLoad() {
        QTemporaryDir work;
        const QString touchstone = work.filePath(QStringLiteral("coupler.s2p"));
        QVERIFY(QFile::copy(PadFile(), touchstone));
        const LossStack stack{{Made(MakeTouchstoneLoss(QStringLiteral("coupler"), touchstone))}};
        const QString file = work.filePath(QStringLiteral("stack.json"));
        QVERIFY(WriteLossStack(file, stack).ok);

        QFile changed(touchstone);
        QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One row at 500 MHz in dB and degrees: both transmission terms are -20 dB and both
        // reflection terms -30 dB. The 20 dB expected below can therefore come neither from the
        // old pad, which loses about 10 dB, nor from a reflection.
        changed.write("# MHz S DB\n500 -30 0 -20 0 -20 0 -30 0\n");
        changed.close();
        const LossStackRead read = ReadLossStack(file);
        QVERIFY2(read.Ok(), qPrintable(read.error));
        QCOMPARE(TotalLoss(read.stack, 5e8).lossDb, 20.0);

        QVERIFY(QFile::remove(touchstone));
        // The stack file itself is unchanged and well formed, yet the load fails as a whole: the
        // error names the component, and no stack without it is handed back.
        const LossStackRead gone = ReadLossStack(file);
        QCOMPARE(gone.error, QStringLiteral("component 1 (\"coupler\"): the Touchstone file %1 is "
                                            "gone")
                                 .arg(touchstone));
        QVERIFY(gone.stack.components.empty());
    }

    void refusesAFile_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Leaves the list of components open, so each row that uses it must supply the components
        // and the closing "]}".
        const QByteArray head =
            R"({"format": "Wattline loss stack", "version": 1, "components": [)";

        QTest::newRow("not JSON") << QByteArray("{\n  \"format\": \"Wattline loss stack\",\n  "
                                                "\"version\": 1,\n  oops\n}")
                                  << "line 4: ";
        QTest::newRow("empty") << QByteArray() << "line 1: ";
        QTest::newRow("a list") << QByteArray("[]")
                                << "it is not a loss stack: its \"format\" is not \"Wattline "
                                   "loss stack\"";
        QTest::newRow("another format")
            << QByteArray(R"({"format": "Wattline calibration", "version": 1, "components": []})")
            << "it is not a loss stack";
        QTest::newRow("a newer version")
            << QByteArray(R"({"format": "Wattline loss stack", "version": 2, "components": []})")
            << "its version is 2; this program reads version 1";
        // The version must be exactly 1: 1.5 is refused and shown as it stands, not cut down to 1.
        QTest::newRow("version 1.5")
            << QByteArray(R"({"format": "Wattline loss stack", "version": 1.5, "components": []})")
            << "its version is 1.5; this program reads version 1";
        QTest::newRow("no version")
            << QByteArray(R"({"format": "Wattline loss stack", "components": []})")
            << "its version is missing; this program reads version 1";
        QTest::newRow("no components")
            << QByteArray(R"({"format": "Wattline loss stack", "version": 1})")
            << "its \"components\" is not a list";
        // The repeated part gives 64 components, each with a trailing comma, and the last one
        // without a comma makes 65, one more than allowed.
        QTest::newRow("too many components")
            << head +
                   QByteArray(R"({"kind": "fixed", "name": "a", "lossDb": 1},)")
                       .repeated(LossStackMaxComponents) +
                   R"({"kind": "fixed", "name": "a", "lossDb": 1}]})"
            << "it has more than 64 components";
        QTest::newRow("unknown kind") << head + R"({"kind": "amplifier", "name": "amp"}]})"
                                      << "component 1 (\"amp\"): its \"kind\" is not \"fixed\", "
                                         "\"table\" or \"touchstone\"";
        // Without a usable name the message has only the component's position; with one, the name
        // follows in brackets, as in the rows around this.
        QTest::newRow("no name") << head + R"({"kind": "fixed", "lossDb": 3}]})"
                                 << "component 1: it has no \"name\"";
        // The first component is good, so the 2 in the message shows that positions count from 1.
        // A number written as text is not converted.
        QTest::newRow("loss as text")
            << head + R"({"kind": "fixed", "name": "pad", "lossDb": 3}, )" +
                   R"({"kind": "fixed", "name": "pad 2", "lossDb": "3"}]})"
            << "component 2 (\"pad 2\"): its \"lossDb\" is not a number";
        QTest::newRow("fixed, empty name")
            << head + R"({"kind": "fixed", "name": "", "lossDb": 3}]})"
            << "component 1: the name is empty";
        QTest::newRow("table without points") << head + R"({"kind": "table", "name": "cable"}]})"
                                              << "component 1 (\"cable\"): \"points\" is not a "
                                                 "list";
        QTest::newRow("table row without loss")
            << head + R"({"kind": "table", "name": "cable", "points": [)" +
                   R"({"frequencyHz": 1e8, "lossDb": 0.1}, {"frequencyHz": 1e9}]}]})"
            << "component 1 (\"cable\"): table row 2 is not a \"frequencyHz\" and a \"lossDb\" "
               "number";
        // The rules of MakeTableLoss hold for files as well; its message is passed on behind the
        // component's position and name.
        QTest::newRow("table frequencies fall")
            << head + R"({"kind": "table", "name": "cable", "points": [)" +
                   R"({"frequencyHz": 1e9, "lossDb": 0.1}, {"frequencyHz": 1e8, "lossDb": 0.2}]}]})"
            << "component 1 (\"cable\"): table row 2: the frequency 100000000 Hz does not rise "
               "above 1000000000 Hz";
        // MakeTouchstoneLoss would accept this path and resolve it against the current folder. In
        // a file it is refused, since its meaning would change with the folder the program runs
        // in.
        QTest::newRow("relative path")
            << head + R"({"kind": "touchstone", "name": "pad", "path": "pad.s2p"}]})"
            << "component 1 (\"pad\"): its \"path\" is not an absolute path";
        QTest::newRow("Touchstone file gone")
            << head + R"({"kind": "touchstone", "name": "pad", "path": "/nowhere/pad.s2p"}]})"
            << "component 1 (\"pad\"): the Touchstone file /nowhere/pad.s2p is gone";
    }
    void refusesAFile() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("stack.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();

        const LossStackRead read = ReadLossStack(file);

        QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
        // Even where earlier components were good, as in "loss as text", nothing of a refused file
        // is returned.
        QVERIFY(read.stack.components.empty());
    }

    void refusesWhatIsNoFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        // This text is the operating system's own wording on Unix; the other two come from the
        // program.
        QTest::newRow("missing") << "missing.json"
                                 << "No such file or directory";
        QTest::newRow("a folder") << "folder"
                                  << "it is not a regular file";
        QTest::newRow("too large") << "large.json"
                                   << "the file is larger than 16 MiB";
    }
    void refusesWhatIsNoFile() {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QTemporaryDir work;
        QDir(work.path()).mkdir(QStringLiteral("folder"));
        QFile large(work.filePath(QStringLiteral("large.json")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        // Setting the length is enough to pass the limit by one byte; no data need to be written.
        QVERIFY(large.resize(LossStackMaxBytes + 1));
        large.close();

        QCOMPARE(ReadLossStack(work.filePath(name)).error, error);
    }

    // A failed write is reported and leaves what was there.
    void writeFailures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("errorNumber");
        // The folder of the target must exist: WriteLossStack does not create it. The two rows
        // differ in the QFileDevice error they report, stored as int to match the column.
        QTest::newRow("no such folder") << "missing/stack.json" << int(QFileDevice::OpenError);
        QTest::newRow("a folder in the way") << "folder" << int(QFileDevice::WriteError);
    }
    void writeFailures() {
        QFETCH(QString, name);
        QFETCH(int, errorNumber);
        QTemporaryDir work;
        QDir(work.path()).mkdir(QStringLiteral("folder"));

        const FileWriteResult written =
            WriteLossStack(work.filePath(name), LossStack{{Fixed(QStringLiteral("pad"), 3.0)}});

        QVERIFY(!written.ok);
        QCOMPARE(written.errorNumber, errorNumber);
        QVERIFY(!written.description.isEmpty());
        // The folder in the way must survive a write aimed at its own name.
        QVERIFY(QFileInfo(work.filePath(QStringLiteral("folder"))).isDir());
    }
};

QTEST_GUILESS_MAIN(TestLossStack)
#include "test_loss_stack.moc"
