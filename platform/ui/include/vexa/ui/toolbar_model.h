// The state of the toolbar and menu control, apart from any window system: named tools in one collection and
// named bands (menu bar, docked toolbars, menus, pop-ups) that list them. A tool that several bands hold is
// one tool, so a change by name shows in every band. The Qt view (toolbar.h) draws this model and listens to
// its changes; tests drive the model alone.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::ui {

enum class BandKind : uint8_t { MenuBar = 0, Toolbar = 1, Menu = 2, Popup = 3 };
inline constexpr uint8_t kLastBandKind = 3;

// Where a toolbar band docks; the numbers are the ones the callers pass.
enum class DockArea : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
inline constexpr uint8_t kLastDockArea = 3;

enum class ToolKind : uint8_t { Button = 0, Combo = 1, Edit = 2, Label = 3 };
inline constexpr uint8_t kLastToolKind = 3;

struct Tool {
  std::string name{};
  int32_t id = 0;
  ToolKind kind = ToolKind::Button;
  std::string caption{};
  std::string tip{};
  bool enabled = true;
  bool checked = false;
  bool visible = true;
  bool beginGroup = false;          // a separator before the tool
  std::string picture{};            // the key of a picture registered with the view; empty for none
  std::string subBand{};            // the band the tool opens; empty for none
  std::string text{};               // combo and edit tools
  std::vector<std::string> list{};  // combo tools
  int32_t listIndex = -1;           // the entry of `list` that `text` is, -1 for none
  int32_t tag = 0;                  // a number the program keeps on the tool; saved with the layout
  std::string shortcut{};           // the key that clicks the tool, as "Ctrl+S" or "F5"; empty for none

  bool operator==(const Tool&) const = default;
};

struct Band {
  std::string name{};
  BandKind kind = BandKind::Toolbar;
  std::string caption{};
  bool visible = true;
  DockArea dockArea = DockArea::Top;
  int32_t dockOffset = 0;  // pixels along the dock area; toolbars of one area are placed in offset order
  int32_t width = 0;       // pixels; 0 lets the band take the width of its tools
  std::vector<std::string> tools{};
};

// Told about every change, so that a view can follow.
class ToolbarObserver {
 public:
  virtual ~ToolbarObserver() = default;
  virtual void toolChanged(const Tool& tool) = 0;
  virtual void bandChanged(const Band& band) = 0;
  // Bands or tools were added, removed or replaced.
  virtual void structureChanged() = 0;
};

class ToolbarModel {
 public:
  // Each change returns false (and changes nothing) when a name is unknown or already taken.
  bool addBand(Band band);
  bool addTool(Tool tool);
  // Places an existing tool in a band at `position` (-1 or past the end: last).
  bool insertTool(std::string_view band, std::string_view tool, int position = -1);
  // Takes the tool out of the band (the tool stays in the collection).
  bool removeTool(std::string_view band, std::string_view tool);
  bool removeAllTools(std::string_view band);

  const Tool* tool(std::string_view name) const;
  const Band* band(std::string_view name) const;
  const std::vector<Tool>& tools() const { return tools_; }
  const std::vector<Band>& bands() const { return bands_; }
  // The position of a band among all bands, -1 when unknown.
  int bandIndex(std::string_view name) const;

  bool setCaption(std::string_view tool, std::string_view caption);
  bool setTip(std::string_view tool, std::string_view tip);
  bool setEnabled(std::string_view tool, bool enabled);
  bool setChecked(std::string_view tool, bool checked);
  bool setVisible(std::string_view tool, bool visible);
  bool setBeginGroup(std::string_view tool, bool beginGroup);
  bool setPicture(std::string_view tool, std::string_view picture);
  bool setTag(std::string_view tool, int32_t tag);
  bool setShortcut(std::string_view tool, std::string_view shortcut);
  // The text of a combo or edit tool; a combo's list index follows (the matching entry, else -1).
  bool setText(std::string_view tool, std::string_view text);
  bool setList(std::string_view tool, std::vector<std::string> list);
  // -1 or an entry of the list; the text follows.
  bool setListIndex(std::string_view tool, int32_t index);

  bool setBandCaption(std::string_view band, std::string_view caption);
  bool setBandVisible(std::string_view band, bool visible);
  bool setBandDock(std::string_view band, DockArea area, int32_t offset);
  bool setBandWidth(std::string_view band, int32_t width);

  // Replaces every band and tool (a loaded layout); false, and nothing replaced, when a band names a tool
  // that is not in `tools` or a name occurs twice.
  bool replace(std::vector<Band> bands, std::vector<Tool> tools);

  void setObserver(ToolbarObserver* observer) { observer_ = observer; }

  // Between the two the observer is told nothing; the end tells it once of what changed: of one change of
  // structure when there was any (which a view follows whole), else of each tool changed, then of each band
  // changed. Many changes in a row cost the view one. Batches nest.
  void beginBatch() { ++batch_; }
  void endBatch();

 private:
  void toolChangedNow(const Tool& tool);
  void bandChangedNow(const Band& band);
  void structureChangedNow();

  Tool* findTool(std::string_view name);
  Band* findBand(std::string_view name);
  template <typename Change>
  bool changeTool(std::string_view name, Change change);
  template <typename Change>
  bool changeBand(std::string_view name, Change change);

  std::vector<Tool> tools_;
  std::vector<Band> bands_;
  ToolbarObserver* observer_ = nullptr;
  int batch_ = 0;
  bool batchStructure_ = false;
  std::vector<std::string> batchTools_;  // in the order of their first change
  std::set<std::string> batchBands_;
};

// A batch of changes (ToolbarModel::beginBatch) for the life of the object.
class ToolbarBatch {
 public:
  explicit ToolbarBatch(ToolbarModel& model) : model_(model) { model_.beginBatch(); }
  ~ToolbarBatch() { model_.endBatch(); }
  ToolbarBatch(const ToolbarBatch&) = delete;
  ToolbarBatch& operator=(const ToolbarBatch&) = delete;

 private:
  ToolbarModel& model_;
};

}  // namespace vexa::ui
