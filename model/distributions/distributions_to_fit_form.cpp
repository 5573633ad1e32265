/*
 * Lets the user pick the families to fit, or define named distributions to fit to instead. The
 * constructor loads the caller's choice into the working copies selected_ and predefined_. Enable
 * rebuilds the list from those copies for the current mode and bounds and fills rowItems_, through
 * which ListClicked carries row selections back. Code that adds or removes entries of predefined_
 * must call Enable afterwards, because rowItems_ holds indexes into it. The caller's object stays
 * untouched until TryAccept has passed its checks, so cancelling changes nothing.
 */
#include "distributions_to_fit_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "error_codes.h"
#include "input_dialogs.h"
#include "messages.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

QGroupBox* LimitFrame(const char* title, const char* openText, QButtonGroup*& group, QLineEdit*& fixed) {
  auto* frame = new QGroupBox(title);
  auto* layout = new QGridLayout(frame);
  group = new QButtonGroup(frame);
  const char* texts[] = {"Unsure", openText, "Bounded, but unknown", "Fixed Bound of"};
  for (int type = 0; type < 4; ++type) {
    auto* option = new QRadioButton(texts[type]);
    // The button id is the limit type itself: the constructor checks button(LowerLimitType) and
    // LimitType returns checkedId, so the order of the texts must match the limit type constants.
    group->addButton(option, type);
    layout->addWidget(option, type, 0);
  }
  fixed = new QLineEdit;
  fixed->setMaximumWidth(90);
  layout->addWidget(fixed, 3, 1);
  return frame;
}

}  // namespace

