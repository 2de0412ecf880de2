#include "ui/CalibrationEditor.h"

#include "calibration/AverageReadings.h"
#include "calibration/CalFileName.h"
#include "calibration/CalLoadFailure.h"
#include "state/SettingKeys.h"
#include "ui/CalibrationEditorCountCell.h"
#include "ui/CalibrationEditorLiveReading.h"
#include "ui/DialogLayout.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using namespace DialogLayout;

// Return in the grid must neither measure into a cell nor close the editor, so no button is a
// default button.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect rect) {
    QPushButton* button = Button(parent, name, text, rect);
    button->setAutoDefault(false);
    return button;
}

const QStringList Headings{QStringLiteral("dBm"), QStringLiteral("Range 1"),
                           QStringLiteral("Range 2"), QStringLiteral("Range 3"),
                           QStringLiteral("Range 4")};

constexpr int FirstCountRow = CalibrationEditor::NamesRow + 1;

// Grid row r >= 2 holds the counts at r - 82 dBm ("#0.0").
QString RowLabel(int row) {
    if (row == CalibrationEditor::NamesRow) {
        return QStringLiteral("Name");
    }
    return CalRowLevelText(row - FirstCountRow);
}

constexpr int ColumnWidthTwips = 765;
// The window's width and the margins around the grid and the frames beside it.
constexpr int WindowWidthTwips = 8835;
constexpr int GridLeftTwips = 60;
constexpr int GridTopTwips = 60;
constexpr int GridWidthTwips = 4275;
constexpr int GridToFramesTwips = 105;
constexpr int FrameWidthTwips = 4305;
constexpr int FrameGapTwips = 15;
constexpr int RightTwips = 90;
constexpr int BottomTwips = 75;
// Room the window manager's title bar and frame take beyond the window itself.
constexpr int WindowFramePixels = 60;

} // namespace

CalibrationEditor::CalibrationEditor(SharedState& state, SettingsStore& store, MainView& view,
                                     MeterLink& link, EventPump& pump, Prompts& prompts,
                                     QWidget* owner)
    : QDialog(owner), m_(state), store_(store), view_(view), link_(link), pump_(pump),
      prompts_(prompts) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Full Calibration"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    BuildWindow();
    OpenLastFile();
    OpenTall();
}

