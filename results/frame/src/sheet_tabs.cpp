/*
 * Moves result windows between the screen and one record per tab when tabs are switched, edited,
 * saved or read back. Leaving a tab fills its record through removeAllWindowsAndStoreWindowInfo;
 * loadSheetdata then shows the windows of the tab entered and empties that record again. So the
 * slots of the tab on show are blank and its windows on screen are the only truth, which is why
 * saving has to store them first. The strip and records_ share one index and must change together.
 * slotCount_ must be zeroed before each round of storing.
 */
#include "sheet_tabs.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <utility>

#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "main_window.h"
#include "result_windows.h"
#include "results_file_state.h"
#include "results_program.h"
#include "run_display.h"
#include "tool_states.h"

namespace vxkrslts {
namespace {

using vexa::ui::pixelsToTwips;
using vexa::ui::twipsToPixels;

// The number of tabs set up when a results file holds no sheets.
constexpr int kStartTabs = 8;
constexpr char kTabPopup[] = "TabPopupMenu";
// The tab pop-up names the Edit and Insert menus' tab commands by what they do to the tab clicked.
constexpr std::array<std::pair<const char*, const char*>, 3> kTabPopupCaptions = {
    {{"ID_Tab", "&Insert"}, {"mnuEdit_RenameTab", "Rename"}, {"mnuEdit_DeleteTab", "Delete"}}};
constexpr char kDeleteQuestion[] = "The selected tab will be permanently deleted. Click OK to confirm.";

// The number a text starts with after blanks, 0 when none (the way the platform reads a number from text).
int LeadingNumber(const std::string& text) {
  // Empty or all-blank text gives npos here, so the loop does not start and the result is 0.
  std::size_t at = text.find_first_not_of(' ');
  int value = 0;
  // The bound stops the number before an int can overflow: the largest value let in, 99999999,
  // still grows only to 999999999. "12a" gives 12.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 100000000; ++at)
    value = value * 10 + (text[at] - '0');
  return value;
}

// The windows a tab shows, whether or not the main window is on screen: a results program serving a model
// program reads and writes results files with its main window hidden, and must store what it read.
std::vector<QMdiSubWindow*> ShownWindowsOldestFirst(QMdiArea& area) {
  std::vector<QMdiSubWindow*> windows;
  // Qt puts the most recently activated window last in this order, and slots are filled in the
  // same order. isHidden looks at the window's own state, whereas isVisible would be false for
  // each window while the main window is hidden.
  for (QMdiSubWindow* child : area.subWindowList(QMdiArea::ActivationHistoryOrder))
    if (!child->isHidden()) windows.push_back(child);
  return windows;
}

// The slot's placement values in the file's order: left, upper, height, width (as their bits), row, column.
SheetWindowSlot StoredSlot(const SheetSlot& slot) {
  // The window pointer is not stored. SlotOf must read the values in exactly this order; the bit
  // casts carry the floats over without rounding.
  SheetWindowSlot stored;
  stored.kind = slot.kind;
  stored.flags = slot.flags;
  stored.values = {std::bit_cast<uint32_t>(slot.left),    std::bit_cast<uint32_t>(slot.upper),
                   std::bit_cast<uint32_t>(slot.height),  std::bit_cast<uint32_t>(slot.width),
                   static_cast<uint32_t>(slot.activeRow), static_cast<uint32_t>(slot.activeCol)};
  stored.caption = slot.caption;
  return stored;
}

// The inverse of StoredSlot. The window stays null, and readSheetData looks it up by caption.
SheetSlot SlotOf(const SheetWindowSlot& stored) {
  SheetSlot slot;
  slot.kind = stored.kind;
  slot.flags = stored.flags;
  slot.left = std::bit_cast<float>(stored.values[0]);
  slot.upper = std::bit_cast<float>(stored.values[1]);
  slot.height = std::bit_cast<float>(stored.values[2]);
  slot.width = std::bit_cast<float>(stored.values[3]);
  slot.activeRow = static_cast<int32_t>(stored.values[4]);
  slot.activeCol = static_cast<int32_t>(stored.values[5]);
  slot.caption = stored.caption;
  return slot;
}

}  // namespace

SheetTabs::SheetTabs(ResultsProgram& program, MainWindow& window, vexa::ui::TabStrip& tabs, QMdiArea& area)
    : program_(program), window_(window), tabs_(tabs), area_(area) {
  // One record more than there are tabs. Inserting and deleting a tab shift the spare along, so
  // the surplus of one is kept.
  records_.resize(static_cast<std::size_t>(tabs_.count()) + 1);
  // A strip without an active tab reports a negative index; tab 0 is then taken as the one on
  // show.
  shownTab_ = std::max(0, tabs_.activeTab());
  connect(&tabs_, &vexa::ui::TabStrip::tabActivated, this, [this](int tab) { activateTab(tab); });
  connect(&tabs_, &vexa::ui::TabStrip::doubleClicked, this, [this] { processTabActions(kRenameTab); });
  connect(&tabs_, &vexa::ui::TabStrip::keyPressed, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { HandleResultWindowKeyDown(program_, key, modifiers); });
  connect(&tabs_, &vexa::ui::TabStrip::mouseMoved, this,
          [this](Qt::MouseButtons buttons, QPoint position) { mouseMoved(buttons, position); });
  connect(&tabs_, &vexa::ui::TabStrip::mouseReleased, this,
          [this](Qt::MouseButton button, QPoint position) { mouseReleased(button, position); });
  connect(&window_.toolbar(), &vexa::ui::Toolbar::toolClicked, this,
          [this](const QString& tool) { toolClicked(tool.toStdString()); });
  connect(&window_.toolbar(), &vexa::ui::Toolbar::bandOpened, this, [this](const QString& band) {
    if (band == kTabPopup) showTabPopupCaptions(true);
  });
  connect(&window_.toolbar(), &vexa::ui::Toolbar::bandClosed, this, [this](const QString& band) {
    if (band == kTabPopup) showTabPopupCaptions(false);
  });
  // Ends the suppression that activateTab starts; storeSheetData ends its own without the timer.
  connect(&window_.timers().AllowGraphToolUpdate, &vexa::ui::Timer::fired, this,
          [this] { suppressToolUpdateOnActivate_ = false; });
}

void SheetTabs::showTabPopupCaptions(bool popup) {
  vexa::ui::ToolbarModel& tools = window_.tools();
  for (std::size_t k = 0; k < kTabPopupCaptions.size(); ++k) {
    const auto& [tool, caption] = kTabPopupCaptions[k];
    // The menu caption is kept at opening because closing writes it back, so the two must come in
    // pairs, opening first.
    if (popup) menuCaptions_[k] = tools.tool(tool)->caption;
    tools.setCaption(tool, popup ? caption : menuCaptions_[k]);
  }
}

// Receives each click on the toolbar; names other than these are ignored here.
void SheetTabs::toolClicked(const std::string& tool) {
  if (tool == "ID_Tab" || tool == "ID_TabInsert")
    processTabActions(kInsertTab);
  else if (tool == "mnuEdit_DeleteTab")
    processTabActions(kDeleteTab);
  else if (tool == "mnuEdit_RenameTab")
    processTabActions(kRenameTab);
}

void SheetTabs::clearTabFormData(int tab) {
  if (tab < 0 || tab >= static_cast<int>(records_.size())) return;
  // Only the slots are blanked. The record's summaryTag survives, as loadSheetdata clears the
  // record of a tab that is still in use.
  for (SheetSlot& slot : records_[static_cast<std::size_t>(tab)].windows) slot = SheetSlot();
}

void SheetTabs::storeWindowInSlot(QMdiSubWindow& window, int16_t kind, int tab) {
  if (window.isHidden()) return;
  // The count goes on past kSlotsPerTab, but nothing is written then, which keeps the index within
  // 0 to 49.
  if (++slotCount_ > kSlotsPerTab) return;
  SheetTabRecord& record = records_.at(static_cast<std::size_t>(tab));
  SheetSlot& slot = record.windows[static_cast<std::size_t>(slotCount_ - 1)];
  const QRect place = window.geometry();
  slot.window = &window;
  slot.kind = kind;
  slot.upper = static_cast<float>(pixelsToTwips(place.y()));
  slot.left = static_cast<float>(pixelsToTwips(place.x()));
  slot.height = static_cast<float>(pixelsToTwips(place.height()));
  slot.width = static_cast<float>(pixelsToTwips(place.width()));
  slot.caption = window.windowTitle().toStdString();
  // Graph windows have no grid cursor and take no part in the summary tag, so their slot is
  // complete here.
  if (IsGraphCaption(slot.caption)) {
    slot.flags = 3;
    return;
  }
  // The tag is read again with each grid window stored; the record keeps the value read last.
  if (QMdiSubWindow* summary = FindChildWindow(area_, ReportCaption(kSummaryWindow)))
    record.summaryTag = WindowTag(*summary);
  slot.activeRow = window.property(kActiveRowProperty).toInt();
  slot.activeCol = window.property(kActiveColProperty).toInt();
  // loadSheetdata gives place, size and cursor back to windows with flag 1 or 3. A grid window
  // with ":" in its caption gets 2 and is shown just as it is.
  slot.flags = slot.caption.find(':') == std::string::npos ? 1 : 2;
}

void SheetTabs::removeAllWindowsAndStoreWindowInfo(int tab) {
  // The list is a copy, so hiding windows does not disturb the loop. Windows of no result kind are
  // hidden without being recorded.
  for (QMdiSubWindow* window : ShownWindowsOldestFirst(area_)) {
    const int16_t kind = ResultWindowKindOf(*window);
    if (kind != kEmptySlot) storeWindowInSlot(*window, kind, tab);
    window->hide();
  }
}

void SheetTabs::activateTab(int tab) {
  if (tab < 0 || tab >= tabs_.count()) return;
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
  // Live updates rest while windows change hands; ResumeLiveTimers at the end is the counterpart,
  // so a return added in between would leave them suspended.
  SuspendLiveTimers(program_);
  if (shownTab_ >= 0 && shownTab_ < tabs_.count()) {
    suppressToolUpdateOnActivate_ = true;
    // Old slots must go before storing: a tab with fewer windows than last time would otherwise
    // keep stale entries after the new ones. Activating the tab already on show stores its windows
    // and loads them straight back.
    clearTabFormData(shownTab_);
    slotCount_ = 0;
    removeAllWindowsAndStoreWindowInfo(shownTab_);
  }
  tabs_.setActiveTab(tab);
  // Set after the old tab was stored under its own index and before the load, so tabOfWindow
  // already answers with the new tab for the windows now shown.
  shownTab_ = tab;
  loadSheetdata(tab);
  if (suppressToolUpdateOnActivate_) window_.timers().AllowGraphToolUpdate.setEnabled(true);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  ResumeLiveTimers(program_);
}

void SheetTabs::loadSheetdata(int tab) {
  if (tab < 0 || tab >= static_cast<int>(records_.size())) return;
  sheetLoadBusy_ = false;
  const SheetTabRecord& record = records_[static_cast<std::size_t>(tab)];
  QMdiSubWindow* last = nullptr;
  int16_t lastKind = kEmptySlot;
  for (const SheetSlot& slot : record.windows) {
    // slot.window turns null by itself when its window is deleted, so a slot can have a kind and
    // still nothing to show.
    if (slot.kind == kEmptySlot || !slot.window) continue;
    slot.window->show();
    // Activating each window in slot order rebuilds the activation history, so the next storing
    // finds the same order again.
    area_.setActiveSubWindow(slot.window);
    if (slot.flags == 1 || slot.flags == 3) displayFormInSheet(*slot.window, record, slot);
    // Stays set after the load when the tab has a graph window; the next load resets it.
    if (slot.flags == 3) sheetLoadBusy_ = true;
    last = slot.window;
    lastKind = slot.kind;
  }
  // A report window the tab shows that is not current (one a results file brought back) is filled as its command
  // fills it: shown empty it would hide the results it stands for.
  ResultWindowState& state = program_.windows;
  // Reports are filled only from finished results, not while a run is still changing them.
  if (program_.resultsAvailable != 0 && program_.runInProgress == 0)
    for (int kind = kSummaryWindow; kind < kReportKinds; ++kind)
      if (ResultWindow* report = state.reports[kind]; report && report->shown() && !state.ReportWindowCurrent[kind]) {
        // In the place the tab gives it: a summary list filled the first time takes a place of its own.
        const QRect place = report->geometry();
        FillReportGrid(program_, *report);
        report->setGeometry(place);
        state.ReportWindowCurrent[kind] = true;
      }
  // The window that was active when the tab was left is the last one stored.
  if (last) area_.setActiveSubWindow(last);
  // Kinds from kFirstGraphWindow on are graphs. With a grid window on top, or none at all, the
  // graph tools have nothing to work on.
  if (!last || lastKind < kFirstGraphWindow) DisableGraphTools(program_);
  vexa::ui::lockWindowUpdate(nullptr);
  // The windows are on screen now and count as the shown tab's own through tabOfWindow. Entries
  // left here would also let moveToSheetAndActivateGraph find the tab already on show.
  clearTabFormData(tab);
}

void SheetTabs::displayFormInSheet(QMdiSubWindow& window, const SheetTabRecord& record, const SheetSlot& slot) {
  window.setGeometry(twipsToPixels(slot.left), twipsToPixels(slot.upper), twipsToPixels(slot.width),
                     twipsToPixels(slot.height));
  // A graph that was out of sight when a run ended still shows the run before: it is worked out again.
  auto* frame = dynamic_cast<ResultWindow*>(&window);
  std::vector<GraphRecord>& records = program_.windows.graphs;
  // The exchange stands last so that the index is checked before the flag is touched. It clears
  // the flag as it reads it, so one finished run costs a graph one recalculation, however often
  // its tab is entered.
  if (frame && frame->isGraph() && frame->graphIndex() >= 0 &&
      frame->graphIndex() < static_cast<int32_t>(records.size()) &&
      std::exchange(records[static_cast<std::size_t>(frame->graphIndex())].recalcRequired, false)) {
    // A tornado takes its bars from the new ranking.
    if (GraphDefinition(program_, frame->graphIndex()).graphType == graphs::kSensitivityGraph)
      frame->graph()->control().values.clear();
    program_.graphWindows().refreshGraph(frame->graphIndex());
  }
  if (!IsGraphCaption(slot.caption)) {
    if (QMdiSubWindow* summary = FindChildWindow(area_, ReportCaption(kSummaryWindow)))
      summary->setProperty(kTagProperty, record.summaryTag);
    window.setProperty(kActiveRowProperty, slot.activeRow);
    window.setProperty(kActiveColProperty, slot.activeCol);
  }
}

// Takes the largest number in use plus one and leaves gaps alone: "Tab 1", "Tab 8" and "Tab 3"
// give "Tab 9". The test is only for the start "Tab" and a blank, so "Table 12" counts as 12 too.
std::string SheetTabs::newTabCaption() const {
  int largest = 0;
  for (int tab = 0; tab < tabs_.count(); ++tab) {
    const std::string caption = tabs_.caption(tab);
    const std::size_t blank = caption.find(' ');
    if (caption.starts_with("Tab") && blank != std::string::npos)
      largest = std::max(largest, LeadingNumber(caption.substr(blank + 1)));
  }
  return "Tab " + std::to_string(largest + 1);
}

void SheetTabs::processTabActions(int16_t action) {
  if (action == kInsertTab)
    insertTab();
  else if (action == kDeleteTab)
    deleteTab();
  else if (action == kRenameTab)
    renameTab();
}

void SheetTabs::insertTab() { insertTab(newTabCaption()); }

bool SheetTabs::insertTab(const std::string& caption) {
  const int active = shownTab_;
  // When the strip refuses, nothing has changed yet and the records still match it.
  if (!tabs_.insertTab(active, caption)) return false;
  // The new tab takes the shown tab's index and pushes it one to the right. With tab 2 on show,
  // the empty record goes in at 2 and shownTab_ becomes 3, so the windows on screen keep their
  // owner.
  records_.insert(records_.begin() + active, SheetTabRecord());
  shownTab_ = active + 1;
  return true;
}

void SheetTabs::deleteTab() {
  // The last tab stays, as there must be one to show.
  if (tabs_.count() <= 1) return;
  const int answer =
      vexa::win::messageBox(kDeleteQuestion, program_.ProgramTitle,
                            vexa::win::MB_OKCANCEL | vexa::win::MB_ICONQUESTION | vexa::win::MB_SYSTEMMODAL);
  if (answer != vexa::win::IDOK) return;
  const int tab = shownTab_;
  // The windows on show are this tab's own: its graph windows go with it, report windows are hidden.
  for (QMdiSubWindow* window : ShownWindowsOldestFirst(area_)) {
    window->hide();
    // Deleting is possible inside the loop because the list is a copy. Report windows are only
    // hidden, since program_.windows keeps using them.
    if (ResultWindowKindOf(*window) >= kFirstGraphWindow) delete window;
  }
  clearTabFormData(tab);
  slotCount_ = 0;
  tabs_.removeTab(tab);
  records_.erase(records_.begin() + tab);
  // The count is already the reduced one. Deleting tab 2 of 8 shows the former tab 3, now at 2;
  // deleting the last, 7, shows 6.
  const int next = std::min(tab, tabs_.count() - 1);
  tabs_.setActiveTab(next);
  shownTab_ = next;
  // activateTab would not do here: it first stores and clears the tab on show, whose index now
  // belongs to a neighbour.
  loadSheetdata(next);
}

void SheetTabs::renameTab() {
  const int tab = shownTab_;
  const std::string old = tabs_.caption(tab);
  const std::string name = vexa::win::inputBox("Enter a new name for this tab:", "Rename Tab", old);
  // An empty answer or the old name changes nothing.
  if (name.empty() || name == old) return;
  for (int other = 0; other < tabs_.count(); ++other) {
    // The comparison is exact, so names differing only in case count as different.
    if (other == tab || tabs_.caption(other) != name) continue;
    vexa::win::messageBox("There is already a tab named \"" + name + "\". Choose another name.", program_.ProgramTitle,
                          vexa::win::MB_OK | vexa::win::MB_ICONEXCLAMATION | vexa::win::MB_SYSTEMMODAL);
    return;
  }
  tabs_.setCaption(tab, name);
}

void SheetTabs::swapTabs(int source, int dest) {
  const int first = source - 1, second = dest - 1;
  // Positions count from 1 here and from 0 below; a pair that is equal or out of range is ignored.
  if (first == second || first < 0 || second < 0 || first >= tabs_.count() || second >= tabs_.count()) return;
  // The tab on show keeps its windows on screen and its record empty; the records follow their tabs.
  std::swap(records_[static_cast<std::size_t>(first)], records_[static_cast<std::size_t>(second)]);
  tabs_.swapTabs(first, second);
  // Read back from the strip, which decides where the active tab stands after the exchange.
  shownTab_ = tabs_.activeTab();
}

void SheetTabs::mouseMoved(Qt::MouseButtons buttons, QPoint position) {
  if (!(buttons & Qt::LeftButton)) return;
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Drag);
  tabDragShown_ = true;
  const int source = tabs_.activeTab(), under = tabs_.tabAt(position);
  // Prevents flicker when tabs differ in width. Dragging tab 2 over 3 swaps them and remembers 2
  // and 3. If the pointer now lies over 2 again, that is the remembered source and nothing
  // happens; once it reaches 3, the memory is dropped and dragging back works.
  if (under == lastDragDestTab_) lastDragSourceTab_ = lastDragDestTab_ = -1;
  // Only neighbours are exchanged, so a longer drag goes step by step.
  if (under == lastDragSourceTab_ || under == -1 || std::abs(source - under) != 1) return;
  swapTabs(source + 1, under + 1);
  lastDragSourceTab_ = source;
  lastDragDestTab_ = under;
}

