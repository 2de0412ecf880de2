#pragma once

#include "calibration/CalFile.h"
#include "meter/MeterLink.h"
#include "ports/EventPump.h"
#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QDialog>

class QLabel;
class QTableWidget;

// The full calibration editor: the calibration file named under "LastOpened" in a grid, one row
// per line of the file, cells filled from live 32-reading means, saved under a chosen name and
// loaded from another file. Modal to its owner only.
//
// Grid row r (1..95) is line r of the file, its four fields in columns 1..4; row 0 holds the
// headings and column 0 the row labels. Row 0 is shown as the grid's fixed header and no fixed
// cell can become the current cell. Data cells and names may also be typed into.
//
// CalFileName and "LastOpened" change only once a file has been read whole or written whole.
class CalibrationEditor : public QDialog {
    Q_OBJECT
public:
    CalibrationEditor(SharedState& state, SettingsStore& store, MainView& view, MeterLink& link,
                      EventPump& pump, Prompts& prompts, QWidget* owner = nullptr);

    static constexpr int RowCount = SharedState::CalTableSize + 2;
    static constexpr int ColumnCount = CalColumnCount + 1;
    static constexpr int NamesRow = 1;

private:
    void BuildWindow();
    void BuildGrid();
    void OpenLastFile();
    void ShowContents(const CalFileContents& contents);
    CalNames Names() const;
    CalRows Rows() const;
    QString CellText(int row, int column) const;
    void MakeCurrentFile(const QString& name);

    void OnCalibrate();
    void OnSaveToDisk();
    void OnLoadFile();
    void ReportSaveError(int number, const QString& description);

    SharedState& m_;
    SettingsStore& store_;
    MainView& view_;
    MeterLink& link_;
    EventPump& pump_;
    Prompts& prompts_;

    QTableWidget* grid_ = nullptr;
    QLabel* lblFilename_ = nullptr;
};