void CalibrationEditor::BuildWindow() {
    BuildGrid();

    auto* frame2 = Sized(new QGroupBox(this), "Frame2", Size(FrameWidthTwips, 1755));
    QLabel* instructions = Label(
        frame2, "lblInstructions",
        QStringLiteral("Select the cell to be updated and then click the button Calibrate ") +
            QStringLiteral("this cell. The next cell down will then be automatically selected. ") +
            QStringLiteral("Repeat until all cells have been calibrated. Then save the "
                           "calibration ") +
            QStringLiteral("file to disk."),
        Rect(150, 210, 4005, 855));
    instructions->setWordWrap(true);
    auto* calibrate = MakeButton(frame2, "cmdCalibrate", QStringLiteral("Calibrate this cell"),
                                 Rect(210, 1230, 3945, 345));

    auto* frame1 = Sized(new QGroupBox(this), "Frame1", Size(FrameWidthTwips, 2505));
    Label(frame1, "Label1",
          QStringLiteral("Name of the calibration file we are currently editing."),
          Rect(150, 270, 3975, 255));
    lblFilename_ = Label(frame1, "lblFilename", QString(), Rect(120, 540, 4065, 465));
    lblFilename_->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblFilename_->setWordWrap(true);
    auto* save =
        MakeButton(frame1, "cmdSaveToDisk", QStringLiteral("Save this calibration file to disk"),
                   Rect(180, 1140, 3945, 345));
    auto* load = MakeButton(frame1, "cmdLoadFile",
                            QStringLiteral("Load a different calibration file from disk"),
                            Rect(180, 1590, 3945, 345));
    auto* exit = MakeButton(frame1, "cmdOK", QStringLiteral("Exit"), Rect(180, 2040, 3945, 345));

    auto* live = new CalibrationEditorLiveReading(m_, link_, view_, this);
    live->setFixedWidth(ToPixels(FrameWidthTwips));

    // The grid takes the window's height; the frames keep their size at its top right.
    auto* gridColumn = new QVBoxLayout;
    gridColumn->setContentsMargins(0, ToPixels(GridTopTwips), 0, 0);
    gridColumn->addWidget(grid_);
    auto* sideColumn = new QVBoxLayout;
    sideColumn->setSpacing(ToPixels(FrameGapTwips));
    sideColumn->addWidget(frame2);
    sideColumn->addWidget(frame1);
    sideColumn->addWidget(live);
    sideColumn->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(ToPixels(GridLeftTwips), 0, ToPixels(RightTwips),
                               ToPixels(BottomTwips));
    layout->setSpacing(ToPixels(GridToFramesTwips));
    layout->addLayout(gridColumn);
    layout->addLayout(sideColumn);
    setFixedWidth(ToPixels(WindowWidthTwips));

    connect(calibrate, &QPushButton::clicked, this, &CalibrationEditor::OnCalibrate);
    connect(save, &QPushButton::clicked, this, &CalibrationEditor::SaveToDisk);
    connect(load, &QPushButton::clicked, this, &CalibrationEditor::OnLoadFile);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

void CalibrationEditor::BuildGrid() {
    grid_ = new QTableWidget(RowCount, ColumnCount, this);
    grid_->setObjectName(QStringLiteral("grdCalibrate"));
    grid_->setFixedWidth(ToPixels(GridWidthTwips));
    grid_->verticalHeader()->hide();
    // Rows as close as a grid's: one line of text and a little air.
    grid_->verticalHeader()->setMinimumSectionSize(1);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    QHeaderView* heading = grid_->horizontalHeader();
    heading->setSectionResizeMode(QHeaderView::Fixed);
    heading->setSectionsClickable(false);
    heading->setHighlightSections(false);
    for (int column = 0; column < ColumnCount; ++column) {
        grid_->setColumnWidth(column, ToPixels(ColumnWidthTwips));
    }
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    cells_ = new CalibrationEditorCountCell(FirstCountRow, grid_);
    grid_->setItemDelegate(cells_);
    connect(cells_, &CalibrationEditorCountCell::refused, this, &CalibrationEditor::OnCountRefused);

    // Fixed cells are not enabled, so neither the mouse nor the keyboard can make one current;
    // they keep the look of a heading.
    const QBrush fixedBackground = palette().button();
    const QBrush fixedText = palette().buttonText();
    for (int row = 0; row < RowCount; ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(column == 0 ? Qt::AlignCenter
                                               : Qt::AlignRight | Qt::AlignVCenter);
            if (row == 0 || column == 0) {
                item->setFlags(Qt::NoItemFlags);
                item->setBackground(fixedBackground);
                item->setForeground(fixedText);
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            }
            grid_->setItem(row, column, item);
        }
    }
    for (int column = 0; column < ColumnCount; ++column) {
        grid_->item(0, column)->setText(Headings.at(column));
    }
    for (int row = NamesRow; row < RowCount; ++row) {
        grid_->item(row, 0)->setText(RowLabel(row));
    }
    // The heading row stays in view while the rows scroll: the header shows it.
    grid_->setHorizontalHeaderLabels(Headings);
    grid_->setRowHidden(0, true);
    grid_->setCurrentCell(NamesRow, 1);
}

void CalibrationEditor::OpenTall() {
    const int wanted = grid_->horizontalHeader()->sizeHint().height() + 2 * grid_->frameWidth() +
                       OpeningRows * grid_->verticalHeader()->defaultSectionSize() +
                       ToPixels(GridTopTwips) + ToPixels(BottomTwips);
    const QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int room = screen->availableGeometry().height() - WindowFramePixels;
    resize(width(), std::max(minimumSizeHint().height(), std::min(wanted, room)));
}

void CalibrationEditor::OpenLastFile() {
    const QString name = store_.ReadSetting(SettingKeys::LastOpened, DefaultCalFileName);
    const CalFileContents contents = ReadCalFile(name);
    if (contents.outcome == CalReadOutcome::Loaded) {
        ShowContents(contents);
        m_.CalFileName = name;
    } else {
        prompts_.Inform(CalLoadFailureText(name, {contents.outcome, contents.reason}));
    }
    lblFilename_->setText(m_.CalFileName);
    KeepAsSaved();
}

