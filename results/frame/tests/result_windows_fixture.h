// A results program in this process with its main window on the offscreen platform, initialised over the
// engine in a Windows directory of its own; results of two outputs in one range and two inputs for the result
// windows to show, and the windows opened as the commands open them.
#pragma once

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <string>
#include <vector>

#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "main_window.h"
#include "program_fixture.h"
#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {

class ResultWindowsTest : public testing::ProgramFixture {
 protected:
  ResultWindowsTest() { EXPECT_EQ(server->init(), 0); }

  MainWindow& window() { return program.window(); }
  QMdiArea& area() { return window().childArea(); }
  // The main window on screen at a size that holds the result windows.
  void showWindow() {
    window().resize(900, 700);
    window().show();
  }

  // Two outputs in the range "Totals" and two inputs, one simulation of 100 iterations.
  void fillResults() {
    program.resultsAvailable = 1;
    program.settings.Simulations = program.SimulationCount = 1;
    program.settings.Iterations = program.IterationCount = 100;
    ResultLists& l = program.lists;
    l.OutputCount = 2;
    l.InputCount = 2;
    l.OutputRangeCount = 1;
    l.RangeMemberLists = {"", "1#2#"};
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

  // A graph window of graph index `index` for `variable` (outputs first, then inputs) on screen and active.
  ResultWindow* openGraph(int index, const std::string& caption, int32_t variable = 0) {
    GraphWindows& graphs = program.graphWindows();
    graphs.createGraphWindow(index);
    ResultWindow* child = ChildFrame(*graphs.window(index));
    child->setWindowTitle(QString::fromStdString(caption));
    child->setProperty(kGraphVariableProperty, variable);
    child->resize(240, 160);
    child->show();
    area().setActiveSubWindow(child);
    return child;
  }
  // The captions of the child windows on screen, in the order they were created.
  std::vector<std::string> shownCaptions() {
    std::vector<std::string> captions;
    for (QMdiSubWindow* child : area().subWindowList())
      if (child->isVisible()) captions.push_back(child->windowTitle().toStdString());
    return captions;
  }
  void shoot(const std::string& name) {
    vexa::ui::testing::settle();
    EXPECT_FALSE(vexa::ui::testing::grabToPng(window(), name).empty());
  }

  vexa::win::testing::ScriptedInputBoxes inputs;
};

}  // namespace vxkrslts
