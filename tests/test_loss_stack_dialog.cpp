/*
 * Drives the loss editor through its widgets and checks what it shows, what it asks and what it
 * leaves on disk. Each test sets up a DialogBench, queues the answers to coming file questions in
 * prompts.files, opens the dialog and then clicks and types by object name. Messages the dialog
 * raises are collected in prompts.shown instead of stopping the test. Saved stacks are read back
 * with ReadLossStack, so a result is judged by the file and not by the dialog's own idea of it.
 */
#include "calibration/CalFolder.h"
#include "calibration/LossStackFile.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"
#include "ui/LossStackDialog.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

QString PadFile() {
    return Fixture(QStringLiteral("pad_10db.s2p"));
}

// The dialog on a fresh data folder, its questions answered from a script.
struct DialogBench {
    // The order of the members matters. The settings home comes first, so the default path already
    // lies inside it when a dialog is opened, and the dialog comes last, so it is destroyed before
    // the prompts it was given.
    TestSettingsHome home;
    ScriptedPrompts prompts;
    std::unique_ptr<LossStackDialog> dialog;

    // The default path is worked out anew at each call, after the home is in place. A second call
    // replaces the dialog with a new one, as if the user had closed and reopened it; the prompts
    // and the files stay.
    void Open(double frequencyHz = 1e9, const QString& path = DefaultLossStackPath()) {
        dialog = std::make_unique<LossStackDialog>(prompts, frequencyHz, path);
    }
    // A missing or renamed widget, or one of another type, ends the program with its name, so
    // callers can use the result without a check.
    template <typename W> W* Find(const char* name) const {
        W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            qFatal("no %s", name);
        }
        return widget;
    }
    // Like a user's click, this does nothing on a disabled button.
    void Click(const char* name) { Find<QPushButton>(name)->click(); }
    // Uses key events instead of setText, because QLineEdit emits textEdited only for edits made
    // by the user. Selecting all and deleting first makes the new name replace the old one.
    void SetName(const QString& name) {
        QLineEdit* edit = Find<QLineEdit>("txtLossName");
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, name);
    }
    // The cell's item must exist already: rows are added through the dialog's buttons, not here.
    void SetCell(int row, int column, const QString& text) {
        QTableWidget* table = Find<QTableWidget>("tblLossPoints");
        table->item(row, column)->setText(text);
    }
    QStringList ListTexts() const {
        QStringList texts;
        const QListWidget* list = Find<QListWidget>("lstLosses");
        for (int i = 0; i < list->count(); ++i) {
            texts << list->item(i)->text();
        }
        return texts;
    }
    QString Total() const { return Find<QLabel>("lblLossTotal")->text(); }
    // Asks isHidden and not isVisible, because a child of a window that is not on screen is not
    // visible even when it is meant to be shown. Text left in a hidden label counts as no problem.
    QString Problem() const {
        const QLabel* label = Find<QLabel>("lblLossProblem");
        return label->isHidden() ? QString() : label->text();
    }
    // A pad of 30 dB, then a cable of 0.2 dB at 100 MHz and 0.6 dB at 2 GHz.
    void EnterPadAndCable() {
        // Adding a component also selects it, so the name and the value that follow go to the new
        // one. The cable is still selected at the end, and entriesNotTaken relies on that.
        Click("cmdAddFixedLoss");
        SetName(QStringLiteral("pad"));
        Find<QDoubleSpinBox>("spnFixedLoss")->setValue(30.0);
        Click("cmdAddLossTable");
        SetName(QStringLiteral("cable"));
        // The first row is there as soon as the table is added; only the second needs
        // cmdAddLossRow. Frequencies are entered in MHz, so 100 means 100000000 Hz.
        SetCell(0, 0, QStringLiteral("100"));
        SetCell(0, 1, QStringLiteral("0.2"));
        Click("cmdAddLossRow");
        SetCell(1, 0, QStringLiteral("2000"));
        SetCell(1, 1, QStringLiteral("0.6"));
    }
};

// Describes what is on disk. A failed read returns its error instead, which then shows up in the
// failing comparison.
QString Described(const QString& path, double frequencyHz) {
    const LossStackRead read = ReadLossStack(path);
    return read.Ok() ? DescribeLosses(read.stack, frequencyHz) : read.error;
}

} // namespace

