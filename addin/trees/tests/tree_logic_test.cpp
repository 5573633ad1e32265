// The tree code's own arithmetic and text work, in the test program: zero-counted probabilities, the
// utility functions and their inverses, the user utility call in a comma-decimal setting, the profile's pair
// sort, the node count of a tree that links to itself and the cell references of a formula.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "addin_state.h"
#include "exports.h"
#include "node_values.h"
#include "outcome_profile.h"
#include "tree_evaluation.h"
#include "tree_loading.h"
#include "tree_table.h"
#include "utility.h"

KESTRA_API int32_t FindAllRefsInFormula(const char* formula, uint8_t* references, int32_t capacity);

namespace kestra {
namespace {

DendTreeRecord UtilityRecord(char function, double r, bool maximize) {
  DendTreeRecord record{};
  record.useUtility = 1;
  record.utilityFunction[0] = function;
  record.utilityConstant = Numeric(r);
  record.maximize = maximize;
  return record;
}

TEST(ZeroCountedProbabilityTest, ZerosAreCountedAndDividedOutAgain) {
  const ZeroCountedProbability half = MakeProbability(Numeric(0.5));
  const ZeroCountedProbability zero = MakeProbability(Numeric(0.0));
  EXPECT_EQ(zero.zeroCount, 1);
  EXPECT_EQ(zero.factor, 1.0);
  const ZeroCountedProbability product = Product(Product(half, zero), half);
  EXPECT_EQ(EffectiveValue(product).value, 0.0);
  // Relative to an ancestor that carries the same zero, the zero is gone.
  const NodeValue relative = EffectiveValue(Quotient(product, Product(zero, half)));
  EXPECT_EQ(relative.notNumeric, 0);
  EXPECT_DOUBLE_EQ(relative.value, 0.5);
  // A not-numeric factor stays not numeric; a quotient by a factor of 0 is not numeric.
  EXPECT_EQ(EffectiveValue(Product(half, MakeProbability(NotNumeric()))).notNumeric, 1);
  EXPECT_EQ(Quotient(half, ZeroCountedProbability{0.0, 0, 0}).notNumeric, 1);
}

TEST(UtilityTest, BuiltInFunctionsAndTheirCertaintyEquivalents) {
  struct Case {
    char function;
    double r;
    bool maximize;
    double x;
    double utility;  // NAN: not numeric
  };
  const Case cases[] = {
      {1, 100, true, 0, 0.0},
      {1, 100, true, 100, 1 - std::exp(-1.0)},
      {1, 100, false, -100, 1 - std::exp(-1.0)},
      {1, 0, true, 5, NAN},
      {2, 10, true, -10, NAN},
      {2, 10, true, -9, 0.0},
      {2, 10, true, 30, std::log(40.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.function) + " R=" + std::to_string(c.r) + " x=" + std::to_string(c.x));
    const DendTreeRecord record = UtilityRecord(c.function, c.r, c.maximize);
    const NodeValue u = Utility(record, Numeric(c.x));
    if (std::isnan(c.utility)) {
      EXPECT_EQ(u.notNumeric, 1);
      continue;
    }
    ASSERT_EQ(u.notNumeric, 0);
    EXPECT_NEAR(u.value, c.utility, 1e-12);
    const NodeValue ce = InverseUtility(record, u);
    ASSERT_EQ(ce.notNumeric, 0);
    EXPECT_NEAR(ce.value, c.x, 1e-9);
  }
  // Without utility a value is its own utility; the certainty equivalent of 0 under ln(x + 10) is -9.
  DendTreeRecord plain{};
  plain.maximize = 1;
  EXPECT_EQ(Utility(plain, Numeric(42)).value, 42);
  EXPECT_NEAR(InverseUtility(UtilityRecord(2, 10, true), Numeric(0)).value, -9, 1e-12);
}

TEST(UtilityTest, AUserFunctionCallSeparatesItsArgumentsTheWayTheHostReadsNumbers) {
  AddinState& addin = Addin();
  const AddinState saved = addin;
  char formula[128];
  addin.decimalSeparator = '.';
  addin.listSeparator = ',';
  FormatUserUtilityCall(formula, sizeof formula, "Utility", "Safety", 1.5, 100);
  EXPECT_STREQ(formula, "=Utility_Safety(1.5,100)");
  // Where the decimal separator is a comma, the arguments are separated by the host's list separator.
  addin.decimalSeparator = ',';
  addin.listSeparator = ';';
  FormatUserUtilityCall(formula, sizeof formula, "Inverse", "Safety", 1.5, -2.25);
  EXPECT_STREQ(formula, "=Inverse_Safety(1,5;-2,25)");
  addin = saved;
}

TEST(ProfileSortTest, SortsBothArraysByTheKeysAtEverySize) {
  std::mt19937 random(7);
  for (int n : {0, 1, 2, 5, 20, 21, 22, 100, 1000}) {
    SCOPED_TRACE(n);
    std::vector<double> keys, values;
    for (int i = 0; i < n; ++i) {
      keys.push_back(double(random() % 50));  // many equal keys
      values.push_back(keys.back() * 10 + 1);
    }
    SortPairs(keys, values);
    for (int i = 1; i < n; ++i) EXPECT_LE(keys[size_t(i - 1)], keys[size_t(i)]);
    for (int i = 0; i < n; ++i) EXPECT_EQ(values[size_t(i)], keys[size_t(i)] * 10 + 1);
  }
}

// A host to answer the tree code's spreadsheet calls.
class TreeInHostTest : public ::testing::Test {
 protected:
  TreeInHostTest() : application_(host_) {
    auto& book = host_.addWorkbook("Links.xlsx");
    book.addSheet("treeCalc_3");
    book.addSheet("Sheet1").setValue(0, 0, vexa::host::Value(1.0));
  }
  ~TreeInHostTest() override { FreeDendWorkbookTrees(); }