void SheetTabs::mouseReleased(Qt::MouseButton button, QPoint position) {
  if (button == Qt::RightButton) {
    const int under = tabs_.tabAt(position);
    // The pop-up's commands work on the tab on show, so the clicked one must be activated first. A
    // click beside the tabs leaves the current one as their target.
    if (under != -1 && under != shownTab_) activateTab(under);
    window_.toolbar().popUp(kTabPopup, tabs_.mapToGlobal(position));
  }
  if (tabDragShown_) {
    vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
    tabDragShown_ = false;
  }
}

bool SheetTabs::moveToSheetAndActivateGraph(const std::string& caption) {
  for (int tab = 0; tab < tabs_.count(); ++tab)
    for (const SheetSlot& slot : records_[static_cast<std::size_t>(tab)].windows)
      if (slot.window && slot.caption == caption) {
        activateTab(tab);
        // Must leave both loops at once, because activateTab has just blanked the slots being
        // searched.
        return true;
      }
  return false;
}

void SheetTabs::assignGraphObjectByTab(QMdiSubWindow& graph) {
  const int32_t index = WindowTag(graph);
  for (int tab = 0; tab < tabs_.count(); ++tab)
    for (SheetSlot& slot : records_[static_cast<std::size_t>(tab)].windows)
      if (slot.kind >= kFirstGraphWindow && slot.kind - kFirstGraphWindow == index) {
        slot.window = &graph;
        return;
      }
}

