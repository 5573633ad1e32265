// The sensitivity and scenario grids over an engine whose answers the test scripts: cell texts, the ranking's
// tie rule, a failed regression, scenario definitions and the inputs shown as significant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "vxkrslts/stats/scenario_analysis.h"
#include "vxkrslts/stats/sensitivity_analysis.h"

namespace vxkrslts {
namespace {

// Builds small result lists, gives a scripted engine its answers, and checks what the sensitivity
// and scenario analyses make of them. CalcSensitivities and CalcScenarios take the lists and the
// engine and fill a text grid; ShowSensitivityRanking gets no engine and orders the filled rows by
// the chosen display mode, setting the tornado bars and significance counts as it goes. The
// analysis object keeps its grid and settings between calls, so later steps of a test depend on
// the earlier ones and must stay in order.
ResultLists Lists(int outputs, int inputs) {
  ResultLists lists;
  lists.OutputCount = outputs;
  lists.InputCount = inputs;
  // One extra element, because records are numbered from 1: element 0 stays default, and Lists(1,
  // 4) gives outputs[1] and inputs[1] to inputs[4].
  lists.outputs.resize(static_cast<std::size_t>(outputs) + 1);
  lists.inputs.resize(static_cast<std::size_t>(inputs) + 1);
  for (int o = 1; o <= outputs; ++o) {
    lists.outputs[o].Name = "Out" + std::to_string(o);
    lists.outputs[o].Cell = "B" + std::to_string(o);
    // The three scenario definitions sit at 1 to 3, with an empty text at 0 to keep the same
    // numbering from 1.
    lists.outputs[o].ScenarioText = {"", ">75%", "<25%", ">90%"};
  }
  for (int i = 1; i <= inputs; ++i) {
    lists.inputs[i].Name = "In" + std::to_string(i);
    // The two trailing blanks are deliberate: the layout test expects the grid to show "A2"
    // without them.
    lists.inputs[i].Cell = "A" + std::to_string(i) + "  ";
    lists.inputs[i].FunctionText = "VexaNormal(0,1)";
  }
  return lists;
}

// Regression and correlation answers by input (from 0): the regression orders them by |coefficient|.
struct ScriptedEngine : SensitivityEngine {
  // Element k belongs to input record k + 1. Each vector needs as many elements as inputs are
  // asked for, since the methods below index them without a bounds check.
  std::vector<double> regression, correlation;
  int32_t used = 0;
  // Any value other than 0 makes stepwiseRegression fail with that status.
  int16_t regressionStatus = 0;
  std::vector<int32_t> leftOrder;  // what a failed regression leaves in the order array
  double rSquared = 0.75;

