/*
 * Builds the Qt dialogs for data options, generating data and transforming a column, and moves
 * values between their controls and a plain entry. Each constructor creates the controls, sets
 * their starting state, connects the handlers and finally calls Enable to bring the enabled and
 * visible state into line. OK runs TryAccept, which collects the controls into entry_, has the
 * matching check function judge it, and closes the dialog only if that passes; otherwise the
 * message is shown and the dialog stays open. Accepting does not apply the entry to the data.
 * Button ids double as entry values, so the order in which options are added matters.
 */
#include "input_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "catalogue.h"
#include "distribution.h"
#include "fit_tab.h"
#include "input_data.h"
#include "messages.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// OK is wired to the given handler rather than to accept(), so the dialog stays open until that
// handler accepts it. Cancel rejects directly, without collecting or checking anything.
QDialogButtonBox* OkCancel(QDialog& dialog, const std::function<void()>& ok) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("CommandOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CommandCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, ok);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

// Shows a failed check: the message (none for a question answered No), the field focused.
void ShowCheck(FitTabHost& host, const EntryCheck& check, const std::map<std::string, QWidget*>& fields) {
  // A question answered No carries neither message nor field, so nothing is shown and the focus
  // stays put. A field name missing from the map is likewise ignored.
  if (!check.message.empty()) host.ShowMessage(check.message);
  if (const auto found = fields.find(check.field); found != fields.end()) found->second->setFocus();
}

// Silences the form's own handlers while the program sets its controls.
struct Quiet {
  // Tied to scope, so suppression ends however the block is left. Handlers have to test
  // SuppressControlEvents themselves; Qt still emits the signals.
  Quiet() { SuppressControlEvents(true); }
  ~Quiet() { SuppressControlEvents(false); }
};

}  // namespace

// ---- Input Data Options ----