void SheetTabs::clearGraphFormFromTab(const QMdiSubWindow& graph) {
  for (SheetTabRecord& record : records_)
    for (SheetSlot& slot : record.windows)
      if (slot.window == &graph) slot.window = nullptr;
}

int SheetTabs::tabOfWindow(const QMdiSubWindow& window) const {
  if (!window.isHidden()) return shownTab_;
  for (int tab = 0; tab < tabs_.count(); ++tab)
    for (const SheetSlot& slot : records_[static_cast<std::size_t>(tab)].windows)
      if (slot.window == &window) return tab;
  return -1;
}

void SheetTabs::clearAllDataAndWindows() {
  // Replaces whole records, so the summary tags go as well; the tabs and their captions remain.
  for (SheetTabRecord& record : records_) record = SheetTabRecord();
  // The report and convergence windows live as long as the main window; the others go.
  for (QMdiSubWindow* window : area_.subWindowList()) {
    const auto* result = dynamic_cast<const ResultWindow*>(window);
    if (result && !result->isGraph())
      window->hide();
    else
      delete window;
  }
  window_.tree().clear();
  SetResultToolsEnabled(program_, false);
  tabs_.setActiveTab(0);
  shownTab_ = 0;
}

void SheetTabs::storeSheetData(StoredResultsState& stored) {
  suppressToolUpdateOnActivate_ = true;
  clearTabFormData(shownTab_);
  slotCount_ = 0;
  // The shown tab's slots are blank until this call, so without it the file would lack the windows
  // on screen.
  removeAllWindowsAndStoreWindowInfo(shownTab_);
  // Sized by the tabs, so the spare record is not written.
  stored.sheetTabs.assign(static_cast<std::size_t>(tabs_.count()), {});
  stored.currentTab = static_cast<int16_t>(shownTab_);
  for (std::size_t tab = 0; tab < stored.sheetTabs.size(); ++tab) {
    StoredSheetTab& out = stored.sheetTabs[tab];
    out.caption = tabs_.caption(static_cast<int>(tab));
    out.value = records_[tab].summaryTag;
    for (std::size_t slot = 0; slot < out.windows.size(); ++slot)
      out.windows[slot] = StoredSlot(records_[tab].windows[slot]);
  }
  // Brings the windows back on screen and blanks the record, so it must follow the copying above.
  loadSheetdata(shownTab_);
  suppressToolUpdateOnActivate_ = false;
}