  int32_t inputsUsed() override { return used; }
  int16_t stepwiseRegression(int32_t, int32_t, int32_t count, int32_t* order, double* coefficients,
                             double* rSquared) override {
    if (regressionStatus != 0) {
      // Only the order array is touched on failure; coefficients and rSquared keep what the caller
      // had in them, so a caller that ignores the status would show stale figures.
      for (int32_t i = 0; i < count && i < static_cast<int32_t>(leftOrder.size()); ++i) order[i] = leftOrder[i];
      return regressionStatus;
    }
    std::vector<int32_t> inputs;
    for (int32_t k = 0; k < static_cast<int32_t>(regression.size()); ++k) inputs.push_back(k);
    // A stable sort keeps equal magnitudes in record order: {0.3, -0.7, -0.3, 0} gives the order
    // 1, 0, 2, 3, with 0.3 ahead of -0.3.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [&](int32_t a, int32_t b) { return std::fabs(regression[a]) > std::fabs(regression[b]); });
    for (int32_t i = 0; i < count; ++i) {
      order[i] = inputs[i];
      // Coefficients are returned by rank, not by input, so coefficients[i] belongs to input
      // order[i].
      coefficients[i] = regression[inputs[i]];
    }
    *rSquared = this->rSquared;
    return 0;
  }
  int16_t rankCorrelations(int32_t, int32_t, int32_t count, const int32_t* inputs, double* coefficients) override {
    // Results follow the positions of the caller's list: for inputs {1, 0} the first coefficient
    // is correlation[1]. The caller has to pass the same order its rows have, or the figures land
    // beside the wrong inputs.
    for (int32_t i = 0; i < count; ++i) coefficients[i] = correlation[inputs[i]];
    return 0;
  }
};

TEST(SensitivityTexts, ValuesAreRoundedToThreeDecimalsAndPositiveCorrelationsSigned) {
  const NumberTexts texts;
  const SensitivityAnalysis analysis(texts);
  // 0.0004 rounds to 0 and must then lose its plus sign as well, so the sign has to depend on the
  // rounded value. Only correlations above zero differ between the two texts.
  const struct {
    double value;
    const char *regression, *correlation;
  } cases[] = {{0.5, "0.5", "+0.5"}, {-0.1234, "-0.123", "-0.123"}, {0, "0", "0"}, {0.0004, "0", "0"},
               {0.9876, "0.988", "+0.988"}};
  for (const auto& c : cases) {
    EXPECT_EQ(analysis.regressionText(c.value), c.regression) << c.value;
    EXPECT_EQ(analysis.correlationText(c.value), c.correlation) << c.value;
  }
  // The error text reads back as 0 and a signed text as its number, which lets ranking work on
  // cell texts.
  EXPECT_EQ(analysis.cellValue(kCantCalc), 0);
  EXPECT_EQ(analysis.cellValue("+0.5"), 0.5);
}

TEST(SensitivityGrid, LayoutRowsAndRankingFollowTheEnginesAnswers) {
  const NumberTexts texts;
  ResultLists lists = Lists(1, 4);
  ScriptedEngine engine;
  engine.used = 4;
  // Inputs 1 and 3 have equal magnitudes on purpose; the tie is decided differently by the
  // engine's order and by the ranking at the end of this test.
  engine.regression = {0.3, -0.7, -0.3, 0};
  engine.correlation = {0.25, -0.65, -0.35, 0.02};
  SensitivityAnalysis analysis(texts);
  analysis.CalcSensitivities(lists, engine, AnalysisShape{}, false);
  const TextGrid& grid = analysis.grid;
  // maxCols and maxRows are the last index, not a count: columns 0 to 6, and rows 0 to 5 for the
  // heading, four inputs and R-squared.
  ASSERT_EQ(grid.maxCols(), 6);  // rank, cell, name, distribution, regression, correlation, hidden index
  ASSERT_EQ(grid.maxRows(), 5);
  EXPECT_EQ(grid.text(4, 0), "B1 / Out1\nRegression");
  EXPECT_EQ(grid.text(1, 1), "A2") << "the engine's first rank, trailing blanks dropped";
  // The hidden last column holds the input's record number from 1, which still identifies the
  // input after rows change places.
  EXPECT_EQ(grid.text(6, 1), "2");
  EXPECT_EQ(grid.text(4, 1), "-0.7");
  EXPECT_EQ(grid.text(5, 1), "-0.65");
  EXPECT_EQ(grid.text(4, 5), "0.75");
  EXPECT_TRUE(grid.colHidden(6));
  EXPECT_TRUE(grid.colHidden(5)) << "mode 1 shows regressions only";

  // Ranking by correlation: -0.65, -0.35, 0.25, 0.02, the last below the 5 % level over 100 pairs (0.197).
  analysis.samplePairs = 100;
  analysis.sensDisplayMode = 2;
  ASSERT_TRUE(analysis.ShowSensitivityRanking(lists, 0, AnalysisShape{}, false));
  std::vector<std::string> order;
  for (int row = 1; row <= 4; ++row) order.push_back(grid.text(6, row));
  EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "1", "4"}));
  EXPECT_EQ(grid.text(0, 1), "#1") << "rank headings stay";
  EXPECT_EQ(grid.text(0, 3), "#3");
  EXPECT_EQ(grid.text(0, 4), "") << "an insignificant correlation has no rank";
  // Bars run from the lowest rank to the highest: rank 1 (input 2) is at index 4, rank 3 (input 1,
  // 0.25) at index 2, and element 0 is not a bar.
  EXPECT_EQ(analysis.tornadoBars[4].inputIndex, 2);
  EXPECT_FLOAT_EQ(analysis.tornadoBars[4].negativePart, -0.65F);
  EXPECT_FLOAT_EQ(analysis.tornadoBars[2].positivePart, 0.25F);
  EXPECT_EQ(analysis.tornadoBars[1].inputIndex, 4);
  EXPECT_FLOAT_EQ(analysis.tornadoBars[1].barLength, 0) << "and no bar";
  EXPECT_EQ(analysis.rankedInputs[4], 2);
  EXPECT_TRUE(analysis.sensSignificant);
  EXPECT_EQ(analysis.significantInputs, 3);

  // By regression: equal magnitudes (inputs 3 and 1 at 0.3) keep the order they had.
  analysis.sensDisplayMode = 1;
  // The rows now stand as 2, 3, 1, 4 from the correlation ranking, so input 3 stays ahead of input
  // 1. Starting again from the engine's order would give 2, 1, 3, 4.
  ASSERT_TRUE(analysis.ShowSensitivityRanking(lists, 0, AnalysisShape{}, false));
  order.clear();
  for (int row = 1; row <= 4; ++row) order.push_back(grid.text(6, row));
  EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "1", "4"}));
}

