// Opening a report window on request: filled when its contents are stale, placed like the window the user
// came from (400 twips lower for a new one), and hidden rather than unloaded when the user closes it.
#pragma once

#include <string>

namespace vxkrslts {

struct ResultsProgram;
class ResultWindow;

// Window geometry in twips inside the main window's client area.
struct WindowGeometry {
  double top = 0, left = 0, height = 0, width = 0;
};
WindowGeometry GeometryOf(const ResultWindow& window);
void SetGeometry(ResultWindow& window, const WindowGeometry& geometry);

// The report window of the tool id ("ID_Statistics" ... "ID_Scenarios"); `offset` places a new window 400
// twips below the reference, `unloadActive` closes the active window first, `position` places the window.
// Ignored while another one is being placed and before any results exist.
void ShowReportWindow(ResultsProgram& program, const std::string& toolId, bool offset, bool unloadActive,
                      bool position);
// Fills the report window of the tool id with the current results and pushes it on the activation list.
void FillReportWindow(ResultsProgram& program, const std::string& toolId);
// Hides the window and takes it out of the Window menu.
void HideReportWindow(ResultsProgram& program, ResultWindow& window);

}  // namespace vxkrslts
