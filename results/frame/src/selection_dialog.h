// The select-variables dialog "dlgGraphSelect": a label, the multi-select list "graphVarList", the tornado
// options "SensGraphType" and OK and Cancel. Its tag tells how it closed: "0" cancelled, "1" OK (regression
// for a tornado graph), "2" correlation, "3" both.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "variable_selection.h"

class QLabel;
class QListWidget;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace vxkrslts {

struct ResultsProgram;

class SelectVariablesDialog : public QDialog {
 public:
  explicit SelectVariablesDialog(QWidget* parent);

  void apply(const SelectDialogLayout& layout, const SelectList& list);
  // The list as the user left it.
  SelectList list() const;
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }

 private:
  void close(const std::string& tag);

  QLabel* label_;
  QListWidget* list_;
  QGroupBox* sensGraphType_;
  QRadioButton* regression_;
  QRadioButton* correlation_;
  QRadioButton* both_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::string tag_ = "0";
};

// What the dialog left: its tag and the list with the chosen entries.
struct SelectOutcome {
  std::string tag = "0";
  SelectList list;
};

// The variables of the selected tree nodes, in the tree's order; nodes that name no variable are passed over.
std::vector<int32_t> SelectedNodeVariables(ResultsProgram& program);

// Lays out, fills and shows the dialog for a purpose. `variable` 0 lists all variables; otherwise the
// variables selected in the tree are listed, and with `variable` > 0 the choice is remembered and
// SelectListResult filled. With a preselected entry the dialog is not shown.
SelectOutcome ShowSelectVariablesDialog(ResultsProgram& program, int16_t purpose, int32_t variable,
                                        const CurrentGraphChoice* currentGraph = nullptr);
// The overlay command's list: with several simulations the dialog; with one the overlay list with the
// variables selected in the tree chosen, without the dialog.
SelectOutcome PreselectTreeVariables(ResultsProgram& program, int32_t variable,
                                     const CurrentGraphChoice* currentGraph = nullptr);

}  // namespace vxkrslts
