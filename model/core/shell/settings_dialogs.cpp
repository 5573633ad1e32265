/*
 * Carries simulation and report settings through plain entry records into two Qt forms and back.
 * Settings become entries, PutEntries shows them, Entries reads the controls again, and the
 * GetValues functions turn the entries back into settings. For the simulation form, the validation
 * must come before SimSettingsGetValues, which converts text without checking it. The enabling
 * rules are functions of the entries, so the form and the validation use the same ones. Both forms
 * report their end through DialogClosed on the owner: 0 for OK, 1 for cancel, and 4 for generating
 * reports at once.
 */
#include "settings_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <vexa/win/message_box.h>

#include "messages.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

// A whole number within [min, max], as the dialogs accept one.
std::optional<double> WholeNumberInRange(const std::string& text, double min, double max) {
  // The numeric test comes first because strtod gives 0 for text it can't read, which would look
  // like a real entry wherever 0 is in range.
  if (!IsNumeric(text)) return std::nullopt;
  const double value = std::strtod(Trim(text).c_str(), nullptr);
  // Both limits are allowed. With limits 1 and 32767, "32767" passes, "0" is out of range, and
  // "2.5" fails because its floor is 2.
  if (value != std::floor(value) || value < min || value > max) return std::nullopt;
  return value;
}

// Blanks around the word and its case don't matter, so " AUTO " counts as auto.
bool IsAuto(const std::string& text) { return EqualsNoCase(Trim(text), "auto"); }

// Up to 15 significant digits, without trailing zeros: 1.5 becomes "1.5", and 0.1 stays "0.1"
// instead of showing its binary rounding error.
std::string NumberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// Settings values and the index of the option that shows them, in the options' order.
constexpr int16_t kSamplingOfOption[] = {kLatinHypercube, kMonteCarlo};
// The stored values don't follow the order of the options: "Expected Value" is option 0 but stored
// as 1, "Monte Carlo" is stored as 2, and "True EV" as 0. Reordering the radio buttons means
// reordering this table too.
constexpr int16_t kStandardRecalcOfOption[] = {1, 2, 0};
// Runs backwards: "All" is stored as 2 and "None" as 0.
constexpr int16_t kCollectOfOption[] = {2, 1, 0};

// Searches the table for a stored value and gives its position, so a standard recalc of 0 gives
// option 2. The result is -1 when no option stands for the value, which SimSettingsPutValues turns
// into a failure.
template <std::size_t N>
int OptionOf(const int16_t (&values)[N], int16_t value) {
  for (std::size_t i = 0; i < N; ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}

// The inverse of OptionOf. An option of -1, which Entries gives for a group without a selection,
// yields no value instead of reading outside the table.
template <std::size_t N>
std::optional<int16_t> ValueOf(const int16_t (&values)[N], int option) {
  if (option < 0 || option >= static_cast<int>(N)) return std::nullopt;
  return values[option];
}

// Indexed like the macro and runMacro arrays of the entries, so the order must stay before
// simulation, before recalc, after recalc, after simulation.
const char* const kMacroPrompts[] = {"Enter a macro to run before each simulation.",
                                     "Enter a macro to run before each iteration's recalc.",
                                     "Enter a macro to run after each iteration's recalc.",
                                     "Enter a macro to run after each simulation."};

// The position of a name is also its bit in ExcelReportsToGenerate and its index in the entries'
// reports. "Template Sheet" must stay last, because the form finds it as kReportCount - 1 to tie
// it to the template name box.
const char* const kReportNames[kReportCount] = {"Simulation Summary", "Output Data",   "Input Data",
                                                "Sensitivities",      "Scenarios",     "Detailed Statistics",
                                                "Summary Graphs",     "Output Graphs", "Input Graphs",
                                                "Tornado Graphs",     "Template Sheet"};

// Writes to several controls without their handlers reacting.
class QuietControls {
 public:
  // Suppression lasts as long as the object does, so it ends on every way out of the scope.
  // Copying is ruled out because the end of a copy would lift the suppression while the first
  // object still needs it.
  QuietControls() { SuppressControlEvents(true); }
  ~QuietControls() { SuppressControlEvents(false); }
  QuietControls(const QuietControls&) = delete;
  QuietControls& operator=(const QuietControls&) = delete;
};

// The items are only suggestions: the user can type any text, so what the box holds has to be
// checked like a plain edit field. The box has no parent yet; the layout it is added to gives it
// one, and with it an owner.
QComboBox* EditableCombo(std::initializer_list<const char*> items) {
  auto* box = new QComboBox;
  box->setEditable(true);
  for (const char* item : items) box->addItem(item);
  return box;
}

}  // namespace

