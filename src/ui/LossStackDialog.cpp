#include "ui/LossStackDialog.h"

#include "calibration/CalFolder.h"
#include "calibration/LossStackFile.h"
#include "ui/BenchFileChoice.h"
#include "ui/LossTableEditor.h"
#include "ui/NamedWidgets.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString StackFilter = QStringLiteral("Loss stacks (*.json)|*.json|All Files (*.*)|*.*");
const QString TouchstoneFilter =
    QStringLiteral("Touchstone two-ports (*.s2p)|*.s2p|All Files (*.*)|*.*");

// The editor pages, one per kind of component.
enum Page { FixedPage, TablePage, TouchstonePage, NothingPage };

// The fixed loss box takes values from -300 to 300 dB; a negative loss stands for gain.
constexpr double MaxFixedLossDb = 300.0;
constexpr double MaxFrequencyMhz = 1e6;

// Ten significant digits without trailing zeros: 1296000000 Hz gives "1296 MHz" and 145000500 Hz
// gives "145.0005 MHz".
QString Mhz(double frequencyHz) {
    return QString::number(frequencyHz / 1e6, 'g', 10) + QStringLiteral(" MHz");
}

QString ListText(const LossComponent& component) {
    switch (component.kind) {
    case LossKind::Fixed:
        return QStringLiteral("%1 \u2014 %2 dB")
            .arg(component.name, QString::number(component.fixedDb, 'f', 2));
    case LossKind::Table:
        return QStringLiteral("%1 \u2014 table of %2 frequencies")
            .arg(component.name, QString::number(component.points.size()));
    case LossKind::Touchstone:
        return QStringLiteral("%1 \u2014 %2")
            .arg(component.name, QFileInfo(component.path).fileName());
    }
    return component.name;
}

} // namespace

LossStackDialog::LossStackDialog(Prompts& prompts, double frequencyHz, const QString& path,
                                 QWidget* owner)
    : QDialog(owner), prompts_(prompts), frequencyHz_(frequencyHz), path_(path) {
    setObjectName(QStringLiteral("frmLosses"));
    setWindowTitle(QStringLiteral("Losses in front of the sensor"));
    // The widgets have to exist before ShowList below fills them.
    BuildWindow();
    // A missing file passes without a message; OK then creates it, and its folder if need be,
    // through SaveTo.
    if (QFileInfo::exists(path_)) {
        const LossStackRead read = ReadLossStack(path_);
        if (read.Ok()) {
            stack_ = read.stack;
        } else {
            prompts_.ShowMessage(LossStackReadFailure(path_, read.error), PromptButtons::Ok,
                                 PromptIcon::Warning);
        }
    }
    ShowList();
}

