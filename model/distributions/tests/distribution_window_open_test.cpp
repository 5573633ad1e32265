// The Define Distribution window as a user reaches it in `vexa open`: the host's "Show Model Window" starts the
// model program, whose server opens the pop-up window for a cell; a Triangular distribution is chosen and
// typed into the window's panel and applied, and the host's cell then computes it. The window's controls are
// worked through the model program's probe (vexa/ui/process_probe.h).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_book_test.h"
#include "saved_book.h"

namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

// Long enough for a machine many times slower than a quiet one; each wait ends as soon as its condition holds.
constexpr int kLimitMs = 60000;

class DistributionWindowOpenTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // The steps done in the windows of the program that has their controls; what the probe answered.
  std::string Act(const std::string& name, const std::string& steps) { return probe_->act(name, steps, kLimitMs); }

  // The probe's description of the windows of the process `pid`; empty when none came.
  std::string Snapshot(const std::string& name, long pid) { return probe_->snapshot(name, pid).value_or(""); }

  // The model window shows (the host's Show Model Window asks for it as the program starts): the user's next
  // steps are taken in it.
  bool ModelWindowShown(long pid) {
    return waitUntil(
        [&, k = 0]() mutable {
          return Snapshot("shown-" + std::to_string(++k), pid).find("window\tVEXA - Model") != std::string::npos;
        },
        kLimitMs);
  }

  std::shared_ptr<vexa::automation::Dispatch> Cell(const std::string& cell) {
    auto book = get(*excel_, "Workbooks", {int32_t(1)}).toObject();
    auto sheet = get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    return get(*sheet, "Range", {cell}).toObject();
  }
};

TEST_F(DistributionWindowOpenTest, ATriangularAppliedInThePopUpWindowIsComputedByTheHostsCell) {
  const auto book = environment_.windowsDirectory() / "demand.csv";
  std::ofstream(book) << "\"=VexaNormal(10,2)\",\"=A1*2\"\n";
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, kLimitMs));
  auto model = vexa::automation::createObject("VEXAModel.Server");
  const long modelProcess = call(*model, "GetProcessID").toInt32();
  ASSERT_TRUE(ModelWindowShown(modelProcess));

  const std::string cell = "'[" + get(*get(*excel_, "Workbooks", {int32_t(1)}).toObject(), "Name").toString() + "]" +
                           get(*get(*get(*get(*excel_, "Workbooks", {int32_t(1)}).toObject(), "Worksheets").toObject(),
                                    "Item", {int32_t(1)})
                                   .toObject(),
                               "Name")
                               .toString() +
                           "'!A1";
  // The program may still be busy with its start (-4009): the user tries again.
  Variant opened;
  ASSERT_TRUE(waitUntil(
      [&] {
        opened = call(*model, "PopupDistributionWindow", {cell, get(*Cell("A1"), "Formula").toString()});
        return opened == Variant(int16_t(0));
      },
      kLimitMs))
      << opened.toString() << " " << cell;
  ASSERT_TRUE(
      waitUntil([] { return vexa::win::findWindow("ThunderRT6FormDC", "Define Distribution for A1") != 0; }, kLimitMs));

  // The user's definition: the family, then its three arguments (the third box shows with the family).
  ASSERT_EQ(Act("family", "choose\tComboDistributions\tTriang\n"), "ok");
  ASSERT_EQ(Act("arguments", "type\tTextParam1\t1\ntype\tTextParam2\t3\ntype\tTextParam3\t7\n"), "ok");
  // The formula follows the panel once the typing has paused; the statistics show the new function.
  std::string window, shot;
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        shot = "window-" + std::to_string(++k);
        window = Snapshot(shot, modelProcess);
        return window.find("Function\tVexaTriang(1, 3, 7)") != std::string::npos;
      },
      kLimitMs))
      << window;
  Keep(window, shot, "Define Distribution for A1", "vxkmodel_define_distribution_open");
  EXPECT_EQ(Act("apply", "press\tButtonApply\n"), "ok");
  ASSERT_TRUE(waitUntil([&] { return get(*Cell("A1"), "Formula").toString() == "=VexaTriang(1, 3, 7)"; }, kLimitMs))
      << get(*Cell("A1"), "Formula").toString() << "\n"
      << vexa::ui::testing::readFile(probe_->folder() / "boxes.txt");
  EXPECT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        window = Snapshot("applied-" + std::to_string(++k), modelProcess);
        return window.find("window\tVEXA - Model") != std::string::npos &&
               window.find("window\tDefine Distribution for A1") == std::string::npos;
      },
      kLimitMs))
      << "Apply closes the window: " << window;

  // Outside a run the host's cells compute the distribution's expected value.
  call(*excel_, "Calculate");
  EXPECT_NEAR(get(*Cell("A1"), "Value").toDouble(), 11.0 / 3, 1e-9);
  EXPECT_NEAR(get(*Cell("B1"), "Value").toDouble(), 22.0 / 3, 1e-9);
}

