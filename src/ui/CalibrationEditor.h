#pragma once

#include "calibration/CalCellCheck.h"
#include "calibration/CalFile.h"
#include "meter/MeterLink.h"
#include "ports/EventPump.h"
#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QDialog>

#include <optional>

class CalibrationEditorCountCell;
class QLabel;
class QTableWidget;

// The full calibration editor: the calibration file named under "LastOpened" in a grid, one row
// per line of the file, cells filled from live 32-reading means, saved under a chosen name and
// loaded from another file. Modal to its owner only. The grid takes the window's height; beside
// it the meter's live reading of the selected range (CalibrationEditorLiveReading.h).
//
// Grid row r (1..95) is line r of the file, its four fields in columns 1..4; row 0 holds the
// headings and column 0 the row labels. Row 0 is shown as the grid's fixed header and no fixed
// cell can become the current cell. Data cells and names may also be typed into.
//
// CalFileName and "LastOpened" change only once a file has been read whole or written whole.
//
// A data cell takes only a count the ADC can give (0..4095); anything else typed is refused and
// the user told why. Saving names every cell that holds no count or does not rise with the level
// and saves only if the user still wants to. Leaving the editor (Exit, the title-bar close,
// Escape) while the grid differs from the file last loaded or saved asks whether to save, discard
// or stay.
class CalibrationEditor : public QDialog {
    Q_OBJECT
public:
    CalibrationEditor(SharedState& state, SettingsStore& store, MainView& view, MeterLink& link,
                      EventPump& pump, Prompts& prompts, QWidget* owner = nullptr);

    static constexpr int RowCount = SharedState::CalTableSize + 2;
    static constexpr int ColumnCount = CalColumnCount + 1;
    static constexpr int NamesRow = 1;
    // Rows the grid shows when the editor opens, where the screen has room for them.
    static constexpr int OpeningRows = 30;

public slots:
    void reject() override;

private:
    void BuildWindow();
    void BuildGrid();
    // As tall as OpeningRows need, within the screen's height.
    void OpenTall();
    void OpenLastFile();
    void ShowContents(const CalFileContents& contents);
    CalNames Names() const;
    CalRows Rows() const;
    QString CellText(int row, int column) const;
    void MakeCurrentFile(const QString& name);
    // The grid as it is now is what the current file holds.
    void KeepAsSaved();
    bool HasUnsavedChanges() const;
    // Asks about unsaved changes; true when the editor may close.
    bool MayClose();
    // Hands over the text of a cell still being typed into.
    void FinishTyping();
    void OnCountRefused(int row, int column);
    void ShowRefusal();

    void OnCalibrate();
    // True once the grid has been written to a file.
    bool SaveToDisk();
    // Warns about cells a saved file would be wrong at; true when there are none or the user
    // saves anyway.
    bool AcceptSaveProblems();
    void OnLoadFile();
    void ReportSaveError(int number, const QString& description);

    SharedState& m_;
    SettingsStore& store_;
    MainView& view_;
    MeterLink& link_;
    EventPump& pump_;
    Prompts& prompts_;

    QTableWidget* grid_ = nullptr;
    CalibrationEditorCountCell* cells_ = nullptr;
    QLabel* lblFilename_ = nullptr;
    CalNames savedNames_;
    CalRows savedRows_;
    // A typed count refused and not yet shown to the user.
    std::optional<CalCell> refused_;
};