  vexa::win::testing::TestEnvironment env_;
  vexa::host::Host host_;
  vexa::xll::Application application_;
};

XLOPER Text(std::string& storage, const std::string& text) {
  storage = std::string(1, char(text.size())) + text;
  XLOPER x{};
  x.xltype = xltypeStr;
  x.val.str = storage.data();
  return x;
}

TEST_F(TreeInHostTest, ALinkBackIntoTheTreeOnTheCurrentPathEndsTheCountingWalk) {
  const int16_t workbook = FindWorkbookTrees("Links.xlsx");
  ASSERT_GE(workbook, 0);
  Trees().currentWorkbook = workbook;
  DendTreeRecord* record = NewDendTreeRecord();
  WorkbookEntry(workbook)->slots[3] = record;
  // Root decision 1 with an end node 2 and a reference node 3 that links to this tree's root.
  std::string storage[3];
  XLOPER elements[3] = {Text(storage[0], "2,0,0,2,2,3,0,0,0"), Text(storage[1], "4,0,0,0,1,0,0"),
                        Text(storage[2], "5,0,0,0,1,3,1")};
  XLOPER definitions{};
  definitions.xltype = xltypeMulti;
  definitions.val.array = {elements, 3, 1};
  ASSERT_TRUE(ParseTreeSettings("0,3,1,0,0,,0,0,1", *record));
  std::string refusal;
  ASSERT_EQ(LoadTreeNodes(*record, 3, &definitions, nullptr, nullptr, nullptr, refusal), LoadResult::Loaded);
  // Three nodes, then the same three once more through the link; the second meeting of node 3 stops.
  EXPECT_EQ(CountTreeNodes(*record, 3), 6);
  SetMemoryReserve(1 << 20);  // as an evaluation holds it
  std::string unending;
  EXPECT_TRUE(ExpandReferences(*record, unending));
  SetMemoryReserve(0);
  EXPECT_EQ(NodeAt(*record, 3)->status, 'C');
  EXPECT_EQ(record->nodeCount, 3);
  EXPECT_EQ(unending, "");
}

// Trees 1 and 2 loaded, never expanded (their evaluations stopped at links to trees not calculated yet), each
// with a reference node into the other; tree 3 links into tree 1. Expanding tree 3 copies tree 1, whose link
// copies tree 2, whose link copies tree 1 again: no copy holds the reference node being expanded, so the 'C'
// rule never cuts, and the copies would go on without end. The expansion refuses when a reference node's copy
// turns up below a copy of itself.
TEST_F(TreeInHostTest, CopiesOfLinksThatWouldGoOnWithoutEndAreRefused) {
  const int16_t workbook = FindWorkbookTrees("Links.xlsx");
  ASSERT_GE(workbook, 0);
  Trees().currentWorkbook = workbook;
  auto load = [&](int tree, const std::vector<std::string>& nodes) {
    DendTreeRecord* record = NewDendTreeRecord();
    WorkbookEntry(workbook)->slots[tree] = record;
    std::vector<std::string> storage(nodes.size());
    std::vector<XLOPER> elements;
    for (size_t k = 0; k < nodes.size(); ++k) elements.push_back(Text(storage[k], nodes[k]));
    XLOPER definitions{};
    definitions.xltype = xltypeMulti;
    definitions.val.array = {elements.data(), static_cast<decltype(definitions.val.array.rows)>(nodes.size()), 1};
    EXPECT_TRUE(ParseTreeSettings(("0," + std::to_string(tree) + ",1,0,0,,0,0,1").c_str(), *record));
    std::string refusal;
    EXPECT_EQ(LoadTreeNodes(*record, tree, &definitions, nullptr, nullptr, nullptr, refusal), LoadResult::Loaded);
    return record;
  };
  load(1, {"2,0,0,2,2,3,0,0,0", "4,0,0,0,1,0,0", "5,0,0,0,1,2,1"});
  load(2, {"2,0,0,2,2,3,0,0,0", "4,0,0,0,1,0,0", "5,0,0,0,1,1,1"});
  DendTreeRecord* record = load(3, {"2,0,0,2,2,3,0,0,0", "4,0,0,0,1,0,0", "5,0,0,0,1,1,1"});
  SetMemoryReserve(1 << 20);
  std::string unending;
  EXPECT_FALSE(ExpandReferences(*record, unending));
  SetMemoryReserve(0);
  EXPECT_EQ(unending, "node 3 of tree 1 links to node 1 of tree 2, whose links lead back to it without end.");
}

// A diagram's settings text: the two optional fields keep their defaults when they are absent or empty, and
// nothing past the text's end is read (the buffer goes on after its terminator).
TEST_F(TreeInHostTest, DiagramSettingsEndWhereTheirTextEnds) {
  const struct {
    const char* text;
    uint8_t sampleAfterRollBack, simulateTree;
  } cases[] = {{"2,1,1,Exponential,50,1,0", 0, 1},
               {"2,0,0,,0,0,1,", 0, 1},
               {"2,0,0,,0,0,1,3,0", 3, 0},
               {"2,0,0,,0,0,1,,0", 0, 0},
               {"2,0,0,,0,0,1,1", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[64];
    std::memset(buffer, 0, sizeof buffer);
    std::strcpy(buffer, c.text);
    std::memcpy(buffer + std::strlen(c.text) + 1, "7,0,", 4);
    DendTreeRecord record{};
    ASSERT_TRUE(ParseDiagramSettings(buffer, record));
    EXPECT_EQ(record.endValueMode, 2);
    EXPECT_EQ(record.sampleAfterRollBack, c.sampleAfterRollBack);
    EXPECT_EQ(record.simulateTree, c.simulateTree);
  }
  DendTreeRecord record{};
  ASSERT_TRUE(ParseDiagramSettings("9,1,1,Exponential,50,1,0", record));
  EXPECT_EQ(record.extraFlag, 1);
  EXPECT_EQ(record.useUtility, 1);
  EXPECT_EQ(record.utilityFunction[0], 1);
  EXPECT_EQ(record.utilityConstant.value, 50);
  EXPECT_EQ(record.displayMode, 1);
  EXPECT_EQ(record.maximize, 0);
  EXPECT_FALSE(ParseDiagramSettings("2,0,1,AUtilityFunctionNameOfMoreThan32Characters,1,0,1", record));
}

struct Reference {
  int32_t start, length;
  int16_t qualified, corners;
  int32_t column0, row0, column1, row1;
  int16_t columnAbsolute0, rowAbsolute0;
};

Reference ReadReference(const uint8_t* record) {
  Reference r{};
  std::memcpy(&r.start, record, 4);
  std::memcpy(&r.length, record + 4, 4);
  std::memcpy(&r.qualified, record + 8, 2);
  std::memcpy(&r.corners, record + 10, 2);
  std::memcpy(&r.column0, record + 28 + 8, 4);
  std::memcpy(&r.columnAbsolute0, record + 28 + 12, 2);
  std::memcpy(&r.row0, record + 28 + 24, 4);
  std::memcpy(&r.rowAbsolute0, record + 28 + 28, 2);
  std::memcpy(&r.column1, record + 60 + 8, 4);
  std::memcpy(&r.row1, record + 60 + 24, 4);
  return r;
}

TEST_F(TreeInHostTest, FindsTheCellReferencesOfAFormulaWithinTheCallersCapacity) {
  uint8_t records[3 * 92 + 8];
  std::memset(records, 0xAB, sizeof records);
  ASSERT_EQ(FindAllRefsInFormula("=A1+$B$2:C3", records, 3), 2);
  const Reference a1 = ReadReference(records);
  EXPECT_EQ(a1.start, 1);
  EXPECT_EQ(a1.length, 2);
  EXPECT_EQ(a1.corners, 1);
  EXPECT_EQ(a1.column0, 0);
  EXPECT_EQ(a1.row0, 0);
  EXPECT_EQ(a1.columnAbsolute0, 0);
  const Reference range = ReadReference(records + 92);
  EXPECT_EQ(range.start, 4);
  EXPECT_EQ(range.length, 7);
  EXPECT_EQ(range.corners, 2);
  EXPECT_EQ(range.column0, 1);
  EXPECT_EQ(range.row0, 1);
  EXPECT_EQ(range.columnAbsolute0, 1);
  EXPECT_EQ(range.rowAbsolute0, 1);
  EXPECT_EQ(range.column1, 2);
  EXPECT_EQ(range.row1, 2);

  // Room for one: refused, the second not written; a null array counts.
  std::memset(records, 0xAB, sizeof records);
  EXPECT_EQ(FindAllRefsInFormula("=A1+$B$2:C3", records, 1), -4);
  for (size_t i = 92; i < sizeof records; ++i) ASSERT_EQ(records[i], 0xAB) << i;
  EXPECT_EQ(FindAllRefsInFormula("=A1+$B$2:C3", nullptr, 0), 2);
  EXPECT_EQ(FindAllRefsInFormula("=Sheet1!A1*2", records, 1), 1);
  EXPECT_EQ(ReadReference(records).qualified, 1);
  EXPECT_EQ(FindAllRefsInFormula("=1+2", records, 1), 0);
}

}  // namespace
}  // namespace kestra
