// The model tree in this process: rebuilt from a model description stored in the program's own engine
// instance, and edited through a spreadsheet that writes some formulas its own way.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/member_table.h>
#include <vexa/ui/tree_view.h>

#include "application.h"
#include "engine_link.h"
#include "explorer.h"
#include "model.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::automation::Arguments;
using vexa::automation::Dispatch;
using vexa::automation::Variant;

// A spreadsheet of formula cells only, addressed by workbook, sheet and cell. Like a real one it writes
// numbers in its own way: a trailing zero after the decimal point is dropped.
class FakeSpreadsheet : public Dispatch {
 public:
  // The key is the path a caller walks through the objects, its steps joined by bars. The tests
  // read this map directly to see what the program wrote.
  std::map<std::string, std::string> formulas;  // "Book|Sheet|A1"

  static std::string Normalised(std::string text) {
    // Each replacement shortens the text by one character and the search starts again, so the loop
    // ends and "1.500" goes through "1.50" to "1.5".
    for (std::size_t at; (at = text.find(".50")) != std::string::npos;) text.replace(at, 3, ".5");
    return text;
  }

  // The top object answers one member and hands out a Level. Each further call on a Level returns
  // a longer Level, until a formula is read or written at the path collected so far.
  Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                 std::span<vexa::automation::Argument> args) override {
    // One step of the walk. It holds a plain pointer to the spreadsheet, so a Level must not be
    // used after the spreadsheet is gone.
    struct Level : Dispatch {
      FakeSpreadsheet* owner = nullptr;
      std::string path;
      Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                     std::span<vexa::automation::Argument> args) override {
        Arguments a(args);
        // Both members share one stored text, so the local formula is the same as the plain one.
        if (member == "Formula" || member == "FormulaLocal") {
          if (kind == vexa::automation::CallKind::PropertyPut) {
            // The stored text can differ from the text given, which is how a test makes the cell
            // hold another formula than the program wrote.
            owner->formulas[path] = Normalised(a.text(0));
            return Variant();
          }
          // A cell that was not written reads as an empty text, and reading it adds an empty entry
          // to the map.
          return Variant(owner->formulas[path]);
        }
        // This is answered ahead of the general step, with an object value that holds no object,
        // so it does not lengthen the path.
        if (member == "Worksheet") return Variant(std::shared_ptr<Dispatch>());
        auto next = std::make_shared<Level>();
        next->owner = owner;
        // The member's name is not looked at, just its first argument. Steps with "B.xlsx", "S"
        // and "A1" end at the path "B.xlsx|S|A1".
        next->path = path + "|" + a.text(0);
        return Variant(std::shared_ptr<Dispatch>(next));
      }
    };
    if (member != "Workbooks") throw vexa::automation::AutomationError(vexa::automation::codes::MemberNotFound);
    auto level = std::make_shared<Level>();
    level->owner = this;
    level->path = Arguments(args).text(0);
    (void)kind;
    return Variant(std::shared_ptr<Dispatch>(level));
  }
};

// Runs the model program with an empty project and the fake spreadsheet attached, so that cells
// can be made directly, through Cell, or by a rebuild from what Describe stores.
class ModelTreeTest : public testing::ProgramTest {
 protected:
  // The order matters: the program has to be initialised before it can make a project, and model()
  // reaches the tree through that project.
  void SetUp() override {
    ProgramTest::SetUp();
    Application& application = initialised();
    ASSERT_EQ(application.NewProject(false), 0);
    (void)program_.excel->Attach(sheet_, 0, 0, "Vexa.xla");
  }
  Model& model() { return program_.application->project()->model(); }

