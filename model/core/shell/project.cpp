/*
 * Builds a project, adds, activates, renames and deletes its tabs, and takes it all down again.
 * The project owns the tab collection and the model; each tab owns its window list and, for a fit
 * tab, the fit object, which calls back into the program through a host adapter. Changes flow
 * upwards as dirty marks and downwards as broadcast window messages. Two numberings must stay in
 * step: a tab's own index counts from 1, its place on the strip from 0. The application's
 * execution mode, set to loading or closing here, changes how renaming and activation behave.
 */
#include "project.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <utility>

#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "application.h"
#include "commands.h"
#include "define_distribution.h"
#include "explorer.h"
#include "fit_tab_commands.h"
#include "new_windows.h"
#include "fit_link_adapter.h"
#include "frame_window.h"
#include "message_box_form.h"
#include "messages.h"
#include "model.h"
#include "excel_application.h"
#include "model_program.h"
#include "program_title.h"
#include "project_file.h"
#include "results_link.h"
#include "vb_util.h"
#include "vexa_settings.h"

namespace vxkmodel {
namespace {

using vexa::automation::Variant;

constexpr float kMinLeftPanelWidth = 1200;  // twips, also kept free at the right
constexpr int32_t kIdRange = 99999;

// Brackets changes of the program's own to the controls, so that their event handlers stay quiet.
class ControlEventsSuppressed {
 public:
  // Tied to a scope, so that an early return or an exception still turns the events on again. The
  // callers keep the scope to the single control change, because the code after it may depend on
  // events.
  ControlEventsSuppressed() { SuppressControlEvents(true); }
  ~ControlEventsSuppressed() { SuppressControlEvents(false); }
  ControlEventsSuppressed(const ControlEventsSuppressed&) = delete;
  ControlEventsSuppressed& operator=(const ControlEventsSuppressed&) = delete;
};

// Lengths must match too, since the ranges are compared to their ends. The cast matters: toupper
// is undefined for a negative char, which a byte above 127 becomes where char is signed.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// Handlers of queued events run inside this call, so the caller's state may have changed when it
// returns.
void LetPendingMessagesRun() { QCoreApplication::processEvents(); }

}  // namespace

// ---- the fit tab's view of the program ----

class PTab::FitHost : public FitTabHost {
 public:
  explicit FitHost(PTab& tab) : tab_(tab) {}
  // The spreadsheet of links, made again for another application object.
  std::unique_ptr<ExcelLinkWorkbook> link_;
  int32_t ProjectID() const override { return tab_.project().UniqueID(); }
  int32_t TabID() const override { return tab_.UniqueID(); }
  bool ScanExcelOnReFit() const override { return tab_.ScanExcelOnReFit(); }
  int32_t UpdateVexaFitFunctions() const override { return tab_.project().UpdateVexaFitFunctions(); }
  vexa::ui::Grid* TakeDataGrid() override { return tab_.frame().takeDataGrid(); }
  void ReleaseDataGrid(vexa::ui::Grid* grid) override { tab_.frame().releaseDataGrid(grid); }
  int PanelWidth() const override { return vexa::ui::twipsToPixels(tab_.LeftPanelWidth()); }
  void SetDirt() override { tab_.project().SetDirt(); }
  void BroadcastWinMsg(int32_t message, bool flag) override {
    // The first parameter carries the id of the sending tab, so a window of another tab can tell
    // whose data or fit the message is about.
    tab_.project().BroadcastWinMsg(message, Variant(tab_.UniqueID()), Variant(flag));
  }
  void StatusBar(bool right, const std::string& text) override { tab_.project().Parent().SetStatusBar(right, text); }
  bool UserPressedEscape() override { return vxkmodel::UserPressedEscape(tab_.frame()); }
  bool AskQuestion(const std::string& text) override { return vxkmodel::AskQuestion(text, true); }
  int CancelNoYes(const std::string& text) override {
    return FormMsgBox::CancelNoYesDialog(tab_.project().Parent(), text);
  }
  void ShowMessage(const std::string& text) override { vxkmodel::ShowMessage(text); }
  bool AskDiscreteBinsWarning(bool& dontShowAgain) override {
    return FormMsgBox::ShowDialog(
               tab_.project().Parent(),
               "You have specified that equal probability chi-squared bins should be used with this fit.  Since "
               "your data is discrete, the chi-squared bins actually used will only contain approximately equal "
               "probabilities.",
               true, dontShowAgain, "OK", "Cancel") == 1;
  }
  void RunMacro(const std::string& name) override {
    if (ExcelApplication* excel = tab_.project().Parent().program().excel.get()) (void)excel->RunMacro(name, true);
  }
  LinkWorkbook* Workbook() override {
    const ExcelApplication* excel = tab_.project().Parent().program().excel.get();
    // Null tells the fit that no spreadsheet is attached; a link made earlier is kept but not
    // handed out.
    if (!excel || !excel->OLEReference()) return nullptr;
    // The cached link is good for one application object. When the spreadsheet has been attached
    // anew, the objects differ and the link is replaced, which ends the life of the one returned
    // before.
    if (!link_ || link_->Application() != excel->OLEReference())
      link_ = std::make_unique<ExcelLinkWorkbook>(excel->OLEReference());
    return link_.get();
  }
  bool BeginDialog() override {
    Application& application = tab_.project().Parent();
    // A refusal leaves the mode and the poll untouched, so EndDialog belongs only to a BeginDialog
    // that returned true: it sets the mode to idle whatever it was.
    if (application.BusyDoingSomething(true)) return false;
    application.SetExecutionMode(kModalDialog);
    tab_.frame().FreezePoll(true);
    return true;
  }
  void EndDialog() override {
    tab_.frame().FreezePoll(false);
    tab_.project().Parent().SetExecutionMode(kIdle);
  }
  std::shared_ptr<vexa::automation::Dispatch> Spreadsheet() override {
    const ModelProgram& program = tab_.project().Parent().program();
    return program.excel ? program.excel->OLEReference() : nullptr;
  }
  ErrorCode RunFit(FitTab&, int32_t runMode) override { return tab_.RunFit(runMode); }
  void ShowFitResults() override {
    // Counts the tab's results windows first, so a repeated fit does not open a second one. The
    // window list is null while the tab is still being set up.
    if (tab_.windows_ && tab_.windows_->GetCountType(WindowKind::FitResults, false) == 0) NewFitResultsWindow(tab_);
  }
  std::string AddinWorkbookName() const override {
    const ModelProgram& program = tab_.project().Parent().program();
    return program.excel ? program.excel->XLAName() : std::string();
  }