bool SeedEnabled(const SimulationEntries& entries) { return entries.seedOption == 1; }
// The convergence percentage only matters when the iterations entry is "auto"; with a fixed count
// such as "500" the control is off.
bool ConvergenceEnabled(const SimulationEntries& entries) { return IsAuto(entries.iterations); }
// One frequency serves both options, so either of them is enough to enable it.
bool ResultsFreqEnabled(const SimulationEntries& entries) { return entries.realTime || entries.monitorConvergence; }
bool StatFreqEnabled(const SimulationEntries& entries) { return entries.updateStatFunctions; }

// Works through the entries in a fixed order and stops at the first one the user has to correct.
// Entries repaired before that point stay repaired in the caller's record even when a later check
// fails.
std::optional<InvalidEntry> ValidateSimulationEntries(SimulationEntries& e) {
  using F = SimulationEntries;
  // A failing entry of a disabled control takes its default and the checks go on.
  const auto fails = [](std::string& text, bool enabled, InvalidEntry entry) -> std::optional<InvalidEntry> {
    // For example, a seed of "abc" while "Choose Randomly" is selected becomes "1" without a
    // prompt. With "Fixed" selected the same text is returned as an error.
    if (!enabled && entry.defaultText) {
      text = *entry.defaultText;
      return std::nullopt;
    }
    return entry;
  };
  // Iterations, seed and the two frequencies end up in 32-bit integers, so this limit keeps the
  // later casts in SimSettingsGetValues within range.
  constexpr double kLongMax = std::numeric_limits<int32_t>::max();
  // The iterations and simulations controls have no enabling rule, so they pass true here and
  // their default text is never put in.
  if (!IsAuto(e.iterations) && !WholeNumberInRange(e.iterations, 1, kLongMax))
    if (auto bad = fails(e.iterations, true, {"Invalid number of iterations.", F::Iterations, 0, "auto"})) return bad;
  // The limit is that of int16_t, the type NumSimulations is cast to, so 32767 is the largest
  // count accepted.
  const auto simulations = WholeNumberInRange(e.simulations, 1, std::numeric_limits<int16_t>::max());
  if (!simulations) {
    if (auto bad = fails(e.simulations, true, {"Invalid number of simulations.", F::Simulations, 0, "1"})) return bad;
  } else if (IsAuto(e.iterations) && *simulations > 1) {
    // Both entries are valid alone but not together: "auto" with "1" passes, "auto" with "3" stops
    // here. No default is given, so the user has to settle it.
    return InvalidEntry{"You cannot use Auto-Stop with more than one simulation.", F::Simulations, 0, std::nullopt};
  }
  // Unlike the other numbers this one may have a fraction. 0 and 100 are both accepted.
  if (!IsNumeric(e.convergence) || std::strtod(Trim(e.convergence).c_str(), nullptr) < 0 ||
      std::strtod(Trim(e.convergence).c_str(), nullptr) > 100)
    if (auto bad = fails(e.convergence, ConvergenceEnabled(e),
                         {"Invalid convergence percentage.", F::Convergence, 0, "1.5"}))
      return bad;
  if (!WholeNumberInRange(e.seed, 1, kLongMax))
    if (auto bad = fails(e.seed, SeedEnabled(e), {"Invalid random seed.", F::Seed, 1, "1"})) return bad;
  // A macro name is needed only when its box is ticked, and a name of blanks counts as missing.
  // The field is found by adding the index to Macro1, so the four Macro fields must stay
  // consecutive in the enum: index 2 gives Macro3.
  for (std::size_t i = 0; i < e.macro.size(); ++i)
    if (e.runMacro[i] && Trim(e.macro[i]).empty())
      return InvalidEntry{kMacroPrompts[i], static_cast<F::Field>(F::Macro1 + static_cast<int>(i)), 2, std::nullopt};
  if (!WholeNumberInRange(e.resultsFreq, 1, kLongMax))
    if (auto bad = fails(e.resultsFreq, ResultsFreqEnabled(e),
                         {"Invalid number of iterations.", F::ResultsFreq, 3, "100"}))
      return bad;
  if (!WholeNumberInRange(e.statFreq, 1, kLongMax))
    if (auto bad = fails(e.statFreq, StatFreqEnabled(e), {"Invalid number of iterations.", F::StatFreq, 3, "100"}))
      return bad;
  // No result means that every entry is now fit for conversion, the disabled ones included.
  return std::nullopt;
}