  // Creates the cell and writes its formula through the fake spreadsheet, so the cell ends up with
  // the text as the spreadsheet keeps it. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  ModelCell& Cell(const std::string& address, const std::string& formula) {
    ModelCell* cell = nullptr;
    EXPECT_EQ(model().CreateNewCell(address, cell), 0);
    EXPECT_EQ(cell->UpdateFormula(formula, false), 0);
    return *cell;
  }

  // Stores a model description in the engine: per cell its address, formula and the positions of its
  // distribution functions and output functions (0-based start, end past the last character).
  struct DescribedCell {
    std::string book, sheet, address, formula;
    std::vector<std::pair<int32_t, int32_t>> inputs, outputs;
  };
  // Stores from the top down: the number of workbooks, then for each workbook its sheet count and
  // name, then each sheet's cells, then each cell's functions. Each level states how many children
  // it has before they are stored. It returns void so that ASSERT can stop it at the first refused
  // entry.
  static void Describe(const std::vector<DescribedCell>& cells) {
    const EngineEntries& e = Engine();
    const int32_t h = EngineInstance();
    std::vector<std::string> books;
    // Workbooks are numbered in the order they first appear in the list; sheets and cells below
    // follow the same rule, and these positions are the indexes passed to the engine.
    for (const auto& c : cells)
      if (std::find(books.begin(), books.end(), c.book) == books.end()) books.push_back(c.book);
    int32_t count = static_cast<int32_t>(books.size());
    ASSERT_EQ(e.SetGetNumWorkbooksWithInputOrOutput(h, 0, 0, &count), 0);
    for (int32_t w = 0; w < count; ++w) {
      std::vector<std::string> sheets;
      for (const auto& c : cells)
        if (c.book == books[w] && std::find(sheets.begin(), sheets.end(), c.sheet) == sheets.end())
          sheets.push_back(c.sheet);
      int32_t sheetCount = static_cast<int32_t>(sheets.size());
      // The engine takes a writable pointer, so it gets a copy. The original is still compared
      // with each cell's workbook name below.
      std::string book = books[w];
      ASSERT_EQ(e.SetGetWorkbookWithInputOrOutput(h, 0, 0, w, &sheetCount, book.data()), 0);
      for (int32_t s = 0; s < sheetCount; ++s) {
        // The pointers refer to elements of the caller's list, which does not change during the
        // call.
        std::vector<const DescribedCell*> members;
        for (const auto& c : cells)
          if (c.book == books[w] && c.sheet == sheets[s]) members.push_back(&c);
        int32_t cellCount = static_cast<int32_t>(members.size());
        std::string sheet = sheets[s];
        ASSERT_EQ(e.SetGetSheetWithInputOrOutput(h, 0, 0, w, s, &cellCount, sheet.data()), 0);
        for (int32_t c = 0; c < cellCount; ++c) {
          const DescribedCell& d = *members[c];
          // Copies again, because the entry takes writable text and the described cells are
          // constant.
          std::string address = d.address, formula = d.formula, label;
          int32_t inputs = static_cast<int32_t>(d.inputs.size()), outputs = static_cast<int32_t>(d.outputs.size());
          ASSERT_EQ(e.SetGetCellWithInputOrOutput(h, 0, 0, w, s, c, address.data(), formula.data(), label.data(),
                                                  &inputs, &outputs),
                    0);
          for (int32_t i = 0; i < inputs; ++i) {
            int32_t order = i, start = d.inputs[i].first, end = d.inputs[i].second;
            // Inputs are described without a name of their own, whereas outputs further down get
            // the name "Out", which the rebuild test expects to find on the cell.
            int16_t noName = 1, collect = 0;
            std::string name, matrix, instance, position, id;
            ASSERT_EQ(e.SetGetInputInfo(h, 0, 0, w, s, c, i, &order, &start, &end, name.data(), &noName, &collect,
                                        matrix.data(), instance.data(), position.data(), id.data()),
                      0);
          }
          for (int32_t o = 0; o < outputs; ++o) {
            int32_t order = o, start = d.outputs[o].first, end = d.outputs[o].second, index = 0;
            int16_t inRange = 0, flag = 0, noName = 0;
            std::string name = "Out", range;
            ASSERT_EQ(e.SetGetOutputInfo(h, 0, 0, w, s, c, o, &order, &start, &end, &inRange, &flag, name.data(),
                                         range.data(), &index, &noName),
                      0);
          }
        }
      }
    }
  }

  // Shared with the program, so a test can look at the formulas while the program has the
  // spreadsheet attached.
  std::shared_ptr<FakeSpreadsheet> sheet_ = std::make_shared<FakeSpreadsheet>();
};