 private:
  PTab& tab_;
};

// ---- PTab ----

Project& PTab::project() const { return parent_->Parent(); }
FrameWindow& PTab::frame() const { return project().frame(); }
bool PTab::isActive() const { return project().ActiveTab() == this; }

ErrorCode PTab::Init(PTabs& parent, int16_t index, const std::string& name, int32_t type) {
  parent_ = &parent;
  index_ = index;
  // Drawn until no other tab of the project has it (this tab is in the collection already).
  const auto taken = [&](int32_t id) {
    return std::ranges::any_of(parent.tabs(), [&](const auto& tab) { return tab.get() != this && tab->UniqueID() == id; });
  };
  // Draws again on a collision. The tab itself is left out of the comparison, because it already
  // sits in the collection with its initial id.
  do {
    uniqueId_ = project().RandomId();
  } while (taken(uniqueId_));
  tabType_ = type;
  // The strip entry must exist by now, since SetName writes its caption. This tab has no window
  // list yet, so the rename broadcast reaches just the other tabs' windows.
  SetName(name);
  if (type == kModelTab) project().SetIOTab(this);
  ErrorCode code = 0;
  if (type == kFitTab) {
    fitHost_ = std::make_unique<FitHost>(*this);
    fit_ = std::make_unique<FitTab>(*fitHost_);
    code = fit_->InitFromDisk({});
  } else if (type != kModelTab) {
    code = errors::UnknownError;
  }
  // Made even when the type is unknown or the fit set-up failed: AddTab keeps such a tab and may
  // activate it, and Activate uses the window list without a null check.
  windows_ = std::make_unique<Windows>(*this);
  return code;
}

ErrorCode PTab::InitFromDisk(PTabs& parent, int16_t index, const SavedTab& saved) {
  parent_ = &parent;
  index_ = index;
  uniqueId_ = saved.UniqueID;
  tabType_ = saved.tabType;
  displayLeftPanel_ = saved.DisplayLeftPanel;
  // Taken over as stored, without the limits. Activate passes it through SetLeftPanelWidth, which
  // fits it to the present frame.
  leftPanelWidth_ = saved.LeftPanelWidth;
  scanExcelOnReFit_ = saved.ScanExcelOnReFit;
  SetName(saved.Name);
  if (tabType_ == kModelTab) project().SetIOTab(this);
  windows_ = std::make_unique<Windows>(*this);
  if (tabType_ != kFitTab) return 0;
  fitHost_ = std::make_unique<FitHost>(*this);
  fit_ = std::make_unique<FitTab>(*fitHost_);
  const ErrorCode code = fit_->InitFromDisk(saved.folder);
  // Runs only after the data has been read, as it works on the input that the load has just
  // filled.
  if (code == 0) fit_->Input().RepairLocale(saved.fileDecimal, saved.fileThousands);
  return code;
}

void PTab::SetName(const std::string& name) {
  if (name == name_) return;
  const std::string old = name_;
  // Changed before the broadcast, so a window that reads the tab's name sees the new one; the old
  // name travels as the second parameter.
  name_ = name;
  Application& application = project().Parent();
  if (application.ExecutionMode() != kProjectLoading) project().BroadcastWinMsg(kTabRenamed, Variant(uniqueId_), old);
  vexa::ui::TabStrip& strip = frame().tabStrip();
  strip.setCaption(index_ - 1, name_);
  project().SetDirt();
}

void PTab::SetDisplayLeftPanel(bool display) {
  if (display == displayLeftPanel_) return;
  displayLeftPanel_ = display;
  project().SetDirt();
  // A tab in the background just remembers the choice; Activate calls UpdateDisplay when it comes
  // to the front.
  if (isActive()) project().Parent().UpdateDisplay();
}

void PTab::SetLeftPanelWidth(float width) {
  width = std::max(width, kMinLeftPanelWidth);
  // The upper limit is applied last and so wins. In a frame 12000 twips wide, a request for 500
  // becomes 1200 and one for 11500 becomes 10800; in a frame of 2000 the result is 800.
  const float limit = static_cast<float>(vexa::ui::pixelsToTwips(frame().width())) - kMinLeftPanelWidth;
  width = std::min(width, limit);
  if (width != leftPanelWidth_) {
    leftPanelWidth_ = width;
    project().SetDirt();
  }
  // Runs even when the width is unchanged, because Activate relies on this call to give the shared
  // panel this tab's width.
  if (isActive()) {
    frame().leftPanel().setFixedWidth(vexa::ui::twipsToPixels(leftPanelWidth_));
    ResizeLeftPanelControls(true);
  }
}

void PTab::ResizeLeftPanelControls(bool adjustInternalGridColumns) {
  if (tabType_ == kFitTab && fit_) fit_->Input().ResizeControls(adjustInternalGridColumns);
  // The tree is 35 twips narrower than the panel: a panel of 2200 gives it 2165.
  if (tabType_ == kModelTab) frame().explorer().setFixedWidth(vexa::ui::twipsToPixels(leftPanelWidth_ - 35));
}

WindowKind PTab::activeWindowType() const {
  const ModelWindow* window = ActiveWindow();
  return window ? window->Kind() : WindowKind::None;
}

std::string PTab::Rename() {
  const std::string answer = vexa::win::inputBox("Enter a new name for this tab.", AppTitle(true), name_);
  if (!answer.empty()) SetName(answer);
  return name_;
}

// The strip is set first, because SetLeftPanelWidth applies the width just for the strip's current
// tab. The previous tab is then hidden before this one shows its controls, as both use the same
// frame. Each way out must unlock the frame and restore the pointer.
void PTab::Activate() {
  FrameWindow& frame = this->frame();
  Application& application = project().Parent();
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
  frame.LockWindow(true);
  PTab* previous = nullptr;
  // While a project loads, the previous tab stays null: nothing is deactivated, and the check for
  // an already active tab is skipped.
  if (application.ExecutionMode() != kProjectLoading) {
    previous = project().ActivatedTab();
    if (previous == this) {
      frame.LockWindow(false);
      vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
      return;
    }
  }
  {
    ControlEventsSuppressed quiet;
    frame.tabStrip().setActiveTab(index_ - 1);
  }
  if (previous && previous != this) previous->DeActivate();
  project().SetActivatedTab(this);
  SetLeftPanelWidth(leftPanelWidth_);
  if (tabType_ == kModelTab) {
    ControlEventsSuppressed quiet;
    frame.explorer().show();
  }
  windows_->Activate();
  application.UpdateDisplay();
  if (tabType_ == kFitTab && fit_) {
    fit_->Input().ShowSpread();
    // The focus moves only while the frame is in the foreground; the grid can be missing, hence
    // the second test.
    if (frame.isForeground() && fit_->Input().Spread()) fit_->Input().Spread()->setFocus();
  } else if (frame.isForeground()) {
    frame.explorer().setFocus();
  }
  LetPendingMessagesRun();
  project().SetDirt();
  frame.LockWindow(false);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
}

void PTab::DeActivate() {
  if (tabType_ == kFitTab && fit_) fit_->Input().HideSpread();
  if (tabType_ == kModelTab) frame().explorer().hide();
  Application& application = project().Parent();
  application.SetStatusBar(false, "Ready");
  application.SetStatusBar(true, "");
  windows_->DeActivate();
}

ErrorCode PTab::Delete(bool askForConfirmation) {
  if (tabType_ == kModelTab) return errors::ModelTabNotDeletable;
  PTabs& tabs = *parent_;
  if (tabs.Count() == 1) return errors::LastTab;
  InputData* data = inputData();
  // Read before anything is removed, since it decides which question the user sees.
  const bool linked = data && data->Link.Active;
  if (askForConfirmation &&
      !AskQuestion(linked ? "This tab, all its windows, and the link to Microsoft Excel will be permanently deleted.  "
                            "Are you sure?"
                          : "This tab and all its windows will be permanently deleted.  Are you sure?",
                   true))
    return errors::Cancelled;
  // The tab's entry on the workbook's links sheet goes with it (there may be one left by an earlier link too).
  if (data) (void)data->SetLink("");
  // The right-hand neighbour takes over, or the left one for the last tab: of three tabs, deleting
  // 2 activates 3, and deleting 3 activates 2. This must happen while the tab is still whole,
  // because the activation calls its DeActivate, which uses its windows and its fit.
  if (PTab* neighbour = tabs.Item(index_ + 1 <= tabs.Count() ? index_ + 1 : index_ - 1)) neighbour->Activate();
  {
    ControlEventsSuppressed quiet;
    frame().tabStrip().removeTab(index_ - 1);
  }
  project().SetDirt();
  // Destroys this object, so no member may be touched afterwards.
  tabs.RemoveTabFromCollection(*this);
  return 0;
}

// Can run twice, because each pointer is tested and then emptied. The fit goes before its host, to
// which it was given a reference, and the windows go before both. The project's pointer to the
// model tab is cleared so that it does not outlive the tab.
void PTab::Terminate() {
  if (tabType_ == kModelTab && parent_ && project().IOTab() == this) project().SetIOTab(nullptr);
  if (windows_) windows_->Terminate();
  windows_.reset();
  if (fit_) fit_->Terminate();
  fit_.reset();
  fitHost_.reset();
}

ErrorCode PTab::RunFit(int32_t runMode) {
  if (tabType_ != kFitTab || !fit_) return errors::InvalidTabType;
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
  const ErrorCode status = fit_->RunFit(runMode);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  return status;
}

// ---- PTabs ----

PTab* PTabs::Item(int index) const {
  // Searches by the stored index, because the collection keeps creation order. With Model and Fit1
  // present and Fit2 inserted before strip index 2, the collection holds indices 1, 3, 2, and
  // index 2 finds Fit2.
  for (const auto& tab : tabs_)
    if (tab->index() == index) return tab.get();
  return nullptr;
}

PTab* PTabs::Item(const std::string& name) const {
  // Names need not be unique, as SetName does not compare them; of two equal ones the earlier
  // created is found.
  for (const auto& tab : tabs_)
    if (SameNameIgnoringCase(tab->Name(), name)) return tab.get();
  return nullptr;
}

PTab* PTabs::LocateByGuid(int32_t guid) const {
  for (const auto& tab : tabs_)
    if (tab->UniqueID() == guid) return tab.get();
  return nullptr;
}

std::string PTabs::DefaultNewTabName(int32_t tabType) const {
  // The count includes the model tab and does not go down on a deletion. In a new project the
  // model tab raises it from 0 to 1, so the first fit tab is "Fit1"; after that one is deleted,
  // the next is "Fit2".
  if (tabType == kFitTab) return "Fit" + std::to_string(creationCount_);
  if (tabType == kModelTab) return "Model";
  return {};
}

ErrorCode PTabs::AddTab(int32_t tabType, PTab** theNewTab, bool showErrorIfTooManyTabs, int beforeTabIndex,
                        bool activateNewTab) {
  if (tabType == kModelTab && parent_.IOTab() != nullptr) return errors::SecondModelTab;
  if (Count() >= kMaxTabs) {
    if (showErrorIfTooManyTabs)
      ShowMessage("Tab could not be created.  There is a limit of " + std::to_string(kMaxTabs) +
                  " tabs per simulation file.");
    return errors::TooManyTabs;
  }
  // A place outside 1 to Count() means the end, so a stale index from a caller does no more than
  // append.
  if (beforeTabIndex > Count() || beforeTabIndex < 1) beforeTabIndex = 0;
  vexa::ui::TabStrip& strip = parent_.frame().tabStrip();
  int16_t index = 0;
  {
    ControlEventsSuppressed quiet;
    if (beforeTabIndex == 0) {
      index = static_cast<int16_t>(Count() + 1);
      strip.addTab("");
    } else {
      // Makes room before the new tab takes its index. Inserting before 2 among three tabs turns 2
      // and 3 into 3 and 4; the new tab gets index 2 and strip position 1.
      for (const auto& tab : tabs_)
        if (tab->index() >= beforeTabIndex) tab->ChangeIndex(static_cast<int16_t>(tab->index() + 1));
      strip.insertTab(beforeTabIndex - 1, "");
      index = static_cast<int16_t>(beforeTabIndex);
    }
  }
  const std::string name = DefaultNewTabName(tabType);
  auto tab = std::make_unique<PTab>();
  PTab& added = *tab;
  // The collection owns the tab from here on. The reference stays good when the vector grows,
  // since the vector moves the pointers and not the tabs.
  tabs_.push_back(std::move(tab));
  // A failure inside the tab's own set-up still leaves the tab in the project.
  (void)added.Init(*this, index, name, tabType);
  ++creationCount_;
  if (activateNewTab) added.Activate();
  parent_.BroadcastWinMsg(kTabAdded, Variant(added.UniqueID()), Variant(int32_t(0)));
  if (theNewTab) *theNewTab = &added;
  parent_.SetDirt();
  return 0;
}

ErrorCode PTabs::InitFromDisk() {
  (void)AddTab(kModelTab, nullptr, true, 0, true);
  return 0;
}

void PTabs::RemoveTabFromCollection(PTab& deadTab) {
  // Closes the gap in the numbering: with index 2 removed, 3 becomes 2. Delete has already taken
  // the entry off the strip, so both numberings agree again.
  for (const auto& tab : tabs_)
    if (tab->index() > deadTab.index()) tab->ChangeIndex(static_cast<int16_t>(tab->index() - 1));
  const auto found = std::ranges::find_if(tabs_, [&](const auto& tab) { return tab.get() == &deadTab; });
  if (found == tabs_.end()) return;
  // Held here past its removal from the collection, so that the broadcast skips the dying tab's
  // own windows while its id can still be read. The tab is destroyed on return.
  std::unique_ptr<PTab> dead = std::move(*found);
  tabs_.erase(found);
  if (parent_.ActivatedTab() == dead.get()) parent_.SetActivatedTab(nullptr);
  parent_.BroadcastWinMsg(kTabRemoved, Variant(dead->UniqueID()), Variant(int32_t(0)));
  dead->Terminate();
}

void PTabs::SwapTabs(int sourceTabIndex, int destTabIndex) {
  PTab* source = Item(sourceTabIndex);
  PTab* dest = Item(destTabIndex);
  if (!source || !dest) return;
  {
    ControlEventsSuppressed quiet;
    parent_.frame().tabStrip().swapTabs(sourceTabIndex - 1, destTabIndex - 1);
  }
  // Swaps just the indices; the collection keeps its creation order, and Item finds the tabs at
  // their new places.
  source->ChangeIndex(static_cast<int16_t>(destTabIndex));
  dest->ChangeIndex(static_cast<int16_t>(sourceTabIndex));
  parent_.SetDirt();
}

void PTabs::Terminate() {
  for (const auto& tab : tabs_) tab->Terminate();
}

// ---- Project ----

Project::Project(Application& parent)
    : parent_(parent),
      random_(static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count())) {}

