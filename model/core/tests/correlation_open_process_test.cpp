// The correlation window as a user reaches it in `vexa open`: the model window shown from the host's menu,
// the book's inputs listed, three of them selected in the explorer and correlated, coefficients typed into the
// window's grid and applied. The host's workbook then holds the matrix, and the add-in's next scan reads it
// back into the window of the same matrix. The model program runs in a process of its own (started by the
// add-in workbook); its windows are reached through their probe (vexa/ui/process_probe.h).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "program_folders.h"

namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::readFile;
using vexa::ui::testing::snapshotGrid;
using vexa::ui::testing::waitUntil;

using vexa::ui::testing::application;

class CorrelationOpenProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    vxkrslts::testing::InstallProgramFolders(environment_);
    probe_.emplace(environment_.windowsDirectory() / "probe");
  }

  // The model program's windows: the host's probe shares the folder, and a snapshot for any process may come
  // from either (and both write its pictures).
  std::string Snapshot(const std::string& name) {
    if (!modelProcess_)
      modelProcess_ = call(*vexa::automation::createObject("VEXAModel.Server"), "GetProcessID").toInt32();
    const std::optional<std::string> answer = probe_->snapshot(name, modelProcess_);
    EXPECT_TRUE(answer) << name;
    return answer.value_or(std::string());
  }

  // The host's macro, run once the host answers on the bus.
  bool Run(const std::string& macro) {
    return waitUntil(
        [&] {
          try {
            if (!excel_) excel_ = vexa::automation::getObject("Excel.Application");
            return call(*excel_, "Run", {"Vexa.xla!" + macro}) == Variant(true);
          } catch (const vexa::automation::AutomationError&) {
            return false;
          }
        },
        60000);
  }

  std::string Formula(const std::string& sheet, const std::string& cell) {
    auto book = get(*excel_, "Workbooks", {std::string("corr.csv")}).toObject();
    return get(*get(*get(*book, "Worksheets", {sheet}).toObject(), "Range", {cell}).toObject(), "Formula").toString();
  }

  vexa::win::testing::TestEnvironment environment_;
  std::optional<vexa::ui::testing::ProbeClient> probe_;
  std::shared_ptr<vexa::automation::Dispatch> excel_;
  long modelProcess_ = 0;
};

