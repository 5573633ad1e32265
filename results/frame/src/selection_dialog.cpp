/*
 * Builds the variable-selection dialog, fills it with the list that suits the purpose of the call,
 * and hands back the closing tag with the chosen entries. ShowSelectVariablesDialog works out
 * layout and list, then either runs the dialog modally or, with a valid preselected entry, answers
 * without showing it; on both roads the result is read back from the list widget. The program's
 * shared selection carries the label and the preselection into the call and receives the choices
 * made from the tree. PreselectTreeVariables takes the dialog for several simulations and
 * otherwise marks the tree's variables directly in the overlay list.
 */
#include "selection_dialog.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>

#include "main_window.h"
#include "results_program.h"
#include "variable_tree.h"

namespace vxkrslts {
namespace {

using vexa::ui::twipsToPixels;

// A count of 0 is treated as one simulation, so the lists are built for at least one.
int32_t Simulations(const ResultsProgram& program) { return std::max<int32_t>(1, program.SimulationCount); }

}  // namespace

std::vector<int32_t> SelectedNodeVariables(ResultsProgram& program) {
  std::vector<int32_t> variables;
  // A 0 from VariableOfTreeKey marks a node without a variable. Negative numbers are kept, so a
  // caller that indexes with a value has to check its sign first.
  for (const std::string& key : program.window().tree().selectedKeys())
    if (const int32_t v = VariableOfTreeKey(key, program.lists); v != 0) variables.push_back(v);
  return variables;
}

SelectVariablesDialog::SelectVariablesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("dlgGraphSelect");
  setModal(true);
  label_ = new QLabel(this);
  label_->setObjectName("ListLabel");
  list_ = new QListWidget(this);
  list_->setObjectName("graphVarList");
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  sensGraphType_ = new QGroupBox(this);
  sensGraphType_->setObjectName("SensGraphType");
  regression_ = new QRadioButton("Regression", sensGraphType_);
  regression_->setObjectName("RegressGraph");
  correlation_ = new QRadioButton("Correlation", sensGraphType_);
  correlation_->setObjectName("CorrGraph");
  both_ = new QRadioButton("Both", sensGraphType_);
  both_->setObjectName("BothSensGraphs");
  // The three buttons share the group box as parent, which makes them exclude one another;
  // checking one here guarantees that a choice exists from the start.
  regression_->setChecked(true);
  auto* options = new QHBoxLayout(sensGraphType_);
  for (QRadioButton* option : {regression_, correlation_, both_}) options->addWidget(option);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("OK_Button");
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("Cancel_Button");
  // A measure counts only while its group is visible, so a dialog without tornado options answers
  // "1". The tag is worked out before close() hides the dialog, because isVisible() of a child
  // turns false with its window.
  connect(ok_, &QPushButton::clicked, this, [this] {
    close(correlation_->isChecked() && sensGraphType_->isVisible() ? "2"
          : both_->isChecked() && sensGraphType_->isVisible()      ? "3"
                                                                   : "1");
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { close("0"); });
}

// Ends the modal loop with the tag in place. Escape and the title bar's close button do not come
// through here; they leave the initial "0", which reads as cancelled.
void SelectVariablesDialog::close(const std::string& tag) {
  tag_ = tag;
  if (tag == "0")
    reject();
  else
    accept();
}

void SelectVariablesDialog::apply(const SelectDialogLayout& layout, const SelectList& list) {
  setWindowTitle(QString::fromStdString(layout.caption));
  label_->setText(QString::fromStdString(layout.label));
  const int margin = twipsToPixels(55);
  const int listHeight = twipsToPixels(kSelectListHeight);
  setFixedSize(twipsToPixels(layout.width), twipsToPixels(layout.height));
  label_->setGeometry(margin, margin, twipsToPixels(layout.listWidth), twipsToPixels(300));
  list_->setGeometry(margin, label_->geometry().bottom() + margin, twipsToPixels(layout.listWidth), listHeight);
  // The running top edge for whatever comes next: the buttons sit right under the list, or under
  // the tornado options when these are shown.
  int below = list_->geometry().bottom() + margin;
  sensGraphType_->setVisible(layout.tornadoOptions);
  if (layout.tornadoOptions) {
    sensGraphType_->setGeometry(margin, below, twipsToPixels(layout.listWidth), twipsToPixels(kSensGraphTypeHeight));
    below = sensGraphType_->geometry().bottom() + margin;
  }
  ok_->setGeometry(twipsToPixels(layout.okLeft), below, twipsToPixels(975), twipsToPixels(375));
  cancel_->setGeometry(twipsToPixels(layout.cancelLeft), below, twipsToPixels(975), twipsToPixels(375));
  // Emptied first, so that a second apply() replaces the entries instead of appending to them.
  list_->clear();
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    // Constructing the item with the list as parent appends it and gives the list ownership. It
    // must be in the list before setSelected can take effect.
    auto* item = new QListWidgetItem(QString::fromStdString(list.entries[i]), list_);
    item->setSelected(list.chosen[i]);
  }
}

