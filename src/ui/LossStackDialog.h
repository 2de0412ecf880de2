#pragma once

#include "calibration/LossStack.h"
#include "ports/Prompts.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class LossTableEditor;

// Tools > Losses in front of the sensor: the components between the source and the sensor, in
// order, each named and either a fixed loss, a table of losses against frequency or a two-port's
// Touchstone file. It opens the stack kept in `path` (a missing file is an empty stack; one that
// cannot be read is reported and shown empty) and shows their total at a frequency, at first
// `frequencyHz`, which the user may change to look at others.
//
// OK saves the stack to its file and closes; a save that fails is reported and the dialog stays
// open. Open… and Save as… take another file, which OK then saves to. Cancel leaves every file as
// it is. An entry that cannot be taken (an empty name, a table whose frequencies do not rise)
// is named below the editor and keeps the dialog from saving until it is put right; choosing
// another component drops it.
class LossStackDialog : public QDialog {
    Q_OBJECT
public:
    LossStackDialog(Prompts& prompts, double frequencyHz, const QString& path,
                    QWidget* owner = nullptr);

    const LossStack& Stack() const { return stack_; }
    QString Path() const { return path_; }

private:
    void BuildWindow();
    void ShowList();
    void ShowSelected();
    void ShowTotal();
    void SetProblem(const QString& problem);
    int Selected() const;
    void Add(const LossComponent& component);

    void OnAddFixed();
    void OnAddTable();
    void OnAddTouchstone();
    void OnRemove();
    void OnMove(int step);
    void TakeEntries();
    void OnFixedLossChanged(double lossDb);
    void OnOpen();
    void OnSaveAs();
    void OnOk();
    bool SaveTo(const QString& path);

    Prompts& prompts_;
    double frequencyHz_;
    QString path_;
    LossStack stack_;
    QString problem_;

    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QStackedWidget* editors_ = nullptr;
    QDoubleSpinBox* fixedLoss_ = nullptr;
    LossTableEditor* table_ = nullptr;
    QLabel* touchstone_ = nullptr;
    QLabel* problemLabel_ = nullptr;
    QDoubleSpinBox* frequency_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* file_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
};
