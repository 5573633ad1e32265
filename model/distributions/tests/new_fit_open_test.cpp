// "New Fit" as a user reaches it in `vexa open`: cells selected in the host, the add-in's New Fit answers the
// range question with them, and the model program opens a fit tab with their values and ranks its fits;
// "New Fit..." of a cell's Define Distribution window, with the question cancelled, leaves no tab behind. The
// windows are reached through their probe (vexa/ui/process_probe.h), the fit tabs through the model program's
// fit server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_book_test.h"

namespace {

using vexa::automation::byRef;
using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;

constexpr int kValues = 50;

class NewFitOpenTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // `vexa open` with a book of kValues numbers in column A; false when its host did not come up.
  bool OpenDataBook() {
    const auto book = environment_.windowsDirectory() / "data.csv";
    std::ofstream file(book);
    for (int i = 1; i <= kValues; ++i) file << 20 + (i * 37) % kValues << "\n";
    file.close();
    return OpenBook(book);
  }

  std::shared_ptr<vexa::automation::Dispatch> Sheet() {
    auto book = get(*excel_, "Workbooks", {int32_t(1)}).toObject();
    return get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
  }

  // The fit tabs' names, separated by NUL.
  static std::string FitTabNames(vexa::automation::Dispatch& fit) {
    Variant names{std::string()};
    call(fit, "GetFitTabNames", {byRef(names)});
    return names.toString();
  }

  // The range questions among the probe's notes of boxes (the others are the program's "busy" boxes that the
  // test's own calls may meet while it fits).
  int QuestionsAsked() const {
    std::istringstream lines(readFile(probe_->folder() / "boxes.txt"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line == kQuestion;
    return count;
  }
  static constexpr char kQuestion[] = "New Fit\tSelect the cells of the data to fit:";
};

TEST_F(NewFitOpenTest, TheSelectedCellsAreFittedInANewTabAndACancelledQuestionLeavesNoTab) {
  ASSERT_TRUE(OpenDataBook());
  call(*get(*Sheet(), "Range", {"A1:A50"}).toObject(), "Select");
  ASSERT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_NewFit"}), Variant(true));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, 60000));
  auto model = vexa::automation::createObject("VEXAModel.Server");
  auto fit = get(*model, "Fit").toObject();
  const long modelProcess = call(*model, "GetProcessID").toInt32();

  // The tab comes first, its fits after them (the program is busy, -4009, while it fits).
  Variant validFits{int16_t(0)};
  ASSERT_TRUE(waitUntil(
      [&] {
        return call(*fit, "GetNumValidFits", {"Fit1", byRef(validFits)}) == Variant(int16_t(0)) &&
               validFits.toInt16() > 1;
      },
      60000));
  EXPECT_EQ(FitTabNames(*fit), "Fit1");
  // The question offered the selected cells, and the user took them.
  EXPECT_TRUE(readFile(probe_->folder() / "boxes.txt").starts_with(std::string(kQuestion) + "\n"));
  Keep("box-1.png", "vexa_open_new_fit_question");
  Variant numData, numErrs, min, max, mean, sd, var, skewness, kurtosis, mode;
  ASSERT_EQ(call(*fit, "GetStats",
                 {"Fit1", std::string(), byRef(numData), byRef(numErrs), byRef(min), byRef(max), byRef(mean),
                  byRef(sd), byRef(var), byRef(skewness), byRef(kurtosis), byRef(mode)}),
            Variant(int16_t(0)));
  EXPECT_EQ(numData.toInt32(), kValues);
  EXPECT_DOUBLE_EQ(min.toDouble(), 20);
  EXPECT_DOUBLE_EQ(max.toDouble(), 69);
  // Ranked by chi-square: the fit at each rank has that rank and no smaller a statistic than the one before.
  double previous = -1;
  for (int16_t rank = 1; rank <= validFits.toInt16(); ++rank) {
    Variant name{std::string()};
    ASSERT_EQ(call(*fit, "GetFunction", {"Fit1", int16_t(0), rank, int16_t(2), byRef(name)}), Variant(int16_t(0)));
    Variant value{0.0}, pValue{std::string()}, shownRank{int16_t(0)};
    ASSERT_EQ(call(*fit, "GetTestResults", {"Fit1", name, int16_t(0), byRef(value), byRef(pValue), byRef(shownRank)}),
              Variant(int16_t(0)));
    EXPECT_EQ(shownRank.toInt16(), rank) << name.toString();
    EXPECT_GE(value.toDouble(), previous) << name.toString();
    previous = value.toDouble();
  }

  // The model window with the tab's data and its Fit Results window.
  std::string window, shot;
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        shot = "fit-" + std::to_string(++k);
        window = probe_->snapshot(shot, modelProcess).value_or("");
        return window.find("window\tVEXA - Model") != std::string::npos &&
               window.find("Fit Results") != std::string::npos;
      },
      60000))
      << window.substr(0, 600);
  Keep(window, shot, "VEXA - Model", "vxkmodel_new_fit_open");

  // "New Fit..." of a cell's window, the question cancelled: the window comes back, and no tab was made.
  ASSERT_EQ(QuestionsAsked(), 1);
  std::ofstream(probe_->folder() / "answers.txt") << "\n";
  const std::string cell = "'[" + get(*get(*excel_, "Workbooks", {int32_t(1)}).toObject(), "Name").toString() + "]" +
                           get(*Sheet(), "Name").toString() + "'!C1";
  Variant opened;
  ASSERT_TRUE(waitUntil(
      [&] {
        opened = call(*model, "PopupDistributionWindow", {cell, std::string()});
        return opened == Variant(int16_t(0));
      },
      60000))
      << opened.toString();
  ASSERT_TRUE(
      waitUntil([] { return vexa::win::findWindow("ThunderRT6FormDC", "Define Distribution for C1") != 0; }, 60000));
  EXPECT_EQ(probe_->act("new-fit", "press\tButtonNewFit\n", 60000), "ok");
  ASSERT_TRUE(waitUntil([&] { return QuestionsAsked() == 2; }, 60000)) << readFile(probe_->folder() / "boxes.txt");
  EXPECT_FALSE(std::filesystem::exists(probe_->folder() / "answers.txt")) << "the answer was taken";
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        window = probe_->snapshot("back-" + std::to_string(++k), modelProcess).value_or("");
        // The model window carries the cell's window alone (pop-up mode).
        return window.find("window\tVEXA - Model") != std::string::npos &&
               window.find("grid\tDefine Distribution for C1") != std::string::npos;
      },
      60000))
      << "the window comes back: " << window.substr(0, 600);
  EXPECT_EQ(FitTabNames(*fit), "Fit1");
  auto links = get(*get(*excel_, "Workbooks", {int32_t(1)}).toObject(), "Worksheets", {"CorvellFitLinks"}).toObject();
  EXPECT_EQ(get(*get(*links, "Range", {"B1"}).toObject(), "Value"), Variant(1.0)) << "the one link of Fit1";
  EXPECT_TRUE(readFile(probe_->folder() / "boxes.txt").ends_with(std::string(kQuestion) + "\n"))
      << "no message after a cancelled question";
}

}  // namespace
