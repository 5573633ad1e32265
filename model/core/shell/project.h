// The project the model window shows: up to 32 tabs, exactly one of them the model tab (the explorer tree and
// the model's windows), the others fit tabs, each with its data set and its list of windows. Tabs carry their
// place in the tab strip as their own index, not as their place in the collection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <vexa/automation/variant.h>

#include "error_codes.h"
#include "fit_tab.h"
#include "window_list.h"

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class Application;
class FrameWindow;
class Model;
class PTabs;
class Project;
class VexaSettings;
struct SavedTab;

enum TabType : int32_t { kFitTab = 0, kModelTab = 1, kNoTab = 2 };
inline constexpr int kMaxTabs = 32;

// The project window messages.
enum WindowMessage : int32_t {
  kInputDataChanged = 0, kFitResultsState = 1, kTabFitted = 2, kTabAdded = 3, kTabRemoved = 4, kTabRenamed = 5,
  kModelRebuilt = 6, kModelChanged = 7, kSettingsClosed = 8
};

class PTab {
 public:
  PTab() = default;
  PTab(const PTab&) = delete;
  PTab& operator=(const PTab&) = delete;

  // A new tab: a unique id among the project's tabs, the type's defaults, the name; a fit tab's data set.
  ErrorCode Init(PTabs& parent, int16_t index, const std::string& name, int32_t type);
  // A tab of a project file, as its "PTab.bff" and its folder hold it.
  ErrorCode InitFromDisk(PTabs& parent, int16_t index, const SavedTab& saved);
  // "PTab.bff", a fit tab's files and the folder of its windows.
  ErrorCode SaveToDisk(const std::filesystem::path& outputDir);
  void Terminate();

  int32_t tabType() const { return tabType_; }
  int16_t index() const { return index_; }
  void ChangeIndex(int16_t newIndex) { index_ = newIndex; }
  const std::string& Name() const { return name_; }
  // A new name goes on the tab strip and tells the windows (not while the project is being made or loaded).
  void SetName(const std::string& name);
  int32_t UniqueID() const { return uniqueId_; }
  bool DisplayLeftPanel() const { return displayLeftPanel_; }
  void SetDisplayLeftPanel(bool display);
  float LeftPanelWidth() const { return leftPanelWidth_; }
  // Kept within 1200 and the frame's width less 1200 (twips).
  void SetLeftPanelWidth(float width);
  bool ScanExcelOnReFit() const { return scanExcelOnReFit_; }
  void SetScanExcelOnReFit(bool scan) { scanExcelOnReFit_ = scan; }
  void ResizeLeftPanelControls(bool adjustInternalGridColumns);
  PTabs& Parent() { return *parent_; }
  Windows& windows() { return *windows_; }
  // The window list, null before the tab's set-up has made it.
  Windows* windowList() { return windows_.get(); }
  // A fit tab's data, choices and results; null for the model tab.
  FitTab* fit() { return fit_.get(); }
  InputData* inputData() { return fit_ ? &fit_->Input() : nullptr; }
  // -4303 for the model tab; otherwise the fit run under an hourglass.
  ErrorCode RunFit(int32_t runMode);

  ModelWindow* ActiveWindow() const { return windows_ ? windows_->topWindow() : nullptr; }
  WindowKind activeWindowType() const;

  // Asks for a new name; an empty answer keeps the old one.
  std::string Rename();
  void Activate();
  void DeActivate();
  ErrorCode Delete(bool askForConfirmation);

 private:
  class FitHost;
  Project& project() const;
  FrameWindow& frame() const;
  bool isActive() const;

  PTabs* parent_ = nullptr;
  int16_t index_ = 0;
  int32_t uniqueId_ = 0;
  int32_t tabType_ = kFitTab;
  std::string name_;
  bool displayLeftPanel_ = true;
  float leftPanelWidth_ = 2200;
  bool scanExcelOnReFit_ = false;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<FitTabHost> fitHost_;
  std::unique_ptr<FitTab> fit_;
};

class PTabs {
 public:
  explicit PTabs(Project& parent) : parent_(parent) {}

  Project& Parent() { return parent_; }
  int Count() const { return static_cast<int>(tabs_.size()); }
  // In creation order.
  const std::vector<std::unique_ptr<PTab>>& tabs() const { return tabs_; }
  // The tab of that strip index, or of that name (without regard to case); null when none.
  PTab* Item(int index) const;
  PTab* Item(const std::string& name) const;
  PTab* LocateByGuid(int32_t guid) const;
  std::string DefaultNewTabName(int32_t tabType) const;
  int32_t CreationCount() const { return creationCount_; }