SelectList SelectVariablesDialog::list() const {
  SelectList result;
  // Rows are read in the order apply() inserted them, so an index in the result means the same
  // entry as in the list passed in.
  for (int i = 0; i < list_->count(); ++i)
    result.add(list_->item(i)->text().toStdString(), list_->item(i)->isSelected());
  return result;
}

SelectOutcome ShowSelectVariablesDialog(ResultsProgram& program, int16_t purpose, int32_t variable,
                                        const CurrentGraphChoice* currentGraph) {
  VariableSelection& selection = program.selection;
  const int32_t simulations = Simulations(program);
  const SelectDialogLayout layout = LayoutSelectDialog(purpose, selection.selectedTreeVariable, selection.label);
  // The label goes back into the shared selection because the next LayoutSelectDialog call takes
  // it as input.
  selection.label = layout.label;

  std::vector<int32_t> nodeVariables;
  SelectList list;
  if (variable != 0) {
    nodeVariables = SelectedNodeVariables(program);
    list = TreeSelectionList(purpose, nodeVariables, program.lists, simulations, selection);
  } else if (purpose >= 0 && purpose <= kSelectTornado) {
    list = FillGraphVariableList(purpose, program.lists, simulations);
  } else if (purpose == kSelectOverlay) {
    list = FillOverlayList(program.lists, simulations, currentGraph);
  } else if (purpose == kSelectTornadoInputs) {
    list = FillTornadoInputList(program.lists, currentGraph);
  } else if (purpose == kSelectRangeSummary) {
    list = FillOutputRangeList(program.lists, simulations, selection.SelectListMap);
  }

  SelectVariablesDialog dialog(&program.window());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  dialog.move(screen.width() / 3, screen.height() / 4);
  const int32_t preselect = selection.preselectEntry;
  // The entry counts from 1: entry 3 marks chosen[2]. An entry past the end, such as 5 in a list
  // of 4, falls through to showing the dialog.
  if (preselect > 0 && static_cast<std::size_t>(preselect) <= list.chosen.size()) {
    list.chosen[static_cast<std::size_t>(preselect - 1)] = true;
    dialog.apply(layout, list);
    dialog.setTag("1");
  } else {
    dialog.apply(layout, list);
    // exec() runs its own event loop, in which the live timers would go on firing behind the modal
    // dialog.
    SuspendLiveTimers(program);
    dialog.exec();
    ResumeLiveTimers(program);
  }
  // The preselection serves one command only, whatever the dialog was shown for.
  selection.preselectEntry = 0;
  SelectOutcome outcome{dialog.tag(), dialog.list()};
  // Uses the local copy of the preselection, since the shared one has just been cleared.
  if (variable > 0) RememberTreeChoices(nodeVariables, simulations, outcome.list, preselect != 0, selection);
  return outcome;
}

SelectOutcome PreselectTreeVariables(ResultsProgram& program, int32_t variable,
                                     const CurrentGraphChoice* currentGraph) {
  const int32_t simulations = Simulations(program);
  if (simulations > 1) return ShowSelectVariablesDialog(program, kSelectOverlay, variable, currentGraph);
  // Tag "1" makes the outcome look like a dialog closed with OK.
  SelectOutcome outcome{"1", FillOverlayList(program.lists, simulations, currentGraph)};
  // With one simulation, variable v is entry v - 1, so variable 4 marks chosen[3]. Numbers outside
  // the list are passed over.
  for (const int32_t v : SelectedNodeVariables(program))
    if (v > 0 && static_cast<std::size_t>(v) <= outcome.list.chosen.size())
      outcome.list.chosen[static_cast<std::size_t>(v - 1)] = true;
  return outcome;
}

}  // namespace vxkrslts