Project::~Project() = default;

FrameWindow& Project::frame() { return parent_.frame(); }

int32_t Project::RandomId() { return static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, kIdRange - 1)(random_)); }

ErrorCode Project::Init(const std::string& diskFile, bool openAttachedXLSFile) {
  // The base for telling outside changes from Init's own. If Init runs inside one served call, the
  // depth is 1; a change made at depth 2 came from a call that interrupted it and is kept.
  initCallDepth_ = parent_.program().callsBeingServed;
  changedDuringInit_ = resultsChangedDuringInit_ = false;
  parent_.SetExecutionMode(kProjectLoading);
  FrameWindow& frame = this->frame();
  frame.LockWindow(true);
  file_ = diskFile;
  updateVexaFitFunctions_ = 0;
  settings_ = std::make_unique<VexaSettings>();
  // Tabs and model must exist before the load or the default set-up, which fill them. SetDirt and
  // the broadcasts can already be called while the collection is empty.
  tabs_ = std::make_unique<PTabs>(*this);
  model_ = std::make_unique<Model>(*this);
  model_->explorer().SetTree(&frame.explorer());
  model_->Clear();
  ErrorCode code = 0;
  if (!diskFile.empty()) {
    code = LoadFromFile(diskFile, openAttachedXLSFile);
  } else {
    parent_.SetStatusBar(false, "Intializing New Project...");
    uniqueId_ = RandomId();
    code = settings_->Init(this, {});
    if (code == 0) code = tabs_->InitFromDisk();
  }
  if (code == 0) {
    parent_.SetStatusBar(false, "Ready");
    // A new project counts as untouched unless a call changed it meanwhile; one read from a file
    // does not count as default. The two marks below drop what the set-up steps themselves set
    // through SetDirt.
    inDefaultState_ = diskFile.empty() && !changedDuringInit_ && !resultsChangedDuringInit_;
    dirty_ = changedDuringInit_;
    resultsDirty_ = resultsChangedDuringInit_;
    parent_.DrawWindowCaption();
  }
  // Ends the tracking on failure as well, so that later changes are not taken for changes during
  // Init.
  initCallDepth_ = -1;
  parent_.SetExecutionMode(kIdle);
  frame.LockWindow(false);
  return code;
}

