// The "Delimiter Defaults" dialog: the cumulative probabilities (in percent) at which the two delimiters of
// new distribution graphs start, kept in the defaults file "Delimiters.def".
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "error_codes.h"

class QComboBox;

namespace vxkmodel {

// A refused pair of percentages: which list (0 left, 1 right) and the message; none when both pass.
struct DelimiterDefaultsProblem {
  int list = 0;
  std::string message;
};
std::optional<DelimiterDefaultsProblem> ValidateDelimiterDefaults(const std::string& left, const std::string& right);

class FormDelimiterDefaults : public QDialog {
  Q_OBJECT
 public:
  FormDelimiterDefaults(double left, double right, QWidget* parent = nullptr);
  // OK: the checks (each failure shown, the focus on its list, the dialog staying open).
  bool TryAccept();
  QComboBox& leftList() const { return *left_; }
  QComboBox& rightList() const { return *right_; }
  // The two probabilities as fractions.
  double left() const;
  double right() const;

 private:
  QComboBox* left_;
  QComboBox* right_;
};

// Shows the dialog on the defaults: -4003 for Cancel, else the code of writing them.
ErrorCode ShowDelimiterDefaultsDialog(QWidget* owner);

}  // namespace vxkmodel
