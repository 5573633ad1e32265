// The results program initialised in this test over the engine, with its main window, and helpers that set up
// result records and stand-in result windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <string>

#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>
#include <vexa/win/testing.h>

#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "server.h"

namespace vxkrslts::testing {

class ResultsWindowTest : public ::testing::Test {
 protected:
  ResultsWindowTest() {
    folder = environment.windowsDirectory() / "work";
    std::filesystem::create_directories(folder);
    const auto ini = environment.kestraIni();
    vexa::win::writeProfileString("DIRECTORIES", "Temp", folder.string(), ini);
    vexa::win::writeProfileString("DIRECTORIES", "VEXA4PERSONAL", folder.string(), ini);
    vexa::win::writeProfileString("EXCEL", "Excel32", environment.binDirectory().string(), ini);
    program.endAtOnce = [] {};
    EXPECT_EQ(server.init(), 0);
    program.resultsAvailable = 1;  // the report windows open only over results
  }
  ~ResultsWindowTest() override { vexa::ui::lockWindowUpdate(nullptr); }

  MainWindow& window() { return program.window(); }
  QMdiArea& area() { return window().childArea(); }

  // A stand-in graph window of graph index `index` on screen.
  QMdiSubWindow* openGraph(int index, const std::string& caption, int32_t variable = 0) {
    QMdiSubWindow* child = area().addSubWindow(new QLabel(QString::fromStdString(caption)));
    child->setWindowTitle(QString::fromStdString(caption));
    child->setProperty(kTagProperty, index);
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

  QApplication& application = vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  vexa::win::testing::ScriptedMessageBoxes boxes;
  vexa::win::testing::ScriptedInputBoxes inputs;
  std::filesystem::path folder;
  ResultsProgram program;
  Server server{program};
};

}  // namespace vxkrslts::testing