bool SimSettingsPutValues(const SimulationSettings& s, int16_t standardRecalc, SimulationEntries& e) {
  // -1 is the stored form of "auto"; SimSettingsGetValues writes it back the same way.
  e.iterations = s.NumIterations == -1 ? "auto" : std::to_string(s.NumIterations);
  e.convergence = NumberText(s.AutoStopPercChange);
  e.simulations = std::to_string(s.NumSimulations);
  e.seed = std::to_string(s.FixedSeed);
  e.resultsFreq = std::to_string(s.ResultsUpdateFreq);
  e.statFreq = std::to_string(s.StatFunctionsUpdateFreq);
  e.updateDisplay = s.UpdateDisplay;
  e.pauseOnError = s.PauseOnError;
  e.minimizeOnStart = s.MinimizeOnStart;
  e.useDifferentSeeds = s.UseDifferentSeedForEachSim;
  e.runMacro = {s.RunBeforeSimMacro, s.RunBeforeRecalcMacro, s.RunAfterRecalcMacro, s.RunAfterSimMacro};
  e.macro = {s.BeforeSimMacro, s.BeforeRecalcMacro, s.AfterRecalcMacro, s.AfterSimMacro};
  e.realTime = s.RealTimeResults;
  e.monitorConvergence = s.MonitorConvergence;
  e.updateStatFunctions = s.UpdateStatFunctions;
  e.seedOption = s.UseFixedSeed ? 1 : 0;
  // Saving as the default is a one-time request and not part of the settings, so it starts
  // unticked each time the entries are filled.
  e.saveAsDefault = false;
  // The option groups come last and the first unknown value ends the function. On false the other
  // entries are already filled, the failing group holds -1, and the groups after it keep what they
  // had.
  if ((e.sampling = OptionOf(kSamplingOfOption, s.SamplingType)) < 0) return false;
  if ((e.standardRecalc = OptionOf(kStandardRecalcOfOption, standardRecalc)) < 0) return false;
  return (e.collect = OptionOf(kCollectOfOption, s.CollectDistributionSamples)) >= 0;
}

bool SimSettingsGetValues(const SimulationEntries& e, SimulationSettings& s, int16_t& standardRecalc) {
  // All groups are looked up before anything is written, so a false result leaves both the
  // settings and the standard recalc value untouched.
  const auto sampling = ValueOf(kSamplingOfOption, e.sampling);
  const auto recalc = ValueOf(kStandardRecalcOfOption, e.standardRecalc);
  const auto collect = ValueOf(kCollectOfOption, e.collect);
  if (!sampling || !recalc || !collect || e.seedOption < 0 || e.seedOption > 1) return false;
  // The entries must have passed ValidateSimulationEntries. Nothing is checked here: unreadable
  // text would become 0, and the casts rely on the ranges enforced there.
  s.NumIterations = IsAuto(e.iterations) ? -1 : static_cast<int32_t>(std::strtod(Trim(e.iterations).c_str(), nullptr));
  s.NumSimulations = static_cast<int16_t>(std::strtod(Trim(e.simulations).c_str(), nullptr));
  s.AutoStopPercChange = std::strtod(Trim(e.convergence).c_str(), nullptr);
  s.FixedSeed = static_cast<int32_t>(std::strtod(Trim(e.seed).c_str(), nullptr));
  s.ResultsUpdateFreq = static_cast<int32_t>(std::strtod(Trim(e.resultsFreq).c_str(), nullptr));
  s.StatFunctionsUpdateFreq = static_cast<int32_t>(std::strtod(Trim(e.statFreq).c_str(), nullptr));
  s.UpdateDisplay = e.updateDisplay;
  s.PauseOnError = e.pauseOnError;
  s.MinimizeOnStart = e.minimizeOnStart;
  s.UseDifferentSeedForEachSim = e.useDifferentSeeds;
  s.RunBeforeSimMacro = e.runMacro[0];
  s.RunBeforeRecalcMacro = e.runMacro[1];
  s.RunAfterRecalcMacro = e.runMacro[2];
  s.RunAfterSimMacro = e.runMacro[3];
  s.BeforeSimMacro = e.macro[0];
  s.BeforeRecalcMacro = e.macro[1];
  s.AfterRecalcMacro = e.macro[2];
  s.AfterSimMacro = e.macro[3];
  s.RealTimeResults = e.realTime;
  s.MonitorConvergence = e.monitorConvergence;
  s.UpdateStatFunctions = e.updateStatFunctions;
  s.UseFixedSeed = e.seedOption == 1;
  s.SamplingType = *sampling;
  s.CollectDistributionSamples = *collect;
  standardRecalc = *recalc;
  return true;
}