// The 5 % level of a correlation against SciPy's null distribution of r (fixtures/make_correlation_levels.py).
TEST(SensitivitySignificance, CorrelationLevelIsTheFivePercentPointOfTheNullDistribution) {
  std::ifstream levels(STATS_FIXTURE_DIR "/correlation_levels.csv");
  ASSERT_TRUE(levels.good());
  int compared = 0;
  // Each line is "pairs,level" with no heading; a line that does not start with a number would
  // make stoi throw.
  for (std::string line; std::getline(levels, line); ++compared) {
    const auto comma = line.find(',');
    const int32_t pairs = std::stoi(line.substr(0, comma));
    EXPECT_NEAR(CorrelationSignificanceLevel(pairs), std::stod(line.substr(comma + 1)), 1e-9) << pairs << " pairs";
  }
  // Without this an empty fixture would pass, since the loop would compare nothing.
  EXPECT_GE(compared, 10);
  // Fewer than three pairs give a level above 1, which no correlation can reach, so nothing counts
  // as significant.
  for (const int32_t pairs : {-1, 0, 1, 2}) EXPECT_GT(CorrelationSignificanceLevel(pairs), 1) << pairs << " pairs";
}

// An output driven by an input the run did not keep: the kept inputs' correlations of 0.171 and -0.105 over
// 100 iterations are below the 5 % level, the regression takes neither; no input is ranked or makes a bar, and
// the note says that no collected input explains the output. One correlation beyond the level changes that.
TEST(SensitivitySignificance, NoSignificantInputIsRankedAndTheNoteSaysWhy) {
  const NumberTexts texts;
  ResultLists lists = Lists(1, 2);
  ScriptedEngine engine;
  engine.used = 2;
  engine.regression = {0, 0};
  engine.correlation = {0.171, -0.105};
  engine.rSquared = 0;
  SensitivityAnalysis analysis(texts);
  analysis.samplePairs = 100;
  analysis.CalcSensitivities(lists, engine, AnalysisShape{}, false);
  // The same calculated grid is ranked in all three modes; none of them may bring back a rank or a
  // bar.
  for (const int16_t mode : {1, 2, 3}) {
    SCOPED_TRACE("display mode " + std::to_string(mode));
    analysis.sensDisplayMode = mode;
    ASSERT_TRUE(analysis.ShowSensitivityRanking(lists, 0, AnalysisShape{}, mode == 3));
    EXPECT_EQ(analysis.significantInputs, 0);
    EXPECT_FALSE(analysis.sensSignificant);
    for (int row = 1; row <= 2; ++row) {
      EXPECT_EQ(analysis.grid.text(0, row), "") << "row " << row;
      EXPECT_EQ(analysis.tornadoBars[static_cast<std::size_t>(row)].barLength, 0) << "bar " << row;
    }
  }
  EXPECT_EQ(analysis.grid.text(5, 1), "+0.171") << "the values still show";
  EXPECT_FALSE(analysis.anySignificant(0));
  EXPECT_EQ(analysis.significanceNote(lists, 0),
            "No collected input explains B1 / Out1: no input enters the stepwise regression (R-Squared 0) and no "
            "rank correlation reaches 0.197, the 5% significance level over 100 iterations. The output may be "
            "driven by inputs whose samples the run did not keep: mark them with VexaCollect(), as in "
            "=VexaNormal(10,2,VexaCollect()), and run the simulation again.");

  // 0.21 passes the level of 0.197 while -0.105 stays below it. The engine's new answers reach the
  // grid through the repeated calculation that follows.
  engine.correlation = {0.21, -0.105};
  analysis.CalcSensitivities(lists, engine, AnalysisShape{}, false);
  analysis.sensDisplayMode = 2;
  ASSERT_TRUE(analysis.ShowSensitivityRanking(lists, 0, AnalysisShape{}, false));
  EXPECT_EQ(analysis.significantInputs, 1);
  EXPECT_EQ(analysis.grid.text(0, 1), "#1");
  EXPECT_TRUE(analysis.anySignificant(0));
  EXPECT_EQ(analysis.significanceNote(lists, 0),
            "Significant inputs: those the stepwise regression takes in, and rank correlations of at least 0.197 in "
            "size (the 5% level over 100 iterations).");
}