// The pop-up window over cells whose functions carry tables, a shift, a truncation and a name: Apply unchanged
// leaves each cell's formula and the saved book byte for byte as they were; a parameter typed in the panel
// and the Lock toggle change only their own arguments.
TEST_F(DistributionWindowOpenTest, ApplyUnchangedLeavesTheBookAsItWasAndAnEditChangesOnlyItsArgument) {
  const std::vector<std::string> formulas = {"=VexaDiscrete({10,20,50},{0.5,0.3,0.2},VexaName(\"Fee\"))",
                                             "=VexaNormal(10,1,VexaShift(5),VexaName(\"Lead\"))",
                                             "=VexaNormal(10,1,VexaTruncate(8,12),VexaName(\"Lead\"))"};
  const char* cells[] = {"A1", "B1", "C1"};
  const auto book = environment_.windowsDirectory() / "fees.csv";
  {
    std::ofstream out(book);
    for (std::size_t i = 0; i < formulas.size(); ++i) {
      std::string quoted;
      for (char c : formulas[i]) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      out << (i ? "," : "") << '"' << quoted << '"';
    }
    out << "\n";
  }
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, kLimitMs));
  auto model = vexa::automation::createObject("VEXAModel.Server");
  const long modelProcess = call(*model, "GetProcessID").toInt32();
  ASSERT_TRUE(ModelWindowShown(modelProcess));
  auto workbook = get(*excel_, "Workbooks", {int32_t(1)}).toObject();
  const std::string prefix =
      "'[" + get(*workbook, "Name").toString() + "]" +
      get(*get(*get(*workbook, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject(), "Name").toString() + "'!";
  const auto saved = [&](const char* name) {
    const auto file = environment_.windowsDirectory() / name;
    call(*workbook, "SaveCopyAs", {file.string()});
    return vxkmodel::testing::BookBytesWithoutSaveTimes(file);
  };
  const std::string before = saved("before.csv");
  ASSERT_FALSE(before.empty());
  // The window over a cell, as the add-in asks for it; the program may still be busy with its start.
  const auto open = [&](const char* cell) {
    Variant opened;
    EXPECT_TRUE(waitUntil(
        [&] {
          opened = call(*model, "PopupDistributionWindow", {prefix + cell, get(*Cell(cell), "Formula").toString()});
          return opened == Variant(int16_t(0));
        },
        kLimitMs))
        << opened.toString();
    return waitUntil(
        [&] { return vexa::win::findWindow("ThunderRT6FormDC", std::string("Define Distribution for ") + cell) != 0; },
        kLimitMs);
  };
  // Apply closes the window: the model program shows it no more.
  std::string shown;
  const auto closed = [&](const char* cell) {
    return waitUntil(
        [&, k = 0]() mutable {
          shown = Snapshot("closed-" + std::string(cell) + std::to_string(++k), modelProcess);
          return shown.find("window\tVEXA - Model") != std::string::npos &&
                 shown.find(std::string("window\tDefine Distribution for ") + cell) == std::string::npos;
        },
        kLimitMs);
  };

  for (std::size_t i = 0; i < formulas.size(); ++i) {
    ASSERT_TRUE(open(cells[i])) << formulas[i];
    if (i == 0) {
      std::string window, shot;
      ASSERT_TRUE(waitUntil(
          [&, k = 0]() mutable {
            shot = "fee-" + std::to_string(++k);
            window = Snapshot(shot, modelProcess);
            return window.find("Function\tVexaDiscrete({10,20,50}, {0.5,0.3,0.2})") != std::string::npos;
          },
          kLimitMs))
          << window;
      Keep(window, shot, "Define Distribution for A1", "vxkmodel_define_distribution_open_fee");
    }
    EXPECT_EQ(Act("apply-" + std::to_string(i), "press\tButtonApply\n"), "ok");
    ASSERT_TRUE(closed(cells[i])) << "the model program's windows:\n" << shown;
    EXPECT_EQ(get(*Cell(cells[i]), "Formula").toString(), formulas[i]);
  }
  EXPECT_TRUE(saved("after.csv") == before) << "the book byte for byte";

  // The mean typed over, then the Lock toggle pressed: only those arguments change.
  ASSERT_TRUE(open("B1"));
  ASSERT_EQ(Act("mean", "type\tTextParam1\t12\n"), "ok");
  std::string window;
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        window = Snapshot("mean-" + std::to_string(++k), modelProcess);
        return window.find("Function\tVexaNormal(12, 1,  VexaShift(5))") != std::string::npos;
      },
      kLimitMs))
      << window;
  ASSERT_EQ(Act("lock", "press\tToggleLock\n"), "ok");
  EXPECT_EQ(Act("apply-changed", "press\tButtonApply\n"), "ok");
  ASSERT_TRUE(closed("B1")) << "the model program's windows:\n" << shown;
  EXPECT_EQ(get(*Cell("B1"), "Formula").toString(), "=VexaNormal(12,1,VexaShift(5),VexaName(\"Lead\"), VexaLock())");
  EXPECT_EQ(get(*Cell("A1"), "Formula").toString(), formulas[0]);
}

}  // namespace