void ReportSettingsPutValues(const ReportSettings& s, ReportEntries& e) {
  e.showResultsWindow = s.ShowVexaWindowAtEndOfSimulation;
  e.generateReports = s.GenerateExcelReportsAtEndOfSimulation;
  e.newWorkbook = s.ExcelReportsGoInNewWorkbook;
  // Bit i stands for report i: a stored value of 5 is binary 101 and ticks reports 0 and 2,
  // "Simulation Summary" and "Input Data".
  for (int i = 0; i < kReportCount; ++i) e.reports[static_cast<std::size_t>(i)] = (s.ExcelReportsToGenerate >> i) & 1;
  e.templateSheet = s.TemplateSheetName;
  e.saveAsDefault = false;
}

void ReportSettingsGetValues(const ReportEntries& e, ReportSettings& s) {
  s.ShowVexaWindowAtEndOfSimulation = e.showResultsWindow;
  s.GenerateExcelReportsAtEndOfSimulation = e.generateReports;
  s.ExcelReportsGoInNewWorkbook = e.newWorkbook;
  // Starting from 0 drops the reports that were unticked, along with any bit beyond the known
  // reports. Ticking reports 0 and 2 gives 1 | 4 = 5.
  s.ExcelReportsToGenerate = 0;
  for (int i = 0; i < kReportCount; ++i)
    if (e.reports[static_cast<std::size_t>(i)]) s.ExcelReportsToGenerate |= 1 << i;
  s.TemplateSheetName = e.templateSheet;
}

// ---- FormVexaSettings ----

