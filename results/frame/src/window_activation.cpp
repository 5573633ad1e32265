/*
 * Keeps three things in step when a result window comes to the front: the activation list, the
 * check mark in the Window menu and the graph tools. ResultWindowActivated drives this, first
 * moving the window to the end of the list, then marking its menu entry, then setting the tools
 * for a graph or a report. Windows are matched by caption, in the list as well as in the menu, so
 * the text that RebuildWindowMenu writes must stay readable for MarkActiveWindow. Busy flags in
 * the shared window state are up while menu and toolbar are being changed.
 */
#include "window_activation.h"

#include <QMdiArea>

#include <algorithm>

#include "live_graph_refresh.h"
#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "tool_states.h"

namespace vxkrslts {
namespace {

constexpr int kListedWindows = 9;
// The listed windows take the ids 20001 to 20009 and the entry for more windows 20010, so raising
// the number of listed windows would make the ids collide.
constexpr int32_t kFirstWindowToolId = 20000;
constexpr int kRemovedWindowTools = 50;

// The caption part of a menu text: what follows its first blank, leading blanks removed.
std::string AfterFirstBlank(const std::string& text) {
  // "&3 Graph of A1" gives "Graph of A1": only the first blank separates, and later ones belong to
  // the caption.
  const auto blank = text.find(' ');
  if (blank == std::string::npos) return text;
  const auto start = text.find_first_not_of(' ', blank);
  return start == std::string::npos ? std::string() : text.substr(start);
}

// Compares captions, not pointers, so windows with the same caption share one entry. Entries whose
// window has been destroyed are null and are passed over.
std::vector<QPointer<ResultWindow>>::iterator FindEntry(ResultWindowState& state, const ResultWindow* window) {
  const QString caption = window->windowTitle();
  return std::find_if(state.activation.begin(), state.activation.end(),
                      [&](const QPointer<ResultWindow>& entry) { return entry && entry->windowTitle() == caption; });
}

}  // namespace

void PushWindowActivation(ResultsProgram& program, ResultWindow* window, bool /*isNew*/) {
  if (!window) return;
  // A window opened anew may have been pushed by its own activation already: it is moved, never listed twice,
  // or a later removal would leave its other entry behind.
  ResultWindowState& state = program.windows;
  auto entry = FindEntry(state, window);
  if (entry != state.activation.end()) state.activation.erase(entry);
  state.activation.emplace_back(window);
}

void RemoveWindowActivation(ResultsProgram& program, ResultWindow* window) {
  if (!window) return;
  ResultWindowState& state = program.windows;
  auto entry = FindEntry(state, window);
  if (entry != state.activation.end()) state.activation.erase(entry);
}

void MarkActiveWindow(ResultsProgram& program, std::string& caption) {
  ResultWindowState& state = program.windows;
  MainWindow& window = program.window();
  auto& model = window.tools();
  state.toolbarUpdateBusy = true;
  state.graphToolUpdateInProgress = true;
  if (window.isVisible()) {
    const vexa::ui::Band* menu = model.band("WindowMenu");
    // The conditional yields a copy of the tool names, so the loop does not depend on the model's
    // own list while it changes check marks. Without the band the list is empty.
    for (const std::string& name : menu ? menu->tools : std::vector<std::string>()) {
      model.setChecked(name, false);
      if (AfterFirstBlank(model.tool(name)->caption) != caption) continue;
      model.setChecked(name, true);
      state.activeWindowCaption = caption;
      // The search does not stop at a match, so of several shown graphs with this caption the last
      // one becomes current.
      for (size_t index = 0; index < state.graphs.size(); ++index) {
        const GraphRecord& graph = state.graphs[index];
        if (!graph.deleted && graph.window && graph.window->shown() &&
            GraphDefinition(program, static_cast<int32_t>(index)).windowCaption == caption)
          state.currentGraph = static_cast<int32_t>(index);
      }
    }
  }
  caption.clear();
  state.toolbarUpdateBusy = false;
  window.toolbar().recalcLayout();
  state.graphToolUpdateInProgress = false;
}

void RebuildWindowMenu(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  MainWindow& window = program.window();
  auto& model = window.tools();
  state.windowMenuBusy = true;
  // The menu is made anew as one change: the toolbar follows it once, not at every tool.
  int counted = 0;
  {
    const vexa::ui::ToolbarBatch batch(model);
    model.removeAllTools("WindowMenu");
    for (const char* tool : {"ID_ShowExcelWindow", "ID_ShowModelWindow", "ID_Cascade", "ID_Tile"})
      model.insertTool("WindowMenu", tool);
    for (QMdiSubWindow* child : window.childArea().subWindowList(QMdiArea::CreationOrder)) {
      // Hidden and untitled windows are skipped before counting, so the shown numbers have no
      // gaps.
      if (child->isHidden() || child->windowTitle().isEmpty()) continue;
      ++counted;
      if (counted > kListedWindows) {
        if (!model.tool("ID_MoreWindows"))
          model.addTool({.name = "ID_MoreWindows", .id = kFirstWindowToolId + 10, .caption = "&More Windows..."});
        model.insertTool("WindowMenu", "ID_MoreWindows");
        break;
      }
      const std::string name = "ID_Window" + std::to_string(counted);
      if (!model.tool(name)) model.addTool({.name = name, .id = kFirstWindowToolId + counted});
      // The ampersand makes the digit the access key, and the blank after it is where
      // AfterFirstBlank cuts the caption off again.
      model.setCaption(name, "&" + std::to_string(counted) + " " + child->windowTitle().toStdString());
      model.setChecked(name, false);
      model.setBeginGroup(name, counted == 1);
      model.insertTool("WindowMenu", name);
    }
  }
  if (counted == 0) DisableGraphTools(program);
  window.toolbar().recalcLayout();
  state.windowMenuBusy = false;
}

void RemoveWindowTools(ResultsProgram& program) {
  auto& model = program.window().tools();
  for (int n = 1; n <= kRemovedWindowTools; ++n) model.removeTool("WindowMenu", "ID_Window" + std::to_string(n));
}

void ResultWindowActivated(ResultsProgram& program, ResultWindow& window) {
  PushWindowActivation(program, &window, false);
  // A local copy, because MarkActiveWindow empties the string it is given.
  std::string caption = window.caption();
  MarkActiveWindow(program, caption);
  if (window.isGraph()) {
    // Set from the window itself after the menu was marked: this index holds even when the graph
    // has no menu entry, as a tenth window, or shares its caption with another graph.
    program.windows.currentGraph = window.graphIndex();
    EnableGraphTools(program);
    ShowActiveGraphTools(program, window.graphIndex());
    EnableCopyTool(program);
  } else {
    DisableGraphTools(program);
  }
}

}  // namespace vxkrslts
