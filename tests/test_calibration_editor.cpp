#include "calibration/CalFile.h"
#include "state/SettingKeys.h"
#include "support/ControlRows.h"
#include "support/MeterBench.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"
#include "ui/CalibrationEditor.h"
#include "ui/CalibrationEditorLiveReading.h"
#include "ui/DialogLayout.h"
#include "ui/QtPrompts.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::vector<PromptAnswer>)

namespace {

// The lines of a file written by the program: each ends in CR LF.
QStringList Lines(const QString& path) {
    QStringList lines = QString::fromUtf8(FileBytes(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList WorkFolder() {
    return QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                     QDir::Name);
}

const QString Instructions =
    QStringLiteral("Select the cell to be updated and then click the button Calibrate this cell. "
                   "The next cell down will then be automatically selected. Repeat until all "
                   "cells have been calibrated. Then save the calibration file to disk.");
const QString SaveFilters = QStringLiteral("Memories Files (*.cal)|*.cal|All Files (*.*)|*.*");
const QString OpenFilters = QStringLiteral("Calibration Files (*.cal)|*.cal|All Files (*.*)|*.*");
const QRegularExpression SaveErrorPattern(QStringLiteral(
    R"(^Error (\d+) \((.+)\) in line 0 of procedure cmdSaveToDisk_Click of Form CalibrationEditor$)"));

std::vector<int> Counts(int lowTimes, int low, int highTimes, int high) {
    std::vector<int> counts(static_cast<size_t>(lowTimes), low);
    counts.insert(counts.end(), static_cast<size_t>(highTimes), high);
    return counts;
}

// The editor over the simulated meter, with Default.cal in the working folder and a fresh store.
struct Bench : MeterBench {
    TestSettingsHome home;
    SettingsStore store{state.AppName};
    std::unique_ptr<CalibrationEditor> form;

    Bench() {
        state.CalFileName = QStringLiteral("Default.cal");
        state.CalTable.fill(7.0f);
        Copy(QStringLiteral("default.cal"), QStringLiteral("Default.cal"));
    }
    static void Copy(const QString& fixture, const QString& name) {
        QVERIFY(QFile::copy(Fixture(fixture), name));
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner));
    }
    void Open() {
        form = std::make_unique<CalibrationEditor>(state, store, view, link, pump, prompts);
    }
    void Show() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    QTableWidget* Grid() const { return form->findChild<QTableWidget*>("grdCalibrate"); }
    QString Cell(int row, int column) const { return Grid()->item(row, column)->text(); }
    QStringList Row(int row) const {
        QStringList texts;
        for (int column = 0; column < CalibrationEditor::ColumnCount; ++column) {
            texts << Cell(row, column);
        }
        return texts;
    }
    QString FileLabel() const { return form->findChild<QLabel*>("lblFilename")->text(); }
    void Click(const char* name) { form->findChild<QPushButton*>(name)->click(); }
    QString LastOpened() { return store.ReadSetting(SettingKeys::LastOpened, "<absent>"); }
    QStringList Captions() const { return {view.captions.begin(), view.captions.end()}; }
    // Every grid text, for checking that an action changed nothing.
    QStringList AllCells() const {
        QStringList texts;
        for (int row = 0; row < CalibrationEditor::RowCount; ++row) {
            texts << Row(row);
        }
        return texts;
    }
};

const QStringList DefaultNames{"Range 1", "Range 2", "Range 3", "Range 4"};

// The grid row of a level in whole dBm.
constexpr int LevelRow(int dbm) {
    return dbm + 82;
}

// Types `text` into a cell as a user does: open its editor, replace the text, press Return.
void TypeIntoCell(QTableWidget* grid, int row, int column, const QString& text) {
    grid->setCurrentCell(row, column);
    grid->setFocus();
    grid->editItem(grid->item(row, column));
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(row, column)));
    QVERIFY(editor != nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over through a queued call, and a refusal is told through
    // another, queued by the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Default.cal with one data line replaced: line k (1..94) holds the counts at k - 81 dBm.
void WriteDefaultWithLine(const QString& name, int line, const QByteArray& text) {
    QList<QByteArray> lines = FileBytes(Fixture("default.cal")).split('\n');
    lines[line] = text + '\r';
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(lines.join('\n')) > 0);
}

// Rows wholly in view.
int VisibleRows(QTableWidget* grid) {
    int rows = 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QRect rect = grid->visualItemRect(grid->item(row, 1));
        if (!grid->isRowHidden(row) && grid->viewport()->rect().contains(rect)) {
            ++rows;
        }
    }
    return rows;
}

// How the user leaves the editor.
enum class Leave { ExitButton, CloseButton, Escape };
// What the user changed before leaving.
enum class Change { None, Typed, TypedStillOpen, Measured, TypedBack, TypedThenSaved };

} // namespace

