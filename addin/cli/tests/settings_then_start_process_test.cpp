// A Start pressed in the results window right after the Simulation Settings dialog's OK, with no wait between
// them, as a quick user presses it: the run takes the iteration count just typed, not the one before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>

#include "open_and_simulate.h"
#include "open_book_test.h"

namespace settings_then_start {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;
using vxkrslts::testing::EndedRunStatus;

constexpr int kLimitMs = 120000;

class SettingsThenStartProcessTest : public vxkrslts::testing::OpenBookTest {};

TEST_F(SettingsThenStartProcessTest, StartRightAfterOkRunsTheIterationsJustTyped) {
  const auto book = environment_.windowsDirectory() / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_SimulationSettings"));
  // The NPV's 1234th and 1235th values, numbers only after a run of that many iterations.
  const auto sheet = get(*get(*excel_, "ActiveWorkbook").toObject(), "Worksheets", {"Model"}).toObject();
  put(*get(*sheet, "Range", {"D2"}).toObject(), "Formula", "=VexaData(B15,1234)");
  put(*get(*sheet, "Range", {"D3"}).toObject(), "Formula", "=VexaData(B15,1235)");

  ASSERT_TRUE(ActUntilDone("settings", "type\tComboIterations\t1234\npress\tCommandOK\n"));
  ASSERT_TRUE(ActUntilDone("start", "click\tID_VexaSimulate\n"));
  ASSERT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));

  const auto isNumber = [&](const char* cell) {
    return get(*get(*sheet, "Range", {cell}).toObject(), "Value").type() == vexa::automation::VariantType::Double;
  };
  EXPECT_TRUE(isNumber("D2")) << "the run did not take the 1234 iterations typed before Start (the book says "
                              << vxkrslts::testing::BookSetting(*excel_, "VexaNumIterations") << ", D2 holds "
                              << get(*get(*sheet, "Range", {"D2"}).toObject(), "Text").toString() << ")";
  EXPECT_FALSE(isNumber("D3"));
}

}  // namespace settings_then_start
