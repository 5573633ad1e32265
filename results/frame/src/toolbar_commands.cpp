// The main window's commands, dispatched by tool name: commands on the workbook model go to the add-in
// workbook through the command path; real-time display, pause, stop, convergence, views and help are carried
// out here; report windows, the Window menu and its dialogs have files of their own.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cctype>
#include <map>
#include <string_view>

#include <vexa/ui/guide.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "error_reporter.h"
#include "host_link.h"
#include "main_window.h"
#include "report_windows.h"
#include "reports_to_worksheet.h"
#include "result_clipboard.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "run_display.h"
#include "sensitivity_graphs.h"
#include "show_results.h"
#include "statistics_windows.h"
#include "tool_states.h"
#include "tree_commands.h"
#include "window_menu.h"

namespace vxkrslts {
namespace {

const std::map<std::string, HostCommand>& HostCommandTools() {
  static const std::map<std::string, HostCommand> tools = {
      {"ID_FileNew", HostCommand::New},
      {"ID_VexaOpen", HostCommand::Open},
      {"ID_VexaSave", HostCommand::Save},
      {"ID_VexaExit", HostCommand::Exit},
      {"ID_SimSettings", HostCommand::SimulationSettings},
      {"ID_VexaSimulate", HostCommand::AsyncStartSimulation},
      {"mnuModel_ListOutputsAndInputs", HostCommand::ListOutputsAndInputs},
      {"ID_ShowExcelWindow", HostCommand::ShowExcelWindow},
      {"ID_ShowModelWindow", HostCommand::ShowModelWindow},
      {"mnuResults_ReportSettings", HostCommand::ReportSettings},
  };
  return tools;
}

// The report kind that a "New ... Window" tool opens, -1 for another tool.
int NewReportKind(const std::string& tool) {
  for (int kind = 0; kind < kReportKinds; ++kind)
    if (tool == kNewReportTools[kind]) return kind;
  return -1;
}

// "ID_Window" followed by the entry's number.
bool IsWindowMenuEntry(const std::string& tool) {
  constexpr std::string_view prefix = "ID_Window";
  return tool.size() > prefix.size() && tool.starts_with(prefix) &&
         std::isdigit(static_cast<unsigned char>(tool[prefix.size()]));
}

// Fill Down of the summary list, Fill Right of the detailed grid and Print of the active report window;
// Print of the active graph window.
void ReportWindowCommand(ResultsProgram& program, const std::string& tool) {
  ResultWindow* active = ActiveResultWindow(program);
  if (active && active->isGraph() && tool == "ID_VexaPrint" && active->caption().find("Graph") != std::string::npos)
    program.graphWindows().printGraph(active->graphIndex(), active);
  if (!active || !active->isReport()) return;
  if (tool == "ID_VexaPrint")
    PrintReportWindow(program, *active);
  else if (tool == "ID_FillDown" && active->kind() == kSummaryWindow)
    FillDownSummaryList(program);
  else if (tool == "ID_FillRight" && active->kind() == kDetailedWindow)
    FillRightDetailedGrid(program);
}

// The active graph window's export, or none when the active window is no graph window.
GraphExport ActiveGraphExport(ResultsProgram& program) {
  ResultWindow* active = ActiveResultWindow(program);
  if (!active || !active->isGraph()) return {};
  return [&program, index = active->graphIndex()](const std::filesystem::path& file) {
    return program.graphWindows().exportGraph(index, file);
  };
}

}  // namespace

void MainWindow::onToolClicked(const std::string& tool) {
  ResultsProgram& p = program_;
  // The program's own changes of the toolbar.
  if (p.windows.toolEventsDropped()) return;
  commandRunningWithLiveTimers_ = timers_.realTimeUpdate.enabled();
  SuspendLiveTimers(p);
  if (tipShown()) removeTipMessage();
  auto& model = tools();
  const auto checked = [&](const char* name) { return model.tool(name) && model.tool(name)->checked; };

  // Save As asks for the name here, whatever window is active: it exports an active graph, else writes the
  // results (the host's Save writes them only beside the book).
  const GraphExport activeGraph = ActiveGraphExport(p);
  if (tool == "ID_SaveAs" || tool == "ID_VexaSaveAs") {
    SaveResultsAsCommand(p, this, activeGraph);
  } else if (auto command = HostCommandTools().find(tool); command != HostCommandTools().end()) {
    // The spreadsheet's Save calls this program's server back to write the results; a failure there would reach
    // the user only as the macro's False.
    p.failedSaveError = 0;
    RunHostCommand(p.host, command->second, p.simulationStartRequested, p.ProgramTitle);
    if (p.failedSaveError != 0) ReportError(p, kSaveResultsPlace, p.failedSaveError);
  } else if (const int report = NewReportKind(tool); report >= 0) {
    if (tool == "ID_NewSensitivityWindow") p.windows.sensitivityOutput = -1;
    ShowReportWindow(p, kReportToolIds[report], true, false, true);
  } else if (tool == "ID_VexaResults") {
    ShowResults(p);
  } else if (tool == "ID_SummaryGraph") {
    // The summary graph of the selected output's range, until the graph command draws graphs of its own.
    p.windows.activeWindowIsGraph = false;
    ShowSummaryGraph(p);
    treeCommands().resetTreePopupStatus();
  } else if (tool == "ID_Copy") {
    CopyToClipboard(p);
  } else if (tool == "ID_Paste") {
    PasteFromClipboard(p);
  } else if (tool == "ID_rtOnOff") {
    if (p.liveUpdatesWanted != 0) {
      p.liveUpdatesWanted = 0;
      RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, int32_t(0));
      model.setChecked(tool, false);
    } else {
      p.liveUpdatesWanted = -1;
      model.setBandVisible("RealTimeToolbar", true);
      model.setChecked(tool, true);
      if (!checked("ID_PauseSimulation"))
        RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, toolNumber("ID_rtIterVal"));
    }
    toolbar_->recalcLayout();
  } else if (tool == "ID_PauseSimulation") {
    if (checked("ID_PauseSimulation")) {
      model.setChecked(tool, false);
      enableControlsOnEndSimPause();
    } else {
      model.setChecked(tool, true);
      disableControlsOnSimPause();
    }
  } else if (tool == "ID_StartSimulation") {
    if (checked("ID_PauseSimulation")) {
      model.setChecked("ID_PauseSimulation", false);
      enableControlsOnEndSimPause();
    }
  } else if (tool == "ID_StopSimulation") {
    disableControlsOnSimPause();
    const int answer = vexa::win::messageBox(
        "Stop Simulation?", "VEXA", vexa::win::MB_OKCANCEL | vexa::win::MB_ICONQUESTION | vexa::win::MB_SYSTEMMODAL);
    enableControlsOnEndSimPause();
    if (answer == vexa::win::IDOK)
      RESULTS_ENGINE(p.engine, VXK4_StopSimulation, int16_t(0), p.EngineHandle, int16_t(1), int16_t(1));
  } else if (tool == "ID_ConvergenceMonitor") {
    RunSettings& s = p.settings;
    if (s.convergenceInterval >= 1 && !checked("ID_ConvergenceMonitor")) {
      s.monitorConvergence = 1;
      timers_.convergenceTimer.setEnabled(true);
      RESULTS_ENGINE(p.engine, VXK_ConvergenceTestFreq, int32_t(0), int16_t(1),
                     static_cast<int32_t>(s.convergenceInterval));
      ResultWindow& convergence = ConvergenceFrame(p);
      GiveDefaultPlace(p, convergence);
      convergence.show();
      childArea_->setActiveSubWindow(&convergence);
      model.setChecked(tool, true);
    } else {
      s.monitorConvergence = 0;
      timers_.convergenceTimer.setEnabled(false);
      p.convergenceWanted = 0;
      RESULTS_ENGINE(p.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(1), int16_t(2));
      RESULTS_ENGINE(p.engine, VXK_ConvergenceTestFreq, int32_t(0), int16_t(1), int32_t(0));
      model.setChecked(tool, false);
    }
    toolbar_->recalcLayout();
  } else if (tool == "ID_FillDown" || tool == "ID_FillRight" || tool == "ID_VexaPrint") {
    ReportWindowCommand(p, tool);
  } else if (tool == "ID_Filter") {
    ShowFilterDialog(p);
  } else if (tool == "ID_ReportsToWorksheet") {
    // The reports and their place are those of the report settings, which the add-in workbook hands over; without
    // a spreadsheet to ask, the command says itself that there is none.
    if (!RunHostCommand(p.host, HostCommandMacro(HostCommand::GenerateReports), false, p.ProgramTitle))
      RunReportsToWorksheet(p, Views(p).worksheetReports);
  } else if (tool == "ID_GraphNow") {
    GraphCommand(p);
  } else if (tool == "ID_FilterNow") {
    FilterNow(p);
  } else if (tool == "ID_ViewToolbars") {
    const bool shown = !checked("ID_ViewToolbars");
    model.setChecked(tool, shown);
    for (const char* band : {"GraphToolbar", "MainVexaToolbar", "NewReportWindowToolbar"})
      model.setBandVisible(band, shown);
    toolbar_->recalcLayout();
  } else if (tool == "ID_ViewExplorer") {
    model.setChecked(tool, !checked("ID_ViewExplorer"));
    treePanel_->setVisible(checked("ID_ViewExplorer"));
  } else if (tool == "ID_ViewStatusBar") {
    model.setChecked(tool, !checked("ID_ViewStatusBar"));
    statusBar_->setVisible(checked("ID_ViewStatusBar"));
  } else if (tool == "ID_Cascade") {
    Arrange_All(p);
  } else if (tool == "ID_Tile") {
    Arrange_Graphs(p);
  } else if (tool == "ID_MoreWindows") {
    activateWindowFromDlgMoreWindows(p);
  } else if (tool == "ID_MoveOrCopyWindow") {
    moveOrCopyWindowToNewSheet(p);
  } else if (tool == "ID_HowDoI") {
    (void)vexa::ui::openGuidePage("results.html", p.ProgramTitle);
  } else if (tool == "mnuHelp_AtVexaHelp") {
    (void)vexa::ui::openGuidePage("results.html", p.ProgramTitle);
  } else if (tool == "mnuHelp_OnlineManual") {
    (void)vexa::ui::openGuidePage("results.html", p.ProgramTitle);
  } else if (tool == "mnuHelp_PDFHelp") {
    (void)vexa::ui::openGuidePage("distributions-and-fitting.html", p.ProgramTitle);
  } else if (tool.find("mnuView_Toolbars_List_#") != std::string::npos) {
    const int index = std::stoi(tool.substr(tool.find('#') + 1));
    if (index >= 0 && index < static_cast<int>(model.bands().size())) {
      const vexa::ui::Band& band = model.bands()[index];
      model.setBandVisible(band.name, !band.visible);
    }
    toolbar_->recalcLayout();
  } else if (tool == "mnuView_Toolbars_Reset") {
    toolbar_->loadLayout(defaultToolbarLayout_);
    addToolbarItemsAndDefaultText();
    SetResultToolsEnabled(p, p.resultsAvailable != 0);
    QMdiSubWindow* active = childArea_->activeSubWindow();
    if (active && !active->windowTitle().contains("Graph")) DisableGraphTools(p);
  } else if (tool == "mnuView_Toolbars_Customize") {
    toolbar_->showCustomizeDialog();
  }
  if (IsWindowMenuEntry(tool)) {
    activateWindowFromMenu(p, model.tool(tool)->caption);
  } else if (tool.starts_with("ID_TreePopupMenu") && model.tool(tool)) {
    activateWindowFromMenu(p, "1 " + model.tool(tool)->caption);
  }
  // The graph commands, which hear the tool after this, graph a pop-up's selection once.
  p.windows.popupSelectionTool = p.windows.popupSelectionActive ? tool : std::string();
  p.windows.popupSelectionActive = false;
  ResumeLiveTimers(p);
  commandRunningWithLiveTimers_ = false;
}

}  // namespace vxkrslts