// The editor of the losses in front of the sensor, driven as a user drives it.
class TestLossStackDialog : public QObject {
    Q_OBJECT
private slots:
    void entersSavesAndReopens() {
        DialogBench bench;
        // The answer must be queued before cmdAddTouchstone is clicked, since the file question is
        // answered from this list.
        bench.prompts.files.push_back(PadFile());
        bench.Open(1.05e9);

        bench.EnterPadAndCable();
        bench.Click("cmdAddTouchstone");
        // 1.05 GHz is halfway from 100 MHz to 2 GHz: 0.4 dB; the pad file gives 10.22 dB.
        QCOMPARE(bench.Total(), QStringLiteral("+40.6 dB: 30.0 dB pad, 0.4 dB cable, 10.2 dB "
                                               "pad_10db"));
        // The component just added is the selected one, so it moves above the cable: pad,
        // pad_10db, cable. The total stays at +40.6 dB, as a sum does not depend on the order.
        bench.Click("cmdLossUp");
        bench.Click("cmdOK");

        QCOMPARE(bench.dialog->result(), int(QDialog::Accepted));
        QVERIFY(bench.prompts.shown.isEmpty());
        QCOMPARE(bench.prompts.fileRequests.at(0).initialFolder, CalFolder());
        QCOMPARE(bench.dialog->Path(), DefaultLossStackPath());
        // Makes sure that the default path lies in the test's own data folder and not in that of
        // the user running the test.
        QVERIFY(DefaultLossStackPath().startsWith(bench.home.dataPath()));
        QCOMPARE(Described(DefaultLossStackPath(), 1.05e9),
                 QStringLiteral("+40.6 dB: 30.0 dB pad, 10.2 dB pad_10db, 0.4 dB cable"));

        // A new dialog reads the file just saved and takes over its order. In the list a fixed
        // loss has two decimals, a Touchstone component the file's name without its folder, and a
        // table its number of frequencies.
        bench.Open(2e9);
        QCOMPARE(bench.ListTexts(),
                 QStringList({QStringLiteral("pad \u2014 30.00 dB"),
                              QStringLiteral("pad_10db \u2014 pad_10db.s2p"),
                              QStringLiteral("cable \u2014 table of 2 frequencies")}));
        QCOMPARE(bench.Total(),
                 QStringLiteral("+40.9 dB: 30.0 dB pad, 10.3 dB pad_10db, 0.6 dB cable"));
        // This field is in MHz too. 50 MHz is below the cable's first point at 100 MHz, so its 0.2
        // dB is held and noted as outside; the pad file's data reach lower, so it gets no note.
        bench.Find<QDoubleSpinBox>("spnLossFrequency")->setValue(50.0);
        QCOMPARE(bench.Total(), QStringLiteral("+40.2 dB: 30.0 dB pad, 10.0 dB pad_10db, 0.2 dB "
                                               "cable (outside its frequencies)"));
    }

    void removesAndMoves() {
        DialogBench bench;
        bench.Open();
        bench.EnterPadAndCable();
        bench.Click("cmdAddFixedLoss");
        bench.SetName(QStringLiteral("adapter"));

        // The stack is now pad, cable, adapter. The first row cannot go up.
        bench.Find<QListWidget>("lstLosses")->setCurrentRow(0);
        QVERIFY(!bench.Find<QPushButton>("cmdLossUp")->isEnabled());
        // The selection follows the moved component, so two clicks take the pad from first to
        // last: cable, adapter, pad. At the end the button must be disabled.
        bench.Click("cmdLossDown");
        bench.Click("cmdLossDown");
        QVERIFY(!bench.Find<QPushButton>("cmdLossDown")->isEnabled());
        bench.Find<QListWidget>("lstLosses")->setCurrentRow(0);
        // Removes the cable, which leaves adapter and pad.
        bench.Click("cmdRemoveLoss");

        QCOMPARE(bench.dialog->Stack().components.size(), size_t(2));
        QCOMPARE(bench.dialog->Stack().components.at(0).name, QStringLiteral("adapter"));
        QCOMPARE(bench.dialog->Stack().components.at(1).name, QStringLiteral("pad"));
        // After the removal the editor must show the component that moved into the first row, not
        // the fields of the one removed.
        QCOMPARE(bench.Find<QLineEdit>("txtLossName")->text(), QStringLiteral("adapter"));
    }

