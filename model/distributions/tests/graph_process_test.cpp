// A fit tab's graph in the model window over a real host (`vexa serve`, a process of its own, which creates
// this test's "VEXAModel.Server" as its add-in workbook does): the fit run's Fit Results window shows the
// comparison graph of the tab's data and its selected fit, and "Graph in Excel" makes it a chart of the active workbook through the chart
// add-in. The host saves the workbook; its chart is read back and LibreOffice opens it and prints it.
// Screenshots: build/screenshots/vxkmodel_fit_tab_graph.png, vxkmodel_graph_in_spreadsheet*.png.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QProcess>

#include <filesystem>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/files/workbook_file.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/testing.h>

#include "application.h"
#include "explorer.h"
#include "frame_window.h"
#include "fit_results_window.h"
#include "fit_tab.h"
#include "graph_view.h"
#include "model.h"
#include "model_program.h"
#include "program_fixture.h"
#include "project.h"
#include "server.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

// Runs a program found on the path; its exit code, -1 when it did not start or end within three minutes
// (LibreOffice's first start on a loaded machine can take more than one).
int RunProgram(const QString& program, const QStringList& arguments, QString& output) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  const bool ended = process.waitForStarted(60000) && process.waitForFinished(180000);
  output = QString::fromUtf8(process.readAll());
  return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class GraphProcessTest : public testing::ProgramOverHostTest {
 protected:
};

TEST_F(GraphProcessTest, AFitTabsGraphShowsItsFitAndBecomesAChartOfTheWorkbook) {
  const auto book = folder() / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
  // The host's command starts the model window attached to the host.
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"}), Variant(true));
  ASSERT_TRUE(waitUntil(
      [&] {
        return program_.application && program_.application->project() &&
               !program_.application->project()->model().explorer().Nodes().empty();
      },
      60000));
  Project& project = *program_.application->project();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  vexa::ui::testing::settle();
  Distribution gamma;
  gamma.Default(13);
  gamma.SetArgs(1, 4);
  gamma.SetArgs(2, 2.5);
  ASSERT_EQ(tab->fit()->Input().GenerateData(&gamma, 800, 7), 0);
  ASSERT_EQ(tab->RunFit(0), 0);
  vexa::ui::testing::settle();

  // The fit run opens the tab's Fit Results window on its comparison graph of the data and the selected fit.
  WinFitResults* window = nullptr;
  for (int i = 1; i <= tab->windows().Count(); ++i)
    if (tab->windows().Item(i)->Kind() == WindowKind::FitResults)
      window = static_cast<WinFitResults*>(tab->windows().Item(i));
  ASSERT_NE(window, nullptr);
  window->SetActiveGraphType(kComparisonGraph);
  GraphDefinition& definition = window->ActiveGraph();
  EXPECT_EQ(definition.Curves(1).Status, 0);
  EXPECT_EQ(definition.Curves(2).Status, 0);
  program_.frame().resize(1100, 700);
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_fit_tab_graph").empty());

  // "Graph in Excel": a new sheet "Chart1" of the active workbook with the points and the chart over them; the
  // spreadsheet's window, minimised, is shown again for it.
  constexpr int32_t kMinimized = -4140, kNormal = -4143;
  vexa::automation::put(*excel_, "WindowState", kMinimized);
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuGraph_GraphInExcel"));
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;
  EXPECT_EQ(get(*excel_, "WindowState"), Variant(kNormal));
  const auto saved = folder() / "charted.xlsx";
  call(*get(*excel_, "ActiveWorkbook").toObject(), "Close", {true, saved.string()});
  const vexa::files::WorkbookFile file = vexa::files::readWorkbookFile(saved);
  const vexa::files::ChartRecord* chart = nullptr;
  for (const auto& sheet : file.sheets)
    if (sheet.name == "Chart1" && !sheet.charts.empty()) chart = &sheet.charts.front();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->title, definition.MainTitleText());
  // The delimiters come as marker series after the curves.
  std::vector<const vexa::files::ChartSeries*> curves;
  for (const auto& series : chart->series)
    if (!series.marker) curves.push_back(&series);
  ASSERT_EQ(curves.size(), 2u) << "the data's bars and the fit";
  const GraphPointRecord& bars = definition.Curves(1).Points();
  ASSERT_EQ(curves[0]->valueCache.size(), static_cast<std::size_t>(bars.numGraphPoints));
  for (int i = 0; i < bars.numGraphPoints; ++i)
    EXPECT_EQ(curves[0]->valueCache[static_cast<std::size_t>(i)], vexa::files::CellValue(bars.points[i].y));

  // LibreOffice opens the saved workbook and prints it with its chart.
  const auto pdfFolder = folder() / "pdf";
  std::filesystem::create_directories(pdfFolder);
  const QString profile = "-env:UserInstallation=file://" + QString::fromStdString((folder() / "office").string());
  QString output;
  ASSERT_EQ(RunProgram("soffice",
                       {profile, "--headless", "--convert-to", "pdf", "--outdir",
                        QString::fromStdString(pdfFolder.string()), QString::fromStdString(saved.string())},
                       output),
            0)
      << output.toStdString();
  const auto pdf = pdfFolder / "charted.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf)) << output.toStdString();
  const auto pages = vexa::ui::testing::screenshotDirectory() / "vxkmodel_graph_in_spreadsheet";
  for (const auto& entry : std::filesystem::directory_iterator(pages.parent_path()))
    if (entry.path().filename().string().starts_with("vxkmodel_graph_in_spreadsheet"))
      std::filesystem::remove(entry.path());
  EXPECT_EQ(
      RunProgram("pdftoppm",
                 {"-png", "-r", "50", QString::fromStdString(pdf.string()), QString::fromStdString(pages.string())},
                 output),
      0)
      << output.toStdString();
}

}  // namespace
}  // namespace vxkmodel