// An engine without input samples and iterations (results read from a file by a program that has not got the
// run's values) lists the inputs without figures: no "Can't Calc!", no 0.
TEST(SensitivityGrid, WithoutTheRunsValuesTheInputsAreListedWithoutFigures) {
  const NumberTexts texts;
  ResultLists lists = Lists(1, 2);
  ScriptedEngine engine;
  // The answer vectors stay empty too, so asking this engine for a regression or correlation of
  // the two inputs would read past their end. The analysis must stop at the zero.
  engine.used = 0;
  SensitivityAnalysis analysis(texts);
  analysis.CalcSensitivities(lists, engine, AnalysisShape{}, false);
  // Row 3 is the R-squared row, which has to be blank as well.
  ASSERT_EQ(analysis.grid.maxRows(), 3);
  for (int row = 1; row <= 3; ++row)
    for (int col = 4; col <= 5; ++col) EXPECT_EQ(analysis.grid.text(col, row), "") << col << "," << row;
  EXPECT_FALSE(analysis.grid.text(2, 1).empty()) << "the input's name";
}

TEST(SensitivityGrid, AFailedRegressionKeepsRecordOrderAndTheCorrelationsOfThoseInputs) {
  const NumberTexts texts;
  ResultLists lists = Lists(1, 3);
  ScriptedEngine engine;
  engine.used = 3;
  engine.regressionStatus = 12;
  // Used as an order, this would list input 3 twice and leave out input 2.
  engine.leftOrder = {2, 2, 0};  // not an order: what was left in the array
  engine.correlation = {0.1, 0.2, 0.3};
  SensitivityAnalysis analysis(texts);
  analysis.CalcSensitivities(lists, engine, AnalysisShape{}, false);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(analysis.grid.text(6, row), std::to_string(row));
    EXPECT_EQ(analysis.grid.text(4, row), kCantCalc);
    // The correlations 0.1, 0.2, 0.3 in rows 1 to 3 show that they were asked for in record order
    // and not in the order left behind.
    EXPECT_EQ(analysis.grid.text(5, row), analysis.correlationText(0.1 * row)) << "row " << row;
  }
  EXPECT_EQ(analysis.grid.text(4, 4), kCantCalc) << "no R-squared without a regression";
  // "Can't Calc!" ranks as 0: one regression value is no ranking.
  ASSERT_TRUE(analysis.ShowSensitivityRanking(lists, 0, AnalysisShape{}, false));
  EXPECT_FALSE(analysis.sensSignificant);
}