    // An entry the stack cannot take is named and keeps the dialog from saving.
    void entriesNotTaken_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QString>("problem");
        // The frequency and loss go into the cable's second row. Each data row spoils just one of
        // the three entries, so the message belongs to that one.
        QTest::newRow("empty name") << " "
                                    << "2000"
                                    << "0.6"
                                    << "the name is empty";
        // 50 is read as 50 MHz, which is below the 100 MHz of the first row; the message gives
        // both in Hz.
        QTest::newRow("frequency falls")
            << "cable"
            << "50"
            << "0.6"
            << "table row 2: the frequency 50000000 Hz does not rise above 100000000 Hz";
        // A decimal comma is refused rather than guessed at, and the text is quoted as it was
        // typed.
        QTest::newRow("not a number") << "cable"
                                      << "2000"
                                      << "0,6"
                                      << "table row 2: \"0,6\" is not a number";
        // Unlike "0,6", the text "inf" does pass as a number and is stopped by the table's own
        // rule that a loss must be finite.
        QTest::newRow("loss not finite") << "cable"
                                         << "2000"
                                         << "inf"
                                         << "table row 2: the loss is not a finite number";
    }
    void entriesNotTaken() {
        QFETCH(QString, name);
        QFETCH(QString, frequency);
        QFETCH(QString, loss);
        QFETCH(QString, problem);
        DialogBench bench;
        bench.Open();
        bench.EnterPadAndCable();

        bench.SetName(name);
        bench.SetCell(1, 0, frequency);
        bench.SetCell(1, 1, loss);
        bench.Click("cmdOK");

        // The same reason appears twice: in the label while editing, and in the message when OK is
        // clicked.
        QCOMPARE(bench.Problem(), QStringLiteral("Not taken: %1.").arg(problem));
        // Rejected is also the result of a dialog that has not been closed at all, so the message
        // and the missing file below are needed to show that OK was refused.
        QCOMPARE(bench.dialog->result(), int(QDialog::Rejected));
        QCOMPARE(bench.prompts.texts(),
                 QStringList(QStringLiteral("The losses are not saved to %1: %2.")
                                 .arg(QDir::toNativeSeparators(DefaultLossStackPath()), problem)));
        QVERIFY(!QFileInfo::exists(DefaultLossStackPath()));

        // Put right, it saves.
        bench.SetName(QStringLiteral("cable"));
        bench.SetCell(1, 0, QStringLiteral("2000"));
        bench.SetCell(1, 1, QStringLiteral("0.6"));
        // The label must clear as soon as the entries are good again, before OK is clicked.
        QCOMPARE(bench.Problem(), QString());
        bench.Click("cmdOK");
        QCOMPARE(bench.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(Described(DefaultLossStackPath(), 2e9),
                 QStringLiteral("+30.6 dB: 30.0 dB pad, 0.6 dB cable"));
    }

    void touchstoneNotAdded_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("gone") << "/nowhere/pad.s2p"
                              << "The file cannot be added: the Touchstone file /nowhere/pad.s2p "
                                 "is gone.";
        QTest::newRow("not two-port")
            << Fixture(QStringLiteral("default.cal"))
            << QStringLiteral("The file cannot be added: the Touchstone file %1 cannot be read: "
                              "only two-port files (.s2p) are read.")
                   .arg(Fixture(QStringLiteral("default.cal")));
    }
    void touchstoneNotAdded() {
        QFETCH(QString, file);
        QFETCH(QString, message);
        DialogBench bench;
        bench.prompts.files.push_back(file);
        bench.Open();

        bench.Click("cmdAddTouchstone");

        // Exactly one message, made of the refusal from MakeTouchstoneLoss and a lead-in. The file
        // is turned down when it is chosen, so no half-made component stays in the stack.
        QCOMPARE(bench.prompts.texts(), QStringList(message));
        QVERIFY(bench.dialog->Stack().components.empty());
    }

    // A stack that cannot be read is reported when the dialog opens, and shown empty.
    void unreadableStackReported_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{") << "line 1: ";
        // The JSON is in order here and only the file it points to is missing, yet the dialog
        // treats it like an unreadable stack.
        QTest::newRow("Touchstone file gone")
            << QByteArray(R"({"format": "Wattline loss stack", "version": 1, "components": [)"
                          R"({"kind": "touchstone", "name": "pad", "path": "/nowhere/pad.s2p"}]})")
            << "component 1 (\"pad\"): the Touchstone file /nowhere/pad.s2p is gone";
    }
    void unreadableStackReported() {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        DialogBench bench;
        // The data folder is fresh, so the folder for the file has to be made before anything can
        // be written into it.
        QVERIFY(QDir().mkpath(CalFolder()));
        QVERIFY(WriteWholeFile(DefaultLossStackPath(), text).ok);

        bench.Open();

        // The constructor alone must raise the message, and only once; nothing has been clicked
        // yet.
        QCOMPARE(bench.prompts.shown.size(), 1);
        QVERIFY2(bench.prompts.shown.at(0).text.startsWith(
                     QStringLiteral("The losses in %1 cannot be read: %2")
                         .arg(QDir::toNativeSeparators(DefaultLossStackPath()), reason)),
                 qPrintable(bench.prompts.shown.at(0).text));
        QCOMPARE(bench.prompts.shown.at(0).icon, PromptIcon::Warning);
        QVERIFY(bench.ListTexts().isEmpty());
        QCOMPARE(bench.Total(), QStringLiteral("+0.0 dB"));
    }

    void saveAsThenOpen() {
        DialogBench bench;
        // Given without an extension on purpose: the dialog is expected to add ".json".
        const QString other = QDir(bench.home.workPath()).filePath(QStringLiteral("bench"));
        bench.prompts.files.push_back(other);
        bench.Open();
        bench.EnterPadAndCable();

        bench.Click("cmdSaveLossesAs");

        // After saving under another name the dialog works on that file, and the default file must
        // not have been written as well.
        QCOMPARE(bench.dialog->Path(), other + QStringLiteral(".json"));
        QCOMPARE(Described(other + QStringLiteral(".json"), 2e9),
                 QStringLiteral("+30.6 dB: 30.0 dB pad, 0.6 dB cable"));
        QVERIFY(!QFileInfo::exists(DefaultLossStackPath()));

        // An empty answer stands for a file question the user cancelled. The list must then stay
        // as it was.
        bench.prompts.files.push_back(std::nullopt);
        // No default file exists at this point, so the dialog starts empty. That is not an error:
        // the last check of this test allows no message.
        bench.Open();
        bench.Click("cmdOpenLosses");
        QVERIFY(bench.ListTexts().isEmpty());
        bench.prompts.files.push_back(other + QStringLiteral(".json"));
        bench.Click("cmdOpenLosses");
        QCOMPARE(bench.ListTexts().size(), 2);
        QCOMPARE(bench.dialog->Path(), other + QStringLiteral(".json"));
        QVERIFY(bench.prompts.shown.isEmpty());
    }

    void saveFailureReported() {
        DialogBench bench;
        // A file where the folder should be.
        const QString blocked = QDir(bench.home.workPath()).filePath(QStringLiteral("blocked"));
        QVERIFY(WriteWholeFile(blocked, "x").ok);
        // The parent of this path is an ordinary file, so the folder cannot be created and the
        // save must fail.
        const QString path = blocked + QStringLiteral("/Losses.json");
        bench.Open(1e9, path);
        bench.EnterPadAndCable();

        bench.Click("cmdOK");

        QCOMPARE(bench.dialog->result(), int(QDialog::Rejected));
        // The list holds the save message alone, so opening the dialog on this path was silent.
        QCOMPARE(bench.prompts.texts(),
                 QStringList(
                     QStringLiteral("The losses are not saved to %1: the folder %2 could "
                                    "not be created.")
                         .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(blocked))));
    }

    void cancelWritesNothing() {
        DialogBench bench;
        bench.Open();
        // There must be something to lose, or the missing file below would prove nothing.
        bench.EnterPadAndCable();
        bench.Click("cmdCancel");
        QCOMPARE(bench.dialog->result(), int(QDialog::Rejected));
        QVERIFY(!QFileInfo::exists(DefaultLossStackPath()));
    }
};

// Widgets need a full QApplication, so this test cannot use the guiless main.
QTEST_MAIN(TestLossStackDialog)
#include "test_loss_stack_dialog.moc"
