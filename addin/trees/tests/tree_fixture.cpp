/*
 * Gives the tree tests an in-process spreadsheet host with the add-in loaded, and builds the
 * sample trees and diagrams they evaluate. A test writes a sheet into a named workbook, which
 * triggers a full recalculation, and then reads results through a report formula, the diagram's
 * result sheet or the add-in's exported functions. The workbooks live in the fixture's host, so a
 * later call sees what an earlier one wrote. The builders at the end touch no host state and
 * return plain sheet data for the write methods.
 */
#include "tree_fixture.h"

#include <cmath>
#include <cstring>

#include <vexa/win/ini.h>

namespace trees_test {

// The session and the engine probe are optionals so that they can be built in the body, after the
// profile entry is written. The probe needs the session's instance id, so it comes second.
TreeTest::TreeTest() : application_(host_) {
  vexa::win::writeProfileString("Directories", "System", env_.binDirectory().string(), env_.kestraIni());
  session_.emplace(application_);
  engine_.emplace(session_->instanceId());
  vexa::addins::openAddinWorkbook(application_, "DEND.XLA");
  host_.setCalculationMode(vexa::host::CalculationMode::Manual);
  // RTLD_NOLOAD loads nothing: it yields a handle only if the library is already resident, so this
  // must follow the steps above. Exports looked up through it then act on the same instance, and
  // the same state, that the host uses.
  addin_ = dlopen((env_.binDirectory() / "KESTRA32.xll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(addin_, nullptr) << dlerror();
}

vexa::host::Workbook& TreeTest::Book(const std::string& name) {
  vexa::host::Workbook* workbook = host_.workbook(name);
  // Only a workbook created here gets a "Report" sheet; one that already exists is returned
  // unchanged.
  if (workbook == nullptr) {
    workbook = &host_.addWorkbook(name);
    workbook->addSheet("Report");
  }
  return *workbook;
}

void TreeTest::WriteTree(const TreeSheet& tree, const std::string& book) {
  vexa::addins::writeTreeSheet(Book(book), tree);
  // Calculation is manual, so a freshly written sheet has no results until this runs.
  host_.calculateFull();
}

vexa::host::Value TreeTest::Evaluate(const std::string& formula, const std::string& book) {
  vexa::host::Sheet& report = *Book(book).sheet("Report");
  // Each call reuses the one report cell, replacing the previous formula, so callers keep the
  // returned value rather than the cell.
  report.setFormula(0, 0, formula);
  host_.calculate();
  return report.value(0, 0);
}

double TreeTest::Number(const std::string& formula, const std::string& book) {
  const vexa::host::Value v = Evaluate(formula, book);
  EXPECT_TRUE(v.isNumber()) << formula;
  // The failed expectation does not stop the test; NAN makes later equality or tolerance checks on
  // the result fail too.
  return v.isNumber() ? v.number() : NAN;
}

void TreeTest::WriteDiagram(const DiagramSheet& diagram, const std::string& book) {
  vexa::addins::writeDiagramSheet(Book(book), diagram);
  host_.calculateFull();
}

vexa::host::Value TreeTest::DiagramResult(int number, int i, const std::string& book) {
  // The sheet pointer is used unchecked, so the diagram must have been written to this book first.
  return Book(book).sheet("inflCalc_" + std::to_string(number))->value(0, uint16_t(i));
}

int32_t TreeTest::DiagramTreeNode(int number, std::initializer_list<int> branches, const std::string& book) {
  auto nodeInfo = Export<int16_t(const char*, int16_t, int16_t, int32_t, uint8_t*, int32_t)>("DendGetNodeInfo");
  // A 34-byte head followed by room for 255 two-byte successor numbers; the 255 passed in each
  // call must match this size.
  uint8_t info[34 + 2 * 255];
  int32_t node = 0;
  // Asking for node 0 yields the root, whose own number is read from the record. With no branches,
  // that number is the result.
  if (nodeInfo(book.c_str(), 0, int16_t(number), node, info, 255) != 0) return -1;
  int16_t self;
  std::memcpy(&self, info + 24, 2);
  node = self;
  for (int b : branches) {
    if (nodeInfo(book.c_str(), 0, int16_t(number), node, info, 255) != 0) return -1;
    int16_t count, successor;
    std::memcpy(&count, info + 32, 2);
    if (b < 1 || b > count) return -1;
    // Branches count from 1, so branch 2 is read at offset 34 + 2 = 36. The node reached last is
    // returned without being queried itself.
    std::memcpy(&successor, info + 34 + 2 * (b - 1), 2);
    node = successor;
  }
  return node;
}

// Arcs and table dimensions refer to nodes by their 1-based place in d.nodes, so reordering that
// list means renumbering both. Maximizing expected value, the survey is worth 0.3 x 270 + 0.7 x 60
// = 123, against 100 for drilling without it.
DiagramSheet OilDrillingDiagram(int number, bool noResultState) {
  DiagramSheet d;
  d.number = number;
  d.settings = "2,0,0,,0,0,1";
  // Survey -> Result: without the third state, no survey skips the result (rule kind 2).
  DiagramArc surveyResult{1, 2, 6};
  if (!noResultState) surveyResult = DiagramArc{1, 2, 7, {{2, 1}, {1, 1}}};
  d.arcs = {surveyResult, {4, 2, 4}, {2, 3, 2}, {1, 3, 2}, {1, 5, 4}, {3, 5, 6}, {4, 5, 4}};
  DiagramNode survey{2, 0, 0, "Survey?", {"No survey", "Survey"}};
  survey.table = {"0", {{1, {1, 2}}}, {"0", "0"}, {}};
  DiagramNode result{1, 0, 0, "Result", {"Favourable", "Unfavourable"}};
  // Dimensions Result, Oil, Survey: P(favourable | oil) = 0.6, P(favourable | dry) = 0.2 after a survey.
  if (noResultState) {
    // The first dimension varies fastest: three result states for each oil state, first without a
    // survey, then with one, giving 3 x 2 x 2 = 12 entries.
    result.states.push_back("No result");
    result.table = {"0",
                    {{2, {1, 2, 3}}, {4, {1, 2}}, {1, {1, 2}}},
                    std::vector<std::string>(12, "0"),
                    {"0", "0", "1", "0", "0", "1", "0.6", "0.4", "0", "0.2", "0.8", "0"}};
  } else {
    // The first four entries belong to "No survey", where the result is skipped; the last four
    // hold the survey's accuracy.
    result.table = {"0",
                    {{2, {1, 2}}, {4, {1, 2}}, {1, {1, 2}}},
                    std::vector<std::string>(8, "0"),
                    {"0.5", "0.5", "0.5", "0.5", "0.6", "0.4", "0.2", "0.8"}};
  }
  DiagramNode drill{2, 0, 0, "Drill?", {"Drill", "Sell"}};
  drill.table = {"0", {{3, {1, 2}}}, {"0", "0"}, {}};
  DiagramNode oil{1, 0, 0, "Oil", {"Oil", "Dry"}};
  oil.table = {"0", {{4, {1, 2}}}, {"0", "0"}, {"0.25", "0.75"}};
  // Oil varies fastest, then the drilling choice, then the survey. Each entry is net of all costs:
  // 670 = 800 - 100 - 30.
  DiagramNode payoff{4, 0, 0, "Payoff", {}};
  // Dimensions Payoff, Oil, Drill?, Survey?: drilling costs 100 and finds 800, selling brings 90, a survey costs 30.
  payoff.table = {"0",
                  {{5, {1}}, {4, {1, 2}}, {3, {1, 2}}, {1, {1, 2}}},
                  {"700", "-100", "90", "90", "670", "-130", "60", "60"},
                  {}};
  d.nodes = {survey, result, drill, oil, payoff};
  return d;
}

// No arc runs from Disease to Treat?, so the decision sees only the test. A positive has
// probability 0.1 x 0.9 + 0.9 x 0.2 = 0.27 and makes treating better (86.7 against 73.3); after a
// negative, waiting is better. The whole diagram is worth 95.6.
DiagramSheet MedicalDiagram(int number) {
  DiagramSheet d;
  d.number = number;
  d.settings = "2,0,0,,0,0,1";
  d.arcs = {{1, 2, 4}, {2, 3, 2}, {1, 4, 4}, {3, 4, 6}};
  DiagramNode disease{1, 0, 0, "Disease", {"Sick", "Healthy"}};
  disease.table = {"0", {{1, {1, 2}}}, {"0", "0"}, {"0.1", "0.9"}};
  DiagramNode test{1, 0, 0, "Test", {"Positive", "Negative"}};
  test.table = {"0", {{2, {1, 2}}, {1, {1, 2}}}, {"0", "0", "0", "0"}, {"0.9", "0.1", "0.2", "0.8"}};
  DiagramNode treat{2, 0, 0, "Treat?", {"Treat", "Wait"}};
  treat.table = {"0", {{3, {1, 2}}}, {"0", "0"}, {}};
  DiagramNode outcome{4, 0, 0, "Outcome", {}};
  // Dimensions Outcome, Disease, Treat?.
  outcome.table = {"0", {{4, {1}}, {1, {1, 2}}, {3, {1, 2}}}, {"80", "90", "20", "100"}, {}};
  d.nodes = {disease, test, treat, outcome};
  return d;
}

// The same problem as the diagram, but costs sit on the branches and add up along the path: -30 -
// 100 + 800 = 670. Successors and parents are 1-based positions in the list, so inserting a node
// shifts every later reference. An end node has n = 0 and lists no successors, so its parent
// follows directly.
TreeSheet OilDrillingTree(int number) {
  TreeSheet tree;
  tree.number = number;
  tree.settings = "0," + std::to_string(number) + ",1,0,0,,0,0,1";
  // Node k: definition "type,forced,branch-value mode,n,successors,parent,linked tree,linked node", the value
  // and the probability of the branch into it, its name.
  tree.nodes = {
      {"2,0,0,2,2,3,0,0,0", "0", "", "Survey?"},            // 1 decision: test first or not
      {"2,0,0,2,4,5,1,0,0", "0", "", "No survey"},          // 2 decision without the test
      {"1,0,0,2,8,9,1,0,0", "-30", "", "Survey"},           // 3 the seismic survey costs 30
      {"1,0,0,2,6,7,2,0,0", "-100", "", "Drill"},           // 4 drilling costs 100
      {"4,0,0,0,2,0,0", "90", "", "Sell"},                  // 5 selling the land brings 90
      {"4,0,0,0,4,0,0", "800", "0.25", "Oil"},              // 6
      {"4,0,0,0,4,0,0", "0", "0.75", "Dry"},                // 7
      {"2,0,0,2,10,11,3,0,0", "0", "0.3", "Favourable"},    // 8
      {"2,0,0,2,14,15,3,0,0", "0", "0.7", "Unfavourable"},  // 9
      {"1,0,0,2,12,13,8,0,0", "-100", "", "Drill"},         // 10
      {"4,0,0,0,8,0,0", "90", "", "Sell"},                  // 11
      {"4,0,0,0,10,0,0", "800", "0.5", "Oil"},              // 12 P(oil | favourable) = 0.15 / 0.3
      {"4,0,0,0,10,0,0", "0", "0.5", "Dry"},                // 13
      {"1,0,0,2,16,17,9,0,0", "-100", "", "Drill"},         // 14
      {"4,0,0,0,9,0,0", "90", "", "Sell"},                  // 15
      {"4,0,0,0,14,0,0", "800", "1", "Oil"},                // 16 P(oil | unfavourable) = 0.1 / 0.7: weights 1 : 6
      {"4,0,0,0,14,0,0", "0", "6", "Dry"},                  // 17
  };
  return tree;
}

// The utility changes the choice. On expected value, investing at once gives 25 and the pilot 23;
// with 1 - exp(-x / 100) the pilot's certainty equivalent is about 6.1 and investing at once falls
// to about -0.8, below doing nothing.
TreeSheet TwoStageInvestmentTree(int number) {
  TreeSheet tree;
  tree.number = number;
  tree.settings = "0," + std::to_string(number) + ",1,0,1,Exponential,100,2,1";
  tree.nodes = {
      {"2,0,0,3,2,3,4,0,0,0", "0", ""},     // 1 decision: pilot, invest at once, or nothing
      {"1,0,0,2,5,6,1,0,0", "-10", ""},     // 2 the pilot costs 10
      {"1,0,0,2,15,16,1,0,0", "-50", ""},   // 3 investing costs 50
      {"4,0,0,0,1,0,0", "0", ""},           // 4 nothing
      {"2,0,0,2,7,8,2,0,0", "0", "0.6"},    // 5 the pilot succeeds
      {"2,0,0,2,11,12,2,0,0", "0", "0.4"},  // 6 the pilot fails
      {"1,0,0,2,9,10,5,0,0", "-50", ""},    // 7 invest after success
      {"4,0,0,0,5,0,0", "0", ""},           // 8 stop after success
      {"4,0,0,0,7,0,0", "150", "0.7"},      // 9
      {"4,0,0,0,7,0,0", "0", "0.3"},        // 10
      {"1,0,0,2,13,14,6,0,0", "-50", ""},   // 11 invest after failure
      {"4,0,0,0,6,0,0", "0", ""},           // 12 stop after failure
      {"4,0,0,0,11,0,0", "150", "0.2"},     // 13
      {"4,0,0,0,11,0,0", "0", "0.8"},       // 14
      {"4,0,0,0,3,0,0", "150", "0.5"},      // 15 at once: 0.6 x 0.7 + 0.4 x 0.2 = 0.5
      {"4,0,0,0,3,0,0", "0", "0.5"},        // 16
  };
  return tree;
}

}  // namespace trees_test