void LossStackDialog::BuildWindow() {
    auto* layout = new QVBoxLayout(this);
    file_ = WrappingLabel(this, "lblLossFile");
    layout->addWidget(file_);

    auto* middle = new QHBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstLosses"));
    middle->addWidget(list_, 1);
    auto* listButtons = new QVBoxLayout;
    QPushButton* addFixed = NamedButton(this, "cmdAddFixedLoss", QStringLiteral("Add &fixed"));
    QPushButton* addTable = NamedButton(this, "cmdAddLossTable", QStringLiteral("Add &table"));
    QPushButton* addTouchstone =
        NamedButton(this, "cmdAddTouchstone", QStringLiteral("Add .s&2p file\u2026"));
    remove_ = NamedButton(this, "cmdRemoveLoss", QStringLiteral("Re&move"));
    up_ = NamedButton(this, "cmdLossUp", QStringLiteral("&Up"));
    down_ = NamedButton(this, "cmdLossDown", QStringLiteral("&Down"));
    for (QPushButton* button : {addFixed, addTable, addTouchstone, remove_, up_, down_}) {
        listButtons->addWidget(button);
    }
    listButtons->addStretch();
    middle->addLayout(listButtons);
    layout->addLayout(middle);

    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("txtLossName"));
    name_->setMaxLength(LossNameMaxLength);
    form->addRow(QStringLiteral("&Name"), name_);
    layout->addLayout(form);

    editors_ = new QStackedWidget(this);
    fixedLoss_ = new QDoubleSpinBox(this);
    fixedLoss_->setObjectName(QStringLiteral("spnFixedLoss"));
    fixedLoss_->setRange(-MaxFixedLossDb, MaxFixedLossDb);
    fixedLoss_->setDecimals(2);
    fixedLoss_->setSuffix(QStringLiteral(" dB"));
    fixedLoss_->setKeyboardTracking(false);
    auto* fixedPage = new QWidget(this);
    auto* fixedForm = new QFormLayout(fixedPage);
    fixedForm->addRow(QStringLiteral("&Loss"), fixedLoss_);
    table_ = new LossTableEditor(this);
    touchstone_ = WrappingLabel(this, "lblTouchstone");
    editors_->insertWidget(FixedPage, fixedPage);
    editors_->insertWidget(TablePage, table_);
    editors_->insertWidget(TouchstonePage, touchstone_);
    editors_->insertWidget(NothingPage, new QWidget(this));
    layout->addWidget(editors_);

    problemLabel_ = WrappingLabel(this, "lblLossProblem");
    problemLabel_->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(problemLabel_);
    auto* totalRow = new QHBoxLayout;
    frequency_ = new QDoubleSpinBox(this);
    frequency_->setObjectName(QStringLiteral("spnLossFrequency"));
    frequency_->setRange(0.0, MaxFrequencyMhz);
    frequency_->setDecimals(6);
    frequency_->setSuffix(QStringLiteral(" MHz"));
    frequency_->setValue(frequencyHz_ / 1e6);
    total_ = WrappingLabel(this, "lblLossTotal");
    totalRow->addWidget(new QLabel(QStringLiteral("Total at"), this));
    totalRow->addWidget(frequency_);
    totalRow->addWidget(total_, 1);
    layout->addLayout(totalRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* open = NamedButton(this, "cmdOpenLosses", QStringLiteral("&Open\u2026"));
    QPushButton* saveAs = NamedButton(this, "cmdSaveLossesAs", QStringLiteral("Save &as\u2026"));
    buttons->addButton(open, QDialogButtonBox::ActionRole);
    buttons->addButton(saveAs, QDialogButtonBox::ActionRole);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    layout->addWidget(buttons);

    connect(list_, &QListWidget::currentRowChanged, this, &LossStackDialog::ShowSelected);
    connect(addFixed, &QPushButton::clicked, this, &LossStackDialog::OnAddFixed);
    connect(addTable, &QPushButton::clicked, this, &LossStackDialog::OnAddTable);
    connect(addTouchstone, &QPushButton::clicked, this, &LossStackDialog::OnAddTouchstone);
    connect(remove_, &QPushButton::clicked, this, &LossStackDialog::OnRemove);
    connect(up_, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(name_, &QLineEdit::textEdited, this, &LossStackDialog::TakeEntries);
    connect(fixedLoss_, &QDoubleSpinBox::valueChanged, this, &LossStackDialog::OnFixedLossChanged);
    connect(table_, &LossTableEditor::edited, this, &LossStackDialog::TakeEntries);
    connect(frequency_, &QDoubleSpinBox::valueChanged, this, [this](double mhz) {
        frequencyHz_ = mhz * 1e6;
        ShowTotal();
    });
    connect(open, &QPushButton::clicked, this, &LossStackDialog::OnOpen);
    connect(saveAs, &QPushButton::clicked, this, &LossStackDialog::OnSaveAs);
    connect(buttons, &QDialogButtonBox::accepted, this, &LossStackDialog::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The index of the selected component in the stack, or -1 for none. The row is checked against the
// stack's size too, so a row the stack has no component for counts as no selection.
int LossStackDialog::Selected() const {
    const int row = list_->currentRow();
    return row >= 0 && row < static_cast<int>(stack_.components.size()) ? row : -1;
}

void LossStackDialog::ShowList() {
    // Read before clear() loses it, so that the selection survives the rebuild.
    const int keep = list_->currentRow();
    {
        // Without the blocker, clearing and selecting would run ShowSelected on a half-built list;
        // it runs once, after the list is complete.
        const QSignalBlocker blocker(list_);
        list_->clear();
        for (const LossComponent& component : stack_.components) {
            list_->addItem(ListText(component));
        }
        const int count = list_->count();
        // With the last of three components removed, keep is 2 and count is 2, so row 1 is
        // selected. At start-up keep is -1, which becomes row 0, or stays -1 for an empty stack.
        list_->setCurrentRow(count == 0 ? -1 : std::clamp(keep, 0, count - 1));
    }
    file_->setText(QStringLiteral("Kept in %1").arg(QDir::toNativeSeparators(path_)));
    ShowSelected();
}

void LossStackDialog::ShowSelected() {
    SetProblem(QString());
    const int selected = Selected();
    const bool any = selected >= 0;
    remove_->setEnabled(any);
    up_->setEnabled(selected > 0);
    down_->setEnabled(any && selected + 1 < static_cast<int>(stack_.components.size()));
    name_->setEnabled(any);
    if (!any) {
        name_->clear();
        editors_->setCurrentIndex(NothingPage);
        ShowTotal();
        return;
    }
    const LossComponent& component = stack_.components[static_cast<size_t>(selected)];
    name_->setText(component.name);
    switch (component.kind) {
    case LossKind::Fixed: {
        const QSignalBlocker blocker(fixedLoss_);
        fixedLoss_->setValue(component.fixedDb);
        editors_->setCurrentIndex(FixedPage);
        break;
    }
    case LossKind::Table:
        table_->SetPoints(component.points);
        editors_->setCurrentIndex(TablePage);
        break;
    case LossKind::Touchstone:
        touchstone_->setText(QStringLiteral("%1\n%2 frequencies from %3 to %4")
                                 .arg(QDir::toNativeSeparators(component.path),
                                      QString::number(component.points.size()),
                                      Mhz(component.points.front().frequencyHz),
                                      Mhz(component.points.back().frequencyHz)));
        editors_->setCurrentIndex(TouchstonePage);
        break;
    }
    ShowTotal();
}

// Besides the total, rewrites the selected row of the list, so whoever changes a component calls
// this afterwards. The row must already be in list_ when Selected() finds its component.
void LossStackDialog::ShowTotal() {
    total_->setText(DescribeLosses(stack_, frequencyHz_));
    const int selected = Selected();
    if (selected >= 0) {
        list_->item(selected)->setText(ListText(stack_.components[static_cast<size_t>(selected)]));
    }
}

// An empty problem means the entries are taken: it hides the label and lets SaveTo write again.
void LossStackDialog::SetProblem(const QString& problem) {
    problem_ = problem;
    problemLabel_->setText(QStringLiteral("Not taken: %1.").arg(problem));
    problemLabel_->setVisible(!problem.isEmpty());
}

void LossStackDialog::Add(const LossComponent& component) {
    if (stack_.components.size() >= static_cast<size_t>(LossStackMaxComponents)) {
        prompts_.ShowMessage(
            QStringLiteral("A stack holds at most %1 components.").arg(LossStackMaxComponents),
            PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // The component goes into the stack before its row is selected, because Selected() accepts
    // only rows the stack already has.
    stack_.components.push_back(component);
    {
        const QSignalBlocker blocker(list_);
        list_->addItem(ListText(component));
        list_->setCurrentRow(list_->count() - 1);
    }
    ShowSelected();
    // With the name selected, the user's first key replaces the suggested one.
    name_->setFocus();
    name_->selectAll();
}

void LossStackDialog::OnAddFixed() {
    // Starts at 0 dB, which adds nothing to the total until the user enters the loss.
    Add(MakeFixedLoss(QStringLiteral("Attenuator"), 0.0).component);
}

void LossStackDialog::OnAddTable() {
    // Starts with one point, 1 GHz at 0 dB, so the table editor opens with a row to change.
    Add(MakeTableLoss(QStringLiteral("Cable"), {{1e9, 0.0}}).component);
}

void LossStackDialog::OnAddTouchstone() {
    const std::optional<QString> chosen = prompts_.AskOpenFile({CalFolder(), TouchstoneFilter, 1});
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // Only the last suffix is dropped for the name: "pad.20dB.s2p" is added as "pad.20dB". The
    // name can be changed afterwards like any other.
    const LossComponentMade made =
        MakeTouchstoneLoss(QFileInfo(*chosen).completeBaseName(), *chosen);
    if (!made.Ok()) {
        prompts_.ShowMessage(QStringLiteral("The file cannot be added: %1.").arg(made.error),
                             PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    Add(made.component);
}

void LossStackDialog::OnRemove() {
    const int selected = Selected();
    if (selected < 0) {
        return;
    }
    stack_.components.erase(stack_.components.begin() + selected);
    // The list still has its old current row here, so ShowList selects the component that moved
    // into the gap, or the new last one.
    ShowList();
}

void LossStackDialog::OnMove(int step) {
    const int from = Selected();
    const int to = from + step;
    // The test of from is needed beside those of to: with nothing selected, from is -1 and a step
    // of 1 gives 0, which looks like a valid place.
    if (from < 0 || to < 0 || to >= static_cast<int>(stack_.components.size())) {
        return;
    }
    std::swap(stack_.components[static_cast<size_t>(from)],
              stack_.components[static_cast<size_t>(to)]);
    {
        // Only moves the row that ShowList is about to keep, so the selection follows the moved
        // component; the editors are refreshed there.
        const QSignalBlocker blocker(list_);
        list_->setCurrentRow(to);
    }
    ShowList();
}

// Takes the name and the table as entered where the stack can take them; what it cannot is
// named, the name first.
void LossStackDialog::TakeEntries() {
    const int selected = Selected();
    if (selected < 0) {
        return;
    }
    LossComponent& component = stack_.components[static_cast<size_t>(selected)];
    // A refused name leaves the component with the last one accepted, while the text stays in the
    // box for the user to correct.
    QString problem = LossNameFault(name_->text());
    if (problem.isEmpty()) {
        component.name = name_->text().trimmed();
    }
    if (component.kind == LossKind::Table) {
        QString tableProblem;
        std::optional<std::vector<LossPoint>> points = table_->Points(tableProblem);
        if (points) {
            // Built with the component's stored name, not the text in the box, so a name refused
            // above does not also count against the table.
            const LossComponentMade made = MakeTableLoss(component.name, std::move(*points));
            tableProblem = made.error;
            // A table that is refused leaves the earlier points in place, and the total goes on
            // being worked out from those.
            if (made.Ok()) {
                component.points = made.component.points;
            }
        }
        // One problem is shown at a time. Both entries are checked again at each edit, so a fault
        // in the table appears once the name is right.
        if (problem.isEmpty()) {
            problem = tableProblem;
        }
    }
    SetProblem(problem);
    ShowTotal();
}

// Leaves problem_ alone, since a new loss does not put a refused name right.
void LossStackDialog::OnFixedLossChanged(double lossDb) {
    const int selected = Selected();
    if (selected < 0 || stack_.components[static_cast<size_t>(selected)].kind != LossKind::Fixed) {
        return;
    }
    stack_.components[static_cast<size_t>(selected)].fixedDb = lossDb;
    ShowTotal();
}

void LossStackDialog::OnOpen() {
    const std::optional<QString> chosen =
        prompts_.AskOpenFile({QFileInfo(path_).absolutePath(), StackFilter, 1});
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // Read into a local first: a file that fails leaves both the stack and its path as they were.
    const LossStackRead read = ReadLossStack(*chosen);
    if (!read.Ok()) {
        prompts_.ShowMessage(LossStackReadFailure(*chosen, read.error), PromptButtons::Ok,
                             PromptIcon::Warning);
        return;
    }
    stack_ = read.stack;
    path_ = QFileInfo(*chosen).absoluteFilePath();
    ShowList();
}

void LossStackDialog::OnSaveAs() {
    const std::optional<QString> chosen = AskFileToWrite(
        prompts_, StackFilter, QStringLiteral("json"), QFileInfo(path_).absolutePath());
    // The path changes only once the file is written, so after a failed save OK still goes to the
    // earlier file.
    if (chosen && SaveTo(*chosen)) {
        path_ = QFileInfo(*chosen).absoluteFilePath();
        ShowList();
    }
}

// Accepts only after a successful save, so a caller that sees Accepted can rely on Stack() being
// what the file at Path() was given.
void LossStackDialog::OnOk() {
    if (SaveTo(path_)) {
        accept();
    }
}

bool LossStackDialog::SaveTo(const QString& path) {
    // A refused entry is itself the reason not to save, found before any folder or file is
    // touched.
    QString why = problem_;
    if (why.isEmpty()) {
        const QString folder = QFileInfo(path).absolutePath();
        // mkpath also succeeds when the folder is already there, so only a real failure ends the
        // save here.
        if (!QDir().mkpath(folder)) {
            why = QStringLiteral("the folder %1 could not be created")
                      .arg(QDir::toNativeSeparators(folder));
        } else if (const FileWriteResult written = WriteLossStack(path, stack_); !written.ok) {
            why = written.description;
        }
    }
    if (why.isEmpty()) {
        return true;
    }
    prompts_.ShowMessage(QStringLiteral("The losses are not saved to %1: %2.")
                             .arg(QDir::toNativeSeparators(path), why),
                         PromptButtons::Ok, PromptIcon::Warning);
    return false;
}