FormVexaSettings::FormVexaSettings(VexaSettings& owner) : owner_(owner) {
  setWindowTitle("Simulation Settings");
  tabs_ = new QTabWidget;

  auto* general = new QWidget;
  auto* generalGrid = new QGridLayout(general);
  iterations_ = EditableCombo({"auto", "100", "500", "1000", "5000", "10000"});
  iterations_->lineEdit()->setObjectName("ComboIterations");
  simulations_ = new QLineEdit;
  simulations_->setObjectName("TextSimulations");
  convergence_ = new QLineEdit;
  convergenceLabel_ = new QLabel("Auto-Stop Simulation Convergence Percentage");
  generalGrid->addWidget(new QLabel("# Iterations"), 0, 0);
  generalGrid->addWidget(iterations_, 0, 1);
  generalGrid->addWidget(new QLabel("# Simulations"), 1, 0);
  generalGrid->addWidget(simulations_, 1, 1);
  generalGrid->addWidget(convergenceLabel_, 2, 0);
  generalGrid->addWidget(convergence_, 2, 1);
  auto* eachIteration = new QGroupBox("Each Iteration");
  auto* eachLayout = new QVBoxLayout(eachIteration);
  eachLayout->addWidget(updateDisplay_ = new QCheckBox("Update Display"));
  eachLayout->addWidget(pauseOnError_ = new QCheckBox("Pause On Error In Outputs"));
  generalGrid->addWidget(eachIteration, 3, 0, 1, 2);
  generalGrid->addWidget(minimize_ = new QCheckBox("Minimize VEXA and Excel when Simulation Starts"), 4, 0, 1, 2);
  generalGrid->setRowStretch(5, 1);
  tabs_->addTab(general, "General");

  auto* sampling = new QWidget;
  auto* samplingGrid = new QGridLayout(sampling);
  // Stacks the widgets in a titled box. Adding them to the box's layout makes them its children,
  // so Qt deletes them together with the form.
  auto group = [](const char* caption, std::initializer_list<QWidget*> widgets) {
    auto* box = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(box);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    return box;
  };
  sampling_ = {new QRadioButton("Latin Hypercube"), new QRadioButton("Monte Carlo")};
  standardRecalc_ = {new QRadioButton("Expected Value"), new QRadioButton("Monte Carlo"), new QRadioButton("True EV")};
  seedOptions_ = {new QRadioButton("Choose Randomly"), new QRadioButton("Fixed")};
  collect_ = {new QRadioButton("All"), new QRadioButton("Inputs Marked With Collect"), new QRadioButton("None")};
  // Each group's options exclude one another wherever they sit in the form.
  const auto exclusive = [this](auto& options) {
    // The form is the parent of the button group, so the group lives as long as the buttons it
    // governs.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* option : options) group->addButton(option);
  };
  exclusive(sampling_);
  exclusive(standardRecalc_);
  exclusive(seedOptions_);
  exclusive(collect_);
  seed_ = new QLineEdit;
  differentSeeds_ = new QCheckBox("Multiple Simulations Use Different Seed Values");
  // The "Fixed" button shares this row widget with the seed box, so it has another parent than
  // "Choose Randomly". Qt's automatic exclusion works only among siblings, which is why the seed
  // options depend on their button group.
  auto* fixedRow = new QWidget;
  auto* fixedLayout = new QHBoxLayout(fixedRow);
  fixedLayout->setContentsMargins(0, 0, 0, 0);
  fixedLayout->addWidget(seedOptions_[1]);
  fixedLayout->addWidget(seed_);
  samplingGrid->addWidget(group("Sampling Type", {sampling_[0], sampling_[1]}), 0, 0);
  samplingGrid->addWidget(group("Standard Recalc", {standardRecalc_[0], standardRecalc_[1], standardRecalc_[2]}), 0, 1);
  samplingGrid->addWidget(group("Random Generator Seed", {seedOptions_[0], fixedRow, differentSeeds_}), 1, 0);
  samplingGrid->addWidget(group("Collect Distribution Samples", {collect_[0], collect_[1], collect_[2]}), 1, 1);
  tabs_->addTab(sampling, "Sampling");

  auto* macros = new QWidget;
  auto* macrosLayout = new QVBoxLayout(macros);
  auto* runMacro = new QGroupBox("Run An Excel Macro");
  auto* macroGrid = new QGridLayout(runMacro);
  const char* const when[] = {"Before Each Simulation", "Before Each Iterations's Recalc", "After Each Iteration's Recalc",
                              "After Each Simulation"};
  // Row i holds the check box and name for index i, so these captions must keep the order of
  // kMacroPrompts.
  for (std::size_t i = 0; i < 4; ++i) {
    macroGrid->addWidget(runMacro_[i] = new QCheckBox(when[i]), static_cast<int>(i), 0);
    macroGrid->addWidget(macro_[i] = new QLineEdit, static_cast<int>(i), 1);
  }
  macrosLayout->addWidget(runMacro);
  macrosLayout->addStretch();
  tabs_->addTab(macros, "Macros");

  auto* monitoring = new QWidget;
  auto* monitoringLayout = new QVBoxLayout(monitoring);
  auto* resultsWindow = new QGroupBox("VEXA Results Window");
  auto* resultsGrid = new QGridLayout(resultsWindow);
  resultsFreqLabel_ = new QLabel("Update Every");
  resultsFreq_ = EditableCombo({"10", "50", "100", "500"});
  resultsGrid->addWidget(resultsFreqLabel_, 0, 0);
  resultsGrid->addWidget(resultsFreq_, 0, 1);
  resultsGrid->addWidget(new QLabel("Iterations"), 0, 2);
  resultsGrid->addWidget(realTime_ = new QCheckBox("Update Real Time"), 1, 0, 1, 3);
  realTime_->setObjectName("CheckRealTime");
  resultsGrid->addWidget(monitor_ = new QCheckBox("Monitor Convergence"), 2, 0, 1, 3);
  auto* statFunctions = new QGroupBox("VEXA Statistic Functions");
  auto* statGrid = new QGridLayout(statFunctions);
  statFreqLabel_ = new QLabel("Update Every");
  statFreq_ = EditableCombo({"1", "5", "10", "50", "100"});
  statGrid->addWidget(statFreqLabel_, 0, 0);
  statGrid->addWidget(statFreq_, 0, 1);
  statGrid->addWidget(new QLabel("Iterations"), 0, 2);
  statGrid->addWidget(updateStats_ = new QCheckBox("Update During Simulation"), 1, 0, 1, 3);
  monitoringLayout->addWidget(resultsWindow);
  monitoringLayout->addWidget(statFunctions);
  monitoringLayout->addStretch();
  // The tabs are numbered in the order they are added: General 0, Sampling 1, Macros 2, Monitoring
  // 3. The page numbers in ValidateSimulationEntries rely on this order.
  tabs_->addTab(monitoring, "Monitoring");

  saveAsDefault_ = new QCheckBox("Save as Default");
  ok_ = new QPushButton("OK");
  ok_->setObjectName("CommandOK");
  auto* cancel = new QPushButton("Cancel");
  cancel->setObjectName("cmdCancel");
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(saveAsDefault_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);

  // Handles changes made by the user. While PutEntries fills the controls it does nothing, as the
  // entries are then half old and half new.
  const auto enable = [this] {
    if (!SuppressControlEvents()) Enable();
  };
  // The signal also comes for typed text, so the convergence field appears as soon as the box
  // reads "auto".
  connect(iterations_, &QComboBox::currentTextChanged, this, enable);
  for (QRadioButton* option : seedOptions_) connect(option, &QRadioButton::toggled, this, enable);
  for (QCheckBox* box : {realTime_, monitor_, updateStats_}) connect(box, &QCheckBox::toggled, this, enable);
  connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(cancel, &QPushButton::clicked, this, [this] { owner_.DialogClosed(1); });
}

