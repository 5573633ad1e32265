/*
 * Tells result windows apart by what can be read off the child window itself. The title is matched
 * against the fixed report captions, then searched for the word that marks a graph, whose index
 * comes from the window's tag property. The resulting kind is also the index into the caption and
 * tool table, so the order of that table must follow the enum.
 */
#include "result_window_kinds.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <array>
#include <cctype>

namespace vxkrslts {
namespace {

struct ReportWindow {
  const char* caption;
  const char* tool;
};
constexpr std::array<ReportWindow, 5> kReports = {{
    {"Summary Statistics", "ID_NewStatisticsWindow"},
    {"Detailed Statistics", "ID_NewDetailedStatisticsWindow"},
    {"Data", "ID_NewDataWindow"},
    {"Sensitivity Analysis", "ID_NewSensitivityWindow"},
    {"Scenario Analysis", "ID_NewScenariosWindow"},
}};
constexpr char kConvergenceCaption[] = "Convergence Monitor";

}  // namespace

std::string ReportCaption(int16_t kind) {
  if (kind == kConvergenceWindow) return kConvergenceCaption;
  return kind >= 0 && kind < static_cast<int16_t>(kReports.size()) ? kReports[kind].caption : "";
}

std::string ReportTool(int16_t kind) {
  return kind >= 0 && kind < static_cast<int16_t>(kReports.size()) ? kReports[kind].tool : "";
}

bool IsGraphCaption(const std::string& caption) {
  std::string upper = caption;
  // The unsigned char parameter keeps toupper defined for bytes above 127, which a signed char
  // would pass as negative numbers.
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper.find("GRAPH") != std::string::npos;
}

int32_t WindowTag(const QMdiSubWindow& window) { return window.property(kTagProperty).toInt(); }

int16_t ResultWindowKindOf(const QMdiSubWindow& window) {
  const std::string caption = window.windowTitle().toStdString();
  // The loop starts at -2 and so passes through kEmptySlot, whose caption is empty; the empty
  // check below keeps it from matching.
  for (int16_t kind = kConvergenceWindow; kind < static_cast<int16_t>(kReports.size()); ++kind) {
    const std::string report = ReportCaption(kind);
    // A copy of a report window carries its caption, ":" and a number.
    if (!report.empty() && (caption == report || caption.starts_with(report + ":"))) return kind;
  }
  // A graph window tagged 3 gives kind 5 + 3 = 8.
  if (IsGraphCaption(caption)) return static_cast<int16_t>(kFirstGraphWindow + WindowTag(window));
  return kEmptySlot;
}

QMdiSubWindow* FindChildWindow(QMdiArea& area, const std::string& caption) {
  const QString title = QString::fromStdString(caption);
  QMdiSubWindow* hidden = nullptr;
  for (QMdiSubWindow* child : area.subWindowList()) {
    if (child->windowTitle() != title) continue;
    if (child->isVisible()) return child;
    if (!hidden) hidden = child;
  }
  return hidden;
}

}  // namespace vxkrslts
