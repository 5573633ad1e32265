// A fit tab's data set: its grid read into the fitting library's input (errors pointed at their cell),
// the one-second poll that acts once the edits stop, generated data, its files, and text files imported
// with their separators, bounded sizes and hostile contents refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <memory>
#include <thread>

#include <QAbstractItemView>
#include <QTest>

#include <vexa/ui/key_events.h>
#include <vexa/ui/testing.h>
#include <vexa/win/temp_files.h>

#include "error_codes.h"
#include "fit_tab_fixture.h"
#include "fitting_library.h"
#include "text_import.h"

namespace vxkmodel {
namespace {

class InputDataTest : public testing::FitTabTest {
 protected:
  void SetUp() override {
    FitTabTest::SetUp();
    folder_ = vexa::win::createPrivateFolder(vexa::win::privateTempDirectory(), "inputdata");
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    FitTabTest::TearDown();
  }
  std::filesystem::path Write(const std::string& name, const std::string& content) {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  void Fill(int rows) {
    for (int row = 1; row <= rows; ++row) grid().setText(1, row, std::to_string(row * 1.5));
  }
  // A file of as many lines as the grid takes, one number a line.
  std::filesystem::path LongFile() {
    std::string lines;
    for (int i = 1; i <= kMaxDataRows; ++i) lines += std::to_string(i) + "\n";
    return Write("long.txt", lines);
  }
  // The panel shown and active, its keys followed as the window system gives them.
  void ShowPanelTakingKeys() {
    vexa::ui::followKeyEvents();
    host_.panel.show();
    host_.panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host_.panel));
  }
  std::filesystem::path folder_;
};

TEST_F(InputDataTest, GridBuildsTheLibrarysInput) {
  EXPECT_EQ(input().BuildFitInput(), errors::InsufficientData);
  EXPECT_EQ(input().fitInputPtr(), 0);

  Fill(20);
  ASSERT_EQ(input().BuildFitInput(), 0);
  const int32_t handle = input().fitInputPtr();
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Tailrix().InputGetNumDataPoints(handle, 0), 20);

  // A curve with a word in row 7, column 2: the cell becomes the grid's active cell.
  input().setDataType(kDensityCurve);
  EXPECT_EQ(grid().text(1, 0), "X");
  EXPECT_EQ(grid().text(2, 0), "Y");
  for (int row = 1; row <= 10; ++row) {
    grid().setText(1, row, std::to_string(row));
    grid().setText(2, row, row == 7 ? "abc" : "1");
  }
  EXPECT_NE(input().BuildFitInput(), 0);
  EXPECT_EQ(input().fitInputPtr(), 0);
  EXPECT_EQ(grid().activeRow(), 7);
  EXPECT_EQ(grid().activeCol(), 2);

  // Filtered to a range.
  input().setDataType(kSamples);
  input().Clear();
  Fill(20);
  input().settings.filterMode = kFilterRange;
  input().settings.filterMin = 3;
  input().settings.filterMax = 15;
  ASSERT_EQ(input().BuildFitInput(), 0);
  EXPECT_EQ(Tailrix().InputGetNumDataPoints(input().fitInputPtr(), 0), 9);
}

TEST_F(InputDataTest, HeadingsFollowTheKindOfData) {
  struct Case {
    int32_t type;
    bool discrete, counted;
    std::vector<std::string> headings;
  };
  const Case cases[] = {{kSamples, false, false, {"Samples"}},
                        {kSamples, true, false, {"Samples"}},
                        {kSamples, true, true, {"Sample", "Count"}},
                        {kDensityCurve, false, false, {"X", "Y"}},
                        {kCumulativeCurve, false, false, {"X", "P"}}};
  for (const Case& c : cases) {
    input().settings.discrete = c.discrete;
    input().settings.discreteDataInCountedFormat = c.counted;
    input().setDataType(c.type);
    ASSERT_EQ(grid().maxCols(), static_cast<int32_t>(c.headings.size()));
    for (std::size_t i = 0; i < c.headings.size(); ++i) EXPECT_EQ(grid().text(static_cast<int>(i + 1), 0), c.headings[i]);
  }
  EXPECT_EQ(grid().text(0, kMaxDataRows), "100 k");
}

TEST_F(InputDataTest, ThePollActsOneQuietTickAfterTheLastEdit) {
  Fill(10);
  input().MarkDataChanged();
  input().TimerEvent();  // an edit seen
  input().MarkDataChanged();
  input().TimerEvent();  // another one
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_TRUE(tab_->Results().Current());
  input().TimerEvent();  // quiet: acted on, once
  EXPECT_EQ(host_.messages, (std::vector<int32_t>{1, 0}));
  EXPECT_FALSE(tab_->Results().Current());
  EXPECT_EQ(tab_->Results().Count(), 0);

  // With the automatic refit the quiet tick fits the data.
  input().settings.AutoRefit = true;
  input().MarkDataChanged();
  input().TimerEvent();
  input().TimerEvent();
  EXPECT_GT(tab_->Results().Count(), 0);
  EXPECT_TRUE(tab_->Results().Current());
  EXPECT_FALSE(input().dataChangePending());
}