// Dropping the zero of 1.50 moves the second function one character to the left. Positions taken
// from the text as it was sent would cut its first letter off.
TEST_F(ModelTreeTest, PositionsAreTakenFromTheFormulaTheCellHoldsAfterTheWrite) {
  ModelCell& cell = Cell("'[B.xlsx]S'!A1", "=VexaNormal(1.50,2)+VexaUniform(0,1,VexaName(\"U\"))");
  EXPECT_EQ(cell.formula, "=VexaNormal(1.5,2)+VexaUniform(0,1,VexaName(\"U\"))");
  ASSERT_EQ(cell.Inputs.size(), 2u);
  EXPECT_EQ(cell.Inputs[1]->FunctionString(), "VexaUniform(0,1,VexaName(\"U\"))");
  EXPECT_EQ(cell.Inputs[1]->Name(), "U");
}

TEST_F(ModelTreeTest, ReplacingAFunctionMovesTheLaterFunctionsOnly) {
  // The first function grows from 15 to 47 characters, so the functions after it have to move by
  // 32; the text of VexaUniform is found again only if its start moved too.
  ModelCell& cell = Cell("'[B.xlsx]S'!A1", "=VexaNormal(1,2)+VexaUniform(0,1)+VexaOutput()");
  ASSERT_EQ(cell.Inputs[0]->SetProperties(true, false, "Sales"), 0);
  EXPECT_EQ(cell.formula, "=VexaNormal(1, 2, VexaName(\"Sales\"), VexaLock())+VexaUniform(0,1)+VexaOutput()");
  // StartPos counts from 1, so the function right after the equals sign starts at 2. The positions
  // in DescribedCell count from 0.
  EXPECT_EQ(cell.Inputs[0]->StartPos, 2);
  EXPECT_EQ(cell.Inputs[0]->FunctionString(), "VexaNormal(1, 2, VexaName(\"Sales\"), VexaLock())");
  EXPECT_EQ(cell.Inputs[1]->FunctionString(), "VexaUniform(0,1)");
  EXPECT_EQ(sheet_->formulas["B.xlsx|S|A1"], cell.formula);
  EXPECT_EQ(model().explorer().tree()->text(cell.Inputs[0]->NodeKey()), "A1 (1) - Sales");

  // A name equal to the cell's default name is no name of its own.
  cell.DefaultName = "Revenue";
  // A tab character is what is stored when the output has no name of its own; Name() then gives
  // the cell's default name.
  ASSERT_EQ(cell.Output->SetProperties(std::string("Revenue"), std::nullopt, std::nullopt), 0);
  EXPECT_EQ(cell.Output->StoredName, "\t");
  EXPECT_EQ(cell.Output->Name(), "Revenue");
}

TEST_F(ModelTreeTest, RemovingAnOutputLeavesTheRestOfTheFormula) {
  struct Case {
    const char* formula;
    const char* left;
  };
  // The operator that follows the output goes with it, including the spaces around it, and a
  // formula with nothing left becomes empty instead of a lone equals sign.
  for (const Case& c : {Case{"=VexaOutput()+A1*2", "=A1*2"}, Case{"=VexaOutput()", ""},
                        Case{"=VexaOutput(\"P\",\"R\",1) + VexaNormal(1,2)", "=VexaNormal(1,2)"}}) {
    ModelCell& cell = Cell("'[B.xlsx]S'!C3", c.formula);
    ASSERT_EQ(cell.RemoveOutput(), 0);
    EXPECT_EQ(cell.formula, c.left);
    EXPECT_EQ(cell.Output, nullptr);
    EXPECT_EQ(model().OutputRanges.size(), 0u) << "a range without members is gone";
    // The next case uses the same address, and creating a cell that already exists is refused with
    // CellExists.
    model().Clear();
  }
  EXPECT_FALSE(model().explorer().tree()->contains("outputroot:B.xlsx"));
}