FormInputDataOptions::FormInputDataOptions(InputData& data, QWidget* parent)
    : QDialog(parent), data_(data), entry_(OptionsOf(data)) {
  setObjectName("FormInputDataOptions");
  setWindowTitle("Input Data Options");
  auto* layout = new QVBoxLayout(this);

  auto* source = new QGroupBox("Data Source", this);
  auto* sourceLayout = new QGridLayout(source);
  // These two exclude each other because they share the group box as parent; the same holds for
  // the Domain buttons. Link and domain are therefore read from one button of the pair.
  grid_ = new QRadioButton("Fit Tab Data Grid", source);
  link_ = new QRadioButton("Link to Excel Range", source);
  range_ = new QLineEdit(source);
  range_->setObjectName("TextRange");
  sourceLayout->addWidget(grid_, 0, 0);
  sourceLayout->addWidget(link_, 1, 0);
  sourceLayout->addWidget(range_, 1, 1);
  layout->addWidget(source);

  auto* type = new QGroupBox("Type of Data", this);
  auto* typeLayout = new QVBoxLayout(type);
  types_ = new QButtonGroup(this);
  // The position of a name becomes its button id and is stored directly as the entry's dataType,
  // so reordering the names would change what is saved.
  const char* typeNames[] = {"Sampled Values", "Density Curve", "Cumulative Curve"};
  for (int i = 0; i < 3; ++i) {
    auto* option = new QRadioButton(typeNames[i], type);
    types_->addButton(option, i);
    typeLayout->addWidget(option);
  }
  normalize_ = new QCheckBox("Normalize Curve to Unit Area", type);
  counted_ = new QCheckBox("Data in Counted Format", type);
  typeLayout->addWidget(normalize_);
  typeLayout->addWidget(counted_);
  layout->addWidget(type);

  auto* domain = new QGroupBox("Domain", this);
  auto* domainLayout = new QHBoxLayout(domain);
  discrete_ = new QRadioButton("Discrete (Integral Domain)", domain);
  continuous_ = new QRadioButton("Continuous", domain);
  domainLayout->addWidget(discrete_);
  domainLayout->addWidget(continuous_);
  layout->addWidget(domain);

  auto* filtering = new QGroupBox("Filtering Options", this);
  auto* filterLayout = new QGridLayout(filtering);
  filters_ = new QButtonGroup(this);
  auto* none = new QRadioButton("No Filtering", filtering);
  auto* range = new QRadioButton("Filter Data Outside Range:   Xmin", filtering);
  auto* deviations = new QRadioButton("Filter Data that Falls", filtering);
  // The ids are the filterMode values that Collect stores.
  filters_->addButton(none, 0);
  filters_->addButton(range, 1);
  filters_->addButton(deviations, 2);
  xmin_ = new QLineEdit(filtering);
  xmax_ = new QLineEdit(filtering);
  stdDevs_ = new QLineEdit(filtering);
  filterLayout->addWidget(none, 0, 0);
  filterLayout->addWidget(range, 1, 0);
  filterLayout->addWidget(xmin_, 1, 1);
  filterLayout->addWidget(new QLabel("Xmax", filtering), 1, 2);
  filterLayout->addWidget(xmax_, 1, 3);
  filterLayout->addWidget(deviations, 2, 0);
  filterLayout->addWidget(stdDevs_, 2, 1);
  filterLayout->addWidget(new QLabel("Standard Deviations beyond the Mean", filtering), 2, 2, 1, 2);
  filterLayout->setColumnStretch(1, 1);
  filterLayout->setColumnStretch(3, 1);
  layout->addWidget(filtering);

  autoRefit_ = new QCheckBox("Automatically Run Fit When Input Data Changes", this);
  saveDefault_ = new QCheckBox("Save as Default", this);
  layout->addWidget(autoRefit_);
  layout->addWidget(saveDefault_);
  layout->addWidget(OkCancel(*this, [this] { TryAccept(); }));
  // The keys must match the field names CheckOptions returns, or a failed check would not move the
  // focus.
  fields_ = {{"Xmin", xmin_}, {"Xmax", xmax_}, {"StdDevs", stdDevs_}, {"Range", range_}};

  {
    // Fills the controls from the entry read at construction. Save as Default is not set here, so
    // it starts unchecked whenever the form is built.
    Quiet quiet;
    (entry_.linkToRange ? link_ : grid_)->setChecked(true);
    range_->setText(Q(entry_.range));
    // The type must be one of the ids 0 to 2 added above, as button() returns null for an id it
    // does not know.
    types_->button(entry_.dataType)->setChecked(true);
    normalize_->setChecked(entry_.normalize);
    counted_->setChecked(entry_.counted);
    (entry_.discrete ? discrete_ : continuous_)->setChecked(true);
    filters_->button(entry_.filterMode)->setChecked(true);
    xmin_->setText(Q(entry_.filterMin));
    xmax_->setText(Q(entry_.filterMax));
    stdDevs_->setText(Q(entry_.filterStdDevs));
    autoRefit_->setChecked(entry_.autoRefit);
  }
  // Listens to clicked, which Qt emits for user actions but not for setChecked, so Enable does not
  // set itself off when it moves the domain choice. The filter buttons need no handler because the
  // layout does not depend on them.
  for (QAbstractButton* option : {static_cast<QAbstractButton*>(grid_), static_cast<QAbstractButton*>(link_),
                                  static_cast<QAbstractButton*>(discrete_), static_cast<QAbstractButton*>(continuous_)})
    connect(option, &QAbstractButton::clicked, this, [this] { Enable(); });
  connect(types_, &QButtonGroup::idClicked, this, [this] { Enable(); });
  // Must come after the quiet block has closed, since Enable returns at once while events are
  // suppressed.
  Enable();
}

// Reads hidden and disabled controls as well, so a choice such as counted format survives while
// its box is out of sight.
void FormInputDataOptions::Collect() {
  entry_.linkToRange = link_->isChecked();
  entry_.range = S(range_->text());
  entry_.dataType = types_->checkedId();
  entry_.normalize = normalize_->isChecked();
  entry_.counted = counted_->isChecked();
  entry_.discrete = discrete_->isChecked();
  entry_.filterMode = filters_->checkedId();
  entry_.filterMin = S(xmin_->text());
  entry_.filterMax = S(xmax_->text());
  entry_.filterStdDevs = S(stdDevs_->text());
  entry_.autoRefit = autoRefit_->isChecked();
  entry_.saveAsDefault = saveDefault_->isChecked();
}

void FormInputDataOptions::Enable() {
  if (SuppressControlEvents()) return;
  // The entry has to be current before its Enable works out the layout from it.
  Collect();
  const auto layout = entry_.Enable();
  Quiet quiet;
  range_->setEnabled(layout.rangeEnabled);
  discrete_->setEnabled(layout.discreteEnabled);
  // Carries back a `discrete` that the entry has just cleared. Going from discrete samples to
  // Density Curve, for example, disables Discrete, checks Continuous, shows the normalize box and
  // hides the counted one.
  if (!entry_.discrete) continuous_->setChecked(true);
  normalize_->setVisible(layout.normalizeVisible);
  counted_->setVisible(layout.countedVisible);
}

// CheckOptions gets entry_ itself and may replace the range with its resolved address, so after
// acceptance entry_ can differ from the text in the box.
void FormInputDataOptions::TryAccept() {
  Collect();
  const EntryCheck check = CheckOptions(entry_, data_);
  if (!check.ok) return ShowCheck(data_.Parent().host(), check, fields_);
  accept();
}