TEST_F(InputDataTest, GeneratedDataAndItsLimits) {
  Distribution normal;
  normal.Default(25);
  for (int32_t points : {0, 100001}) {
    EXPECT_EQ(input().GenerateData(&normal, points, 1), errors::InvalidNumberOfDataPoints);
    EXPECT_EQ(host_.shown.back(), "Invalid number of data points");
  }
  EXPECT_EQ(input().GenerateData(nullptr, 10, 1), errors::InvalidDistribution);
  ASSERT_EQ(input().GenerateData(&normal, 250, 7), 0);
  EXPECT_EQ(input().DataRowCount(), 250);
  const std::string first = grid().text(1, 1);
  ASSERT_EQ(input().GenerateData(&normal, 250, 7), 0);
  EXPECT_EQ(grid().text(1, 1), first);  // a fixed seed draws the same data
}

TEST_F(InputDataTest, SavedAndLoadedWithTheTab) {
  input().settings.filterMode = kFilterStdDevs;
  input().settings.filterStdDevs = 2.5;
  input().GenerateNumPoints = 321;
  input().GenerateDistribution->Default(34);
  Fill(12);
  grid().setText(1, 5, "");  // an empty row inside the data stays
  ASSERT_EQ(tab_->SaveToDisk(folder_), 0);

  testing::TestTabHost other;
  FitTab loaded(other);
  ASSERT_EQ(loaded.InitFromDisk(folder_), 0);
  EXPECT_EQ(loaded.Input().settings.filterMode, kFilterStdDevs);
  EXPECT_EQ(loaded.Input().settings.filterStdDevs, 2.5);
  EXPECT_EQ(loaded.Input().GenerateNumPoints, 321);
  EXPECT_EQ(loaded.Input().GenerateDistribution->distID(), 34);
  EXPECT_EQ(loaded.Input().DataRowCount(), 12);
  EXPECT_EQ(loaded.Input().Spread()->text(1, 12), grid().text(1, 12));
  EXPECT_EQ(loaded.Input().Spread()->text(1, 5), "");

  // A grid file that claims more rows than a grid holds is refused, not read.
  std::string bytes(8, '\0');
  const int32_t columns = 1, rows = 5000000;
  std::memcpy(bytes.data(), &columns, 4);
  std::memcpy(bytes.data() + 4, &rows, 4);
  Write("SpreadData.bff", bytes);
  testing::TestTabHost third;
  FitTab damaged(third);
  EXPECT_EQ(damaged.InitFromDisk(folder_), errors::ReadError);
}

TEST_F(InputDataTest, DataSavedUnderOtherSeparatorsAreReadInTheUsersOnes) {
  struct Case {
    const char *savedDecimal, *savedThousands, *cell, *shown;
  };
  const Case cases[] = {
      {",", ".", "1.234,5", "1,234.5"},  // the two exchanged
      {".", ",", "1,234.5", "1,234.5"},  // the project's own: untouched
      {",", " ", "2 500,25", "2,500.25"},
  };
  for (const Case& c : cases) {
    grid().setText(1, 1, c.cell);
    input().RepairLocale(c.savedDecimal, c.savedThousands);
    EXPECT_EQ(grid().text(1, 1), c.shown) << c.cell;
  }
}

TEST_F(InputDataTest, TextFilesImported) {
  // TAB, ";" and the list separator all separate; one column takes the first field.
  ASSERT_EQ(input().ImportDataFromTextFile(Write("one.txt", "1.5\t9\n2;8\r\n3,7\n\n4\n")), 0);
  EXPECT_EQ(input().DataRowCount(), 5);
  EXPECT_EQ(grid().text(1, 1), "1.5");
  EXPECT_EQ(grid().text(1, 3), "3");
  EXPECT_EQ(grid().text(1, 4), "");
  EXPECT_EQ(host_.statusLeft, "Ready");

  // Two columns take the second field too; a header line is kept as text and named when the data are read.
  input().settings.discrete = true;
  input().settings.discreteDataInCountedFormat = true;
  input().ConfigureSpread();
  host_.answers = {true};
  ASSERT_EQ(input().ImportDataFromTextFile(Write("two.txt", "Value;Count\n1;2\n2;5\n3;4\n4;1\n5;1\n")), 0);
  EXPECT_EQ(host_.questions.back(), "Are you sure you want to overwrite the data in the input grid?");
  EXPECT_EQ(grid().text(1, 2), "1");
  EXPECT_EQ(grid().text(2, 2), "2");
  EXPECT_NE(input().BuildFitInput(), 0);
  EXPECT_EQ(grid().activeRow(), 1);

  // No: the grid stays as it was.
  host_.answers = {false};
  EXPECT_EQ(input().ImportDataFromTextFile(Write("three.txt", "9\n")), errors::Cancelled);
  EXPECT_EQ(grid().text(1, 2), "1");
}

