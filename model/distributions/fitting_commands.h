// The model window's tools for fitting and for the distribution windows: the Insert menu's window entries,
// the "Fitting" menu of a fit tab, the "Artist" menu of an artist window and the curve choice of a
// distribution window, their states, and their commands.
#pragma once

#include <string>

namespace vexa::ui {
class ToolbarModel;
}

namespace vxkmodel {

class Application;

namespace FittingCommands {

void BuildMenus(vexa::ui::ToolbarModel& tools);
void ConfigureInterfaceElements(Application& application);
// True when the command is one of these tools (whether or not it could act).
bool Execute(Application& application, const std::string& command);

}  // namespace FittingCommands
}  // namespace vxkmodel