TEST_F(ModelTreeTest, CellsAreFoundByTheirQualifiedAddress) {
  // Lookup ignores upper and lower case, and the quotes around workbook and sheet may be left out.
  Cell("'[B.xlsx]Sheet 1'!A1", "=VexaNormal(1,2)");
  EXPECT_NE(model().GetCellObject("'[B.xlsx]Sheet 1'!a1"), nullptr);
  EXPECT_NE(model().GetCellObject("[b.xlsx]sheet 1!A1"), nullptr);
  // In turn these lack the brackets around the workbook, the exclamation mark, the sheet name and
  // the cell.
  for (const char* missing : {"'B.xlsx Sheet 1'!A1", "'[B.xlsx]Sheet 1'A1", "'[B.xlsx]'!A1", "'[B.xlsx]Sheet 1'!"})
    EXPECT_EQ(model().GetCellObject(missing), nullptr) << missing;
  ModelCell* again = nullptr;
  EXPECT_EQ(model().CreateNewCell("'[B.xlsx]Sheet 1'!A1", again), errors::CellExists);
  // A new cell needs its workbook and sheet; a bare cell address is refused.
  EXPECT_EQ(model().CreateNewCell("A1", again), errors::InvalidReference);
}

TEST_F(ModelTreeTest, TheRootsCarryTheWorkbookNamesOnceThereAreTwoWorkbooks) {
  ModelCell& first = Cell("'[B.xlsx]S'!A1", "=VexaOutput()+VexaNormal(1,2)");
  EXPECT_EQ(model().explorer().tree()->text("outputroot:B.xlsx"), "Outputs");
  Cell("'[A.xlsx]S'!A1", "=VexaNormal(1,2)");
  EXPECT_EQ(model().Workbooks.front()->Name, "A.xlsx") << "workbooks are kept in name order";
  // The root already existed with the text "Outputs", so adding a workbook has to relabel the
  // nodes that are there.
  EXPECT_EQ(model().explorer().tree()->text("outputroot:B.xlsx"), "Outputs B.xlsx");
  EXPECT_EQ(model().explorer().tree()->text("inputroot:A.xlsx"), "Inputs A.xlsx");
  // A second sheet puts the sheet's name into the first sheet's addresses.
  Cell("'[B.xlsx]T'!A1", "=VexaUniform(0,1)");
  EXPECT_EQ(model().explorer().tree()->text(first.Inputs[0]->NodeKey()), "S!A1");
  // The order of the first level: outputs roots, then inputs roots by workbook.
  std::vector<std::string> roots;
  // Nodes without a parent are the first level. A.xlsx has no outputs and therefore no outputs
  // root in the expected list.
  for (const ExplorerNode& node : model().explorer().Nodes())
    if (node.parentKey.empty()) roots.push_back(node.key);
  EXPECT_EQ(roots, (std::vector<std::string>{"outputroot:B.xlsx", "inputroot:A.xlsx", "inputroot:B.xlsx"}));
}

TEST_F(ModelTreeTest, TheRebuildReadsTheEngineDescription) {
  // Counted from 0, VexaOutput() fills characters 1 to 12 and so ends at 13, the plus sign is at
  // 13, and VexaNormal(1,2) fills 14 to 28 and ends at 29. The address with dollar signs is found
  // below as plain A1.
  Describe({{"B.xlsx", "S", "$A$1", "=VexaOutput()+VexaNormal(1,2)", {{14, 29}}, {{1, 13}}},
            {"B.xlsx", "Other", "B2", "=VexaTriang(1,2,3)", {{1, 18}}, {}}});
  ASSERT_EQ(model().ConstructModelFromVxkLibScan(), 0);
  EXPECT_EQ(model().ObjectCount(5), 2);
  EXPECT_EQ(model().ObjectCount(3), 1);
  ModelCell* cell = model().GetCellObject("'[B.xlsx]S'!A1");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Inputs[0]->FunctionString(), "VexaNormal(1,2)");
  EXPECT_EQ(cell->Output->Name(), "Out");
  EXPECT_EQ(program_.application->StatusBar(false), "Ready");

  // A cell that lists two outputs ends the rebuild; what was read stays.
  Describe({{"B.xlsx", "S", "A1", "=VexaNormal(1,2)", {{1, 16}}, {}},
            {"B.xlsx", "S", "A2", "=VexaOutput()+VexaOutput()", {}, {{1, 13}, {14, 26}}}});
  // The status bar has to return to "Ready" on this failing path as well as after a complete
  // rebuild.
  EXPECT_EQ(model().ConstructModelFromVxkLibScan(), errors::IllegalNumberOfOutputs);
  EXPECT_NE(model().GetCellObject("'[B.xlsx]S'!A1"), nullptr);
  EXPECT_EQ(program_.application->StatusBar(false), "Ready");
}

}  // namespace
}  // namespace vxkmodel