TEST_F(InputDataTest, LongFilesStopAtTheGridsRows) {
  std::string lines;
  for (int i = 1; i <= kMaxDataRows + 1; ++i) lines += std::to_string(i) + "\n";
  ASSERT_EQ(input().ImportDataFromTextFile(Write("long.txt", lines)), 0);
  EXPECT_EQ(input().DataRowCount(), kMaxDataRows);
  EXPECT_EQ(host_.shown.back(), "Only the first 100000 could be read from the file");
}

// Esc pressed while a long file is read, through the window system, which holds the key until the import reads
// its input: the import stops without a message, the grid keeps the data the file would have replaced, and the
// status bar is back to "Ready".
TEST_F(InputDataTest, EscStopsAnImport) {
  grid().setText(1, 1, "42");
  const std::filesystem::path file = LongFile();
  ShowPanelTakingKeys();
  if (HasFatalFailure()) return;
  std::unique_ptr<vexa::ui::testing::KeyPressDuringWork> esc;
  std::vector<std::string> statuses;
  host_.onStatus = [&](const std::string& text) {
    statuses.push_back(text);
    // From line 100 on the file reads as from a slow disk, so that the press comes while the import runs.
    if (esc) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (text == "Reading Text File Line #100")
      esc = std::make_unique<vexa::ui::testing::KeyPressDuringWork>(*host_.panel.windowHandle(), Qt::Key_Escape);
  };
  host_.answers = {true};
  EXPECT_EQ(input().ImportDataFromTextFile(file), errors::Cancelled);
  esc.reset();
  host_.onStatus = nullptr;
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(statuses[0], "Press ESC To Cancel");
  EXPECT_NE(statuses[statuses.size() - 3], "Reading Text File Line #100000") << "stopped before the end";
  EXPECT_EQ(host_.statusLeft, "Ready");
  EXPECT_EQ(host_.statusRight, "");
  EXPECT_TRUE(host_.shown.empty());
  EXPECT_EQ(input().DataRowCount(), 1);
  EXPECT_EQ(grid().text(1, 1), "42");
}

// Esc pressed once the file is read, while its values fill the grid (longer than the reading for a long file):
// the import stops there too, the grid is left empty rather than holding part of the file, and nothing is shown.
TEST_F(InputDataTest, EscStopsAnImportWhileTheGridIsFilled) {
  grid().setText(1, 1, "42");
  const std::filesystem::path file = LongFile();
  ShowPanelTakingKeys();
  if (HasFatalFailure()) return;
  auto* cells = grid().findChild<QAbstractItemView*>();
  ASSERT_NE(cells, nullptr);
  std::unique_ptr<vexa::ui::testing::KeyPressDuringWork> esc;
  bool read = false;
  host_.onStatus = [&](const std::string& text) { read = read || text == "Reading Text File Line #100000"; };
  // Pressed when the 150th value reaches the grid.
  QObject::connect(cells->model(), &QAbstractItemModel::dataChanged, cells, [&](const QModelIndex& index) {
    if (read && !esc && index.row() == 149)
      esc = std::make_unique<vexa::ui::testing::KeyPressDuringWork>(*host_.panel.windowHandle(), Qt::Key_Escape);
  });
  host_.answers = {true};
  EXPECT_EQ(input().ImportDataFromTextFile(file), errors::Cancelled);
  ASSERT_NE(esc, nullptr) << "the grid was not filled";
  esc.reset();
  host_.onStatus = nullptr;
  EXPECT_EQ(input().DataRowCount(), 0);
  EXPECT_EQ(host_.statusLeft, "Ready");
  EXPECT_TRUE(host_.shown.empty());
}

TEST_F(InputDataTest, HostileFilesAreRefusedAndTheGridKept) {
  grid().setText(1, 1, "42");
  const std::filesystem::path large = folder_ / "large.txt";
  { std::ofstream(large) << "1\n"; }
  std::filesystem::resize_file(large, kLargestImportFile + 1);
  struct Case {
    std::filesystem::path file;
    std::string message;
  };
  const Case cases[] = {
      {large, "The file large.txt is larger than 64 MB and cannot be imported."},
      {Write("line.txt", "1\n" + std::string(kLongestImportLine + 1, '7') + "\n"),
       "Line 2 of the file line.txt is longer than 65536 characters; the file cannot be imported."},
      {Write("binary.dat", std::string("1\n2\0\3\n", 6)), "The file binary.dat is not a text file (line 2)."},
      {folder_ / "missing.txt", "Could not open file missing.txt."},
  };
  for (const Case& c : cases) {
    host_.answers = {true};
    EXPECT_NE(input().ImportDataFromTextFile(c.file), 0) << c.file;
    EXPECT_EQ(host_.shown.back(), c.message);
    EXPECT_EQ(grid().text(1, 1), "42");
  }
}

// The program's frame may end before its tabs, and the data grid with it: the tab then ends without it.
TEST_F(InputDataTest, ATabWhoseGridWentWithTheFrameEndsWithoutIt) {
  delete &grid();
  EXPECT_EQ(input().Spread(), nullptr);
  tab_.reset();
}

}  // namespace
}  // namespace vxkmodel