void CalibrationEditor::ShowContents(const CalFileContents& contents) {
    for (int column = 1; column < ColumnCount; ++column) {
        const auto field = static_cast<size_t>(column - 1);
        grid_->item(NamesRow, column)->setText(contents.names.at(field));
        for (int k = 0; k < CalRowCount; ++k) {
            grid_->item(FirstCountRow + k, column)
                ->setText(contents.rows.at(static_cast<size_t>(k)).at(field));
        }
    }
}

QString CalibrationEditor::CellText(int row, int column) const {
    return grid_->item(row, column)->text();
}

CalNames CalibrationEditor::Names() const {
    CalNames names;
    for (int column = 1; column < ColumnCount; ++column) {
        names.at(static_cast<size_t>(column - 1)) = CellText(NamesRow, column);
    }
    return names;
}

CalRows CalibrationEditor::Rows() const {
    CalRows rows;
    for (int k = 0; k < CalRowCount; ++k) {
        for (int column = 1; column < ColumnCount; ++column) {
            rows.at(static_cast<size_t>(k)).at(static_cast<size_t>(column - 1)) =
                CellText(FirstCountRow + k, column);
        }
    }
    return rows;
}

void CalibrationEditor::MakeCurrentFile(const QString& name) {
    m_.CalFileName = name;
    store_.WriteSetting(SettingKeys::LastOpened, name);
    lblFilename_->setText(name);
}

void CalibrationEditor::OnCalibrate() {
    const std::optional<float> mean = AverageReadings(m_, link_, pump_, prompts_);
    if (!mean) {
        return;
    }
    int row = grid_->currentRow();
    const int column = grid_->currentColumn();
    if (row < NamesRow || column < 1) {
        return;
    }
    grid_->item(row, column)->setText(CountText(*mean));
    if (row < grid_->rowCount() - 1) {
        ++row;
        grid_->setCurrentCell(row, column);
    }
    grid_->scrollToItem(grid_->item(row, column));
}

void CalibrationEditor::KeepAsSaved() {
    savedNames_ = Names();
    savedRows_ = Rows();
}

bool CalibrationEditor::HasUnsavedChanges() const {
    return Names() != savedNames_ || Rows() != savedRows_;
}

void CalibrationEditor::reject() {
    if (MayClose()) {
        QDialog::reject();
    }
}

bool CalibrationEditor::MayClose() {
    FinishTyping();
    // A count refused just now is shown before anything else, and the editor stays, so the user
    // sees the cell that kept its text.
    if (refused_) {
        ShowRefusal();
        return false;
    }
    if (!HasUnsavedChanges()) {
        return true;
    }
    const PromptAnswer answer = prompts_.ShowMessage(
        QStringLiteral("The grid holds changes that are not saved in %1.\r\nSave them before "
                       "the editor closes?")
            .arg(lblFilename_->text()),
        PromptButtons::SaveDiscardCancel, PromptIcon::Warning);
    switch (answer) {
    case PromptAnswer::Save:
        return SaveToDisk();
    case PromptAnswer::Discard:
        return true;
    default:
        return false;
    }
}

void CalibrationEditor::FinishTyping() {
    if (QWidget* typing = grid_->indexWidget(grid_->currentIndex())) {
        cells_->Finish(typing);
    }
}

void CalibrationEditor::OnCountRefused(int row, int column) {
    refused_ = CalCell{column, row - FirstCountRow};
    QMetaObject::invokeMethod(this, &CalibrationEditor::ShowRefusal, Qt::QueuedConnection);
}

void CalibrationEditor::ShowRefusal() {
    if (!refused_) {
        return;
    }
    const CalCell cell = *refused_;
    refused_.reset();
    prompts_.ShowMessage(RefusedCountText(cell, CellText(FirstCountRow + cell.row, cell.range)),
                         PromptButtons::Ok, PromptIcon::Warning);
}