TEST(SensitivityGrid, OneOutputComputedAgainLeavesTheOthersBesideTheirInputs) {
  const NumberTexts texts;
  ResultLists lists = Lists(2, 3);
  ScriptedEngine engine;
  engine.used = 3;
  engine.regression = {0.1, 0.5, 0.3};
  engine.correlation = {0.1, 0.5, 0.3};
  SensitivityAnalysis analysis(texts);
  analysis.CalcSensitivities(lists, engine, AnalysisShape{}, false);
  // Keyed by input and not by row, because the second calculation may put the inputs in other
  // rows. With two outputs, columns 4 and 6 hold their regressions and column 8 the input number.
  std::map<std::string, std::string> output2;  // input -> its output-2 regression text
  for (int row = 1; row <= 3; ++row) output2[analysis.grid.text(8, row)] = analysis.grid.text(6, row);
  // Only the regression changes. If output 2 were computed again it would show these values and
  // differ from the texts saved above.
  engine.regression = {0.9, 0.1, 0.2};
  // The request names output 1, and clearing its sensCurrent marks its figures as out of date for
  // the next calculation.
  analysis.sensOutputRequest = 1;
  lists.outputs[1].sensCurrent = 0;
  analysis.CalcSensitivities(lists, engine, AnalysisShape{}, true);
  for (int row = 1; row <= 3; ++row) {
    const std::string input = analysis.grid.text(8, row);
    EXPECT_EQ(analysis.grid.text(6, row), output2[input]) << "input " << input;
    EXPECT_EQ(analysis.grid.text(4, row), analysis.regressionText(engine.regression[std::stoi(input) - 1]));
  }
}

TEST(ScenarioDefinitions, TextsGiveTheirRanges) {
  const NumberTexts texts;
  const auto valueAt = [](double p) { return 100 * p; };  // a uniform output on 0..100
  const struct {
    const char* text;
    std::optional<std::pair<double, double>> range;
  } cases[] = {{">75%", std::pair{75.0, 100.0}}, {">=75%", std::pair{75.0, 100.0}}, {"<10", std::pair{0.0, 10.0}},
               {">=10", std::pair{10.0, 100.0}}, {"<=25%", std::pair{0.0, 25.0}},  {"", std::nullopt},
               {"75%", std::nullopt},             {">", std::nullopt},              {">abc", std::nullopt}};
  // The 0 and 100 are the output's minimum and maximum, which close the open side of a range:
  // "<10" starts at 0 and ">75%" ends at 100. A text without a comparison sign or without a number
  // gives no range.
  for (const auto& c : cases) EXPECT_EQ(ScenarioRange(c.text, 0, 100, valueAt, texts), c.range) << c.text;
  EXPECT_EQ(InvalidScenarioMessage("75%"), "75% is not a valid scenario entry.  Please re-enter!");
}

