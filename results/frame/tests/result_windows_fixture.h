// A results program in this process with its main window on the offscreen platform, initialised over the
// engine in a Windows directory of its own, and results of two outputs in one range and two inputs for the
// result windows to show.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <string>

#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "server.h"

namespace vxkrslts {

class ResultWindowsTest : public ::testing::Test {
 protected:
  ResultWindowsTest() {
    folder = environment.windowsDirectory() / "work";
    std::filesystem::create_directories(folder);
    const auto ini = environment.kestraIni();
    vexa::win::writeProfileString("DIRECTORIES", "Temp", folder.string(), ini);
    vexa::win::writeProfileString("DIRECTORIES", "VEXA4PERSONAL", folder.string(), ini);
    vexa::win::writeProfileString("EXCEL", "Excel32", environment.binDirectory().string(), ini);
    program.endAtOnce = [] {};
    EXPECT_EQ(server.init(), 0);
    program.window().resize(900, 700);
    program.window().show();
  }
  ~ResultWindowsTest() override { vexa::ui::lockWindowUpdate(nullptr); }

  // Two outputs in the range "Totals" and two inputs, one simulation of 100 iterations.
  void fillResults() {
    program.resultsAvailable = 1;
    program.settings.Simulations = program.SimulationCount = 1;
    program.settings.Iterations = program.IterationCount = 100;
    ResultLists& l = program.lists;
    l.OutputCount = 2;
    l.InputCount = 2;
    l.OutputRangeCount = 1;
    l.outputs.resize(3);
    l.inputs.resize(3);
    for (int i = 1; i <= 2; ++i) {
      OutputResultRecord& o = l.outputs[i];
      o.Name = "Profit " + std::to_string(i);
      o.Cell = "D" + std::to_string(4 + i);
      o.RangeNumber = 1;
      o.RangeName = "Totals";
      o.SimMean = {0, 10.0F * i};
      InputResultRecord& in = l.inputs[i];
      in.Name = "Price " + std::to_string(i);
      in.Cell = "B" + std::to_string(i);
      in.SimMean = {0, 2.0F * i};
    }
  }

  // The report window of that kind in the main window, shown and active.
  ReportWindow& openReportWindow(ResultWindowKind kind) {
    ResultWindow& frame = *ReportFrame(program, kind);
    frame.show();
    program.window().childArea().setActiveSubWindow(&frame);
    return *frame.report();
  }

  // A new graph of output 1 in its own window, shown, active and current.
  GraphWindow& openGraph(int16_t graphType) {
    GraphWindows& graphs = program.graphWindows();
    const int32_t index = graphs.createGraphWindow(-1);
    graphs.definitions().commitGraph(index);
    graphs.showGraph(index, graphs::kOutputVariable, 1, 0, graphType);
    GraphWindow& graph = *graphs.window(index);
    program.window().childArea().setActiveSubWindow(ChildFrame(graph));
    return graph;
  }

  QApplication& application = vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  vexa::win::testing::ScriptedMessageBoxes boxes;
  std::filesystem::path folder;
  ResultsProgram program;
  Server server{program};
};

}  // namespace vxkrslts