// Fills all controls with their handlers quiet, then applies the enabling rules once to the
// finished state.
void FormVexaSettings::PutEntries(const SimulationEntries& e) {
  QuietControls quiet;
  iterations_->setCurrentText(QString::fromStdString(e.iterations));
  simulations_->setText(QString::fromStdString(e.simulations));
  convergence_->setText(QString::fromStdString(e.convergence));
  seed_->setText(QString::fromStdString(e.seed));
  resultsFreq_->setCurrentText(QString::fromStdString(e.resultsFreq));
  statFreq_->setCurrentText(QString::fromStdString(e.statFreq));
  updateDisplay_->setChecked(e.updateDisplay);
  pauseOnError_->setChecked(e.pauseOnError);
  minimize_->setChecked(e.minimizeOnStart);
  differentSeeds_->setChecked(e.useDifferentSeeds);
  realTime_->setChecked(e.realTime);
  monitor_->setChecked(e.monitorConvergence);
  updateStats_->setChecked(e.updateStatFunctions);
  saveAsDefault_->setChecked(e.saveAsDefault);
  // An index of -1 leaves the group as it is, since a button in an exclusive group can't simply be
  // unticked.
  const auto select = [](auto& options, int index) {
    if (index >= 0 && index < static_cast<int>(options.size())) options[static_cast<std::size_t>(index)]->setChecked(true);
  };
  select(sampling_, e.sampling);
  select(standardRecalc_, e.standardRecalc);
  select(seedOptions_, e.seedOption);
  select(collect_, e.collect);
  for (std::size_t i = 0; i < 4; ++i) {
    runMacro_[i]->setChecked(e.runMacro[i]);
    macro_[i]->setText(QString::fromStdString(e.macro[i]));
  }
  // Has to be called directly, because the handlers that would otherwise do it are still
  // suppressed here.
  Enable();
}

// Takes the texts exactly as typed, without trimming or checking, so the result can be shown again
// unchanged.
SimulationEntries FormVexaSettings::Entries() const {
  SimulationEntries e;
  e.iterations = iterations_->currentText().toStdString();
  e.simulations = simulations_->text().toStdString();
  e.convergence = convergence_->text().toStdString();
  e.seed = seed_->text().toStdString();
  e.resultsFreq = resultsFreq_->currentText().toStdString();
  e.statFreq = statFreq_->currentText().toStdString();
  e.updateDisplay = updateDisplay_->isChecked();
  e.pauseOnError = pauseOnError_->isChecked();
  e.minimizeOnStart = minimize_->isChecked();
  e.useDifferentSeeds = differentSeeds_->isChecked();
  e.realTime = realTime_->isChecked();
  e.monitorConvergence = monitor_->isChecked();
  e.updateStatFunctions = updateStats_->isChecked();
  e.saveAsDefault = saveAsDefault_->isChecked();
  // Gives the index of the ticked button, or -1 when none is ticked, which SimSettingsGetValues
  // refuses.
  const auto selected = [](const auto& options) {
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i]->isChecked()) return static_cast<int>(i);
    return -1;
  };
  e.sampling = selected(sampling_);
  e.standardRecalc = selected(standardRecalc_);
  e.seedOption = selected(seedOptions_);
  e.collect = selected(collect_);
  for (std::size_t i = 0; i < 4; ++i) {
    e.runMacro[i] = runMacro_[i]->isChecked();
    e.macro[i] = macro_[i]->text().toStdString();
  }
  return e;
}