// One input per scripted distance; every scenario that is computed gets them.
struct ScriptedScenarios : ScenarioEngine {
  // Leaving this empty makes findSignificance write no figures, which is enough for a test that
  // checks only the layout.
  std::vector<double> distances;
  std::vector<std::pair<double, double>> ranges;
  bool hasValues = true;  // false: an engine without the run's values (results read from a file)
  bool outputValueAt(int32_t, int32_t, double p, double& value) override {
    // The value is written even when the result is false, so a caller has to go by the result.
    value = 10 * p;
    return hasValues;
  }
  int16_t findSignificance(int32_t, int32_t, int32_t, const double* lows, const double* highs, double* d, double* m,
                           double* p) override {
    // Records one range per call, so the length of ranges tells how many scenarios were asked for.
    ranges.emplace_back(*lows, *highs);
    for (std::size_t i = 0; i < distances.size(); ++i) {
      d[i] = distances[i];
      m[i] = 2.5;
      p[i] = 0.9;
    }
    return 0;
  }
};

TEST(SensitivityGrid, TwoSimulationsGiveAPairOfColumnsPerOutputAndSimulation) {
  const NumberTexts texts;
  ResultLists lists = Lists(2, 2);
  ScriptedEngine engine;
  engine.used = 2;
  engine.regression = {0.2, -0.6};
  engine.correlation = {0.3, -0.5};
  const AnalysisShape shape{.simulations = 2};
  SensitivityAnalysis analysis(texts);
  analysis.CalcSensitivities(lists, engine, shape, false);
  const TextGrid& grid = analysis.grid;
  // Four entries (two outputs times two simulations) take two columns each, from column 4 to 11;
  // column 12 is the hidden input number.
  ASSERT_EQ(grid.maxCols(), 2 * 4 + 4);
  EXPECT_EQ(grid.text(4, 0), "B1 / Out1 (Sim#1)\nRegression");
  EXPECT_EQ(grid.text(7, 0), "B1 / Out1 (Sim#2)\nCorrelation");
  EXPECT_EQ(grid.text(8, 0), "B2 / Out2 (Sim#1)\nRegression");
  EXPECT_EQ(analysis.outputList, (std::vector<std::string>{"B1/ Out1 (Sim #1)", "B1/ Out1 (Sim #2)",
                                                           "B2/ Out2 (Sim #1)", "B2/ Out2 (Sim #2)"}));
  // Entries count from 0 with the simulations of an output side by side: 0 and 1 are output 1, 2
  // and 3 are output 2.
  EXPECT_EQ(SensitivityAnalysis::EntryOutput(3, 2), 2);
  ASSERT_TRUE(analysis.ShowSensitivityRanking(lists, 3, shape, false));
  EXPECT_EQ(grid.text(0, 0), "Rank\n for \nB2");
  // Entry 3 has its regression in column 4 + 2 * 3 = 10, and -0.6 leads by size.
  EXPECT_EQ(grid.text(10, 1), "-0.6");
  ScriptedScenarios scenarios;
  ScenarioAnalysis scenario(texts);
  scenario.CalcScenarios(lists, scenarios, shape);
  // Each entry takes nine columns, three scenarios of three figures, after the first columns 0 to
  // 2: entry 0 has 3 to 11 and entry 1 starts at 12.
  EXPECT_EQ(scenario.grid.maxCols(), 9 * 4 + 2);
  EXPECT_EQ(scenario.grid.text(12, 0), "B1 / Out1 (Sim#2)\nActual");
}

