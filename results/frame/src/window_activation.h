// The order in which the result windows were last activated, the main window's Window menu with its check
// mark on the active window, and what a result window does when it is activated.
#pragma once

#include <string>

namespace vxkrslts {

struct ResultsProgram;
class ResultWindow;

// Moves the window to the end of the activation list; a window not in it adds an entry.
void PushWindowActivation(ResultsProgram& program, ResultWindow* window, bool isNew);
// Takes the window's entry out of the list (nothing for a window without one).
void RemoveWindowActivation(ResultsProgram& program, ResultWindow* window);
// Checks the Window menu's entry of the caption and unchecks the others; the caption is cleared.
void MarkActiveWindow(ResultsProgram& program, std::string& caption);
// The Window menu: the four fixed tools, then one entry per shown child window ("&n caption"), at most nine,
// and "&More Windows..." for a tenth.
void RebuildWindowMenu(ResultsProgram& program);
// Removes the tools "ID_Window1" to "ID_Window50" from the toolbar control.
void RemoveWindowTools(ResultsProgram& program);
// The activation event of a result window.
void ResultWindowActivated(ResultsProgram& program, ResultWindow& window);

}  // namespace vxkrslts