void SheetTabs::readSheetData(const StoredResultsState& stored) {
  // The windows are hidden without being stored, since the records are replaced below.
  for (QMdiSubWindow* window : ShownWindowsOldestFirst(area_)) window->hide();
  const bool blank = stored.sheetTabs.empty();
  const int count = blank ? kStartTabs : static_cast<int>(stored.sheetTabs.size());
  while (tabs_.count() > count) tabs_.removeTab(tabs_.count() - 1);
  while (tabs_.count() < count) tabs_.addTab("");
  records_.assign(static_cast<std::size_t>(count) + 1, SheetTabRecord());
  for (int tab = 0; tab < count; ++tab) {
    if (blank) {
      tabs_.setCaption(tab, "Tab " + std::to_string(tab + 1));
      continue;
    }
    const StoredSheetTab& in = stored.sheetTabs[static_cast<std::size_t>(tab)];
    tabs_.setCaption(tab, in.caption);
    SheetTabRecord& record = records_[static_cast<std::size_t>(tab)];
    record.summaryTag = in.value;
    for (std::size_t n = 0; n < in.windows.size(); ++n) {
      SheetSlot& slot = record.windows[n] = SlotOf(in.windows[n]);
      if (slot.kind == kEmptySlot) continue;
      // A graph window may not exist yet; its slot then keeps a null window until
      // assignGraphObjectByTab links it.
      slot.window = FindChildWindow(area_, slot.caption);
      if (slot.window || IsGraphCaption(slot.caption)) continue;
      // A report window that is not open yet is opened for its slot.
      for (int16_t kind = kSummaryWindow; kind <= kScenariosWindow; ++kind) {
        // The report's caption need only occur within the stored one, so a longer stored caption
        // still finds its report.
        if (slot.caption.find(ReportCaption(kind)) == std::string::npos) continue;
        window_.onToolClicked(ReportTool(kind));
        slot.window = FindChildWindow(area_, ReportCaption(kind));
        // Opening the report puts it on screen, though its tab may not be the active one.
        // loadSheetdata shows it again if it belongs there.
        if (slot.window) slot.window->hide();
      }
    }
  }
  // A tab number outside the tabs read falls back to the first.
  const int active = stored.currentTab >= 0 && stored.currentTab < count ? stored.currentTab : 0;
  tabs_.setActiveTab(active);
  shownTab_ = active;
  // Loaded directly, because activateTab would begin by clearing the record just read for this
  // tab.
  loadSheetdata(active);
}

}  // namespace vxkrslts