// ---- Generate Input Data ----

FormGenerate::FormGenerate(InputData& data, QWidget* parent)
    : QDialog(parent), data_(data), entry_(GenerateEntryOf(data)) {
  setObjectName("FormGenerate");
  setWindowTitle("Generate Input Data");
  auto* layout = new QVBoxLayout(this);
  auto* distribution = new QGroupBox("Distribution", this);
  auto* form = new QFormLayout(distribution);
  families_ = new QComboBox(distribution);
  families_->setObjectName("ComboDistributions");
  // The list is filled before its change signal is connected, so adding the first family does not
  // trigger ChooseFamily.
  for (const std::string& name : GenerateFamilies(data.IsDiscrete())) families_->addItem(Q(name));
  form->addRow(families_);
  // Five rows are created once and then shown or hidden to suit the family, instead of being
  // rebuilt at each change.
  for (int i = 0; i < 5; ++i) {
    labels_[i] = new QLabel(distribution);
    params_[i] = new QLineEdit(distribution);
    params_[i]->setObjectName(Q("TextParam" + std::to_string(i + 1)));
    form->addRow(labels_[i], params_[i]);
  }
  layout->addWidget(distribution);
  auto* pointsRow = new QFormLayout;
  points_ = new QLineEdit(this);
  points_->setObjectName("TextNumPoints");
  pointsRow->addRow("# of Points", points_);
  layout->addLayout(pointsRow);
  seedFrame_ = new QGroupBox("Random Sampling Seed", this);
  auto* seedLayout = new QHBoxLayout(seedFrame_);
  random_ = new QRadioButton("Random", seedFrame_);
  fixed_ = new QRadioButton("Fixed", seedFrame_);
  seed_ = new QLineEdit(seedFrame_);
  seed_->setObjectName("TextSeed");
  seedLayout->addWidget(random_);
  seedLayout->addWidget(fixed_);
  seedLayout->addWidget(seed_);
  layout->addWidget(seedFrame_);
  layout->addWidget(OkCancel(*this, [this] { TryAccept(); }));
  {
    Quiet quiet;
    points_->setText(Q(entry_.numPoints));
    seed_->setText(Q(entry_.seed));
    (entry_.fixedSeed ? fixed_ : random_)->setChecked(true);
    ShowDistribution();
  }
  // The guard is needed because ShowDistribution sets the list's text itself; without it that
  // change would call ChooseFamily again and replace the shown parameters with defaults.
  connect(families_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    if (!SuppressControlEvents()) ChooseFamily(S(name));
  });
  for (QRadioButton* option : {random_, fixed_}) connect(option, &QRadioButton::clicked, this, [this] { Enable(); });
  Enable();
}

// Shows entry_.distribution, and does so quietly because it also sets the family list.
void FormGenerate::ShowDistribution() {
  Quiet quiet;
  families_->setCurrentText(Q(entry_.distribution.family));
  DistParamInfo info;
  GetParamInfo(DistIDFromName(entry_.distribution.family, false), info);
  for (int i = 0; i < 5; ++i) {
    // Parameters fill the rows from the top: a family with two uses rows 0 and 1, and rows 2 to 4
    // are hidden. Collect relies on this.
    const bool used = i < info.NumParams;
    labels_[i]->setVisible(used);
    params_[i]->setVisible(used);
    labels_[i]->setText(Q(ParamDisplayName(info.ParamNames[static_cast<std::size_t>(i)])));
    // A used row with no text in the entry is shown empty, as the entry may hold fewer texts than
    // the family has parameters.
    params_[i]->setText(used && static_cast<std::size_t>(i) < entry_.distribution.parameters.size()
                            ? Q(entry_.distribution.parameters[static_cast<std::size_t>(i)])
                            : QString());
  }
}

// Switching family discards the typed parameters and loads the new family's defaults. Only the
// distribution part of entry_ is replaced, so the points and seed boxes keep their text.
void FormGenerate::ChooseFamily(const std::string& family) {
  Distribution defaults;
  defaults.Default(DistIDFromName(family, false));
  entry_.distribution = EntryOf(defaults);
  ShowDistribution();
}

void FormGenerate::Collect() {
  entry_.numPoints = S(points_->text());
  entry_.fixedSeed = fixed_->isChecked();
  entry_.seed = S(seed_->text());
  entry_.distribution.family = S(families_->currentText());
  // Cleared first because the loop appends; otherwise each further press of OK would add the texts
  // again behind the old ones.
  entry_.distribution.parameters.clear();
  // Tests isHidden rather than isVisible: a child of a dialog not yet on screen is not visible,
  // though it was never hidden itself. Since the used rows come first, the position in the list
  // equals the parameter's index.
  for (QLineEdit* param : params_)
    if (!param->isHidden()) entry_.distribution.parameters.push_back(S(param->text()));
}

