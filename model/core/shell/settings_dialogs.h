// The "Simulation Settings" and "VEXA Reports" dialogs. Their entries are plain records (what the controls
// hold) with the checks the OK button runs and the conversions to and from the settings; the Qt forms only
// move the entries in and out of their controls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>

#include "vexa_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace vxkmodel {

inline constexpr int kReportCount = 11;

// What the simulation dialog's controls hold. Option groups hold the index of the selected option (-1 none):
// sampling 0 "Latin Hypercube", 1 "Monte Carlo"; standard recalc 0 "Expected Value", 1 "Monte Carlo",
// 2 "True EV"; seed 0 "Choose Randomly", 1 "Fixed"; collect 0 "All", 1 "Inputs Marked With Collect", 2 "None".
struct SimulationEntries {
  enum Field { Iterations, Simulations, Convergence, Seed, Macro1, Macro2, Macro3, Macro4, ResultsFreq, StatFreq };
  std::string iterations, simulations, convergence, seed, resultsFreq, statFreq;
  bool updateDisplay = false, pauseOnError = false, minimizeOnStart = false, useDifferentSeeds = false;
  int sampling = 0, standardRecalc = 0, seedOption = 0, collect = 0;
  std::array<bool, 4> runMacro{};
  std::array<std::string, 4> macro;
  bool realTime = false, monitorConvergence = false, updateStatFunctions = false;
  bool saveAsDefault = false;
};

// The first entry that fails its check: the prompt, the control, its page, and the text that silently
// replaces it when its control is disabled (none: the dialog must stay open).
struct InvalidEntry {
  std::string prompt;
  SimulationEntries::Field field;
  int page;
  std::optional<std::string> defaultText;
};

// Which controls are enabled, from the entries (the dialog's enabling rules).
bool SeedEnabled(const SimulationEntries& entries);
bool ConvergenceEnabled(const SimulationEntries& entries);
bool ResultsFreqEnabled(const SimulationEntries& entries);
bool StatFreqEnabled(const SimulationEntries& entries);

// The checks of OK in their order. An entry of a disabled control that fails is replaced by its default
// in `entries` and the checks go on; the first failure of an enabled control is returned.
std::optional<InvalidEntry> ValidateSimulationEntries(SimulationEntries& entries);

// Settings to entries; false for a sampling type, standard recalc or collect value no option shows.
bool SimSettingsPutValues(const SimulationSettings& settings, int16_t standardRecalc, SimulationEntries& entries);
// Checked entries to settings; false when an option group has no selection.
bool SimSettingsGetValues(const SimulationEntries& entries, SimulationSettings& settings, int16_t& standardRecalc);

struct ReportEntries {
  bool showResultsWindow = false, generateReports = false, newWorkbook = true;
  std::array<bool, kReportCount> reports{};
  std::string templateSheet;
  bool saveAsDefault = false;
};
void ReportSettingsPutValues(const ReportSettings& settings, ReportEntries& entries);
void ReportSettingsGetValues(const ReportEntries& entries, ReportSettings& settings);

// ---- the Qt forms ----

class FormVexaSettings : public QDialog {
 public:
  explicit FormVexaSettings(VexaSettings& owner);
  void PutEntries(const SimulationEntries& entries);
  SimulationEntries Entries() const;
  // The enabling rules applied to the controls.
  void Enable();
  QTabWidget& tabs() { return *tabs_; }
  QComboBox& iterationsBox() { return *iterations_; }
  QLineEdit& simulationsBox() { return *simulations_; }
  QLineEdit& seedBox() { return *seed_; }
  QRadioButton& samplingOption(int index) { return *sampling_[static_cast<std::size_t>(index)]; }
  QRadioButton& seedOption(int index) { return *seedOptions_[static_cast<std::size_t>(index)]; }
  QPushButton& okButton() { return *ok_; }

 protected:
  void reject() override;

 private:
  void OkClicked();
  QWidget& Control(SimulationEntries::Field field) const;

  VexaSettings& owner_;
  QTabWidget* tabs_;
  QComboBox *iterations_, *resultsFreq_, *statFreq_;
  QLineEdit *simulations_, *convergence_, *seed_;
  QLabel *convergenceLabel_, *resultsFreqLabel_, *statFreqLabel_;
  QCheckBox *updateDisplay_, *pauseOnError_, *minimize_, *differentSeeds_, *realTime_, *monitor_, *updateStats_,
      *saveAsDefault_;
  std::array<QRadioButton*, 2> sampling_;
  std::array<QRadioButton*, 3> standardRecalc_;
  std::array<QRadioButton*, 2> seedOptions_;
  std::array<QRadioButton*, 3> collect_;
  std::array<QCheckBox*, 4> runMacro_;
  std::array<QLineEdit*, 4> macro_;
  QPushButton* ok_;
};

class FormVexaReports : public QDialog {
 public:
  explicit FormVexaReports(VexaSettings& owner);
  void PutEntries(const ReportEntries& entries);
  ReportEntries Entries() const;
  void Enable();
  QCheckBox& reportBox(int report) { return *reports_[static_cast<std::size_t>(report - 1)]; }
  QLineEdit& templateBox() { return *template_; }
  QPushButton& okButton() { return *ok_; }
  QPushButton& generateNowButton() { return *generateNow_; }

 protected:
  void reject() override;

 private:
  // OK (0) or Generate Reports Now (4) after the checks.
  void Close(int16_t mode);

  VexaSettings& owner_;
  QCheckBox *showResults_, *generate_, *saveAsDefault_;
  QRadioButton *newWorkbook_, *activeWorkbook_;
  std::array<QCheckBox*, kReportCount> reports_;
  QLineEdit* template_;
  QPushButton *generateNow_, *ok_;
};

}  // namespace vxkmodel
