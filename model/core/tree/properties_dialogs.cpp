/*
 * Builds three modal dialogs in code on one shared frame with OK and Cancel buttons. Each entry
 * point refuses to open while the program is busy, fills the controls from its arguments and runs
 * the dialog in the program's modal mode. In the two property dialogs, OK gathers the fields, runs
 * the plain check on them and then compares the cell with the spreadsheet; a failure keeps the
 * dialog open. The caller's arguments are written only after acceptance, so Cancel leaves them as
 * they were.
 */
#include "properties_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vexa/ui/windows.h>

#include <cmath>
#include <functional>

#include "application.h"
#include "frame_window.h"
#include "internationalization.h"
#include "messages.h"
#include "model.h"
#include "program_title.h"
#include "vb_util.h"
#include "vxk_lib.h"

namespace vxkmodel {
namespace {

// The largest 32-bit signed integer, held as a double so that the typed number can be compared
// before it is converted.
constexpr double kMaxRangePosition = 2147483647.0;

// A dialog with the two buttons, fixed size, centred on the model window.
class PropertiesDialog : public QDialog {
 public:
  // The buttons are created here but get their place only when the dialog adds the row from
  // buttons() to its layout.
  PropertiesDialog(QWidget* owner, const char* objectName, const char* caption) : QDialog(owner) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("CommandOK");
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CommandCancel");
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog closes only when the check returns true; after a refusal it stays open with the
    // user's entries.
    connect(ok_, &QPushButton::clicked, this, [this] {
      if (accept_()) accept();
    });
  }

  // Call it once per dialog: a second row would take the same two buttons out of the first.
  QWidget* buttons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(ok_);
    layout->addWidget(cancel_);
    return row;
  }
  // The check runs at every click on OK. It may capture locals of the ShowDialog function by
  // reference, because exec() returns before they go out of scope.
  void onOk(std::function<bool()> check) { accept_ = std::move(check); }

  // Shows the problem and puts the focus on its control; true when there was none.
  bool Passes(const std::optional<FieldProblem>& problem) {
    if (!problem) return true;
    ShowMessage(problem->message);
    // The control is found by its object name, so the names in the Check functions must match
    // those set in ShowDialog. Without a match the message still appears, but the focus does not
    // move.
    if (auto* control = findChild<QWidget*>(QString::fromStdString(problem->control))) control->setFocus();
    return false;
  }

 private:
  QPushButton* ok_;
  QPushButton* cancel_;
  // Without a check OK closes the dialog at once, which the About box relies on.
  std::function<bool()> accept_ = [] { return true; };
};

// The no-value marker is shown as the list's only entry. Any other name goes into the edit field
// without being added to the list.
QComboBox* NameCombo(QWidget* parent, const std::string& name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName("ComboName");
  combo->setEditable(true);
  combo->addItem(kUseDefaultCellName);
  if (name == VxkLib::kNoValue)
    combo->setCurrentIndex(0);
  else
    combo->setEditText(QString::fromStdString(name));
  return combo;
}

// The reverse of NameCombo: the list entry's text becomes the marker again, whether it was picked
// or typed.
std::string NameOf(const QComboBox& combo) {
  const std::string text = combo.currentText().toStdString();
  return text == kUseDefaultCellName ? std::string(VxkLib::kNoValue) : text;
}

// Runs the dialog modally with the program in its dialog mode; false when cancelled.
bool RunModal(Application& application, QDialog& dialog) {
  // The earlier mode is remembered rather than assumed, and is put back after OK and Cancel alike.
  const int32_t mode = application.ExecutionMode();
  application.SetExecutionMode(kModalDialog);
  // The size must be final before the move, which needs it for centring: a dialog of 300 by 200 on
  // an owner centred at (800, 500) goes to (650, 400).
  dialog.adjustSize();
  dialog.setFixedSize(dialog.sizeHint());
  if (QWidget* owner = dialog.parentWidget())
    dialog.move(owner->geometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  const bool accepted = dialog.exec() == QDialog::Accepted;
  application.SetExecutionMode(mode);
  return accepted;
}

// Without a cell there is nothing to compare, and OK passes.
bool CellStillMatches(ModelCell* confirm) { return !confirm || confirm->CheckConsistencyWithExcel(1, 0) == 0; }

}  // namespace

