// The bands and tools of the main window's toolbar and menu control as the window builds them at load: the
// menu bar, the four docked toolbars, the menus and the pop-ups, each tool with its caption and tip.
#pragma once

#include <vexa/ui/toolbar_model.h>

namespace vxkrslts {

// Fills an empty model.
void BuildToolbarBands(vexa::ui::ToolbarModel& model);

}  // namespace vxkrslts