class TestCalibrationEditor : public QObject {
    Q_OBJECT
private slots:
    void window() {
        Bench bench;
        bench.Open();
        CalibrationEditor& form = *bench.form;
        QCOMPARE(form.objectName(), QStringLiteral("Form3"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Full Calibration"));
        QCOMPARE(form.width(), DialogLayout::ToPixels(8835));
        QCOMPARE(form.minimumWidth(), form.maximumWidth());
        QVERIFY(form.minimumHeight() < form.maximumHeight());
        QCOMPARE(form.windowModality(), Qt::WindowModal);
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

        QTableWidget* grid = bench.Grid();
        QCOMPARE(grid->rowCount(), 96);
        QCOMPARE(grid->columnCount(), 5);
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(grid->columnWidth(column), DialogLayout::ToPixels(765));
        }
        QVERIFY(grid->isRowHidden(0));
        QVERIFY(!grid->verticalHeader()->isVisibleTo(&form));
        QStringList heading;
        for (int column = 0; column < 5; ++column) {
            heading << grid->horizontalHeaderItem(column)->text();
        }
        QCOMPARE(heading, (QStringList{"dBm", "Range 1", "Range 2", "Range 3", "Range 4"}));
    }

    void controls_data() {
        AddControlColumns();
        QTest::newRow("Frame2") << "Frame2"
                                << "Form3"
                                << "" << QRect(4440, 0, 4305, 1755);
        QTest::newRow("lblInstructions") << "lblInstructions"
                                         << "Frame2" << Instructions << QRect(150, 210, 4005, 855);
        QTest::newRow("cmdCalibrate") << "cmdCalibrate"
                                      << "Frame2"
                                      << "Calibrate this cell" << QRect(210, 1230, 3945, 345);
        QTest::newRow("Frame1") << "Frame1"
                                << "Form3"
                                << "" << QRect(4440, 1770, 4305, 2505);
        QTest::newRow("Label1") << "Label1"
                                << "Frame1"
                                << "Name of the calibration file we are currently editing."
                                << QRect(150, 270, 3975, 255);
        QTest::newRow("lblFilename") << "lblFilename"
                                     << "Frame1"
                                     << "Default.cal" << QRect(120, 540, 4065, 465);
        QTest::newRow("cmdSaveToDisk")
            << "cmdSaveToDisk"
            << "Frame1"
            << "Save this calibration file to disk" << QRect(180, 1140, 3945, 345);
        QTest::newRow("cmdLoadFile")
            << "cmdLoadFile"
            << "Frame1"
            << "Load a different calibration file from disk" << QRect(180, 1590, 3945, 345);
        QTest::newRow("cmdOK") << "cmdOK"
                               << "Frame1"
                               << "Exit" << QRect(180, 2040, 3945, 345);
    }
    void controls() {
        Bench bench;
        bench.Open();
        bench.Show();
        CompareControlRow(bench.form.get());
    }

    // The grid keeps its place and width and takes whatever height the window has.
    void theGridGrowsWithTheWindow_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("taller") << 200;
        QTest::newRow("shorter") << -100;
    }
    void theGridGrowsWithTheWindow() {
        QFETCH(int, change);
        Bench bench;
        bench.Open();
        bench.Show();
        QTableWidget* grid = bench.Grid();
        const int rowsBefore = VisibleRows(grid);
        const int gridBefore = grid->height();

        bench.form->resize(bench.form->width(), bench.form->height() + change);
        QTRY_COMPARE(grid->height(), gridBefore + change);

        QCOMPARE(grid->geometry().topLeft(), DialogLayout::Rect(60, 60, 0, 0).topLeft());
        QCOMPARE(grid->width(), DialogLayout::ToPixels(4275));
        QCOMPARE(bench.form->height() - grid->geometry().bottom() - 1, DialogLayout::ToPixels(75));
        const int rowHeight = grid->rowHeight(CalibrationEditor::NamesRow);
        QVERIFY2(
            std::abs(VisibleRows(grid) - rowsBefore - change / rowHeight) <= 1,
            qPrintable(QStringLiteral("%1 rows, then %2").arg(rowsBefore).arg(VisibleRows(grid))));
        QCOMPARE(bench.form->findChild<QWidget*>("Frame2")->geometry(),
                 DialogLayout::Rect(4440, 0, 4305, 1755));
        QCOMPARE(bench.form->findChild<QWidget*>("Frame1")->geometry(),
                 DialogLayout::Rect(4440, 1770, 4305, 2505));
    }

    void opensShowingThirtyRowsWhereTheScreenHasRoom() {
        Bench bench;
        bench.Open();
        bench.Show();
        const QRect screen = bench.form->screen()->availableGeometry();
        const int visible = VisibleRows(bench.Grid());
        qInfo("screen height %d, window height %d, %d rows shown", screen.height(),
              bench.form->height(), visible);
        QVERIFY(bench.form->height() <= screen.height());
        // Thirty rows, or as many as a window as tall as the screen allows.
        QVERIFY(visible >= CalibrationEditor::OpeningRows ||
                bench.form->height() + 2 * bench.Grid()->rowHeight(CalibrationEditor::NamesRow) >
                    screen.height());
        QVERIFY(visible > 15);
    }