// Only an empty name is refused; the entry for the default cell name counts as a name here.
std::optional<FieldProblem> CheckInputProperties(const InputPropertiesFields& fields) {
  if (fields.name.empty()) return FieldProblem{"Specify a name for this input.", "ComboName"};
  return std::nullopt;
}

// The first problem found is the one reported, from the name down to the position. Range fields
// are not looked at while the output is no member of a range.
std::optional<FieldProblem> CheckOutputProperties(const OutputPropertiesFields& fields) {
  if (fields.name.empty()) return FieldProblem{"Enter a name for this output.", "ComboName"};
  if (!fields.memberOfRange) return std::nullopt;
  if (fields.rangeName.empty())
    return FieldProblem{"Enter the name of the range this output is a member of.", "TextRangeName"};
  // This test must precede std::stod, which throws on text that does not start with a number.
  if (!IsNumeric(fields.rangeIndex)) return FieldProblem{"Invalid range position..", "TextRangeIndex"};
  const double position = std::stod(Trim(fields.rangeIndex));
  // Both bounds are allowed: 0 and 2147483647 pass, -1 does not. The later conversion to int32_t
  // depends on this.
  if (position < 0 || position > kMaxRangePosition)
    return FieldProblem{"Range position must be between 0 and 2147483647.", "TextRangeIndex"};
  return std::nullopt;
}

namespace FormInputProperties {

ErrorCode ShowDialog(Application& application, std::string& name, bool& collect, bool& locked, ModelCell* confirm) {
  if (application.BusyDoingSomething(true)) return errors::Busy;
  PropertiesDialog dialog(&application.frame(), "FormInputProperties", "Input Properties");
  auto* label = new QLabel("Name", &dialog);
  label->setObjectName("LabelDistName");
  QComboBox* combo = NameCombo(&dialog, name);
  auto* checkCollect = new QCheckBox("Collect", &dialog);
  checkCollect->setObjectName("CheckCollect");
  checkCollect->setChecked(collect);
  auto* checkLock = new QCheckBox("Lock", &dialog);
  checkLock->setObjectName("CheckLock");
  checkLock->setChecked(locked);
  auto* layout = new QGridLayout(&dialog);
  layout->addWidget(label, 0, 0);
  layout->addWidget(combo, 0, 1);
  layout->addWidget(checkCollect, 1, 1);
  layout->addWidget(checkLock, 2, 1);
  layout->addWidget(dialog.buttons(), 3, 0, 1, 2);
  // The cell is compared only once the fields have passed, so a missing name is reported first.
  dialog.onOk([&] {
    const InputPropertiesFields fields{combo->currentText().toStdString(), checkCollect->isChecked(),
                                       checkLock->isChecked()};
    return dialog.Passes(CheckInputProperties(fields)) && CellStillMatches(confirm);
  });
  // Leaves before the assignments below, so a cancelled dialog changes none of the arguments.
  if (!RunModal(application, dialog)) return errors::Cancelled;
  name = NameOf(*combo);
  collect = checkCollect->isChecked();
  locked = checkLock->isChecked();
  return 0;
}

}  // namespace FormInputProperties

