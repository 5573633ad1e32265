/*
 * Lets the user set the two starting probabilities in a modal dialog and stores them. The
 * constructor shows the stored fractions as percentages, OK runs the text through the validator,
 * and the accepted text is read back as fractions for writing. While the dialog is open, the
 * values exist just as text in the two lists, so validation and the getters parse it anew.
 */
#include "graph_delimiter_defaults.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "graph_delimiters.h"
#include "messages.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

// The special marker numbers are refused along with unreadable text, so the range checks compare
// ordinary numbers.
bool Percentage(const std::string& text, double& value) { return TextToDouble(text, value) && !IsSpecialValue(value); }

QComboBox* PercentList(QWidget* parent, const char* name, double fraction) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(true);
  combo->addItems({"0", "5", "10", "25", "50", "75", "90", "95", "100"});
  // The list is editable, so a fraction without a matching entry still shows: 0.05 gives 5, 0.123
  // gives 12.3.
  combo->setCurrentText(QString::fromStdString(DoubleToText(fraction * 100, NumberFormat::GeneralNumber)));
  return combo;
}

}  // namespace

// The left text is fully checked before the right, so with two bad entries the left one is
// reported. Equal values are refused too: 50 and 50 put the problem on the right list.
std::optional<DelimiterDefaultsProblem> ValidateDelimiterDefaults(const std::string& left, const std::string& right) {
  double l = 0, r = 0;
  if (!Percentage(left, l)) return DelimiterDefaultsProblem{0, "Invalid probability."};
  if (l < 0 || l > 100) return DelimiterDefaultsProblem{0, "Probability must be between 0 and 100."};
  if (!Percentage(right, r)) return DelimiterDefaultsProblem{1, "Invalid Probability."};
  if (r < 0 || r > 100) return DelimiterDefaultsProblem{1, "Probability must be between 0 and 100."};
  if (!(l < r)) return DelimiterDefaultsProblem{1, "Right delimiter probability must be greater than left delimiter probability."};
  return std::nullopt;
}

FormDelimiterDefaults::FormDelimiterDefaults(double left, double right, QWidget* parent) : QDialog(parent) {
  setObjectName("FormDelimiterDefaults");
  setWindowTitle("Delimiter Defaults");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Specify the Delimiter Locations for All New Distribution Graphs", this));
  auto* form = new QFormLayout;
  left_ = PercentList(this, "ComboLeftDelimiter", left);
  right_ = PercentList(this, "ComboRightDelimiter", right);
  form->addRow("Left Delimiter %", left_);
  form->addRow("Right Delimiter %", right_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("CommandOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CommandCancel");
  layout->addWidget(buttons);
  // Closing with accept() depends on the checks, so after an accepted exec() both getters parse
  // text that has passed them.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (TryAccept()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool FormDelimiterDefaults::TryAccept() {
  const auto problem = ValidateDelimiterDefaults(left_->currentText().toStdString(), right_->currentText().toStdString());
  if (!problem) return true;
  ShowMessage(problem->message);
  (problem->list == 0 ? left_ : right_)->setFocus();
  return false;
}

double FormDelimiterDefaults::left() const {
  double v = 0;
  Percentage(left_->currentText().toStdString(), v);
  return v / 100;
}

double FormDelimiterDefaults::right() const {
  double v = 0;
  Percentage(right_->currentText().toStdString(), v);
  return v / 100;
}

ErrorCode ShowDelimiterDefaultsDialog(QWidget* owner) {
  double left = 0, right = 0;
  ReadDelimiterDefaults(left, right);
  FormDelimiterDefaults form(left, right, owner);
  if (form.exec() != QDialog::Accepted) return errors::Cancelled;
  return WriteDelimiterDefaults(form.left(), form.right());
}

}  // namespace vxkmodel