// The seed applies to sampled data only, and its box also needs the Fixed choice. For curves the
// whole frame is disabled.
void FormGenerate::Enable() {
  const bool samples = data_.dataType() == kSamples;
  seedFrame_->setEnabled(samples);
  seed_->setEnabled(samples && fixed_->isChecked());
}

void FormGenerate::TryAccept() {
  Collect();
  // The check may put a replacement seed into entry_ when sampling is random; the box keeps what
  // the user typed.
  const EntryCheck check = CheckGenerate(entry_);
  if (!check.ok) {
    // A distribution failure names no single parameter in its field, so the focus goes to the
    // first parameter box.
    const std::map<std::string, QWidget*> fields = {{"Points", points_}, {"Seed", seed_}, {"Distribution", params_[0]}};
    return ShowCheck(data_.Parent().host(), check, fields);
  }
  accept();
}

// ---- Transform Data ----

FormTransformData::FormTransformData(int32_t dataType, QWidget* parent) : QDialog(parent), dataType_(dataType) {
  setObjectName("FormTransformData");
  setWindowTitle("Transform Data");
  auto* layout = new QVBoxLayout(this);
  auto* variable = new QGroupBox("Variable to Transform", this);
  auto* variableLayout = new QHBoxLayout(variable);
  x_ = new QRadioButton("X", variable);
  // The caption doubles as the variable's name in the transformation captions, which is why
  // cumulative data show P there too.
  y_ = new QRadioButton(dataType == kCumulativeCurve ? "P" : "Y", variable);
  variableLayout->addWidget(x_);
  variableLayout->addWidget(y_);
  layout->addWidget(variable);
  auto* parameters = new QGroupBox("Parameters", this);
  auto* parameterLayout = new QFormLayout(parameters);
  a_ = new QLineEdit("1", parameters);
  b_ = new QLineEdit("0", parameters);
  parameterLayout->addRow("A =", a_);
  parameterLayout->addRow("B =", b_);
  layout->addWidget(parameters);
  auto* type = new QGroupBox("Type of Transformation", this);
  auto* typeLayout = new QVBoxLayout(type);
  operations_ = new QButtonGroup(this);
  // The ids 1 to 5 are the operation numbers of the entry. The buttons get no text here because
  // their captions depend on the chosen variable and are set in Enable.
  for (int i = 1; i <= 5; ++i) {
    auto* option = new QRadioButton(type);
    operations_->addButton(option, i);
    typeLayout->addWidget(option);
  }
  layout->addWidget(type);
  layout->addWidget(OkCancel(*this, [this] { TryAccept(); }));
  // Starting choices are set before the first Enable, so Collect finds a checked operation instead
  // of the -1 that checkedId returns for none.
  x_->setChecked(true);
  operations_->button(1)->setChecked(true);
  for (QRadioButton* option : {x_, y_}) connect(option, &QRadioButton::clicked, this, [this] { Enable(); });
  connect(operations_, &QButtonGroup::idClicked, this, [this] { Enable(); });
  Enable();
}

void FormTransformData::Collect() {
  entry_.variable = y_->isChecked() ? 1 : 0;
  entry_.operation = operations_->checkedId();
  entry_.a = S(a_->text());
  entry_.b = S(b_->text());
}

// Needs no suppression guard: it changes only texts and enabled states, and neither emits the
// clicked signals it is connected to.
void FormTransformData::Enable() {
  Collect();
  // Sampled values offer only X, matching TransformData, which uses the first column for them.
  y_->setEnabled(dataType_ == kDensityCurve || dataType_ == kCumulativeCurve);
  a_->setEnabled(entry_.aEnabled());
  b_->setEnabled(entry_.bEnabled());
  // Rebuilt on each click so the captions follow the variable; with P chosen the first reads
  // "Linear : P --> A * P + B".
  const auto captions = TransformCaptions(S((entry_.variable == 1 ? y_ : x_)->text()));
  for (int i = 1; i <= 5; ++i) operations_->button(i)->setText(Q(captions[static_cast<std::size_t>(i - 1)]));
}

void FormTransformData::TryAccept() {
  Collect();
  const EntryCheck check = CheckTransform(entry_);
  if (!check.ok) {
    // Uses the free ShowMessage because this form is given only the data type and has no host to
    // ask.
    ShowMessage(check.message);
    (check.field == "A" ? a_ : b_)->setFocus();
    return;
  }
  accept();
}

}  // namespace vxkmodel