  // Adds a tab before strip index `beforeTabIndex` (0: at the end). -4306 for a second model tab, -4312 past
  // 32 tabs (with the message when asked).
  ErrorCode AddTab(int32_t tabType, PTab** theNewTab, bool showErrorIfTooManyTabs, int beforeTabIndex,
                   bool activateNewTab);
  // A new project's tabs: the model tab, activated.
  ErrorCode InitFromDisk();
  // The tabs of a project file in their strip order, the stored one activated.
  ErrorCode InitFromDisk(const std::vector<SavedTab>& saved, int16_t activeIndex, int32_t creationCount);
  // A folder "PTab<i>" per tab by strip index, then "Tabs.bff".
  ErrorCode SaveToDisk(const std::filesystem::path& tabsFolder) const;
  void RemoveTabFromCollection(PTab& deadTab);
  void SwapTabs(int sourceTabIndex, int destTabIndex);
  void Terminate();

 private:
  Project& parent_;
  std::vector<std::unique_ptr<PTab>> tabs_;
  int32_t creationCount_ = 0;
};

class Project {
 public:
  explicit Project(Application& parent);
  ~Project();

  // A new project (empty name: the model tab made and activated, the default settings) or the project of a
  // file. The execution mode is 2 meanwhile.
  ErrorCode Init(const std::string& diskFile = {}, bool openAttachedXLSFile = false);
  // Writes the project file (a missing name: the project's own; an empty one: the Save dialog asks).
  ErrorCode Save(std::optional<std::string> fileName, bool showErrorsToUser);
  // By extension: ".vxk" a project file, ".sim" an old simulation file; -4214 for any other.
  ErrorCode LoadFromFile(const std::string& fileName, bool openAttachedXLSFile);
  ErrorCode LoadFromDisk(const std::string& fileName, bool openAttachedXLSFile);
  ErrorCode ImportVersion35File(const std::string& fileName);
  // The workbook of the project file's name beside it opened in the spreadsheet, when there is one.
  void OpenAttachedWorkbook(const std::string& fileName);
  VexaSettings& Settings() { return *settings_; }
  Application& Parent() { return parent_; }
  FrameWindow& frame();

  int32_t UniqueID() const { return uniqueId_; }
  // The full path, or only the name after the last folder separator.
  std::string fileName(bool includePath) const;
  void SetDirt();
  bool FileIsDirty() const { return dirty_ || ResultsAreDirty(); }
  bool ResultsAreDirty() const { return hasSimulationResults_ && resultsDirty_; }
  bool HasSimulationResults() const { return hasSimulationResults_; }
  bool InDefaultState() const { return inDefaultState_; }
  void NewSimulationResultsAvailable();
  // How fit-linked worksheet functions are updated: 0 always, 1 sometimes, 2 never. A change redraws the menus.
  int32_t UpdateVexaFitFunctions() const { return updateVexaFitFunctions_; }
  void SetUpdateVexaFitFunctions(int32_t mode);
  // A loaded project asks the spreadsheet for its model (the file keeps none); the tab that was in front when it
  // was saved stays there once the new model list has come.
  void RebuildModelAfterLoad();
  PTab* TakeTabToKeepInFront();

  PTabs& Tabs() { return *tabs_; }
  const PTabs& Tabs() const { return *tabs_; }
  // The model of the open workbooks, shown in the model tab's explorer.
  Model& model() { return *model_; }
  PTab* IOTab() const { return ioTab_; }
  void SetIOTab(PTab* tab) { ioTab_ = tab; }
  // The tab of the strip's current tab.
  PTab* ActiveTab() const;
  // The tab that was activated last: a click on the strip makes another tab current before that tab's
  // activation runs, which must still deactivate this one.
  PTab* ActivatedTab() const { return activatedTab_; }
  void SetActivatedTab(PTab* tab) { activatedTab_ = tab; }

  // Every window of every tab, in tab and list order.
  void BroadcastWinMsg(int32_t message, const vexa::automation::Variant& param1,
                       const vexa::automation::Variant& param2);
  ErrorCode CloseProject(bool confirm);
  void Terminate();

  // A random id in 0..99998 from a generator seeded from the clock.
  int32_t RandomId();

 private:
  Application& parent_;
  int32_t uniqueId_ = 0;
  std::string file_;
  int32_t updateVexaFitFunctions_ = 0;
  int32_t tabToKeepInFront_ = 0;  // its UniqueID; 0 none
  bool hasSimulationResults_ = false;
  bool dirty_ = false;
  bool resultsDirty_ = false;
  bool inDefaultState_ = false;
  // Init's own steps mark the project changed, which Init takes back at its end; what an automation call that
  // came in meanwhile changed stays. The depth of served calls Init runs at (-1 outside Init), and what such
  // calls changed.
  int initCallDepth_ = -1;
  bool changedDuringInit_ = false;
  bool resultsChangedDuringInit_ = false;
  bool ChangedByCallDuringInit() const;
  std::unique_ptr<VexaSettings> settings_;
  std::unique_ptr<PTabs> tabs_;
  std::unique_ptr<Model> model_;
  PTab* ioTab_ = nullptr;
  PTab* activatedTab_ = nullptr;
  std::mt19937 random_;
};

}  // namespace vxkmodel
