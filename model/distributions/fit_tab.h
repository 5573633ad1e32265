// A fit tab's own parts: its data set, the distributions to fit, the chi-square bins and the results of the
// last fit run, and what they need of the program around them (the tab's ids, its data grid, the project's
// dirty flag, the window messages, the status bar, the Esc key and the questions to the user).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bin_options.h"
#include "distributions_to_fit.h"
#include "error_codes.h"
#include "fit_results.h"
#include "input_data.h"


namespace vexa::automation {
class Dispatch;
}
namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class FitTab;

class FitTabHost {
 public:
  virtual ~FitTabHost() = default;
  virtual int32_t ProjectID() const = 0;
  virtual int32_t TabID() const = 0;
  virtual bool ScanExcelOnReFit() const = 0;
  // 0 always, 1 sometimes, 2 never update fit-linked worksheet functions.
  virtual int32_t UpdateVexaFitFunctions() const = 0;
  // A data grid of the frame's left panel; null when none is free.
  virtual vexa::ui::Grid* TakeDataGrid() = 0;
  virtual void ReleaseDataGrid(vexa::ui::Grid* grid) = 0;
  // The width and height (pixels) the grid may take in the left panel.
  virtual int PanelWidth() const = 0;
  virtual void SetDirt() = 0;
  // A window message (0 data changed, 1 results' current flag, 2 tab fitted) to every window.
  virtual void BroadcastWinMsg(int32_t message, bool flag) = 0;
  virtual void StatusBar(bool right, const std::string& text) = 0;
  // Esc pressed since the last question (the earlier presses forgotten).
  virtual bool UserPressedEscape() = 0;
  // Yes/No; true for Yes.
  virtual bool AskQuestion(const std::string& text) = 0;
  // 0 Cancel, 1 No, 2 Yes.
  virtual int CancelNoYes(const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // The warning before equal-probability bins are used on discrete data: false for Cancel.
  virtual bool AskDiscreteBinsWarning(bool& dontShowAgain) = 0;
  // Runs a macro of the add-in workbook.
  virtual void RunMacro(const std::string& name) = 0;
  // Brackets a modal form: false (nothing shown) while the program is busy.
  virtual bool BeginDialog() = 0;
  virtual void EndDialog() = 0;
  // The spreadsheet side of links; null while no spreadsheet is attached.
  virtual LinkWorkbook* Workbook() = 0;
  // A run of the tab as the program makes it (the wait pointer meanwhile); the automatic refit runs so.
  virtual ErrorCode RunFit(FitTab& tab, int32_t runMode);
  // The end of a run that went through to its end: the tab's Fit Results window opens when it has none.
  virtual void ShowFitResults() {}
  // The spreadsheet's application object and the add-in workbook that loads the chart add-in.
  virtual std::shared_ptr<vexa::automation::Dispatch> Spreadsheet() { return nullptr; }
  virtual std::string AddinWorkbookName() const { return {}; }
};

class FitTab {
 public:
  explicit FitTab(FitTabHost& host);
  ~FitTab();
  FitTab(const FitTab&) = delete;
  FitTab& operator=(const FitTab&) = delete;

  // A new tab (empty folder: the user's defaults) or one of a loaded project: the parts in the order the
  // results can share their input with the data.
  ErrorCode InitFromDisk(const std::filesystem::path& folder);
  ErrorCode SaveToDisk(const std::filesystem::path& folder);
  // The fit run; -4003 when cancelled.
  ErrorCode RunFit(int32_t runMode);
  void Terminate();

  FitTabHost& host() { return host_; }
  InputData& Input() { return *input_; }
  DistributionsToFit& DistsToFit() { return dists_; }
  BinOptions& Bins() { return bins_; }
  FitResults& Results() { return *results_; }

 private:
  FitTabHost& host_;
  DistributionsToFit dists_;
  BinOptions bins_;
  std::unique_ptr<FitResults> results_;
  std::unique_ptr<InputData> input_;
};

}  // namespace vxkmodel
