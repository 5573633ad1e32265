// The sheets of result windows, one per tab of the tab strip along the bottom of the main window. Only the
// windows of the active tab are on screen; leaving a tab stores each of its windows (kind, place, size,
// caption, grid cursor) in that tab's record and hides it, entering a tab shows the windows its record holds.
// Records hold the windows themselves, so a window belongs to one tab whatever the tabs are called; tab
// captions are kept unique by the rename. Tabs are inserted, deleted, renamed and reordered by dragging, and
// the whole arrangement goes into and comes back from the sheet block of a results file.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace vexa::ui {
class TabStrip;
}

namespace vxkrslts {

class MainWindow;
struct ResultsProgram;
struct StoredResultsState;

inline constexpr int kSlotsPerTab = 50;

struct SheetSlot {
  QPointer<QMdiSubWindow> window;
  int16_t kind = -1;  // ResultWindowKind; -1 an empty slot
  int16_t flags = 0;  // 1 grid window, 2 grid window whose caption holds ":", 3 graph window
  float left = 0, upper = 0, height = 0, width = 0;  // twips
  int32_t activeRow = 0, activeCol = 0;
  std::string caption;
};

struct SheetTabRecord {
  std::array<SheetSlot, kSlotsPerTab> windows{};
  int32_t summaryTag = 0;
};

enum TabAction : int16_t { kInsertTab = 1, kDeleteTab = 2, kRenameTab = 3 };

class SheetTabs : public QObject {
 public:
  SheetTabs(ResultsProgram& program, MainWindow& window, vexa::ui::TabStrip& tabs, QMdiArea& area);

  // Stores the windows of the tab on show and shows those of `tab`, which becomes the active tab.
  void activateTab(int tab);
  // Shows the windows recorded for a tab and empties its record.
  void loadSheetdata(int tab);
  void processTabActions(int16_t action);
  // A new tab of this caption before the active one, with its record; false when the strip takes no more.
  bool insertTab(const std::string& caption);
  // Exchanges two tabs (counted from 1) with their windows.
  void swapTabs(int source, int dest);
  // Activates the tab that holds a graph window of this caption; false when no other tab holds one.
  bool moveToSheetAndActivateGraph(const std::string& caption);
  // Links a recreated graph window into the first slot of any tab that recorded its graph index.
  void assignGraphObjectByTab(QMdiSubWindow& graph);
  // Unlinks a graph window that goes away.
  void clearGraphFormFromTab(const QMdiSubWindow& graph);
  // Removes every result window and empties every record; tab 0 becomes active.
  void clearAllDataAndWindows();
  // Forgets the windows recorded for a tab (they are of an old model once it changed).
  void clearTabFormData(int tab);

  // The sheet block of a results file, from and into the stored state.
  void storeSheetData(StoredResultsState& stored);
  void readSheetData(const StoredResultsState& stored);

  int activeTab() const { return shownTab_; }
  const SheetTabRecord& record(int tab) const { return records_.at(static_cast<std::size_t>(tab)); }
  std::size_t recordCount() const { return records_.size(); }
  // The tab a window belongs to: the active tab for a window on screen, else the tab whose record holds it;
  // -1 for none.
  int tabOfWindow(const QMdiSubWindow& window) const;

  bool suppressToolUpdateOnActivate() const { return suppressToolUpdateOnActivate_; }
  bool sheetLoadBusy() const { return sheetLoadBusy_; }

 private:
  void removeAllWindowsAndStoreWindowInfo(int tab);
  void storeWindowInSlot(QMdiSubWindow& window, int16_t kind, int tab);
  void displayFormInSheet(QMdiSubWindow& window, const SheetTabRecord& record, const SheetSlot& slot);
  void insertTab();
  void deleteTab();
  void renameTab();
  std::string newTabCaption() const;
  void mouseMoved(Qt::MouseButtons buttons, QPoint position);
  void mouseReleased(Qt::MouseButton button, QPoint position);
  void toolClicked(const std::string& tool);
  // The tab pop-up's captions of its tools while it is open (`popup`), the menus' again once it closed.
  void showTabPopupCaptions(bool popup);

  ResultsProgram& program_;
  MainWindow& window_;
  vexa::ui::TabStrip& tabs_;
  QMdiArea& area_;
  std::vector<SheetTabRecord> records_;  // one per tab and a spare one after the last
  int shownTab_ = 0;
  int slotCount_ = 0;
  bool suppressToolUpdateOnActivate_ = false;
  bool sheetLoadBusy_ = false;
  bool tabDragShown_ = false;
  int lastDragSourceTab_ = -1, lastDragDestTab_ = -1;
  std::array<std::string, 3> menuCaptions_;  // of the tab pop-up's tools, while it shows its own
};

}  // namespace vxkrslts