namespace FormOutputProperties {

ErrorCode ShowDialog(Application& application, std::string& name, std::string& rangeName, int32_t& rangeIndex,
                     ModelCell* confirm) {
  if (application.BusyDoingSomething(true)) return errors::Busy;
  PropertiesDialog dialog(&application.frame(), "FormOutputProperties", "Output Properties");
  auto* label = new QLabel("Name", &dialog);
  label->setObjectName("LabelName");
  QComboBox* combo = NameCombo(&dialog, name);
  auto* frame = new QGroupBox("Output Range", &dialog);
  frame->setObjectName("FrameRange");
  auto* member = new QCheckBox("Output is Member of Output Range", frame);
  member->setObjectName("CheckMemberOfRange");
  auto* rangeLabel = new QLabel("Range Name", frame);
  rangeLabel->setObjectName("LabelRangeName");
  auto* rangeText = new QLineEdit(QString::fromStdString(rangeName), frame);
  rangeText->setObjectName("TextRangeName");
  auto* indexLabel = new QLabel("Position in Range", frame);
  indexLabel->setObjectName("LabelRangeIndex");
  auto* indexText = new QLineEdit(QString::number(rangeIndex), frame);
  indexText->setObjectName("TextRangeIndex");
  auto* frameLayout = new QGridLayout(frame);
  frameLayout->addWidget(member, 0, 0, 1, 2);
  frameLayout->addWidget(rangeLabel, 1, 0);
  frameLayout->addWidget(rangeText, 1, 1);
  frameLayout->addWidget(indexLabel, 2, 0);
  frameLayout->addWidget(indexText, 2, 1);
  // The control pointers are captured by value because the connection keeps its own copy of this
  // function.
  const auto follow = [=](bool ticked) {
    for (QWidget* control : {static_cast<QWidget*>(rangeLabel), static_cast<QWidget*>(rangeText),
                             static_cast<QWidget*>(indexLabel), static_cast<QWidget*>(indexText)})
      control->setEnabled(ticked);
  };
  QObject::connect(member, &QCheckBox::toggled, &dialog, follow);
  member->setChecked(!rangeName.empty());
  // The box starts unticked, and setChecked(false) then emits no toggled signal. Without this
  // direct call the range fields would stay enabled for an output without a range.
  follow(!rangeName.empty());
  auto* layout = new QVBoxLayout(&dialog);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(label);
  nameRow->addWidget(combo, 1);
  layout->addLayout(nameRow);
  layout->addWidget(frame);
  layout->addWidget(dialog.buttons());
  // Reads the controls afresh at each click, so corrections made after a refusal are seen.
  dialog.onOk([&] {
    const OutputPropertiesFields fields{combo->currentText().toStdString(), member->isChecked(),
                                        rangeText->text().toStdString(), indexText->text().toStdString()};
    return dialog.Passes(CheckOutputProperties(fields)) && CellStillMatches(confirm);
  });
  if (!RunModal(application, dialog)) return errors::Cancelled;
  name = NameOf(*combo);
  if (member->isChecked()) {
    // The check has already passed on this same text, so the position lies within the range of
    // int32_t. A typed 2.5 becomes 2 and 3.5 becomes 4.
    rangeName = rangeText->text().toStdString();
    // Halves go to the even neighbour, as the spreadsheet rounds.
    rangeIndex = static_cast<int32_t>(std::lrint(std::stod(Trim(indexText->text().toStdString()))));
  } else {
    // An empty range name stands for an output without a range, so text left in the disabled
    // fields is dropped.
    rangeName.clear();
    rangeIndex = 0;
  }
  return 0;
}

}  // namespace FormOutputProperties

namespace FormAbout {

// OK, Cancel and closing the window all end in 0, as there is nothing to hand back.
ErrorCode ShowDialog(Application& application) {
  if (application.BusyDoingSomething(true)) return errors::Busy;
  PropertiesDialog dialog(&application.frame(), "FormAbout", "About VEXA");
  auto* product = new QLabel("VEXA", &dialog);
  product->setObjectName("LabelProduct");
  QFont large = product->font();
  large.setPointSize(large.pointSize() * 3);
  large.setBold(true);
  product->setFont(large);
  product->setAlignment(Qt::AlignCenter);
  // 3600 twips are 2.5 inches, at 1440 to the inch.
  product->setMinimumWidth(vexa::ui::twipsToPixels(3600));
  // The version follows the user's number format: 1, 2 and 3 read "1,2,3" where the decimal
  // separator is a comma.
  const std::string& separator = Separators().DecimalSeparator;
  const std::string version = std::to_string(kVersionMajor) + separator + std::to_string(kVersionMinor) + separator +
                              std::to_string(kVersionRevision);
  auto* versionLabel = new QLabel(QString::fromStdString("Version " + version), &dialog);
  versionLabel->setObjectName("LabelVersion");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(product, 0, Qt::AlignHCenter);
  layout->addWidget(versionLabel, 0, Qt::AlignHCenter);
  layout->addWidget(dialog.buttons());
  // The shared frame makes a Cancel button in any case. Hiding it before RunModal keeps it out of
  // the size computed there.
  dialog.findChild<QPushButton*>("CommandCancel")->hide();
  (void)RunModal(application, dialog);
  return 0;
}

}  // namespace FormAbout
}  // namespace vxkmodel
