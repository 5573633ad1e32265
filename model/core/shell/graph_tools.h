// The model window's graph tools: the Graph menu, the graph toolbar and the graph pop-up, which act on the
// graph of the active child window; their states follow that graph.
#pragma once

#include <string>

namespace vexa::ui {
class ToolbarModel;
}

namespace vxkmodel {

class Application;
class GraphDefinition;

namespace GraphTools {

// The entries of the graph-type list tool "mnuGraph_GraphType"; the last one means automatic.
inline constexpr const char* kGraphTypeEntries[] = {"Density", "Cumul. Asc.", "Cumul. Des.", "Auto"};

void BuildMenus(vexa::ui::ToolbarModel& tools);
// Fills the graph-type list tool again (a loaded layout may carry another list).
void FillGraphTypeList(vexa::ui::ToolbarModel& tools);
// The graph shown by the active child window of the active tab (the one in front of the client area), while
// its graph control shows; null otherwise.
GraphDefinition* ActiveGraph(Application& application);
// The graph tools and "mnuFile_Print" enabled for the active graph, the list showing its curve type; without
// a graph all disabled and the list without a selection.
void ConfigureInterfaceElements(Application& application);
// True when the command is a graph tool (whether or not a graph was there to act on).
bool Execute(Application& application, const std::string& command);

}  // namespace GraphTools
}  // namespace vxkmodel