std::string Project::fileName(bool includePath) const {
  if (includePath) return file_;
  const auto slash = file_.find_last_of("/\\");
  // "C:/data/risk.vxk" gives "risk.vxk"; a name without any separator gives an empty string.
  return slash == std::string::npos ? std::string() : file_.substr(slash + 1);
}

void Project::SetUpdateVexaFitFunctions(int32_t mode) {
  if (mode == updateVexaFitFunctions_) return;
  updateVexaFitFunctions_ = mode;
  Commands::ConfigureAllInterfaceElements(parent_, false);
}

void Project::RebuildModelAfterLoad() {
  ExcelApplication* excel = parent_.program().excel.get();
  if (!excel || !excel->OLEReference() || !tabs_) return;
  const PTab* active = ActiveTab();
  // Keeps the id and not a pointer, so that a tab deleted before the new model list arrives is
  // simply not found. A failed rescan clears it, as no list will come to use it up.
  tabToKeepInFront_ = active ? active->UniqueID() : 0;
  if (model_->Rescan(false) != 0) tabToKeepInFront_ = 0;
}

PTab* Project::TakeTabToKeepInFront() {
  // Reading also clears the request, so it holds for one rebuild and a later one does not bring
  // the tab forward again.
  const int32_t id = std::exchange(tabToKeepInFront_, 0);
  if (id == 0 || !tabs_) return nullptr;
  for (const auto& tab : tabs_->tabs())
    if (tab->UniqueID() == id) return tab.get();
  return nullptr;
}

