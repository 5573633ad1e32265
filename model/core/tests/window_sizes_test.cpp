// Every window of the model program's frame, maximised in a frame of 1280 x 800 and of 800 x 760: the model
// tab with its inputs and outputs table, and a fit tab with its Fit Results, Fit Summary, Artist and
// Distribution windows. Each lies within the client area, and the screenshots (build/screenshots) show it.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <vexa/ui/testing.h>
#include <vexa/win/ini.h>

#include "artist_window.h"
#include "define_distribution.h"
#include "distribution.h"
#include "fit_results_window.h"
#include "fit_summary.h"
#include "fit_tab.h"
#include "frame_window.h"
#include "io_table.h"
#include "new_windows.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::ui::testing::grabToPng;
using vexa::ui::testing::settle;

class WindowSizesTest : public testing::ProgramTest {};

TEST_F(WindowSizesTest, EveryWindowFitsTheFrameAtBothSizes) {
  Application& application = initialised();
  ASSERT_EQ(application.NewProject(false), 0);
  ASSERT_EQ(application.ShowWindow(), 0);
  Project& project = *application.project();
  FrameWindow& frame = program_.frame();
  const std::filesystem::path temp = environment_.windowsDirectory() / "temp";
  std::filesystem::create_directories(temp);
  vexa::win::writeProfileString("DIRECTORIES", "Temp", temp.string(), environment_.kestraIni());
  ASSERT_EQ(WinIOTable::NewIOTableWindow(*project.IOTab()), 0);
  PTab* fit = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &fit, true, 0, true), 0);
  Distribution normal;
  normal.Default(dist_id::Normal);
  ASSERT_EQ(fit->fit()->Input().GenerateData(&normal, 200, 3), 0);
  ASSERT_EQ(fit->RunFit(0), 0);

  // Each window opened on its tab (the Fit Results window by the fit), then closed again.
  using Opened = std::function<std::function<void()>()>;
  const std::vector<std::pair<std::string, Opened>> windows = {
      {"io_table",
       [&] {
         project.IOTab()->Activate();
         return std::function<void()>([] {});
       }},
      {"fit_results",
       [&] {
         fit->Activate();
         return std::function<void()>([] {});
       }},
      {"fit_summary",
       [&] {
         auto window = NewFitSummaryWindow(*fit);
         return std::function<void()>([window] { window->CloseWindow(); });
       }},
      {"artist",
       [&] {
         auto window = NewArtistWindow(*fit);
         return std::function<void()>([window] { window->CloseWindow(); });
       }},
      {"distribution",
       [&] {
         auto window = NewDistributionWindow(*fit, 2, "=VexaNormal(10,2)");
         return std::function<void()>([window] { window->CloseWindow(); });
       }},
  };
  for (const auto& [width, height] : {std::pair{1280, 800}, {800, 760}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    frame.resize(width, height);
    settle();
    for (const auto& [name, open] : windows) {
      const std::function<void()> close = open();
      settle();
      QMdiSubWindow* front = frame.clientArea().activeSubWindow();
      ASSERT_NE(front, nullptr) << name;
      front->showMaximized();
      settle();
      EXPECT_EQ(frame.size(), QSize(width, height)) << size << " " << name << ": the frame keeps its size";
      EXPECT_TRUE(frame.clientArea().viewport()->rect().contains(front->geometry())) << size << " " << name;
      EXPECT_FALSE(grabToPng(frame, "vxkmodel_window_" + name + "_" + size).empty());
      front->showNormal();
      close();
      settle();
    }
  }
}

}  // namespace
}  // namespace vxkmodel