// Reads all the controls afresh and sets each dependent state from that, so it can run at any time
// and any number of times with the same outcome.
void FormVexaSettings::Enable() {
  const SimulationEntries e = Entries();
  seed_->setEnabled(SeedEnabled(e));
  const bool convergence = ConvergenceEnabled(e);
  convergence_->setEnabled(convergence);
  // The convergence field is hidden as well as disabled, while the other dependent fields stay
  // visible in grey.
  convergence_->setVisible(convergence);
  convergenceLabel_->setEnabled(convergence);
  convergenceLabel_->setVisible(convergence);
  resultsFreqLabel_->setEnabled(ResultsFreqEnabled(e));
  resultsFreq_->setEnabled(ResultsFreqEnabled(e));
  statFreqLabel_->setEnabled(StatFreqEnabled(e));
  statFreq_->setEnabled(StatFreqEnabled(e));
}

QWidget& FormVexaSettings::Control(SimulationEntries::Field field) const {
  using F = SimulationEntries;
  switch (field) {
    case F::Iterations: return *iterations_;
    case F::Simulations: return *simulations_;
    case F::Convergence: return *convergence_;
    case F::Seed: return *seed_;
    case F::ResultsFreq: return *resultsFreq_;
    case F::StatFreq: return *statFreq_;
    // Covers Macro1 to Macro4, whose distance from Macro1 is the array index: Macro4 gives 3. A
    // new field outside that run needs a case of its own.
    default: return *macro_[static_cast<std::size_t>(field - F::Macro1)];
  }
}

// The validation works on a copy of the controls, so its repairs reach the screen only through
// PutEntries. The dialog stays open until the entries pass and the question about defaults, if it
// is asked, is answered with yes.
void FormVexaSettings::OkClicked() {
  SimulationEntries entries = Entries();
  const auto invalid = ValidateSimulationEntries(entries);
  PutEntries(entries);  // repaired entries of disabled controls show their defaults
  if (invalid) {
    // The page is brought forward first, because a control on a hidden tab can't take the focus.
    tabs_->setCurrentIndex(invalid->page);
    Control(invalid->field).setFocus();
    vexa::win::messageBox(invalid->prompt, "VEXA", vexa::win::MB_OK);
    return;
  }
  // Asked only when the box is ticked. Declining returns to the open dialog with all entries kept,
  // so the user can untick the box and press OK again.
  if (entries.saveAsDefault &&
      !AskQuestion("Are you sure you want to make the current simulation settings the default for all new VEXA "
                   "models?",
                   true))
    return;
  owner_.DialogClosed(0);
}

// Qt calls this for the Escape key and the window's close button, so both count as Cancel. The
// base class version isn't called, so the form doesn't hide itself here.
void FormVexaSettings::reject() { owner_.DialogClosed(1); }

// ---- FormVexaReports ----

