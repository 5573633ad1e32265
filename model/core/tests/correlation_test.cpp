// Correlation matrices in the model and the correlation window's working copy, without a spreadsheet: the
// positions, instances and inputs of a copy, the texts of its cells, and the matrices' instances and the
// correlation texts that name them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "correlation_copy.h"
#include "correlation_matrices.h"
#include "model.h"
#include "program_fixture.h"
#include "project.h"
#include "scatter_figures.h"

namespace vxkmodel {
namespace {

// The scatter's achieved figure is Spearman's coefficient of its pairs (scipy.stats.spearmanr gives the
// same for these).
TEST(ScatterFiguresTest, TheAchievedFigureIsTheRankCorrelationOfThePairs) {
  using Points = std::vector<std::pair<double, double>>;
  // `rank` is the coefficient expected for `points`, given as exactly representable or nearest
  // double so that EXPECT_DOUBLE_EQ can compare it.
  struct Case {
    Points points;
    double rank;
  };
  // In the third row the ranks differ by 1, 1, 1, 1 and 0, so the squares sum to 4 and the
  // coefficient is 1 - 6 * 4 / (5 * 24) = 0.8. A single pair and no pairs at all have no ranking
  // to correlate and give 0, not a NaN from a division by zero.
  const Case cases[] = {
      {{{0.1, 0.2}, {0.5, 0.3}, {0.9, 0.35}}, 1},
      {{{0.1, 0.9}, {0.5, 0.3}, {0.9, 0.05}}, -1},
      {{{0.1, 0.2}, {0.2, 0.1}, {0.3, 0.4}, {0.4, 0.3}, {0.5, 0.5}}, 0.8},  // two neighbours swapped
      {{{0.5, 0.5}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SampleRankCorrelation(c.points), c.rank) << c.points.size();
  // The target is printed as passed in, while the achieved figure is worked out from the pairs;
  // both take three decimals. The indexes refer to the rows above, so reordering `cases` changes
  // these expectations.
  EXPECT_EQ(ScatterCaption(0.8, cases[2].points), "Target 0.800  Achieved 0.800");
  EXPECT_EQ(ScatterCaption(-0.25, cases[1].points), "Target -0.250  Achieved -1.000");
}

// Gives each test a new project with one workbook, one sheet and one cell whose six inputs the
// tests hand to copies and matrices by index.
class CorrelationTest : public testing::ProgramTest {
 protected:
  // The base class must be set up first, as the project is made in the application it provides. An
  // ASSERT that fails here also keeps the test body from running, so the tests may use `inputs_`
  // unchecked.
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_EQ(initialised().NewProject(false), 0);
    Model& model = program_.application->project()->model();
    ModelWorkbook* book = nullptr;
    ModelWorksheet* sheet = nullptr;
    ASSERT_EQ(model.AddNewWorkbook("Book1.xlsx", book), 0);
    ASSERT_EQ(book->AddNewWorksheet("Sheet1", sheet), 0);
    ModelCell* cell = nullptr;
    ASSERT_EQ(sheet->AddNewCell("A1", cell), 0);
    // The cell owns the inputs through unique pointers and `inputs_` only borrows them. The
    // borrowed pointers stay good when the cell's vector grows, because only the unique pointers
    // move.
    for (int i = 0; i < 6; ++i) inputs_.push_back(cell->Inputs.emplace_back(std::make_unique<ModelInput>(*cell)).get());
  }

  Model& model() { return program_.application->project()->model(); }
  // Picks inputs by index from 0, in the order given; that order becomes their order of positions
  // in a copy.
  std::vector<ModelInput*> Inputs(std::initializer_list<int> which) {
    std::vector<ModelInput*> chosen;
    for (int i : which) chosen.push_back(inputs_[static_cast<std::size_t>(i)]);
    return chosen;
  }
  // The copy's coefficients row by row, each scaled by 10 and rounded, for short expectations.
  static std::vector<int> Tenths(const CorrelationCopy& copy) {
    std::vector<int> tenths;
    // The cast cuts towards zero, so half is added away from zero first: 0.31 becomes 3.6 and then
    // 3, and -0.25 becomes -3.0 and then -3.
    for (double value : copy.coefficients()) tenths.push_back(static_cast<int>(value * 10 + (value < 0 ? -0.5 : 0.5)));
    return tenths;
  }
  static void Fill(CorrelationCopy& copy) {
    // Each coefficient spells its own row and column, (3, 1) being 0.31, so a value that lands in
    // the wrong cell shows. Only the cells below the diagonal are set; the copy answers for the
    // symmetric ones.
    for (int i = 1; i <= copy.size(); ++i)
      for (int j = 1; j < i; ++j) copy.SetCoefficient(i, j, "0." + std::to_string(i) + std::to_string(j));
  }

  std::vector<ModelInput*> inputs_;
};

TEST_F(CorrelationTest, PositionsInsertedAndDeletedTakeTheirCoefficientsAndInputsAlong) {
  CorrelationCopy copy;
  copy.InitNew(Inputs({0, 1, 2}), 3, "Book1.xlsx");
  copy.SetCoefficient(2, 1, "0.2");
  copy.SetCoefficient(3, 1, "0.3");
  copy.SetCoefficient(3, 2, "0.4");
  // One position goes in before position 2, under a limit of 250. Old positions 2 and 3 become 3
  // and 4, so the 0.4 of (3, 2) is found at (4, 3); the new position has zero coefficients, a one
  // on the diagonal and no input.
  ASSERT_EQ(copy.InsertRowsColumns(2, 1, 250), 0);
  EXPECT_EQ(Tenths(copy), (std::vector<int>{10, 0, 2, 3,  //
                                            0, 10, 0, 0,  //
                                            2, 0, 10, 4,  //
                                            3, 0, 4, 10}));
  EXPECT_EQ(copy.active().inputs, (std::vector<ModelInput*>{inputs_[0], nullptr, inputs_[1], inputs_[2]}));
  // A refused insertion leaves the copy as it was.
  EXPECT_EQ(copy.InsertRowsColumns(1, 247, 250), errors::CorrelationTooLarge);
  // Four positions and 247 more would make 251, one over the limit.
  EXPECT_EQ(copy.size(), 4);

  // The arguments are the first and last position to go, both included, which leaves old positions
  // 1 and 4.
  ASSERT_EQ(copy.DeleteRowsColumns(2, 3), 0);
  EXPECT_EQ(Tenths(copy), (std::vector<int>{10, 3, 3, 10})) << "old (4, 1) is now (2, 1)";
  EXPECT_EQ(copy.active().inputs, (std::vector<ModelInput*>{inputs_[0], inputs_[2]}));
  EXPECT_FALSE(inputs_[1]->BeingEditedInCorrelationWindow);
  // Deleting one of two positions would leave a 1x1 matrix, which is refused without touching the
  // copy.
  EXPECT_EQ(copy.DeleteRowsColumns(2, 2), errors::MatrixTooSmall);
  EXPECT_EQ(copy.size(), 2);
}

// How many positions added inputs add, and where the inputs go. Replace adds only the positions the inputs
// run past the end: three inputs from position n - 1 of an n x n matrix take n - 1, n and one new n + 1.
TEST_F(CorrelationTest, AddedInputsTakeThePositionsTheModeGives) {
  // Every case starts from a 3x3 copy and adds three inputs. `p` is the position they start from;
  // Append ignores it and starts after the last one, at 4.
  const struct {
    AddMode mode;
    int p;
    int size;                    // afterwards
    std::vector<int> positions;  // of the three added inputs, from 1
  } cases[] = {{AddMode::Replace, 2, 4, {2, 3, 4}},
               {AddMode::Replace, 1, 3, {1, 2, 3}},
               {AddMode::Insert, 2, 6, {2, 3, 4}},
               {AddMode::Append, 1, 6, {4, 5, 6}}};
  for (const auto& c : cases) {
    CorrelationCopy copy;
    copy.InitNew(Inputs({0, 1, 2}), 3, "Book1.xlsx");
    Fill(copy);
    // The inputs added are not among the three already held, so finding them at the expected
    // positions proves that they were put there.
    ASSERT_EQ(copy.AddInputs(Inputs({3, 4, 5}), c.mode, c.p, 250), 0);
    EXPECT_EQ(copy.size(), c.size) << static_cast<int>(c.mode) << " at " << c.p;
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(copy.active().inputs[static_cast<std::size_t>(c.positions[static_cast<std::size_t>(j)] - 1)],
                inputs_[static_cast<std::size_t>(3 + j)]);
    // New positions must get their one on the diagonal as well as the old ones.
    for (int i = 1; i <= copy.size(); ++i) EXPECT_EQ(copy.coefficient(i, i), 1);
  }
  // Replaced inputs let go of their marks; the coefficients of their positions stay.
  CorrelationCopy copy;
  copy.InitNew(Inputs({0, 1, 2}), 3, "Book1.xlsx");
  Fill(copy);
  ASSERT_EQ(copy.AddInputs(Inputs({3}), AddMode::Replace, 3, 250), 0);
  EXPECT_FALSE(inputs_[2]->BeingEditedInCorrelationWindow);
  EXPECT_TRUE(inputs_[3]->BeingEditedInCorrelationWindow);
  // The 0.31 comes from Fill: replacing the input at position 3 changes who sits there, not how
  // the position correlates.
  EXPECT_DOUBLE_EQ(copy.coefficient(3, 1), 0.31);
  EXPECT_EQ(copy.AddInputs(Inputs({4}), AddMode::Cancel, 1, 250), errors::Cancelled);
}

TEST_F(CorrelationTest, EveryInputTheCopyHoldsIsMarkedUntilItLetsGo) {
  {
    // The inner block ends the copy's life before the last check, which therefore tests that its
    // destruction clears the marks.
    CorrelationCopy copy;
    copy.InitNew(Inputs({0, 1}), 2, "Book1.xlsx");
    EXPECT_TRUE(inputs_[0]->BeingEditedInCorrelationWindow && inputs_[1]->BeingEditedInCorrelationWindow);
    // The new instance becomes the active one and starts with the same inputs, so both instances
    // now hold `inputs_[0]` and `inputs_[1]`.
    ASSERT_EQ(copy.CreateInstance("B"), 0);
    copy.SetInput(copy.activeInstance, 1, inputs_[2]);
    // Detaching works on the active instance alone. `inputs_[2]` sits nowhere else and loses its
    // mark, whereas `inputs_[0]` is still held by the first instance.
    copy.DetachInputs(1, 2);
    EXPECT_FALSE(inputs_[2]->BeingEditedInCorrelationWindow);
    EXPECT_TRUE(inputs_[0]->BeingEditedInCorrelationWindow) << "another instance still holds it";
  }
  for (const ModelInput* input : inputs_) EXPECT_FALSE(input->BeingEditedInCorrelationWindow);
}

TEST_F(CorrelationTest, InstancesAreOrderedUniqueAndNeverNone) {
  CorrelationCopy copy;
  copy.InitNew(Inputs({0, 1}), 2, "Book1.xlsx");
  copy.instances.front().name = "b";
  ASSERT_EQ(copy.CreateInstance("[Default]"), 0);
  ASSERT_EQ(copy.CreateInstance("A"), 0);
  std::vector<std::string> names;
  for (const InstanceRecord& record : copy.instances) names.push_back(record.name);
  // Plain byte order would put "A" (65) before "[Default]" (91), so this order shows that the
  // names are not sorted that way.
  EXPECT_EQ(names, (std::vector<std::string>{"[Default]", "A", "b"}));
  // Instances count from 1, and the one created last is active at its sorted place, not at the
  // end.
  EXPECT_EQ(copy.activeInstance, 2);
  EXPECT_EQ(copy.CornerText(), "NewMatrix (2x2)\nA");
  // Names are compared without regard to case, so "B" collides with the "b" set above.
  EXPECT_EQ(copy.CreateInstance("B"), errors::InstanceExists);
  EXPECT_EQ(copy.RenameInstance(2, "B"), errors::InstanceExists);
  EXPECT_EQ(copy.RenameInstance(3, "B"), 0) << "its own name in another case";
  EXPECT_EQ(copy.DeleteInstance(4), errors::IndexOutOfRange);
  // The loop starts at the present count, so it creates just enough instances to reach the limit,
  // and the numbers keep their names distinct.
  for (int i = static_cast<int>(copy.instances.size()); i < kMaxInstances; ++i)
    ASSERT_EQ(copy.CreateInstance("I" + std::to_string(i)), 0);
  EXPECT_EQ(copy.CreateInstance("One more"), errors::TooManyInstances);
  while (copy.instances.size() > 1) ASSERT_EQ(copy.DeleteInstance(1), 0);
  EXPECT_EQ(copy.DeleteInstance(1), errors::LastInstance);
}

// Every cell's text is as long as its number needs: a coefficient typed far out of range is shown whole, and
// the cells around it keep their own texts.
TEST_F(CorrelationTest, CellTextsHoldTheWholeNumberTyped) {
  CorrelationCopy copy;
  copy.InitNew({}, 3, "Book1.xlsx");
  // Numbers are shown with three decimals even outside -1 to 1; text that is no number, and no
  // text, are shown as a question mark.
  const struct {
    const char* typed;
    std::string shown;
  } cases[] = {{"0.5", "0.500"},
               {"-1", "-1.000"},
               {"1.5", "1.500"},
               {"1000", "1000.000"},
               {"high", "?"},
               {"", "?"}};
  for (const auto& c : cases) {
    copy.SetCoefficient(3, 1, c.typed);
    // Set after the cell under test, so that a long text there and a short one here would show if
    // they disturbed each other.
    copy.SetCoefficient(2, 1, "0.25");
    EXPECT_EQ(copy.CellText(3, 1), c.shown) << c.typed;
    EXPECT_EQ(copy.CellText(1, 3), c.shown) << "the symmetric cell";
    EXPECT_EQ(copy.CellText(2, 1), "0.250");
    EXPECT_EQ(copy.CellText(1, 1), "1.000");
  }
  copy.SetCoefficient(3, 1, "1E+300");
  const std::string whole = copy.CellText(1, 3);
  // 1E+300 has 301 digits before the point, and the point with three decimals makes 305
  // characters. Only the first sixteen digits are compared, as later ones belong to the nearest
  // double and not to the number typed.
  EXPECT_EQ(whole.size(), 305u);
  EXPECT_EQ(whole.substr(0, 16), "1000000000000000");
  EXPECT_EQ(whole.substr(301), ".000");
}

TEST_F(CorrelationTest, MatricesKeepTheirInstancesInOrderAndResolveTheirCorrelationTexts) {
  ModelCorrelations& correlations = model().Correlations();
  ModelCorrelation* matrix = nullptr;
  ASSERT_EQ(correlations.Add("Book1.xlsx", "M", "", 3, matrix), 0);
  EXPECT_EQ(correlations.Add("BOOK1.XLSX", "m", "", 2, matrix), errors::NameInUse);
  // The key is workbook, exclamation mark and name, in any case. The matrix is looked up again
  // because the refused Add above was given the same output variable.
  matrix = correlations.Item("book1.xlsx!m");
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix->DescriptionString(), "M (3x3)");
  ModelCorrelationInstance* instance = nullptr;
  for (const char* name : {"b", "[DEFAULT]", "A"}) ASSERT_EQ(matrix->AddInstance(name, instance), 0);
  std::vector<std::string> order;
  for (const auto& item : matrix->Instances) order.push_back(item->displayString());
  EXPECT_EQ(order, (std::vector<std::string>{"[DEFAULT]", "A", "b"}));
  ASSERT_EQ(matrix->AttachInput(*inputs_[0], "[DEFAULT]", 2, false, instance), 0);
  // A position takes one input per instance; the second is refused although it is a different
  // input.
  EXPECT_EQ(matrix->AttachInput(*inputs_[1], "[DEFAULT]", 2, false, instance), errors::PositionOccupied);
  EXPECT_EQ(matrix->AttachInput(*inputs_[1], "C", 1, false, instance), errors::InstanceNotFound);
  // The text leaves out what can be taken for granted: the workbook when the matrix lies in the
  // one asked for, and the instance when it is the default one.
  EXPECT_EQ(CorrelationFunctionText(*matrix->Instance("A"), 2, "Book1.xlsx"), "VexaCorrmat(M,2,\"A\")");
  EXPECT_EQ(CorrelationFunctionText(*matrix->Instance("[DEFAULT]"), 1, "Other.xlsx"),
            "VexaCorrmat('Book1.xlsx'!M,1)");

  // The matrix is 3x3, so position 4 is too large, while 0 and 2.5 share one code and a position
  // that is no number has another. An unknown matrix, an unknown instance, a surplus argument and
  // a different function each have their own code too.
  const struct {
    const char* text;
    ErrorCode code;
    int position;
  } cases[] = {{"VexaCorrmat(M,2)", 0, 2},           {"VexaCorrmat(m,3,\"b\")", 0, 3},
               {"VexaCorrmat(M,0)", -4716, 0},       {"VexaCorrmat(M,2.5)", -4716, 0},
               {"VexaCorrmat(M,4)", -4717, 0},       {"VexaCorrmat(M,x)", -4715, 0},
               {"VexaCorrmat(M,1,\"Z\")", -4702, 0}, {"VexaCorrmat(M,1,\"A\",2)", -4505, 0},
               {"VexaCorrmat(N,1)", -4700, 0},       {"VexaCollect()", -4707, 0},
               // The matrix named with its workbook, as an input of another workbook refers to it.
               {"VexaCorrmat('Book1.xlsx'!M,1)", 0, 1}, {"VexaCorrmat(Book1.xlsx!M,2)", 0, 2},
               {"VexaCorrmat('Other.xlsx'!M,1)", -4700, 0}};
  for (const auto& c : cases) {
    ModelCorrelation* found = nullptr;
    // Starting from -1 shows that the call itself sets the position to 0 when it fails.
    int position = -1;
    EXPECT_EQ(correlations.ResolveCorrelationString(c.text, "Book1.xlsx", found, instance, position), c.code) << c.text;
    EXPECT_EQ(position, c.position) << c.text;
    EXPECT_EQ(found == matrix, c.code == 0) << c.text;
  }
}

}  // namespace
}  // namespace vxkmodel
