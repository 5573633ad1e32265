// The menu and toolbar tools of the model window: their layout, the states that the current project, tab,
// window and selection give them, the dispatcher that turns a tool's name into its operation, and the key
// handler shared by the window's controls.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::ui {
class ToolbarModel;
}

namespace vxkmodel {

class Application;

namespace Commands {

// The bands and tools of the model window.
void BuildMenus(vexa::ui::ToolbarModel& tools);
// Sets every tool's enabled, ticked, visible and caption state; with skipWhenChildActive (a child window
// ending) nothing changes while a child window of a known kind is active.
void ConfigureAllInterfaceElements(Application& application, bool skipWhenChildActive);
// A tool's name, with "_#" and a number for the entries of a list; names that match no command do nothing.
void ExecuteCommand(Application& application, const std::string& tool);
// Key-down (isKeyUp 0) and key-up (1) of the window's controls: keyCode the key's Windows code (a letter or
// digit is its upper-case character), shift 1 Shift, 2 Ctrl, 4 Alt added. Keys the handler does not use go to
// the toolbar control's shortcuts. True when the key was handled, and then keyCode and shift are 0.
bool HandleKey(Application& application, int isKeyUp, int& keyCode, int& shift);
// The model menu as a pop-up beside the explorer's node.
void ShowModelPopupMenu(Application& application, const std::string& anchorNode);
// The model menu closed and its chosen command has run: the selection of a menu opened from the inputs and
// outputs table is the explorer's again.
void ModelPopupMenuClosed(Application& application);

}  // namespace Commands
}  // namespace vxkmodel
