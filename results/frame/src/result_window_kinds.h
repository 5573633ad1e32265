// The result windows as the sheet tabs and the tree's commands tell them apart: report windows by their exact
// captions, the convergence window, graph windows by "GRAPH" in the upper-cased caption with their graph
// index in the window's tag. A window keeps its tag and grid cursor as properties of the child window.
#pragma once

#include <cstdint>
#include <string>

class QMdiArea;
class QMdiSubWindow;

namespace vxkrslts {

enum ResultWindowKind : int16_t {
  kConvergenceWindow = -2,
  kEmptySlot = -1,
  kSummaryWindow = 0,
  kDetailedWindow = 1,
  kDataWindow = 2,
  kSensitivityWindow = 3,
  kScenariosWindow = 4,
  kFirstGraphWindow = 5,  // 5 + graph index
};

inline constexpr char kTagProperty[] = "tag";
inline constexpr char kActiveRowProperty[] = "activeRow";
inline constexpr char kActiveColProperty[] = "activeCol";
// What a graph window graphs: variable (outputs first, then inputs), graph type, display and style.
inline constexpr char kGraphVariableProperty[] = "graphVariable";
inline constexpr char kGraphTypeProperty[] = "graphType";
inline constexpr char kGraphDisplayProperty[] = "displayUsing";
inline constexpr char kGraphStyleProperty[] = "graphStyle";
inline constexpr char kGraphOffPopupProperty[] = "excludeFromPopup";

// The caption of report window kind 0 to 4 or of the convergence window; empty for another kind.
std::string ReportCaption(int16_t kind);
// The tool that opens report window kind 0 to 4; empty for another kind.
std::string ReportTool(int16_t kind);
// The kind of a window; kEmptySlot for a window of none of them.
int16_t ResultWindowKindOf(const QMdiSubWindow& window);
bool IsGraphCaption(const std::string& caption);
int32_t WindowTag(const QMdiSubWindow& window);

// The child window with this caption, visible ones first; null when none.
QMdiSubWindow* FindChildWindow(QMdiArea& area, const std::string& caption);

}  // namespace vxkrslts
