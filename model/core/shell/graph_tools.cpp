/*
 * Builds the graph commands of the model window and keeps them in step with the graph in front.
 * BuildMenus registers the tools and then the bands that list them by name. After that
 * ConfigureInterfaceElements and Execute each ask ActiveGraph afresh for their target, so no graph
 * pointer is held between calls. The curve-type list works both ways: its index is written here
 * while control events are suppressed, and Execute reads it back to hand it to the graph.
 */
#include "graph_tools.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>

#include "application.h"
#include "frame_window.h"
#include "graph_definition.h"
#include "graph_delimiter_defaults.h"
#include "graph_view.h"
#include "messages.h"
#include "project.h"
#include "vb_util.h"
#include "window_list.h"

namespace vxkmodel::GraphTools {
namespace {

using vexa::ui::BandKind;
using vexa::ui::Tool;
using vexa::ui::ToolKind;

constexpr const char* kCurveStyleTools[] = {"mnuGraph_DensityArea", "mnuGraph_CumAscLine", "mnuGraph_CumAscArea"};
// Switched together by the graph's format state. The delimiter defaults are not listed, because
// that command works without a graph and so stays out of the enabling below.
constexpr const char* kFormatTools[] = {"mnuGraph_FormatGraph", "mnuGraph_Type", "mnuGraph_GraphInExcel"};

// The shown graph of a child form: its graph view, unless hidden.
GraphDefinition* ShownGraph(QWidget* form) {
  if (!form) return nullptr;
  // The view has no meta-object of its own to look it up by.
  auto* view = dynamic_cast<GraphView*>(form);
  // The form itself is tried first, then its descendants up to the first graph view. If that first
  // view is hidden the result is null, even if another view follows it.
  for (QWidget* child : form->findChildren<QWidget*>()) {
    if (view) break;
    view = dynamic_cast<GraphView*>(child);
  }
  // isHidden asks about the view itself and not its ancestors, so a graph whose window is merely
  // out of sight still counts as shown.
  return view && !view->isHidden() ? view->definition() : nullptr;
}

// The band has to exist before its entries are inserted, since insertTool finds it by name. The
// entries keep the order of the list.
void AddBand(vexa::ui::ToolbarModel& tools, const char* name, BandKind kind, const char* caption,
          std::initializer_list<const char*> entries) {
  tools.addBand(vexa::ui::Band{name, kind, caption});
  for (const char* entry : entries) tools.insertTool(name, entry);
}

}  // namespace

void BuildMenus(vexa::ui::ToolbarModel& tools) {
  tools.addTool(Tool{.name = "mnuGraph_DensityArea", .caption = "&Density Area", .picture = "graph_density"});
  tools.addTool(Tool{.name = "mnuGraph_CumAscLine", .caption = "Cumulative &Line", .picture = "graph_cumulative_line"});
  tools.addTool(Tool{.name = "mnuGraph_CumAscArea", .caption = "Cumulative &Area", .picture = "graph_cumulative_area"});
  AddBand(tools, "mnuGraphTypeMenu", BandKind::Menu, "Graph &Type",
       {"mnuGraph_DensityArea", "mnuGraph_CumAscLine", "mnuGraph_CumAscArea"});
  tools.addTool(Tool{.name = "mnuGraph_Type", .caption = "Graph &Type", .tip = "Graph Type",
                     .picture = "graph_type", .subBand = "mnuGraphTypeMenu"});
  tools.addTool(Tool{.name = "mnuGraph_GraphType", .kind = ToolKind::Combo, .caption = "Graph Type",
                     .tip = "Curve Type"});
  // Needs the combo tool added just above, as the list is set on the tool of that name.
  FillGraphTypeList(tools);
  tools.addTool(Tool{.name = "mnuGraph_FormatGraph", .caption = "&Format Graph...", .tip = "Format Graph",
                     .picture = "graph_format"});
  tools.addTool(Tool{.name = "mnuGraph_GraphInExcel", .caption = "Graph in &Excel", .tip = "Graph in Excel",
                     .picture = "graph_in_excel"});
  tools.addTool(Tool{.name = "mnuGraph_DelimiterDefaults", .caption = "&Delimiter Defaults...", .beginGroup = true});
  AddBand(tools, "mnuGraph", BandKind::Menu, "&Graph",
       {"mnuGraph_Type", "mnuGraph_FormatGraph", "mnuGraph_GraphInExcel", "mnuGraph_DelimiterDefaults"});
  tools.addTool(Tool{.name = "BuiltInMenu_Graph", .caption = "&Graph", .subBand = "mnuGraph"});
  // Before the Help menu, which stays last.
  int position = -1;
  if (const vexa::ui::Band* bar = tools.band("mnuMain"))
    for (std::size_t i = 0; i < bar->tools.size(); ++i)
      if (bar->tools[i] == "BuiltInMenu_Help") position = static_cast<int>(i);
  // With a bar of File, Edit, Help the loop gives 2, the place Help held. Without a main band or a
  // Help entry the position stays -1.
  tools.insertTool("mnuMain", "BuiltInMenu_Graph", position);
  AddBand(tools, "TBGraph", BandKind::Toolbar, "Graph",
       {"mnuGraph_GraphType", "mnuGraph_Type", "mnuGraph_FormatGraph", "mnuGraph_GraphInExcel"});
  AddBand(tools, "mnuGraphPopup", BandKind::Popup, "Graph",
       {"mnuGraph_Type", "mnuGraph_FormatGraph", "mnuGraph_GraphInExcel", "mnuGraph_DelimiterDefaults"});
}

void FillGraphTypeList(vexa::ui::ToolbarModel& tools) {
  SuppressControlEvents(true);
  // Read before the list is replaced. The index is kept, not the text, so after a layout with
  // another list the same index names whatever entry now stands there.
  const int32_t selected = tools.tool("mnuGraph_GraphType") ? tools.tool("mnuGraph_GraphType")->listIndex : -1;
  tools.setList("mnuGraph_GraphType", {std::begin(kGraphTypeEntries), std::end(kGraphTypeEntries)});
  tools.setListIndex("mnuGraph_GraphType", selected);
  SuppressControlEvents(false);
}

GraphDefinition* ActiveGraph(Application& application) {
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  if (!tab) return nullptr;
  // The form in front of the client area, else the tab's front window.
  if (QMdiSubWindow* front = application.frame().clientArea().currentSubWindow(); front && front->isVisible())
    if (GraphDefinition* graph = ShownGraph(front)) return graph;
  // Also reached when the front form is visible but shows no graph, so the tab's own front window
  // gets a second try.
  ModelWindow* window = tab->ActiveWindow();
  return window ? ShownGraph(window->Form()) : nullptr;
}

void ConfigureInterfaceElements(Application& application) {
  vexa::ui::ToolbarModel& tools = application.frame().toolbar().model();
  GraphDefinition* graph = ActiveGraph(application);
  const GraphToolStates states = graph ? graph->ToolStates() : GraphToolStates{-1, false, false, false};
  tools.setEnabled("mnuFile_Print", graph != nullptr);
  tools.setEnabled("mnuGraph_GraphType", states.graphTypeEnabled);
  for (const char* tool : kCurveStyleTools) tools.setEnabled(tool, states.curveStyleToolsEnabled);
  for (const char* tool : kFormatTools) tools.setEnabled(tool, graph && states.formatEnabled);
  // Setting the index by program must not be taken for the user picking a curve type, which would
  // send a command back to the graph.
  SuppressControlEvents(true);
  tools.setListIndex("mnuGraph_GraphType", states.graphTypeSelection);
  SuppressControlEvents(false);
}

bool Execute(Application& application, const std::string& command) {
  // The underscore is part of the test: band names such as mnuGraphTypeMenu or mnuGraphPopup are
  // not commands and give false.
  if (!command.starts_with("mnuGraph_") && command != "mnuFile_Print") return false;
  GraphDefinition* graph = ActiveGraph(application);
  if (command == "mnuGraph_GraphType") {
    const vexa::ui::Tool* list = application.frame().toolbar().model().tool("mnuGraph_GraphType");
    // The list already holds the user's pick, so its index travels with the command: 2 for "Cumul.
    // Des.", 3 for "Auto".
    if (graph && list) graph->Command(command, list->listIndex);
  } else if (command == "mnuGraph_DelimiterDefaults") {
    // Needs no graph: the defaults are those of the graphs to come.
    ReportCode(ShowDelimiterDefaultsDialog(&application.frame()));
  } else if (graph) {
    graph->Command(command);
  }
  return true;
}

}  // namespace vxkmodel::GraphTools
