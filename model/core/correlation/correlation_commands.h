// The correlation commands of the model program: correlate the explorer's selected inputs or edit the selected
// matrix, delete matrices, a new matrix from the Insert menu, and the tools of the correlation window's menu,
// with the states the active window gives them.
#pragma once

#include <string>

#include "error_codes.h"

namespace vexa::ui {
class ToolbarModel;
}

namespace vxkmodel {

class Application;
class Model;

namespace CorrelationCommands {

// Shows the correlation menu while a correlation window is the active window, with its tools' states.
void Configure(Application& application, vexa::ui::ToolbarModel& tools);
// Runs a correlation command; false for a tool that is not one.
bool Execute(Application& application, const std::string& tool);

ErrorCode DefineCorrelationEvent(Model& model);
// Deletes the selected matrices with their sheet blocks and names; a workbook's last one takes its correlation
// sheet with it.
ErrorCode DeleteCorrelationEvent(Model& model);

}  // namespace CorrelationCommands
}  // namespace vxkmodel
