/*
 * Holds tools in one flat list and bands that refer to them by name, and tells an observer about
 * changes. Setters look an item up, alter it and report it through the shared change helpers;
 * edits to lists of items report a structure change instead. Outside a batch the observer is
 * called at once, while inside one the names are collected and sent when the outermost batch ends.
 * Names are unique and not empty, and a band may name only tools that exist, so tools are added
 * before the bands that use them.
 */
#include "vexa/ui/toolbar_model.h"

#include <algorithm>
#include <set>
#include <utility>

namespace vexa::ui {
namespace {

template <typename Item>
auto findByName(std::vector<Item>& items, std::string_view name) {
  return std::find_if(items.begin(), items.end(), [name](const Item& item) { return item.name == name; });
}

}  // namespace

// The pointer leads into tools_, so adding a tool or replacing the content can invalidate it. Use
// it at once and do not store it.
Tool* ToolbarModel::findTool(std::string_view name) {
  auto found = findByName(tools_, name);
  return found == tools_.end() ? nullptr : &*found;
}

Band* ToolbarModel::findBand(std::string_view name) {
  auto found = findByName(bands_, name);
  return found == bands_.end() ? nullptr : &*found;
}

// The cast lets both versions share one search; findTool itself changes nothing.
const Tool* ToolbarModel::tool(std::string_view name) const { return const_cast<ToolbarModel*>(this)->findTool(name); }

const Band* ToolbarModel::band(std::string_view name) const { return const_cast<ToolbarModel*>(this)->findBand(name); }

// The index is the band's place in bands_, or -1 for an unknown name.
int ToolbarModel::bandIndex(std::string_view name) const {
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    if (bands_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void ToolbarModel::toolChangedNow(const Tool& tool) {
  if (batch_ == 0) {
    if (observer_) observer_->toolChanged(tool);
  } else if (std::find(batchTools_.begin(), batchTools_.end(), tool.name) == batchTools_.end()) {
    batchTools_.push_back(tool.name);
  }
}

// Unlike tools, batched bands sit in a set, so they are reported once each in name order, not in
// order of change.
void ToolbarModel::bandChangedNow(const Band& band) {
  if (batch_ > 0)
    batchBands_.insert(band.name);
  else if (observer_)
    observer_->bandChanged(band);
}

void ToolbarModel::structureChangedNow() {
  if (batch_ > 0)
    batchStructure_ = true;
  else if (observer_)
    observer_->structureChanged();
}

void ToolbarModel::endBatch() {
  // A call without an open batch is ignored, and an inner end only lowers the depth: with two
  // batches open, the first end reports nothing and the second reports everything.
  if (batch_ == 0 || --batch_ > 0) return;
  // The pending state is emptied before the observer is called, so a change or a new batch started
  // from a callback begins afresh and does not alter the lists being walked. Without an observer
  // the pending changes are dropped.
  const bool structure = std::exchange(batchStructure_, false);
  const std::vector<std::string> tools = std::exchange(batchTools_, {});
  const std::set<std::string> bands = std::exchange(batchBands_, {});
  if (!observer_) return;
  // A structure change takes the place of the single tool reports, but changed bands are still
  // reported after it.
  if (structure)
    observer_->structureChanged();
  else
    for (const std::string& name : tools)
      if (const Tool* changed = tool(name)) observer_->toolChanged(*changed);
  // Names are looked up again because a band may have been replaced since it was recorded; one
  // that no longer exists is skipped.
  for (const std::string& name : bands)
    if (const Band* changed = band(name)) observer_->bandChanged(*changed);
}

// Applies the change first, then reports it, so the observer sees the new value. It reports even
// when the value is the same as before, and returns false only for an unknown name.
template <typename Change>
bool ToolbarModel::changeTool(std::string_view name, Change change) {
  Tool* tool = findTool(name);
  if (!tool) return false;
  change(*tool);
  toolChangedNow(*tool);
  return true;
}

template <typename Change>
bool ToolbarModel::changeBand(std::string_view name, Change change) {
  Band* band = findBand(name);
  if (!band) return false;
  change(*band);
  bandChangedNow(*band);
  return true;
}

bool ToolbarModel::addBand(Band band) {
  if (band.name.empty() || findBand(band.name)) return false;
  // One unknown tool refuses the whole band before anything is stored.
  for (const std::string& tool : band.tools) {
    if (!findTool(tool)) return false;
  }
  bands_.push_back(std::move(band));
  structureChangedNow();
  return true;
}

bool ToolbarModel::addTool(Tool tool) {
  if (tool.name.empty() || findTool(tool.name)) return false;
  tools_.push_back(std::move(tool));
  structureChangedNow();
  return true;
}

bool ToolbarModel::insertTool(std::string_view bandName, std::string_view toolName, int position) {
  Band* band = findBand(bandName);
  if (!band || !findTool(toolName)) return false;
  // A negative position or one past the end appends. With three tools, position 1 inserts before
  // the second, and 3 or -1 adds at the end.
  auto at = position < 0 || static_cast<std::size_t>(position) >= band->tools.size() ? band->tools.end()
                                                                                     : band->tools.begin() + position;
  // The name is not checked against those already in the band, so a tool can appear there more
  // than once.
  band->tools.insert(at, std::string(toolName));
  structureChangedNow();
  return true;
}

bool ToolbarModel::removeTool(std::string_view bandName, std::string_view toolName) {
  Band* band = findBand(bandName);
  if (!band) return false;
  // Takes out the first occurrence only. The tool itself stays in tools_ and in other bands.
  auto found = std::find(band->tools.begin(), band->tools.end(), toolName);
  if (found == band->tools.end()) return false;
  band->tools.erase(found);
  structureChangedNow();
  return true;
}

bool ToolbarModel::removeAllTools(std::string_view bandName) {
  Band* band = findBand(bandName);
  if (!band) return false;
  band->tools.clear();
  structureChangedNow();
  return true;
}

bool ToolbarModel::setCaption(std::string_view tool, std::string_view caption) {
  return changeTool(tool, [&](Tool& t) { t.caption = caption; });
}

bool ToolbarModel::setTip(std::string_view tool, std::string_view tip) {
  return changeTool(tool, [&](Tool& t) { t.tip = tip; });
}

bool ToolbarModel::setEnabled(std::string_view tool, bool enabled) {
  return changeTool(tool, [&](Tool& t) { t.enabled = enabled; });
}

bool ToolbarModel::setChecked(std::string_view tool, bool checked) {
  return changeTool(tool, [&](Tool& t) { t.checked = checked; });
}

bool ToolbarModel::setTag(std::string_view tool, int32_t tag) {
  return changeTool(tool, [&](Tool& t) { t.tag = tag; });
}

bool ToolbarModel::setShortcut(std::string_view tool, std::string_view shortcut) {
  return changeTool(tool, [&](Tool& t) { t.shortcut = shortcut; });
}

bool ToolbarModel::setVisible(std::string_view tool, bool visible) {
  return changeTool(tool, [&](Tool& t) { t.visible = visible; });
}

bool ToolbarModel::setBeginGroup(std::string_view tool, bool beginGroup) {
  return changeTool(tool, [&](Tool& t) { t.beginGroup = beginGroup; });
}

bool ToolbarModel::setPicture(std::string_view tool, std::string_view picture) {
  return changeTool(tool, [&](Tool& t) { t.picture = picture; });
}

bool ToolbarModel::setText(std::string_view tool, std::string_view text) {
  return changeTool(tool, [&](Tool& t) {
    t.text = text;
    // Keeps the index in step with the text. With the list a, b, b the text b selects index 1, the
    // first match; a text not in the list is kept with index -1.
    auto entry = std::find(t.list.begin(), t.list.end(), text);
    t.listIndex = entry == t.list.end() ? -1 : static_cast<int32_t>(entry - t.list.begin());
  });
}

bool ToolbarModel::setList(std::string_view tool, std::vector<std::string> list) {
  return changeTool(tool, [&](Tool& t) {
    t.list = std::move(list);
    // The text survives a new list and only the index is worked out again, so an old index never
    // points into the new entries.
    auto entry = std::find(t.list.begin(), t.list.end(), t.text);
    t.listIndex = entry == t.list.end() ? -1 : static_cast<int32_t>(entry - t.list.begin());
  });
}

bool ToolbarModel::setListIndex(std::string_view tool, int32_t index) {
  const Tool* target = this->tool(tool);
  // Checked before changeTool, which would otherwise report a change even for a refused index.
  if (!target || index < -1 || index >= static_cast<int32_t>(target->list.size())) return false;
  return changeTool(tool, [&](Tool& t) {
    t.listIndex = index;
    // Index -1 clears the text. Among equal entries the given index is kept, where setText would
    // pick the first.
    t.text = index < 0 ? std::string() : t.list[static_cast<std::size_t>(index)];
  });
}

bool ToolbarModel::setBandCaption(std::string_view band, std::string_view caption) {
  return changeBand(band, [&](Band& b) { b.caption = caption; });
}

bool ToolbarModel::setBandVisible(std::string_view band, bool visible) {
  return changeBand(band, [&](Band& b) { b.visible = visible; });
}

bool ToolbarModel::setBandDock(std::string_view band, DockArea area, int32_t offset) {
  // Area and offset change together, so the observer gets one report and never sees a new area
  // with an old offset.
  return changeBand(band, [&](Band& b) {
    b.dockArea = area;
    b.dockOffset = offset;
  });
}

bool ToolbarModel::setBandWidth(std::string_view band, int32_t width) {
  return changeBand(band, [&](Band& b) { b.width = width; });
}

// Swaps in a whole new content or nothing: all checks run on the arguments before either member is
// assigned.
bool ToolbarModel::replace(std::vector<Band> bands, std::vector<Tool> tools) {
  // The sets hold views into the arguments' strings, so they may be used only until the vectors
  // are moved below.
  std::set<std::string_view> toolNames;
  for (const Tool& tool : tools) {
    if (tool.name.empty() || !toolNames.insert(tool.name).second) return false;
  }
  std::set<std::string_view> bandNames;
  for (const Band& band : bands) {
    if (band.name.empty() || !bandNames.insert(band.name).second) return false;
    for (const std::string& tool : band.tools) {
      if (!toolNames.count(tool)) return false;
    }
  }
  bands_ = std::move(bands);
  tools_ = std::move(tools);
  structureChangedNow();
  return true;
}

}  // namespace vexa::ui