// The choice is held by reference, so the caller's object must outlive the dialog.
FormDistributionsToFit::FormDistributionsToFit(DistributionsToFit& choice, bool discreteData, QWidget* parent)
    : QDialog(parent), choice_(choice), discrete_(discreteData) {
  setObjectName("FormDistributionsToFit");
  setWindowTitle("Specify Distributions To Fit");
  auto* whole = new QVBoxLayout(this);
  auto* modes = new QHBoxLayout;
  estimate_ = new QRadioButton("Find Aptorix Parameters");
  estimate_->setObjectName("OptionEstimate");
  predefinedMode_ = new QRadioButton("Fit to Predefined Distributions");
  predefinedMode_->setObjectName("OptionPredefined");
  modes->addWidget(estimate_);
  modes->addWidget(predefinedMode_);
  whole->addLayout(modes);

  auto* middle = new QHBoxLayout;
  auto* listSide = new QVBoxLayout;
  list_ = new QListWidget;
  list_->setObjectName("ListDistsToFit");
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  list_->setMinimumSize(220, 260);
  listSide->addWidget(list_, 1);
  auto* listButtons = new QHBoxLayout;
  selectAll_ = new QPushButton("Select All");
  clearAll_ = new QPushButton("Clear All");
  delete_ = new QPushButton("Delete");
  for (QPushButton* button : {selectAll_, clearAll_, delete_}) listButtons->addWidget(button);
  listSide->addLayout(listButtons);
  middle->addLayout(listSide, 1);

  auto* sideFrames = new QVBoxLayout;
  lower_ = LimitFrame("Lower Limit", "Open (extends to -infinity)", lowerTypes_, lowerFixed_);
  upper_ = LimitFrame("Upper Limit", "Open (extends to +infinity)", upperTypes_, upperFixed_);
  lowerFixed_->setObjectName("TextLowerLimit");
  upperFixed_->setObjectName("TextUpperLimit");
  sideFrames->addWidget(lower_);
  sideFrames->addWidget(upper_);
  definition_ = new QGroupBox("Distribution Definition");
  auto* defLayout = new QGridLayout(definition_);
  family_ = new QComboBox;
  family_->setObjectName("ComboDistributions");
  name_ = new QLineEdit;
  name_->setObjectName("TextName");
  defLayout->addWidget(new QLabel("Name"), 0, 0);
  defLayout->addWidget(name_, 0, 1);
  defLayout->addWidget(new QLabel("Distribution"), 1, 0);
  defLayout->addWidget(family_, 1, 1);
  for (int i = 0; i < 5; ++i) {
    parameterLabels_[static_cast<std::size_t>(i)] = new QLabel;
    parameters_[static_cast<std::size_t>(i)] = new QLineEdit;
    parameters_[static_cast<std::size_t>(i)]->setObjectName(("TextParam" + std::to_string(i + 1)).c_str());
    defLayout->addWidget(parameterLabels_[static_cast<std::size_t>(i)], 2 + i, 0);
    defLayout->addWidget(parameters_[static_cast<std::size_t>(i)], 2 + i, 1);
  }
  auto* add = new QPushButton("Add -->");
  add->setObjectName("ButtonAdd");
  defLayout->addWidget(add, 7, 1);
  sideFrames->addWidget(definition_);
  sideFrames->addStretch(1);
  middle->addLayout(sideFrames);
  whole->addLayout(middle, 1);

  saveDefault_ = new QCheckBox("Save as Default");
  whole->addWidget(saveDefault_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  whole->addWidget(buttons);

  // The working copies.
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id)
    selected_[static_cast<std::size_t>(id)] = choice_.DistIDIsSelected(id);
  // The choice numbers its predefined distributions from 1, predefined_ from 0. Each is copied
  // into a new Distribution, so replacing or deleting one here leaves the choice alone.
  for (int i = 1; i <= choice_.NumPredefinedDistributions(); ++i) {
    Predefined copy{std::make_unique<Distribution>(), choice_.PredefinedDistributionIsSelected(i)};
    choice_.PredefinedDistributions(i).Copy(*copy.dist);
    predefined_.push_back(std::move(copy));
  }
  // Both bounds are passed as unsure, so the families offered for a definition do not depend on
  // the limit frames.
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id)
    if (IsFitAllowed(id, discrete_, kLimitUnsure, kLimitUnsure)) family_->addItem(QString::fromStdString(DistNameFromID(id)));
  family_->setCurrentText(discrete_ ? "Binomial" : "Normal");
  (choice_.FindAptorixParameters ? estimate_ : predefinedMode_)->setChecked(true);
  lowerTypes_->button(choice_.LowerLimitType)->setChecked(true);
  upperTypes_->button(choice_.UpperLimitType)->setChecked(true);
  lowerFixed_->setText(QString::fromStdString(DoubleToText(choice_.LowerFixedLimit, NumberFormat::GeneralNumber)));
  upperFixed_->setText(QString::fromStdString(DoubleToText(choice_.UpperFixedLimit, NumberFormat::GeneralNumber)));
  // Disabling a frame also blocks the fixed field inside it, whatever Enable sets on that field;
  // TryAccept skips the bound checks for discrete data to match.
  lower_->setEnabled(!discrete_);
  upper_->setEnabled(!discrete_);
  ShowFamilyParameters();
  Enable();

  connect(estimate_, &QRadioButton::clicked, this, [this] { Enable(); });
  connect(predefinedMode_, &QRadioButton::clicked, this, [this] { Enable(); });
  connect(lowerTypes_, &QButtonGroup::idClicked, this, [this] { Enable(); });
  connect(upperTypes_, &QButtonGroup::idClicked, this, [this] { Enable(); });
  connect(list_, &QListWidget::itemClicked, this, [this] { ListClicked(); });
  connect(selectAll_, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(clearAll_, &QPushButton::clicked, this, [this] { SelectAll(false); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
  connect(family_, &QComboBox::textActivated, this, [this] { ShowFamilyParameters(); });
  connect(add, &QPushButton::clicked, this, [this] { AddPredefined(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

FormDistributionsToFit::~FormDistributionsToFit() = default;

bool FormDistributionsToFit::saveAsDefault() const { return saveDefault_->isChecked(); }

int32_t FormDistributionsToFit::LimitType(bool upper) const {
  const int id = (upper ? upperTypes_ : lowerTypes_)->checkedId();
  return id < 0 ? kLimitUnsure : id;
}

// When there are no entries, the result holds the placeholder text that Enable adds, so it is not
// empty.
std::vector<std::string> FormDistributionsToFit::Rows() const {
  std::vector<std::string> rows;
  for (int i = 0; i < list_->count(); ++i) rows.push_back(list_->item(i)->text().toStdString());
  return rows;
}

// Reads the working copies without changing them, so a rebuild loses no selection that ListClicked
// has stored. Call it after a change of mode, bounds or definitions.
void FormDistributionsToFit::Enable() {
  // ListClicked returns while this is set, so a half-built list cannot be written back over the
  // working copies.
  silenced_ = true;
  const bool estimate = estimate_->isChecked();
  definition_->setVisible(!estimate);
  lower_->setVisible(estimate);
  upper_->setVisible(estimate);
  lowerFixed_->setEnabled(LimitType(false) == kLimitFixed);
  upperFixed_->setEnabled(LimitType(true) == kLimitFixed);
  list_->clear();
  rowItems_.clear();
  if (estimate) {
    for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id) {
      // A family ruled out by the bounds gets no row but keeps its flag in selected_, so its
      // selection returns when the bounds allow it again.
      if (!IsFitAllowed(id, discrete_, LimitType(false), LimitType(true))) continue;
      list_->addItem(QString::fromStdString(DistNameFromID(id)));
      list_->item(list_->count() - 1)->setSelected(selected_[static_cast<std::size_t>(id)]);
      rowItems_.push_back(id);
    }
  } else {
    for (std::size_t i = 0; i < predefined_.size(); ++i) {
      Distribution& dist = *predefined_[i].dist;
      // Definitions of the other kind stay in predefined_ without a row. If entry 0 is discrete
      // and entries 1 and 2 are continuous, continuous data gives rowItems_ {1, 2}, and row 0 then
      // means entry 1.
      if (dist.IsDiscrete() != discrete_) continue;
      list_->addItem(QString::fromStdString(dist.Name + " = " + dist.FunctionString(true)));
      list_->item(list_->count() - 1)->setSelected(predefined_[i].selected);
      rowItems_.push_back(static_cast<int>(i));
    }
  }
  const bool rows = list_->count() > 0;
  list_->setEnabled(rows);
  // The placeholder has no entry in rowItems_. The disabled state of the list tells ListClicked
  // and SelectAll that there is nothing to act on.
  if (!rows) list_->addItem(estimate ? "No Compatible Distributions" : "No Distributions Defined");
  selectAll_->setEnabled(rows);
  clearAll_->setEnabled(rows);
  delete_->setEnabled(rows && !estimate);
  // Clears the current row but keeps the selection. DeleteCurrent does nothing until a row has
  // become current again.
  list_->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
  silenced_ = false;
}

void FormDistributionsToFit::ListClicked() {
  if (silenced_ || !list_->isEnabled()) return;
  const bool estimate = estimate_->isChecked();
  if (estimate) {
    int lognorm = -1, lognorm2 = -1;
    for (std::size_t row = 0; row < rowItems_.size(); ++row) {
      if (rowItems_[row] == dist_id::Lognorm) lognorm = static_cast<int>(row);
      if (rowItems_[row] == dist_id::Lognorm2) lognorm2 = static_cast<int>(row);
    }
    if (lognorm >= 0 && lognorm2 >= 0 && list_->item(lognorm)->isSelected() && list_->item(lognorm2)->isSelected()) {
      ShowMessage("Lognorm and Lognorm2 describe the same distribution using different sets of parameters.\n"
                  "They should not be selected at the same time.");
      // The row just clicked wins: with Lognorm current, Lognorm2 is deselected, otherwise Lognorm
      // is. This must come before the loop below, which stores the corrected state.
      list_->item(list_->currentRow() == lognorm ? lognorm2 : lognorm)->setSelected(false);
    }
  }
  for (std::size_t row = 0; row < rowItems_.size(); ++row) {
    const bool on = list_->item(static_cast<int>(row))->isSelected();
    if (estimate)
      selected_[static_cast<std::size_t>(rowItems_[row])] = on;
    else
      predefined_[static_cast<std::size_t>(rowItems_[row])].selected = on;
  }
}

void FormDistributionsToFit::SelectAll(bool select) {
  if (!list_->isEnabled()) return;
  silenced_ = true;
  for (std::size_t row = 0; row < rowItems_.size(); ++row) {
    // Lognorm is left out when selecting all, so the pair check in ListClicked finds no conflict
    // and shows no message.
    const bool lognorm = estimate_->isChecked() && rowItems_[row] == dist_id::Lognorm;
    list_->item(static_cast<int>(row))->setSelected(select && !lognorm);
  }
  list_->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
  // The flag must be cleared before ListClicked, which would otherwise return without storing the
  // new selections.
  silenced_ = false;
  ListClicked();
}

// Puts the chosen family's default values into the fields, replacing what was typed there. For a
// family with two parameters, rows 0 and 1 are shown and the other three hidden.
void FormDistributionsToFit::ShowFamilyParameters() {
  DistParamInfo info;
  Distribution defaults;
  defaults.Default(DistIDFromName(family_->currentText().toStdString(), false));
  GetParamInfo(defaults.distID(), info);
  for (int i = 0; i < 5; ++i) {
    const bool shown = i < info.NumParams;
    parameterLabels_[static_cast<std::size_t>(i)]->setVisible(shown);
    parameters_[static_cast<std::size_t>(i)]->setVisible(shown);
    if (!shown) continue;
    parameterLabels_[static_cast<std::size_t>(i)]->setText(QString::fromStdString(ParamDisplayName(info.ParamNames[static_cast<std::size_t>(i)])));
    parameters_[static_cast<std::size_t>(i)]->setText(QString::fromStdString(defaults.ArgDisplayText(i + 1)));
  }
}

// Each failed check returns before predefined_ is changed and leaves the typed input in place for
// correction.
void FormDistributionsToFit::AddPredefined() {
  DistributionEntry entry{family_->currentText().toStdString(), {}};
  for (const QLineEdit* parameter : parameters_) entry.parameters.push_back(parameter->text().trimmed().toStdString());
  auto dist = std::make_unique<Distribution>();
  std::string message;
  int failed = 0;
  if (ReadDistributionEntry(entry, *dist, message, &failed) != 0) {
    // The failed parameter is counted from 1, so 2 focuses parameters_[1]; 0 means that no single
    // field is to blame.
    if (failed > 0) parameters_[static_cast<std::size_t>(failed - 1)]->setFocus();
    if (!message.empty()) ShowMessage(message);
    return;
  }
  dist->Name = name_->text().trimmed().toStdString();
  if (dist->Name.empty()) {
    name_->setFocus();
    ShowMessage("Specify a name for this distribution.");
    return;
  }
  for (Predefined& existing : predefined_)
    if (existing.dist->Name == dist->Name) {
      // Replacing swaps only the distribution, so the entry keeps its place and its selected flag.
      // The name is looked up before the maximum is checked, so a definition can still be replaced
      // when the list is full.
      if (AskQuestion("There is already a distribution defined with this name.  Do you want to replace that definition?", true))
        existing.dist = std::move(dist);
      Enable();
      return;
    }
  if (predefined_.size() >= static_cast<std::size_t>(kMaxPredefinedDistributions)) {
    ShowMessage("Maximum number of " + std::to_string(kMaxPredefinedDistributions) +
                " predefined distributions has been reached.");
    return;
  }
  predefined_.push_back({std::move(dist), true});
  Enable();
}

void FormDistributionsToFit::DeleteCurrent() {
  const int row = list_->currentRow();
  if (estimate_->isChecked() || row < 0 || row >= static_cast<int>(rowItems_.size())) return;
  // The row must be translated through rowItems_, as it differs from the index when entries are
  // hidden. Erasing shifts the later indexes, so Enable has to rebuild rowItems_ at once.
  predefined_.erase(predefined_.begin() + rowItems_[static_cast<std::size_t>(row)]);
  Enable();
}

// Every check and question comes before the first write to choice_, so an early return keeps the
// dialog open with nothing stored.
void FormDistributionsToFit::TryAccept() {
  double lower = 0, upper = 0;
  const bool lowerFixed = LimitType(false) == kLimitFixed, upperFixed = LimitType(true) == kLimitFixed;
  const bool lowerRead = TextToDouble(lowerFixed_->text().toStdString(), lower) && !IsSpecialValue(lower);
  const bool upperRead = TextToDouble(upperFixed_->text().toStdString(), upper) && !IsSpecialValue(upper);
  if (estimate_->isChecked() && !discrete_) {
    if (lowerFixed && !lowerRead) {
      lowerFixed_->setFocus();
      ShowMessage("Invalid lower limit.");
      return;
    }
    if (upperFixed && !upperRead) {
      upperFixed_->setFocus();
      ShowMessage("Invalid upper limit.");
      return;
    }
    // Equal bounds are refused too: 5 and 5 fails, 5 and 5.1 passes.
    if (lowerFixed && upperFixed && lower >= upper) {
      upperFixed_->setFocus();
      ShowMessage("The upper limit should be greater than the lower limit.");
      return;
    }
  }
  // The form only asks for confirmation here and saves no default itself; saveAsDefault reports
  // the tick.
  if (saveAsDefault() &&
      !AskQuestion("Are you sure you want to save the current distribution list as the default for all new fit tabs?", true))
    return;
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id)
    choice_.SetDistIDIsSelected(id, selected_[static_cast<std::size_t>(id)]);
  choice_.ClearPredefinedDistributions();
  for (Predefined& copy : predefined_) {
    choice_.AddPredefinedDistribution(*copy.dist);
    // The entry just added is the last one and numbering starts at 1, so the count is its number.
    choice_.SetPredefinedDistributionIsSelected(choice_.NumPredefinedDistributions(), copy.selected);
  }
  choice_.FindAptorixParameters = estimate_->isChecked();
  choice_.LowerLimitType = LimitType(false);
  choice_.UpperLimitType = LimitType(true);
  // Unreadable text in a field whose limit is not fixed is stored as 0 and does not block OK.
  choice_.LowerFixedLimit = lowerRead ? lower : 0;
  choice_.UpperFixedLimit = upperRead ? upper : 0;
  accept();
}

}  // namespace vxkmodel