bool Project::ChangedByCallDuringInit() const {
  return initCallDepth_ >= 0 && parent_.program().callsBeingServed > initCallDepth_;
}

void Project::SetDirt() {
  dirty_ = true;
  inDefaultState_ = false;
  if (ChangedByCallDuringInit()) changedDuringInit_ = true;
}

// Marks the results and not the project itself as changed, which lets ResultsAreDirty tell the two
// apart; FileIsDirty covers both.
void Project::NewSimulationResultsAvailable() {
  hasSimulationResults_ = true;
  inDefaultState_ = false;
  resultsDirty_ = true;
  if (ChangedByCallDuringInit()) resultsChangedDuringInit_ = true;
}

PTab* Project::ActiveTab() const {
  if (!tabs_) return nullptr;
  // The strip counts from 0 and tab indices from 1. A strip position of -1 would ask for index 0,
  // which no tab has, and give null.
  return tabs_->Item(parent_.frame().tabStrip().activeTab() + 1);
}

void Project::BroadcastWinMsg(int32_t message, const Variant& param1, const Variant& param2) {
  if (!tabs_) return;
  // A receiver must not add or remove tabs, since that would invalidate this walk over the
  // collection. Tabs still in set-up have no window list and are passed over.
  for (const auto& tab : tabs_->tabs())
    if (Windows* windows = tab->windowList()) windows->BroadcastWinMsg(message, param1, param2);
  // The cell's pop-up window belongs to no tab's list.
  if (WinDistribution* popup = PopupDistWindow()) popup->WinMsg(message, param1, param2);
}

ErrorCode Project::CloseProject(bool confirm) {
  if (confirm && !AskQuestion("Are you sure you want to close the active simulation file and discard all its changes?",
                              true))
    return errors::Cancelled;
  // The results window shows this project's run: it goes with the project (a results program that is not
  // attached keeps its own).
  if (hasSimulationResults_) (void)TheResultsApp().ClearResults();
  Terminate();
  parent_.ProjectClosed();
  return 0;
}

void Project::Terminate() {
  // Restored at the end, so closing within a longer operation leaves that operation's mode in
  // place.
  const int32_t mode = parent_.ExecutionMode();
  parent_.SetExecutionMode(kProjectClosing);
  ClosePopupDistWindow();
  // Terminated while the collection still exists, because each tab reaches the project through it.
  // Once it is reset, Tabs() and model() must not be used until another Init, whereas ActiveTab
  // and the broadcasts test for null.
  if (tabs_) tabs_->Terminate();
  tabs_.reset();
  if (model_) model_->Clear();
  model_.reset();
  parent_.SetExecutionMode(mode);
}

}  // namespace vxkmodel