FormVexaReports::FormVexaReports(VexaSettings& owner) : owner_(owner) {
  setWindowTitle("VEXA Reports");
  auto* atEnd = new QGroupBox("At the End of Each VEXA Simulation");
  auto* atEndLayout = new QVBoxLayout(atEnd);
  atEndLayout->addWidget(showResults_ = new QCheckBox("Show Interactive VEXA Results Window"));
  atEndLayout->addWidget(generate_ = new QCheckBox("Generate Excel Reports Selected Below"));
  auto* reports = new QGroupBox("Excel Reports");
  auto* reportsGrid = new QGridLayout(reports);
  for (int i = 0; i < kReportCount; ++i) {
    auto* box = new QCheckBox(kReportNames[i]);
    reports_[static_cast<std::size_t>(i)] = box;
    // Fills the grid by columns of six: report 0 goes to row 0, column 0, and report 10 to row 4,
    // column 1.
    reportsGrid->addWidget(box, i % 6, i / 6);
    connect(box, &QCheckBox::toggled, this, [this] {
      if (!SuppressControlEvents()) Enable();
    });
  }
  // The eleven boxes leave row 5 of the second column free, so the name field sits right under
  // "Template Sheet". A twelfth report would take this cell.
  reportsGrid->addWidget(template_ = new QLineEdit, 5, 1);
  auto* place = new QGroupBox("Place Excel Reports in");
  auto* placeLayout = new QHBoxLayout(place);
  placeLayout->addWidget(newWorkbook_ = new QRadioButton("New Workbook"));
  placeLayout->addWidget(activeWorkbook_ = new QRadioButton("Active Workbook"));
  auto* placeGroup = new QButtonGroup(this);
  placeGroup->addButton(newWorkbook_);
  placeGroup->addButton(activeWorkbook_);
  saveAsDefault_ = new QCheckBox("Save as Default");
  generateNow_ = new QPushButton("Generate Reports Now");
  ok_ = new QPushButton("OK");
  ok_->setObjectName("CommandOK");
  auto* cancel = new QPushButton("Cancel");
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(saveAsDefault_);
  buttons->addStretch();
  buttons->addWidget(generateNow_);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(atEnd);
  layout->addWidget(reports);
  layout->addWidget(place);
  layout->addLayout(buttons);
  // Both buttons go through the same checks and differ only in the mode passed on to the owner.
  connect(ok_, &QPushButton::clicked, this, [this] { Close(0); });
  connect(generateNow_, &QPushButton::clicked, this, [this] { Close(4); });
  connect(cancel, &QPushButton::clicked, this, [this] { owner_.DialogClosed(1); });
}

void FormVexaReports::PutEntries(const ReportEntries& e) {
  QuietControls quiet;
  showResults_->setChecked(e.showResultsWindow);
  generate_->setChecked(e.generateReports);
  newWorkbook_->setChecked(e.newWorkbook);
  // Needed as well as the line above: Qt ignores unticking the selected button of an exclusive
  // group, so "Active Workbook" is selected by ticking it.
  activeWorkbook_->setChecked(!e.newWorkbook);
  for (std::size_t i = 0; i < reports_.size(); ++i) reports_[i]->setChecked(e.reports[i]);
  template_->setText(QString::fromStdString(e.templateSheet));
  saveAsDefault_->setChecked(e.saveAsDefault);
  Enable();
}

ReportEntries FormVexaReports::Entries() const {
  ReportEntries e;
  e.showResultsWindow = showResults_->isChecked();
  e.generateReports = generate_->isChecked();
  e.newWorkbook = newWorkbook_->isChecked();
  // The forms keep the reports in the same order as the entries, so the index needs no
  // translation.
  for (std::size_t i = 0; i < reports_.size(); ++i) e.reports[i] = reports_[i]->isChecked();
  e.templateSheet = template_->text().toStdString();
  e.saveAsDefault = saveAsDefault_->isChecked();
  return e;
}

void FormVexaReports::Enable() {
  const ReportEntries e = Entries();
  bool any = false;
  for (bool report : e.reports) any = any || report;
  // With no report ticked there is nothing to generate, so the button is off. OK stays available,
  // as an empty selection is a valid setting.
  generateNow_->setEnabled(any);
  template_->setEnabled(e.reports[kReportCount - 1]);
}

// Unlike the simulation form, nothing is repaired here: a failed check or a declined question
// leaves the dialog open with its controls as they were.
void FormVexaReports::Close(int16_t mode) {
  const ReportEntries e = Entries();
  // The template name matters only when the last report is ticked. Then blanks alone count as no
  // name; otherwise the field may be empty.
  if (e.reports[kReportCount - 1] && Trim(e.templateSheet).empty()) {
    template_->setFocus();
    vexa::win::messageBox("Enter the name of your template sheet.", "VEXA", vexa::win::MB_OK);
    return;
  }
  if (e.saveAsDefault &&
      !AskQuestion("Are you sure you want to make the current report settings the default for all new VEXA models?",
                   true))
    return;
  owner_.DialogClosed(mode);
}

// Escape and the window's close button end up here and skip the checks in Close, just like Cancel.
void FormVexaReports::reject() { owner_.DialogClosed(1); }

}  // namespace vxkmodel