TEST(ScenarioGrid, OnlyInputsBeyondHalfAStandardDeviationShowAndUndefinedScenariosAreSkipped) {
  const NumberTexts texts;
  ResultLists lists = Lists(1, 4);
  lists.outputs[1].ScenarioText = {"", ">75%", "", "nonsense"};
  ScriptedScenarios engine;
  // 0.5 itself is not enough, while 0.6 counts in either direction. The huge 3e38 must show "--"
  // although it is far above the limit.
  engine.distances = {0.5, -0.6, 0.6, 3e38};
  ScenarioAnalysis analysis(texts);
  analysis.CalcScenarios(lists, engine, AnalysisShape{});
  const TextGrid& grid = analysis.grid;
  ASSERT_EQ(grid.maxCols(), 11);
  ASSERT_EQ(engine.ranges.size(), 1u) << "the empty and the invalid scenario select nothing";
  // ">75%" is looked up at probability 0.75, giving 10 * 0.75 = 7.5, and runs up to the output's
  // top value of 10.
  EXPECT_EQ(engine.ranges[0], (std::pair{7.5, 10.0}));
  EXPECT_EQ(grid.text(3, 0), "B1 / Out1\nActual");
  EXPECT_EQ(grid.text(2, 1), "Scenario=");
  EXPECT_EQ(grid.text(4, 1), ">75%");
  // Row 1 holds the definitions, so input n is in row n + 1.
  const struct {
    int row;
    const char *actual, *percentile, *ratio;
  } rows[] = {{2, "--", "--", "--"}, {3, "2.5", "90%", "-0.6"}, {4, "2.5", "90%", "+0.6"}, {5, "--", "--", "--"}};
  for (const auto& r : rows) {
    EXPECT_EQ(grid.text(3, r.row), r.actual) << r.row;
    EXPECT_EQ(grid.text(4, r.row), r.percentile) << r.row;
    EXPECT_EQ(grid.text(5, r.row), r.ratio) << r.row;
  }
  for (int col = 6; col <= 11; ++col)
    for (int row = 2; row <= 5; ++row) EXPECT_EQ(grid.text(col, row), kNotSignificant) << col << "," << row;
  // The initial mode shows the percentiles only; mode 4 everything.
  EXPECT_TRUE(grid.colHidden(3));
  EXPECT_FALSE(grid.colHidden(4));
  EXPECT_TRUE(grid.colHidden(5));
  analysis.SetScenarioColumns(4);
  for (int col = 3; col <= 11; ++col) EXPECT_FALSE(analysis.grid.colHidden(col));

  // An entry in the definition row of simulation 2's columns is stored on the output.
  lists.outputs[1].ScenarioText[2] = "<25%";
  bool taken = false;
  // Column 7 lies in the second scenario's columns, 6 to 8. A text that is no valid definition
  // returns the message and leaves taken false.
  EXPECT_EQ(analysis.updateScenarioResults(lists, "90%", 7, 1, taken), InvalidScenarioMessage("90%"));
  EXPECT_FALSE(taken);
  // Column 16 with two simulations is the second entry's second scenario: 16 - 9 = 7, the same
  // place as above. Both simulations share the output's one set of definitions.
  EXPECT_EQ(analysis.updateScenarioResults(lists, "<=10", 9 + 7, 2, taken), "");
  EXPECT_TRUE(taken);
  EXPECT_EQ(lists.outputs[1].ScenarioText[2], "<=10");
}

// An engine without the output's values is asked for no scenario: every input's cells show "--" under the
// scenarios' definitions, as for a scenario without iterations, and no figure.
TEST(ScenarioGrid, WithoutTheOutputsValuesNoScenarioIsAskedFor) {
  const NumberTexts texts;
  ResultLists lists = Lists(1, 2);
  // The empty third definition must end up with the same "--" cells as the two that are defined.
  lists.outputs[1].ScenarioText = {"", ">75%", "<25%", ""};
  ScriptedScenarios engine;
  engine.hasValues = false;
  // Both distances are well beyond half a standard deviation, so figures would appear if the
  // engine were asked after all.
  engine.distances = {3, 3};
  ScenarioAnalysis analysis(texts);
  analysis.CalcScenarios(lists, engine, AnalysisShape{});
  const TextGrid& grid = analysis.grid;
  ASSERT_EQ(grid.maxCols(), 11);
  EXPECT_TRUE(engine.ranges.empty());
  EXPECT_EQ(grid.text(4, 1), ">75%");
  EXPECT_EQ(grid.text(7, 1), "<25%");
  for (int col = 3; col <= 11; ++col)
    for (int row = 2; row <= 3; ++row) EXPECT_EQ(grid.text(col, row), "--") << col << "," << row;
}

}  // namespace
}  // namespace vxkrslts