TEST_F(CorrelationOpenProcessTest, AMatrixTypedInTheModelWindowReachesTheWorkbookAndIsReadBack) {
  const auto book = environment_.windowsDirectory() / "corr.csv";
  std::ofstream(book) << "\"=VexaUniform(0,1,VexaName(\"\"X1\"\"))\",\"=VexaOutput(\"\"Sum\"\")+A1+A2+A3\"\n"
                         "\"=VexaUniform(0,1,VexaName(\"\"X2\"\"))\"\n"
                         "\"=VexaUniform(0,1,VexaName(\"\"X3\"\"))\"\n";
  QProcess host;
  QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
  variables.insert("VEXA_UI_PROBE", QString::fromStdString(probe_->folder().string()));
  host.setProcessEnvironment(variables);
  host.setProcessChannelMode(QProcess::ForwardedChannels);
  host.start(VEXA_PROGRAM, {"open", QString::fromStdString(book.string())});
  ASSERT_TRUE(host.waitForStarted(60000));

  // The host's menu shows the model window, which lists the book the first time. (A second listing asked for
  // here would still be on its way when the explorer's nodes show, and would ask to close the correlation
  // window opened meanwhile.)
  ASSERT_TRUE(Run("VexaCommand_ShowModelWindow"));
  const std::string input = "input:1:'[corr.csv]corr'!A";
  EXPECT_EQ(probe_->act("correlate",
                        "select\t" + input + "1\nalso\t" + input + "2\nalso\t" + input + "3\n" +
                            "click\tmnuModel_DefineCorrelation\n",
                        60000),
            "ok");
  EXPECT_EQ(probe_->act("type",
                        "cell\tSpreadMatrix\t1\t2\t0.5\ncell\tSpreadMatrix\t1\t3\t0.25\n"
                        "cell\tSpreadMatrix\t2\t3\t-0.2\n",
                        60000),
            "ok");
  // The window opens and takes the typing as its events come: the grid is read once it holds the matrix.
  std::vector<std::vector<std::string>> typed;
  std::string shot;
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        shot = "typed-" + std::to_string(++k);
        typed = snapshotGrid(Snapshot(shot), "SpreadMatrix");
        return typed.size() == 4u && typed[1].size() == 4u && typed[1][2] == "0.500" && typed[2].size() == 4u &&
               typed[2][3] == "-0.200";
      },
      60000))
      << readFile(probe_->folder() / "boxes.txt");
  EXPECT_EQ(typed[0][0], "NewMatrix (3x3)");
  EXPECT_EQ(typed[1], (std::vector<std::string>{"corr!A1\\nX1", "1.000", "0.500", "0.250"})) << "symmetric";
  std::error_code error;
  std::filesystem::copy_file(probe_->folder() / (shot + "-1.png"),
                             vexa::ui::testing::screenshotDirectory() / "vxkmodel_correlation_open.png",
                             std::filesystem::copy_options::overwrite_existing, error);
  EXPECT_FALSE(error);

  // Applied: the inputs name the matrix, and the correlation sheet holds it under its defined name.
  EXPECT_EQ(probe_->act("apply", "press\tCommandApply\n", 60000), "ok");
  EXPECT_EQ(Formula("corr", "A2"), "=VexaUniform(0,1,VexaName(\"X2\"),VexaCorrmat(NewMatrix,2))");
  auto workbook = get(*excel_, "Workbooks", {std::string("corr.csv")}).toObject();
  EXPECT_EQ(get(*get(*workbook, "Names", {std::string("NewMatrix")}).toObject(), "RefersTo").toString(),
            "='Vexa Correlations'!$C$5:$E$7");
  auto sheet = get(*workbook, "Worksheets", {std::string("Vexa Correlations")}).toObject();
  EXPECT_EQ(get(*get(*sheet, "Range", {std::string("C6")}).toObject(), "Value").toDouble(), 0.5);

  // Saved and opened again, the sheet carries its look: the header row, the block of rows 2 to 8 with the
  // description in B3 and the matrix with its headings in B4:E7.
  const auto saved = environment_.windowsDirectory() / "corr-formatted.xlsx";
  call(*workbook, "SaveCopyAs", {saved.string()});
  auto reopened = call(*get(*excel_, "Workbooks").toObject(), "Open", {saved.string()}).toObject();
  auto sheetBack = get(*reopened, "Worksheets", {std::string("Vexa Correlations")}).toObject();
  struct Look {
    const char* range;
    const char* object;  // "" for the range itself
    int32_t edge;        // of Borders
    const char* property;
    Variant expected;
  };
  constexpr int32_t silver = 192 + 192 * 256 + 192 * 65536, white = 0xFFFFFF,
                    lightYellow = 255 + 255 * 256 + 192 * 65536;
  constexpr int32_t thick = 4, thin = 2, continuous = 1, doubleLine = -4119, centre = -4108;
  constexpr int32_t left = 7, top = 8, bottom = 9, right = 10, insideVertical = 11, insideHorizontal = 12;
  const std::vector<Look> looks = {
      {"A:A", "", 0, "ColumnWidth", Variant(4.0)},
      {"B:IV", "", 0, "ColumnWidth", Variant(22.0)},
      {"1:1", "Interior", 0, "Color", Variant(silver)},
      {"1:1", "Font", 0, "Bold", Variant(true)},
      {"1:1", "Font", 0, "Size", Variant(14.0)},
      {"1:1", "Borders", bottom, "Weight", Variant(thick)},
      {"A2:A8", "Interior", 0, "Color", Variant(white)},
      {"F2:IV8", "Interior", 0, "Color", Variant(white)},
      {"B2:E3", "Interior", 0, "Color", Variant(white)},
      {"A8:IV8", "Borders", bottom, "Weight", Variant(thick)},
      {"B3", "Font", 0, "Bold", Variant(true)},
      {"B3", "Font", 0, "Size", Variant(10.0)},
      {"B3", "", 0, "NumberFormat", Variant("@")},
      {"B4:E7", "Font", 0, "Size", Variant(8.0)},
      {"B4:E7", "Font", 0, "Bold", Variant(false)},
      {"4:7", "", 0, "RowHeight", Variant(32.0)},
      {"8:8", "", 0, "RowHeight", Variant(15.0)},
      {"B4:E7", "", 0, "HorizontalAlignment", Variant(centre)},
      {"B4:E7", "", 0, "VerticalAlignment", Variant(centre)},
      {"C5:E7", "Borders", insideHorizontal, "Weight", Variant(thin)},
      {"C5:E7", "Borders", insideVertical, "LineStyle", Variant(continuous)},
      {"B4:E7", "Borders", left, "Weight", Variant(thick)},
      {"B4:E7", "Borders", top, "Weight", Variant(thick)},
      {"B4:E7", "Borders", bottom, "Weight", Variant(thick)},
      {"B4:E7", "Borders", right, "Weight", Variant(thick)},
      {"B4:E4", "Interior", 0, "Color", Variant(silver)},
      {"B4:B7", "Interior", 0, "Color", Variant(silver)},
      {"C4:E4", "", 0, "NumberFormat", Variant("@")},
      {"B5:B7", "", 0, "WrapText", Variant(true)},
      {"B4:E4", "Borders", bottom, "LineStyle", Variant(doubleLine)},
      {"B4:B7", "Borders", right, "LineStyle", Variant(doubleLine)},
      {"C5:E7", "Interior", 0, "Color", Variant(lightYellow)},
      {"C5:E7", "Borders", insideHorizontal, "Color", Variant(int32_t(0))},
      // Only the coefficients take edits on the protected sheet.
      {"C5:E7", "", 0, "Locked", Variant(false)},
      {"B4:E4", "", 0, "Locked", Variant(true)},
  };
  for (const Look& look : looks) {
    auto target = get(*sheetBack, "Range", {std::string(look.range)}).toObject();
    if (*look.object)
      target = look.edge ? get(*target, look.object, {look.edge}).toObject() : get(*target, look.object).toObject();
    EXPECT_EQ(get(*target, look.property), look.expected) << look.range << " " << look.object << " " << look.property;
  }
  EXPECT_EQ(get(*get(*sheetBack, "Range", {std::string("C4")}).toObject(), "Value").toString(), "corr!A1\nX1");
  EXPECT_EQ(get(*sheetBack, "ProtectContents"), Variant(true));
  // Another reader of the format sees the same look.
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import sys, openpyxl\n"
                "ws = openpyxl.load_workbook(sys.argv[1])['Vexa Correlations']\n"
                "print(ws['A1'].fill.fgColor.rgb, ws['A1'].font.b, ws['C5'].fill.fgColor.rgb,\n"
                "      ws['C5'].protection.locked, ws['B4'].border.bottom.style,\n"
                "      ws.row_dimensions[5].height, ws.column_dimensions['B'].width, ws.protection.sheet)\n",
                QString::fromStdString(saved.string())});
  ASSERT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.readAllStandardOutput().toStdString(), "FFC0C0C0 True FFFFFFC0 False double 32.0 22.0 True\n")
      << python.readAllStandardError().toStdString();
  call(*reopened, "Close", {false});

  // In a new project, what the scan reads from the workbook alone: the matrix opens from its explorer node
  // with what was typed. (The node shows only once the scan is done.)
  EXPECT_EQ(probe_->act("close", "click\tmnuFile_Close\n", 60000), "ok");
  ASSERT_TRUE(Run("VexaCommand_ListOutputsAndInputs"));
  EXPECT_EQ(probe_->act("reopen", "select\tcorrelation:corr.csv!NewMatrix\nclick\tmnuModel_DefineCorrelation\n", 60000),
            "ok");
  // The click opens the window when the program next gets to it, so the snapshot waits for its grid.
  std::vector<std::vector<std::string>> read;
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        read = snapshotGrid(Snapshot("reopened-" + std::to_string(++k)), "SpreadMatrix");
        return read.size() == 4u;
      },
      60000))
      << read.size();
  EXPECT_EQ(read[2], (std::vector<std::string>{"corr!A2\\nX2", "0.500", "1.000", "-0.200"}));
  EXPECT_EQ(read[3], (std::vector<std::string>{"corr!A3\\nX3", "0.250", "-0.200", "1.000"}));
  EXPECT_EQ(readFile(probe_->folder() / "boxes.txt"), "")
      << "no message: the matrix lives in the workbook, so closing the project discards nothing";

  // No run started the results program: the host is closed as its user closes it, and the model program
  // ends with it.
  try {
    call(*excel_, "Quit");
  } catch (const vexa::automation::AutomationError&) {
    // The host ended inside the call.
  }
  excel_.reset();
  EXPECT_TRUE(host.waitForFinished(60000));
  if (host.state() != QProcess::NotRunning) host.kill();
}

}  // namespace
