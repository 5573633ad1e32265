// The "Filter" dialog: a thin view over the filter rules (vxkrslts/stats/filters.h). The user picks an output
// or input, edits its range and kind, and applies every stored filter, switches all of them off, or cancels.
#pragma once

#include <QDialog>

#include <optional>

#include "vxkrslts/stats/filters.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vxkrslts {

class FilterDialog : public QDialog {
 public:
  enum class Outcome { Cancelled, Applied, Disabled };

  // `entry`: the variable shown first (outputs from 0, inputs after them; -1 none); `graphRange`: the X range
  // of the graph window the dialog was opened from, which "Use Graph Range" copies.
  FilterDialog(ResultLists& lists, const NumberTexts& texts, int32_t entry, bool filtersOn,
               std::optional<std::pair<double, double>> graphRange, QWidget* parent = nullptr);

  Outcome outcome() const { return outcome_; }
  // The variable picked when the dialog closed (-1 none).
  int32_t pickedEntry() const;

 private:
  void showSetting(int32_t entry, bool useGraphRange);
  void apply();
  void finish(Outcome outcome);

  ResultLists& lists_;
  const NumberTexts& texts_;
  std::optional<std::pair<double, double>> graphRange_;
  Outcome outcome_ = Outcome::Cancelled;
  QComboBox* list_ = nullptr;
  QLineEdit* minimum_ = nullptr;
  QLineEdit* maximum_ = nullptr;
  QRadioButton* standard_ = nullptr;
  QRadioButton* iteration_ = nullptr;
  QLabel* standardNote_ = nullptr;
  QLabel* iterationNote_ = nullptr;
  QPushButton* useGraphRange_ = nullptr;
  QPushButton* disable_ = nullptr;
  QPushButton* applyAll_ = nullptr;
};

}  // namespace vxkrslts