    void opensOnTheDefaultFile_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("heading") << 0
                                 << QStringList{"dBm", "Range 1", "Range 2", "Range 3", "Range 4"};
        QTest::newRow("names") << 1
                               << QStringList{"Name", "Range 1", "Range 2", "Range 3", "Range 4"};
        QTest::newRow("-80 dBm") << 2 << QStringList{"-80.0", "200", "200", "200", "200"};
        QTest::newRow("-1 dBm") << 81 << QStringList{"-1.0", "3360", "3360", "3360", "3360"};
        QTest::newRow("0 dBm") << 82 << QStringList{"0.0", "3400", "3400", "3400", "3400"};
        QTest::newRow("+13 dBm") << 95 << QStringList{"13.0", "3920", "3920", "3920", "3920"};
    }
    void opensOnTheDefaultFile() {
        QFETCH(int, row);
        QFETCH(QStringList, texts);
        Bench bench;
        bench.Open();
        QCOMPARE(bench.Row(row), texts);
        QCOMPARE(bench.Grid()->currentRow(), 1);
        QCOMPARE(bench.Grid()->currentColumn(), 1);
        QCOMPARE(bench.FileLabel(), QStringLiteral("Default.cal"));
        QCOMPARE(bench.state.CalFileName, QStringLiteral("Default.cal"));
        QVERIFY(bench.prompts.shown.isEmpty());
    }

    void opensOnTheFileNamedLastOpened() {
        Bench bench;
        Bench::Copy("other_names.cal", "other.cal");
        bench.store.WriteSetting(SettingKeys::LastOpened, "other.cal");
        bench.Open();
        QCOMPARE(bench.Row(1), (QStringList{"Name", "HF", "VHF", "UHF", "SHF"}));
        QCOMPARE(bench.Row(2), (QStringList{"-80.0", "201", "202", "203", "204"}));
        QCOMPARE(bench.state.CalFileName, QStringLiteral("other.cal"));
        QCOMPARE(bench.FileLabel(), QStringLiteral("other.cal"));
    }

    void openingOnAnUnreadableFileSaysSoAndShowsAnEmptyGrid_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("start");
        QTest::newRow("missing") << QString() << "The calibration file %1 could not be opened (";
        QTest::newRow("fifty rows") << "fifty_rows.cal"
                                    << "Error reading the calibration file %1 (";
    }
    void openingOnAnUnreadableFileSaysSoAndShowsAnEmptyGrid() {
        QFETCH(QString, fixture);
        QFETCH(QString, start);
        Bench bench;
        if (!fixture.isEmpty()) {
            Bench::Copy(fixture, "broken.cal");
        }
        bench.store.WriteSetting(SettingKeys::LastOpened, "broken.cal");

        bench.Open();

        QCOMPARE(bench.prompts.shown.size(), 1);
        QVERIFY2(bench.prompts.shown.first().text.startsWith(
                     start.arg(QDir::current().absoluteFilePath("broken.cal"))),
                 qPrintable(bench.prompts.shown.first().text));
        QCOMPARE(bench.Row(1), (QStringList{"Name", "", "", "", ""}));
        QCOMPARE(bench.Row(2), (QStringList{"-80.0", "", "", "", ""}));
        QCOMPARE(bench.Row(95), (QStringList{"13.0", "", "", "", ""}));
        QCOMPARE(bench.state.CalFileName, QStringLiteral("Default.cal"));
        QCOMPARE(bench.FileLabel(), QStringLiteral("Default.cal"));
        QCOMPARE(bench.LastOpened(), QStringLiteral("broken.cal"));
    }

    void fixedCellsNeverBecomeCurrent() {
        Bench bench;
        bench.Open();
        bench.Show();
        QTableWidget* grid = bench.Grid();
        grid->setFocus();

        QTest::keyClick(grid, Qt::Key_Left);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(grid->currentColumn(), 1);

        grid->setCurrentCell(5, 1);
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->currentColumn(), 1);
        const QRect labelCell = grid->visualItemRect(grid->item(6, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, labelCell.center());
        QCOMPARE(grid->currentRow(), 5);
        QCOMPARE(grid->currentColumn(), 1);

        for (int column = 0; column < 5; ++column) {
            QVERIFY(!(grid->item(0, column)->flags() & Qt::ItemIsEnabled));
        }
        for (int row = 1; row < 96; ++row) {
            QVERIFY(!(grid->item(row, 0)->flags() & Qt::ItemIsEnabled));
        }
    }

    void returnInTheGridNeitherMeasuresNorCloses() {
        Bench bench;
        bench.link.OpenDevice();
        QVERIFY(bench.state.DeviceOpen);
        bench.Open();
        bench.Show();
        bench.Grid()->setFocus();
        const QStringList cells = bench.AllCells();

        QTest::keyClick(bench.Grid(), Qt::Key_Return);

        QVERIFY(bench.form->isVisible());
        QCOMPARE(bench.AllCells(), cells);
        QCOMPARE(bench.pump.passes, 0);
        QCOMPARE(bench.Grid()->currentRow(), 1);
    }

    void dataCellsCanBeTypedInto() {
        Bench bench;
        bench.Open();
        bench.Show();
        QTableWidget* grid = bench.Grid();
        grid->setCurrentCell(42, 2);
        grid->setFocus();

        // The first key opens the cell's editor; the rest go to the editor.
        QTest::keyClick(grid, Qt::Key_1);
        auto* editor = grid->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        QTest::keyClicks(editor, "795");
        QTest::keyClick(editor, Qt::Key_Return);

        // The editor hands its text over through a queued call.
        QCoreApplication::processEvents();
        QCOMPARE(bench.Cell(42, 2), QStringLiteral("1795"));
        QCOMPARE(bench.Cell(42, 0), QStringLiteral("-40.0"));
    }

    void calibrateWritesTheMeanAndMovesDown_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<std::vector<int>>("counts");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("nextRow");
        QTest::newRow("names row, sum 81776")
            << 1 << 1 << Counts(16, 2555, 16, 2556) << "2556" << 2;
        QTest::newRow("row 2, sum 81775") << 2 << 2 << Counts(17, 2555, 15, 2556) << "2555" << 3;
        QTest::newRow("row 94 moves to the last row")
            << 94 << 3 << Counts(32, 3880, 0, 0) << "3880" << 95;
        QTest::newRow("last row stays") << 95 << 4 << Counts(32, 4095, 0, 0) << "4095" << 95;
        // Zero counts that came with the ready bit are readings of an input below the detector.
        QTest::newRow("zero") << 60 << 4 << Counts(32, 0, 0, 0) << "0" << 61;
    }
    void calibrateWritesTheMeanAndMovesDown() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(std::vector<int>, counts);
        QFETCH(QString, text);
        QFETCH(int, nextRow);
        Bench bench;
        bench.link.OpenDevice();
        QVERIFY(bench.state.DeviceOpen);
        bench.Open();
        bench.Show();
        QTableWidget* grid = bench.Grid();
        grid->setCurrentCell(row, column);
        grid->scrollToTop();
        QStringList expected = bench.AllCells();
        if (!text.isNull()) {
            expected[row * CalibrationEditor::ColumnCount + column] = text;
        }
        const auto table = bench.state.CalTable;
        bench.sim.Rf().QueueCounts(counts);

        bench.Click("cmdCalibrate");

        QCOMPARE(bench.AllCells(), expected);
        QCOMPARE(int(bench.prompts.shown.size()), text.isNull() ? 1 : 0);
        QCOMPARE(grid->currentRow(), nextRow);
        QCOMPARE(grid->currentColumn(), column);
        if (!text.isNull()) {
            QVERIFY(grid->viewport()->rect().contains(
                grid->visualItemRect(grid->item(nextRow, column))));
        }
        QVERIFY(bench.state.StopRequested);
        QVERIFY(bench.state.CalTable == table);
        QCOMPARE(FileBytes("Default.cal"), FileBytes(Fixture("default.cal")));
        QCOMPARE(bench.LastOpened(), QStringLiteral("<absent>"));
    }

    void calibrateWithTheMeterClosedDoesNothing() {
        Bench bench;
        bench.Open();
        bench.Grid()->setCurrentCell(10, 2);
        const QStringList before = bench.AllCells();

        bench.Click("cmdCalibrate");

        QCOMPARE(bench.AllCells(), before);
        QCOMPARE(bench.Grid()->currentRow(), 10);
        QCOMPARE(bench.pump.passes, 0);
        QVERIFY(bench.prompts.shown.isEmpty());
    }

    void savesUnderTheChosenNameWithoutBlanks() {
        Bench bench;
        bench.Open();
        bench.prompts.files.push_back(QStringLiteral("summer"));

        bench.Click("cmdSaveToDisk");

        QVERIFY(bench.prompts.shown.isEmpty());
        QCOMPARE(bench.prompts.fileRequests.size(), 1);
        const FileDialogRequest& request = bench.prompts.fileRequests.first();
        QCOMPARE(request.initialFolder, QDir::currentPath());
        QCOMPARE(request.filterList, SaveFilters);
        QCOMPARE(request.selectedFilter, 1);
        const QStringList lines = Lines("summer.cal");
        QCOMPARE(lines.size(), 95);
        QCOMPARE(lines.at(0), QStringLiteral("Range 1,Range 2,Range 3,Range 4"));
        QCOMPARE(lines.at(1), QStringLiteral("200,200,200,200"));
        QCOMPARE(lines.at(81), QStringLiteral("3400,3400,3400,3400"));
        QCOMPARE(lines.at(94), QStringLiteral("3920,3920,3920,3920"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QVERIFY2(!lines.at(i).contains(' '), qPrintable(lines.at(i)));
        }
        QVERIFY(FileBytes("summer.cal").endsWith("3920,3920,3920,3920\r\n"));
        QCOMPARE(bench.state.CalFileName, QStringLiteral("summer.cal"));
        QCOMPARE(bench.LastOpened(), QStringLiteral("summer.cal"));
        QCOMPARE(bench.FileLabel(), QStringLiteral("summer.cal"));
        QCOMPARE(FileBytes("Default.cal"), FileBytes(Fixture("default.cal")));
    }

    void aCalibratedNameIsSavedAsTheRangeName() {
        Bench bench;
        bench.link.OpenDevice();
        bench.Open();
        bench.sim.Rf().QueueCounts(Counts(32, 2556, 0, 0));
        bench.Click("cmdCalibrate");
        bench.prompts.files.push_back(QStringLiteral("spring.CAL"));

        bench.Click("cmdSaveToDisk");

        QCOMPARE(Lines("spring.CAL").value(0), QStringLiteral("2556,Range 2,Range 3,Range 4"));
        QCOMPARE(bench.LastOpened(), QStringLiteral("spring.CAL"));
    }

    void cancelledOrEmptySaveDoesNothing_data() {
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("empty name") << std::optional<QString>(QString());
    }
    void cancelledOrEmptySaveDoesNothing() {
        QFETCH(std::optional<QString>, chosen);
        Bench bench;
        bench.Open();
        const QStringList folder = WorkFolder();
        bench.prompts.files.push_back(chosen);

        bench.Click("cmdSaveToDisk");

        QCOMPARE(WorkFolder(), folder);
        QVERIFY(bench.prompts.shown.isEmpty());
        QCOMPARE(bench.prompts.fileRequests.size(), 1);
        QCOMPARE(bench.LastOpened(), QStringLiteral("<absent>"));
    }

    void replacingAnExistingFileAsksFirst_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<PromptAnswer>("answer");
        QTest::newRow("Default, No") << "Default" << PromptAnswer::No;
        QTest::newRow("Default, Yes") << "Default" << PromptAnswer::Yes;
        QTest::newRow("other letter case, No") << "DEFAULT" << PromptAnswer::No;
        QTest::newRow("other letter case, Yes") << "default.CAL" << PromptAnswer::Yes;
    }
    void replacingAnExistingFileAsksFirst() {
        QFETCH(QString, chosen);
        QFETCH(PromptAnswer, answer);
        Bench bench;
        Bench::Copy("other_names.cal", "other.cal");
        bench.store.WriteSetting(SettingKeys::LastOpened, "other.cal");
        bench.state.CalFileName = QStringLiteral("other.cal");
        bench.Open();
        const QStringList folder = WorkFolder();
        bench.prompts.files.push_back(chosen);
        bench.prompts.answers.push_back(answer);

        bench.Click("cmdSaveToDisk");

        QCOMPARE(bench.prompts.shown.size(), 1);
        QCOMPARE(bench.prompts.shown.first().text,
                 QStringLiteral("Filename DEFAULT.CAL already exists\r\nDo you wish to replace "
                                "it?"));
        QCOMPARE(bench.prompts.shown.first().buttons, PromptButtons::YesNo);
        QCOMPARE(bench.prompts.shown.first().icon, PromptIcon::Question);
        QCOMPARE(WorkFolder(), folder);
        if (answer == PromptAnswer::No) {
            QCOMPARE(FileBytes("Default.cal"), FileBytes(Fixture("default.cal")));
            QCOMPARE(bench.LastOpened(), QStringLiteral("other.cal"));
            QCOMPARE(bench.state.CalFileName, QStringLiteral("other.cal"));
            QCOMPARE(bench.FileLabel(), QStringLiteral("other.cal"));
        } else {
            QCOMPARE(Lines("Default.cal").value(0), QStringLiteral("HF,VHF,UHF,SHF"));
            QCOMPARE(Lines("Default.cal").value(1), QStringLiteral("201,202,203,204"));
            QCOMPARE(bench.LastOpened(), QStringLiteral("Default.cal"));
            QCOMPARE(bench.state.CalFileName, QStringLiteral("Default.cal"));
            QCOMPARE(bench.FileLabel(), QStringLiteral("Default.cal"));
        }
    }

    void aReadOnlyFileBringsTheDialogBack_data() {
        QTest::addColumn<std::optional<QString>>("second");
        QTest::newRow("then cancelled") << std::optional<QString>();
        QTest::newRow("then another name") << std::optional<QString>("fresh");
    }
    void aReadOnlyFileBringsTheDialogBack() {
        QFETCH(std::optional<QString>, second);
        Bench bench;
        Bench::Copy("default.cal", "locked.cal");
        QVERIFY(QFile::setPermissions("locked.cal",
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        bench.Open();
        bench.prompts.files.push_back(QStringLiteral("Locked"));
        bench.prompts.files.push_back(second);

        bench.Click("cmdSaveToDisk");

        QCOMPARE(bench.prompts.texts(),
                 QStringList{"File LOCKED.CAL is read-only and cannot be over-written. Please "
                             "choose another filename."});
        QCOMPARE(bench.prompts.shown.first().buttons, PromptButtons::Ok);
        QCOMPARE(bench.prompts.shown.first().icon, PromptIcon::None);
        QCOMPARE(bench.prompts.fileRequests.size(), 2);
        QCOMPARE(bench.prompts.fileRequests.at(1).initialFolder, QDir::currentPath());
        QCOMPARE(bench.prompts.fileRequests.at(1).filterList, SaveFilters);
        QCOMPARE(bench.prompts.fileRequests.at(1).selectedFilter, 1);
        QCOMPARE(FileBytes("locked.cal"), FileBytes(Fixture("default.cal")));
        if (second) {
            QCOMPARE(Lines("fresh.cal").size(), 95);
            QCOMPARE(bench.LastOpened(), QStringLiteral("fresh.cal"));
        } else {
            QVERIFY(!QFile::exists("fresh.cal"));
            QCOMPARE(bench.LastOpened(), QStringLiteral("<absent>"));
            QCOMPARE(bench.state.CalFileName, QStringLiteral("Default.cal"));
        }
    }

    void aFailedSaveIsReportedAndChangesNothing_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing folder")
            << "missing/summer" << 5 << "the folder %1/missing does not exist";
        QTest::newRow("folder part is a file")
            << "Default.cal/summer" << 5 << "%1/Default.cal is not a folder";
        QTest::newRow("target is a folder") << "folder" << 2 << "Filename refers to a directory";
    }
    void aFailedSaveIsReportedAndChangesNothing() {
        QFETCH(QString, chosen);
        QFETCH(int, number);
        QFETCH(QString, description);
        Bench bench;
        QVERIFY(QDir::current().mkdir("folder.cal"));
        bench.Open();
        const QStringList folder = WorkFolder();
        bench.prompts.files.push_back(chosen);

        bench.Click("cmdSaveToDisk");

        QCOMPARE(bench.prompts.shown.size(), 1);
        const QRegularExpressionMatch match =
            SaveErrorPattern.match(bench.prompts.shown.first().text);
        QVERIFY2(match.hasMatch(), qPrintable(bench.prompts.shown.first().text));
        QCOMPARE(match.captured(1).toInt(), number);
        QCOMPARE(match.captured(2), description.replace("%1", QDir::currentPath()));
        QCOMPARE(bench.prompts.shown.first().icon, PromptIcon::None);
        QCOMPARE(WorkFolder(), folder);
        QVERIFY(QDir("folder.cal").isEmpty());
        QCOMPARE(FileBytes("Default.cal"), FileBytes(Fixture("default.cal")));
        QCOMPARE(bench.LastOpened(), QStringLiteral("<absent>"));
        QCOMPARE(bench.state.CalFileName, QStringLiteral("Default.cal"));
        QCOMPARE(bench.FileLabel(), QStringLiteral("Default.cal"));
    }

    void loadingAMissingFileWarns_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("message");
        QTest::newRow("extension added") << "autumn"
                                         << "Filename autumn.cal does not exist";
        QTest::newRow("extension kept") << "autumn.CAL"
                                        << "Filename autumn.CAL does not exist";
        QTest::newRow("missing folder") << "nowhere/autumn"
                                        << "Filename nowhere/autumn.cal does not exist";
        QTest::newRow("a folder is not a file") << "folder"
                                                << "Filename folder.cal does not exist";
    }
    void loadingAMissingFileWarns() {
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        Bench bench;
        QVERIFY(QDir::current().mkdir("folder.cal"));
        bench.Open();
        const QStringList cells = bench.AllCells();
        bench.prompts.files.push_back(chosen);

        bench.Click("cmdLoadFile");

        QCOMPARE(bench.prompts.fileRequests.size(), 1);
        QCOMPARE(bench.prompts.fileRequests.first().initialFolder, QDir::currentPath());
        QCOMPARE(bench.prompts.fileRequests.first().filterList, OpenFilters);
        QCOMPARE(bench.prompts.fileRequests.first().selectedFilter, 1);
        QCOMPARE(bench.prompts.texts(), QStringList{message});
        QCOMPARE(bench.prompts.shown.first().icon, PromptIcon::Warning);
        QCOMPARE(bench.AllCells(), cells);
        QCOMPARE(bench.LastOpened(), QStringLiteral("<absent>"));
        QCOMPARE(bench.FileLabel(), QStringLiteral("Default.cal"));
        QCOMPARE(bench.Captions(), DefaultNames);
    }

    void loadingShowsTheNewRangeNamesAtOnce_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("current");
        QTest::newRow("as named") << "other"
                                  << "other.cal";
        QTest::newRow("other letter case") << "OTHER.cal"
                                           << "other.cal";
    }
    void loadingShowsTheNewRangeNamesAtOnce() {
        QFETCH(QString, chosen);
        QFETCH(QString, current);
        Bench bench;
        Bench::Copy("other_names.cal", "other.cal");
        bench.Open();
        const auto table = bench.state.CalTable;
        bench.prompts.files.push_back(chosen);

        bench.Click("cmdLoadFile");

        QVERIFY(bench.prompts.shown.isEmpty());
        QCOMPARE(bench.Captions(), (QStringList{"HF", "VHF", "UHF", "SHF"}));
        QVERIFY(bench.state.CalTable == table);
        QCOMPARE(bench.Row(0), (QStringList{"dBm", "Range 1", "Range 2", "Range 3", "Range 4"}));
        QCOMPARE(bench.Row(1), (QStringList{"Name", "HF", "VHF", "UHF", "SHF"}));
        QCOMPARE(bench.Row(2), (QStringList{"-80.0", "201", "202", "203", "204"}));
        QCOMPARE(bench.state.CalFileName, current);
        QCOMPARE(bench.LastOpened(), current);
        QCOMPARE(bench.FileLabel(), current);
    }

    void loadingAnUnreadableFileChangesNothing() {
        Bench bench;
        Bench::Copy("fifty_rows.cal", "fifty.cal");
        bench.Open();
        const QStringList cells = bench.AllCells();
        bench.prompts.files.push_back(QStringLiteral("fifty"));

        bench.Click("cmdLoadFile");

        QCOMPARE(bench.prompts.shown.size(), 1);
        QVERIFY2(bench.prompts.shown.first().text.startsWith(
                     QStringLiteral("Error reading the calibration file ") +
                     QDir::current().absoluteFilePath("fifty.cal")),
                 qPrintable(bench.prompts.shown.first().text));
        QCOMPARE(bench.AllCells(), cells);
        QCOMPARE(bench.Captions(), DefaultNames);
        QCOMPARE(bench.LastOpened(), QStringLiteral("<absent>"));
        QCOMPARE(bench.state.CalFileName, QStringLiteral("Default.cal"));
    }

    void leavingWithUnsavedCellsAsks_data() {
        QTest::addColumn<Leave>("leave");
        QTest::addColumn<Change>("change");
        QTest::addColumn<std::vector<PromptAnswer>>("answers");
        QTest::addColumn<std::optional<QString>>("saveAs");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        const std::vector<PromptAnswer> none;
        const std::vector<PromptAnswer> save{PromptAnswer::Save};
        const std::vector<PromptAnswer> discard{PromptAnswer::Discard};
        const std::vector<PromptAnswer> cancel{PromptAnswer::Cancel};
        const std::optional<QString> noFile;
        const std::optional<QString> kept(QStringLiteral("kept"));
        QTest::newRow("Exit, typed, Discard")
            << Leave::ExitButton << Change::Typed << discard << noFile << true << true;
        QTest::newRow("Exit, typed, Cancel")
            << Leave::ExitButton << Change::Typed << cancel << noFile << true << false;
        QTest::newRow("Exit, measured, Save")
            << Leave::ExitButton << Change::Measured << save << kept << true << true;
        QTest::newRow("close button, typed, Save")
            << Leave::CloseButton << Change::Typed << save << kept << true << true;
        QTest::newRow("close button, measured, Cancel")
            << Leave::CloseButton << Change::Measured << cancel << noFile << true << false;
        QTest::newRow("close button, typed and not yet entered, Discard")
            << Leave::CloseButton << Change::TypedStillOpen << discard << noFile << true << true;
        QTest::newRow("Escape, typed, Save but the file dialog cancelled")
            << Leave::Escape << Change::Typed << save << noFile << true << false;
        QTest::newRow("Exit, nothing changed")
            << Leave::ExitButton << Change::None << none << noFile << false << true;
        QTest::newRow("close button, the same text typed back")
            << Leave::CloseButton << Change::TypedBack << none << noFile << false << true;
        QTest::newRow("Exit, typed then saved")
            << Leave::ExitButton << Change::TypedThenSaved << none << noFile << false << true;
    }
    void leavingWithUnsavedCellsAsks() {
        QFETCH(Leave, leave);
        QFETCH(Change, change);
        QFETCH(std::vector<PromptAnswer>, answers);
        QFETCH(std::optional<QString>, saveAs);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        Bench bench;
        bench.link.OpenDevice();
        QVERIFY(bench.state.DeviceOpen);
        bench.Open();
        bench.Show();
        QTableWidget* grid = bench.Grid();
        const int row = LevelRow(-40);
        QString entered = QStringLiteral("1795");
        switch (change) {
        case Change::None:
            entered = QStringLiteral("1800");
            break;
        case Change::Typed:
            TypeIntoCell(grid, row, 2, entered);
            break;
        case Change::TypedStillOpen: {
            grid->setCurrentCell(row, 2);
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_1);
            auto* editor = grid->findChild<QLineEdit*>();
            QVERIFY(editor != nullptr);
            QTest::keyClicks(editor, "795");
            break;
        }
        case Change::Measured:
            grid->setCurrentCell(row, 2);
            bench.sim.Rf().QueueCounts(Counts(32, 1795, 0, 0));
            bench.Click("cmdCalibrate");
            QCOMPARE(bench.Cell(row, 2), entered);
            break;
        case Change::TypedBack:
            TypeIntoCell(grid, row, 2, entered);
            entered = QStringLiteral("1800");
            TypeIntoCell(grid, row, 2, entered);
            break;
        case Change::TypedThenSaved:
            TypeIntoCell(grid, row, 2, entered);
            bench.prompts.files.push_back(QStringLiteral("first"));
            bench.Click("cmdSaveToDisk");
            QCOMPARE(Lines("first.cal").value(41), QStringLiteral("1800,1795,1800,1800"));
            break;
        }
        bench.prompts.shown.clear();
        bench.prompts.fileRequests.clear();
        bench.prompts.answers.assign(answers.begin(), answers.end());
        bench.prompts.files.push_back(saveAs);
        const QStringList folder = WorkFolder();

        switch (leave) {
        case Leave::ExitButton:
            bench.Click("cmdOK");
            break;
        case Leave::CloseButton:
            bench.form->close();
            break;
        case Leave::Escape:
            QTest::keyClick(grid, Qt::Key_Escape);
            break;
        }

        if (asked) {
            QCOMPARE(bench.prompts.texts(),
                     QStringList{"The grid holds changes that are not saved in Default.cal.\r\n"
                                 "Save them before the editor closes?"});
            QCOMPARE(bench.prompts.shown.first().buttons, PromptButtons::SaveDiscardCancel);
            QCOMPARE(bench.prompts.shown.first().icon, PromptIcon::Warning);
        } else {
            QVERIFY2(bench.prompts.shown.isEmpty(), qPrintable(bench.prompts.texts().join('|')));
        }
        QCOMPARE(bench.form->isVisible(), !closed);
        QCOMPARE(bench.Cell(row, 2), entered);
        QCOMPARE(FileBytes("Default.cal"), FileBytes(Fixture("default.cal")));
        const bool saved = !answers.empty() && answers.front() == PromptAnswer::Save;
        QCOMPARE(bench.prompts.fileRequests.size(), saved ? 1 : 0);
        if (saveAs && saved) {
            QCOMPARE(Lines("kept.cal").value(41), QStringLiteral("1800,1795,1800,1800"));
            QCOMPARE(bench.LastOpened(), QStringLiteral("kept.cal"));
        } else {
            QVERIFY(!QFile::exists("kept.cal"));
            QCOMPARE(WorkFolder(), folder);
        }
    }

    // The question before leaving, as the program asks it: a real message box.
    void theQuestionBeforeLeavingOffersSaveDiscardAndCancel_data() {
        QTest::addColumn<int>("press");
        QTest::addColumn<PromptAnswer>("answer");
        QTest::newRow("Save") << int(QMessageBox::Save) << PromptAnswer::Save;
        QTest::newRow("Discard") << int(QMessageBox::Discard) << PromptAnswer::Discard;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << PromptAnswer::Cancel;
        QTest::newRow("Escape") << 0 << PromptAnswer::Cancel;
    }
    void theQuestionBeforeLeavingOffersSaveDiscardAndCancel() {
        QFETCH(int, press);
        QFETCH(PromptAnswer, answer);
        QtPrompts prompts;
        QStringList offered;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            for (QAbstractButton* button : box->buttons()) {
                offered << button->text().remove('&');
            }
            if (press == 0) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(QMessageBox::StandardButton(press))->click();
            }
        });

        const PromptAnswer given = prompts.ShowMessage(
            QStringLiteral("Save?"), PromptButtons::SaveDiscardCancel, PromptIcon::Warning);

        QCOMPARE(given, answer);
        offered.sort();
        QCOMPARE(offered, (QStringList{"Cancel", "Discard", "Save"}));
    }

    void theLiveReadingShowsTheSelectedRange_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("fullCalibration");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("quick calibration")
            << 2 << 0 << 3400 << "Range 2: count 3400, 10.0dBm by the quick calibration";
        QTest::newRow("the table, a range with its own name")
            << 3 << 1 << 1880 << "Range 3 (UHF): count 1880, -38.0dBm by the full calibration";
        QTest::newRow("no range selected yet")
            << 0 << 0 << 3400 << "No range selected: count 3400, no level by the quick calibration";
    }
    void theLiveReadingShowsTheSelectedRange() {
        QFETCH(int, range);
        QFETCH(int, fullCalibration);
        QFETCH(int, count);
        QFETCH(QString, text);
        Bench bench;
        bench.link.OpenDevice();
        QVERIFY(bench.state.DeviceOpen);
        bench.view.captions[2] = QStringLiteral("UHF");
        bench.view.fullCalibration = fullCalibration;
        if (range != 0) {
            bench.state.SelectedRange = range;
            bench.state.ActiveZero = 3000.0f;
            bench.state.CountsPerDb = 40.0f;
        }
        for (size_t k = 0; k < bench.state.CalTable.size(); ++k) {
            bench.state.CalTable.at(k) = 200.0f + 40.0f * static_cast<float>(k);
        }
        bench.sim.Rf().QueueCounts(std::vector<int>(1000, count));
        bench.Open();
        bench.Show();
        auto* label = bench.form->findChild<QLabel*>("lblLiveReading");
        QVERIFY(label != nullptr);

        QTRY_COMPARE(label->text(), text);
        QVERIFY(bench.form->findChild<QCheckBox*>("chkLiveReading")->isChecked());
        QCOMPARE(bench.pump.passes, 0);
        QVERIFY(!bench.state.StopRequested);

        // Hidden, the editor reads no more.
        bench.form->hide();
        const int conversions = bench.sim.Adc().Conversions();
        QTest::qWait(3 * CalibrationEditorLiveReading::TickMs);
        QCOMPARE(bench.sim.Adc().Conversions(), conversions);
    }

    void theLiveReadingWithTheMeterClosedTakesNoReading() {
        Bench bench;
        bench.Open();
        bench.Show();
        QTest::qWait(3 * CalibrationEditorLiveReading::TickMs);
        QCOMPARE(bench.form->findChild<QLabel*>("lblLiveReading")->text(),
                 QStringLiteral("No meter is open."));
        QVERIFY(bench.sim.Trace().Calls().empty());
    }

    // A reading that does not come could hold the editor for the whole answer wait: the live
    // reading stops until the box is ticked again.
    void aFailedLiveReadingStopsUntilTickedAgain_data() {
        QTest::addColumn<bool>("libraryFails");
        QTest::addColumn<QString>("text");
        QTest::newRow("a library call fails")
            << true
            << "The meter failed; the main window's status line says why. Tick the box to try "
               "again.";
        QTest::newRow("the ADC is off") << false
                                        << "No reading received - please check the ADC power is "
                                           "turned on. Tick the box to try again.";
    }
    void aFailedLiveReadingStopsUntilTickedAgain() {
        QFETCH(bool, libraryFails);
        QFETCH(QString, text);
        Bench bench;
        bench.OpenMeter();
        QVERIFY(bench.state.DeviceOpen);
        if (libraryFails) {
            bench.sim.Faults().FailNextCall(SimFunction::Write, FT_IO_ERROR);
        } else {
            bench.sim.Adc().SetPowered(false);
        }
        bench.Open();
        bench.Show();
        auto* box = bench.form->findChild<QCheckBox*>("chkLiveReading");
        auto* label = bench.form->findChild<QLabel*>("lblLiveReading");

        QTRY_VERIFY(!box->isChecked());
        QCOMPARE(label->text(), text);
        const size_t calls = bench.sim.Trace().Calls().size();
        QTest::qWait(3 * CalibrationEditorLiveReading::TickMs);
        QCOMPARE(bench.sim.Trace().Calls().size(), calls);

        bench.sim.Adc().SetPowered(true);
        bench.sim.Rf().QueueCounts(std::vector<int>(1000, 2000));
        box->click();
        QTRY_COMPARE(
            label->text(),
            QStringLiteral("No range selected: count 2000, no level by the quick calibration"));
    }

    void aTypedCountTheAdcCannotGiveIsRefused_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("message");
        const QString refused =
            QStringLiteral("Range %1 at %2 dBm takes a count from 0 to 4095, the scale of the "
                           "meter's 12-bit ADC; what was typed is not one. The cell keeps %3.");
        QTest::newRow("9999") << LevelRow(-38) << 2 << "9999"
                              << "1880" << refused.arg(2).arg("-38.0").arg(1880);
        QTest::newRow("one above the top") << LevelRow(13) << 4 << "4096"
                                           << "3920" << refused.arg(4).arg("13.0").arg(3920);
        QTest::newRow("negative") << LevelRow(-80) << 1 << "-1"
                                  << "200" << refused.arg(1).arg("-80.0").arg(200);
        QTest::newRow("not a number") << LevelRow(0) << 3 << "3400x"
                                      << "3400" << refused.arg(3).arg("0.0").arg(3400);
        QTest::newRow("emptied") << LevelRow(-1) << 1 << ""
                                 << "3360" << refused.arg(1).arg("-1.0").arg(3360);
        QTest::newRow("the top count") << LevelRow(13) << 4 << "4095"
                                       << "4095" << QString();
        QTest::newRow("zero") << LevelRow(-80) << 1 << "0"
                              << "0" << QString();
        QTest::newRow("a fraction") << LevelRow(-40) << 2 << "1799.5"
                                    << "1799.5" << QString();
        QTest::newRow("a range name is no count") << 1 << 2 << "VHF"
                                                  << "VHF" << QString();
    }
    void aTypedCountTheAdcCannotGiveIsRefused() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, cell);
        QFETCH(QString, message);
        Bench bench;
        bench.Open();
        bench.Show();

        TypeIntoCell(bench.Grid(), row, column, typed);

        QCOMPARE(bench.Cell(row, column), cell);
        if (message.isEmpty()) {
            QVERIFY(bench.prompts.shown.isEmpty());
        } else {
            QCOMPARE(bench.prompts.texts(), QStringList{message});
            QCOMPARE(bench.prompts.shown.first().icon, PromptIcon::Warning);
        }
        QVERIFY(bench.form->isVisible());
    }

    void aRefusedCountTypedJustBeforeLeavingIsToldAndTheEditorStays() {
        Bench bench;
        bench.Open();
        bench.Show();
        QTableWidget* grid = bench.Grid();
        grid->setCurrentCell(LevelRow(-38), 2);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_9);
        QTest::keyClicks(grid->findChild<QLineEdit*>(), "999");

        bench.form->close();
        QCoreApplication::processEvents();

        QCOMPARE(bench.prompts.texts(),
                 QStringList{"Range 2 at -38.0 dBm takes a count from 0 to 4095, the scale of "
                             "the meter's 12-bit ADC; what was typed is not one. The cell keeps "
                             "1880."});
        QVERIFY(bench.form->isVisible());
        QCOMPARE(bench.Cell(LevelRow(-38), 2), QStringLiteral("1880"));
    }

    void savingNamesCellsThatWouldReadWrongLevels_data() {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<PromptAnswer>("answer");
        const QString falling = QStringLiteral(
            "These counts are not above the count 1 dB lower, so levels read near them would be "
            "wrong:\r\n");
        const QString noCount = QStringLiteral("These cells hold no count from 0 to 4095:\r\n");
        const QString ask = QStringLiteral("\r\n\r\nSave the calibration file anyway?");
        // Each edit is "row,column,text".
        QTest::newRow("a dip in range 2, kept back")
            << QStringList{"44,2,1830"} << falling + "Range 2: -38.0 dBm" + ask << PromptAnswer::No;
        QTest::newRow("a flat top in range 4, saved anyway")
            << QStringList{"94,4,3840", "95,4,3840"} << falling + "Range 4: 12.0, 13.0 dBm" + ask
            << PromptAnswer::Yes;
        QTest::newRow("two ranges, the header's own name")
            << QStringList{"1,3,UHF", "3,1,200", "60,3,2400", "61,3,2400"}
            << falling + "Range 1: -79.0 dBm\r\nRange 3 (UHF): -22.0, -21.0 dBm" + ask
            << PromptAnswer::No;
        QTest::newRow("an empty cell")
            << QStringList{"50,1,"} << noCount + "Range 1: -32.0 dBm" + ask << PromptAnswer::Yes;
        QTest::newRow("both kinds")
            << QStringList{"43,1,9999", "50,1,1000"}
            << falling + "Range 1: -32.0 dBm\r\n\r\n" + noCount + "Range 1: -39.0 dBm" + ask
            << PromptAnswer::No;
        QTest::newRow("counts in order")
            << QStringList{"44,2,1870"} << QString() << PromptAnswer::No;
    }
    void savingNamesCellsThatWouldReadWrongLevels() {
        QFETCH(QStringList, edits);
        QFETCH(QString, warning);
        QFETCH(PromptAnswer, answer);
        Bench bench;
        bench.Open();
        // Cells set directly, as a file could hold them: typing would refuse some.
        for (const QString& edit : edits) {
            const QStringList parts = edit.split(',');
            bench.Grid()->item(parts.at(0).toInt(), parts.at(1).toInt())->setText(parts.at(2));
        }
        bench.prompts.answers.push_back(answer);
        bench.prompts.files.push_back(QStringLiteral("checked"));

        bench.Click("cmdSaveToDisk");

        const bool written = warning.isEmpty() || answer == PromptAnswer::Yes;
        if (warning.isEmpty()) {
            QVERIFY(bench.prompts.shown.isEmpty());
        } else {
            QCOMPARE(bench.prompts.texts(), QStringList{warning});
            QCOMPARE(bench.prompts.shown.first().buttons, PromptButtons::YesNo);
            QCOMPARE(bench.prompts.shown.first().icon, PromptIcon::Warning);
        }
        QCOMPARE(bench.prompts.fileRequests.size(), written ? 1 : 0);
        QCOMPARE(QFile::exists("checked.cal"), written);
        QCOMPARE(bench.LastOpened(), written ? QStringLiteral("checked.cal") : "<absent>");
    }

    // A detector may fold back at the ends of its range: a file that holds such counts, or counts
    // no ADC gives, opens and loads as it always did; only saving it again warns.
    void aFileWithCountsNoAdcGivesOpensAsAlwaysAndWarnsOnlyOnSaving() {
        Bench bench;
        WriteDefaultWithLine("wild.cal", 42, "9999,1840,1840,1840");
        bench.store.WriteSetting(SettingKeys::LastOpened, "wild.cal");

        bench.Open();

        QVERIFY(bench.prompts.shown.isEmpty());
        QCOMPARE(bench.Row(LevelRow(-39)), (QStringList{"-39.0", "9999", "1840", "1840", "1840"}));
        const CalColumnRead column = ReadCalColumn(QStringLiteral("wild.cal"), 1);
        QCOMPARE(column.outcome, CalReadOutcome::Loaded);
        QCOMPARE(column.counts.at(41), 9999.0f);

        bench.prompts.files.push_back(QStringLiteral("again"));
        bench.Click("cmdSaveToDisk");

        QCOMPARE(bench.prompts.texts(),
                 QStringList{"These cells hold no count from 0 to 4095:\r\nRange 1: -39.0 dBm"
                             "\r\n\r\nSave the calibration file anyway?"});
        QVERIFY(!QFile::exists("again.cal"));
    }

    void exitClosesWithoutSaving() {
        Bench bench;
        bench.Open();
        bench.Show();
        const QStringList folder = WorkFolder();
        bench.Click("cmdOK");
        QVERIFY(!bench.form->isVisible());
        QCOMPARE(WorkFolder(), folder);
        QVERIFY(bench.prompts.shown.isEmpty());
        QVERIFY(bench.prompts.fileRequests.isEmpty());
    }
};

QTEST_MAIN(TestCalibrationEditor)
#include "test_calibration_editor.moc"
