/*
 * Lets the user edit the left and right delimiter percentages kept in the display defaults. The
 * dialog is built once per owner, found again by its object name, and refilled from the stored
 * defaults at each showing. OK passes both texts through the validator: a refusal leaves the
 * dialog open with the focus on the list at fault, a pass stores both numbers and hides it. Cancel
 * just hides it, so abandoned edits are overwritten at the next showing.
 */
#include "graph_delimiter_defaults.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <vexa/win/message_box.h>
#include <vxkrslts/stats/number_text.h>
#include <vxkrslts/graphs/basic_numbers.h>

#include "main_window.h"
#include "result_views.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

// Suggestions only: the lists are editable, so a typed 33 is accepted as well.
constexpr const char* kPercentages[] = {"0", "5", "10", "25", "50", "75", "90", "95", "100"};

}  // namespace

// The left entry is checked completely before the right, so with two bad entries the left one is
// reported.
std::optional<DelimiterDefaultsRefusal> ValidateDelimiterDefaults(const std::string& left, const std::string& right,
                                                                  const NumberTexts& texts) {
  constexpr char kRange[] = "Probability must be between 0 and 100.";
  double l = 0, r = 0;
  if (!texts.localeNumber(left, l)) return DelimiterDefaultsRefusal{"Invalid probability.", false};
  if (l < 0 || l > 100) return DelimiterDefaultsRefusal{kRange, false};
  if (!texts.localeNumber(right, r)) return DelimiterDefaultsRefusal{"Invalid Probability.", true};
  if (r < 0 || r > 100) return DelimiterDefaultsRefusal{kRange, true};
  // Equal entries are refused too: 50 and 50 fail, 0 and 100 pass. The right list takes the blame.
  if (l >= r)
    return DelimiterDefaultsRefusal{"Right delimiter probability must be greater than left delimiter probability.", true};
  return std::nullopt;
}

void ShowDelimiterDefaultsDialog(ResultsProgram& program, QWidget* owner) {
  // The dialog stays loaded and is only hidden.
  auto* dialog = owner->findChild<QDialog*>("FormDelimiterDefaults", Qt::FindDirectChildrenOnly);
  if (!dialog) {
    dialog = new QDialog(owner);
    dialog->setObjectName("FormDelimiterDefaults");
    dialog->setWindowTitle("Delimiter Defaults");
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel("Specify the Delimiter Locations for All New Distribution Graphs"));
    auto* form = new QFormLayout;
    // These object names are how the OK handler and the refill below find the lists again.
    for (const char* name : {"ComboLeftDelimiter", "ComboRightDelimiter"}) {
      auto* list = new QComboBox;
      list->setObjectName(name);
      list->setEditable(true);
      for (const char* p : kPercentages) list->addItem(p);
      form->addRow(std::string_view(name) == "ComboLeftDelimiter" ? "Left Delimiter %" : "Right Delimiter %", list);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OK_Button");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("Cancel_Button");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::hide);
    // Connected once, when the dialog is built. It keeps a reference to the program, which must
    // therefore outlive the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [&program, dialog] {
      auto* left = dialog->findChild<QComboBox*>("ComboLeftDelimiter");
      auto* right = dialog->findChild<QComboBox*>("ComboRightDelimiter");
      const NumberTexts& texts = Views(program).texts;
      if (const auto refusal = ValidateDelimiterDefaults(left->currentText().toStdString(),
                                                         right->currentText().toStdString(), texts)) {
        (refusal->right ? right : left)->setFocus();
        vexa::win::messageBox(refusal->message, "", vexa::win::MB_OK);
        return;
      }
      double l = 0, r = 0;
      // The results need no test, as the validator has just read the same texts as numbers.
      texts.localeNumber(left->currentText().toStdString(), l);
      texts.localeNumber(right->currentText().toStdString(), r);
      program.defaults.DelimiterLeftPercent = static_cast<float>(l);
      program.defaults.DelimiterRightPercent = static_cast<float>(r);
      dialog->hide();
    });
  }
  // InitializeDialog: the stored percentages.
  const auto show = [](float percent) { return QString::fromStdString(graphs::LTrim(graphs::StrSingle(percent))); };
  // Runs for a dialog that is already open as well, replacing whatever was typed there.
  dialog->findChild<QComboBox*>("ComboLeftDelimiter")->setCurrentText(show(program.defaults.DelimiterLeftPercent));
  dialog->findChild<QComboBox*>("ComboRightDelimiter")->setCurrentText(show(program.defaults.DelimiterRightPercent));
  dialog->setModal(false);
  dialog->show();
  dialog->raise();
}

}  // namespace vxkrslts
