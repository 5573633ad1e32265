// The fit server ("Server.Fit") over fit tabs of a project in this process, and the fit request of the results
// program as far as it needs no engine results: its iteration limit.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>

#include "bin_options.h"
#include "engine_link.h"
#include "fit_results.h"
#include "fit_server.h"
#include "input_data.h"
#include "internationalization.h"
#include "program_fixture.h"
#include "project.h"
#include "results_link.h"
#include "server.h"

namespace vxkmodel {
namespace {

using vexa::automation::byRef;
using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;

class FitServerTest : public testing::ProgramTest {
 protected:
  Project& project() {
    Application& application = initialised();
    if (!application.project()) {
      EXPECT_EQ(application.NewProject(false), 0);
    }
    return *application.project();
  }

  // A fit tab of that name holding `values` as samples.
  PTab& FitTab(const std::string& name, const std::vector<double>& values) {
    PTab* tab = nullptr;
    EXPECT_EQ(project().Tabs().AddTab(kFitTab, &tab, false, 0, false), 0);
    tab->SetName(name);
    if (!values.empty()) {
      EXPECT_EQ(tab->inputData()->SetData(kSamples, values, false, true), 0);
    }
    return *tab;
  }

  static std::vector<double> NormalSample(int count) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal(50, 5);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& value : values) value = normal(random);
    return values;
  }

  FitServer fit_{program_};
};

TEST_F(FitServerTest, FitTabNamesAndLookUps) {
  std::string names = "unchanged";
  EXPECT_EQ(fit_.GetFitTabNames(names), 0);
  EXPECT_EQ(names, "unchanged") << "no project";
  EXPECT_EQ(fit_.DefaultNewFitTabName(), "Fit1");
  PTab* tab = nullptr;
  EXPECT_EQ(fit_.LocateFitTab("Fit1", tab), -4300);

  project();
  EXPECT_EQ(fit_.GetFitTabNames(names), 0);
  EXPECT_EQ(names, "");
  FitTab("Fit1", {});
  FitTab("Data", {});
  EXPECT_EQ(fit_.GetFitTabNames(names), 2);
  EXPECT_EQ(names, std::string("Fit1\0Data", 9));

  const struct {
    const char* name;
    ErrorCode code;
  } lookups[] = {{"Data", 0}, {"data", 0}, {"Other", -4302}, {"Model", -4303}};
  for (const auto& lookup : lookups) EXPECT_EQ(fit_.LocateFitTab(lookup.name, tab), lookup.code) << lookup.name;

  program_.application->SetExecutionMode(kModalDialog);
  EXPECT_EQ(fit_.LocateFitTab("Data", tab), -4009);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_NE(boxes_.shown().back().text.find("busy"), std::string::npos);
  program_.application->SetExecutionMode(kIdle);
}

TEST_F(FitServerTest, AnswersFromTheDataWithoutAFit) {
  project();
  FitTab("Samples", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  FitServer::Stats stats;
  ASSERT_EQ(fit_.GetStats("Samples", "", stats), 0);
  EXPECT_EQ(stats.numData, 10);
  EXPECT_DOUBLE_EQ(stats.Mean, 5.5);
  EXPECT_DOUBLE_EQ(stats.min, 1);
  EXPECT_DOUBLE_EQ(stats.max, 10);
  double x = 0, p = 0;
  ASSERT_EQ(fit_.GetPercentile("Samples", "", 0.5, x), 0);
  EXPECT_GE(x, 5);
  EXPECT_LE(x, 6);
  ASSERT_EQ(fit_.GetTarget("Samples", "", 5, p), 0);
  EXPECT_NEAR(p, 0.5, 0.1);
  // Nothing was fitted: every fit is unknown.
  int16_t count = -1;
  EXPECT_EQ(fit_.GetNumValidFits("Samples", count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fit_.GetPercentile("Samples", "Normal", 0.5, x), -4501);

  // An empty tab has no input for the library.
  FitTab("Empty", {});
  EXPECT_EQ(fit_.GetStats("Empty", "", stats), -4011);
}

TEST_F(FitServerTest, AnswersFromTheFitsOfAFittedTab) {
  project();
  PTab& tab = FitTab("Fitted", NormalSample(400));
  ASSERT_EQ(tab.RunFit(0), 0);
  FitResults& results = tab.fit()->Results();
  ASSERT_GT(results.ValidFitCount(), 0);
  int16_t valid = 0;
  ASSERT_EQ(fit_.GetNumValidFits("Fitted", valid), 0);
  EXPECT_EQ(valid, results.ValidFitCount());

  // The best fit by Anderson-Darling, in the three formats; by name; an unknown format and name.
  fitResult* best = results.RankedFit(1, kAD);
  ASSERT_NE(best, nullptr);
  std::string text, expected;
  ASSERT_EQ(best->Dist().GetAtVexaFunctionString(expected, true), 0);
  EXPECT_EQ(fit_.GetFunction("Fitted", kAD, Variant(int16_t(1)), 0, text), 0);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(fit_.GetFunction("Fitted", kAD, Variant(int16_t(1)), 1, text), 0);
  EXPECT_EQ(text, best->Dist().FunctionString(true));
  EXPECT_EQ(fit_.GetFunction("Fitted", kAD, Variant(int16_t(1)), 2, text), 0);
  EXPECT_EQ(text, best->Dist().Name);
  EXPECT_EQ(fit_.GetFunction("Fitted", kAD, Variant(best->Dist().Name), 2, text), 0);
  EXPECT_EQ(text, best->Dist().Name);
  EXPECT_EQ(fit_.GetFunction("Fitted", kAD, Variant(int16_t(1)), 7, text), -5000);
  EXPECT_EQ(fit_.GetFunction("Fitted", kAD, Variant(std::string("NoSuchFit")), 0, text), -4501);
  EXPECT_EQ(text, "");
  EXPECT_EQ(fit_.GetFunction("Fitted", kAD, Variant(int16_t(999)), 0, text), -4501);

  // Statistics, percentiles and tests of that fit are the fit's own.
  FitServer::Stats stats;
  ASSERT_EQ(fit_.GetStats("Fitted", best->Dist().Name, stats), 0);
  EXPECT_EQ(stats.numData, 400);
  EXPECT_DOUBLE_EQ(stats.Mean, best->Dist().Stats().entries[0].value);
  double x = 0;
  ASSERT_EQ(fit_.GetPercentile("Fitted", best->Dist().Name, 0.25, x), 0);
  EXPECT_DOUBLE_EQ(x, best->Dist().PToX(0.25));
  double value = 0;
  std::string pValue;
  int16_t rank = 0;
  ASSERT_EQ(fit_.GetTestResults("Fitted", best->Dist().Name, kAD, value, pValue, rank), 0);
  EXPECT_EQ(rank, 1);
  EXPECT_DOUBLE_EQ(value, best->testValue(kAD));
  int16_t bins = 0;
  ASSERT_EQ(fit_.GetChiSqBinCount("Fitted", best->Dist().Name, bins), 0);
  EXPECT_EQ(bins, best->ChiSqNumBins());
  double critical = 0;
  ASSERT_EQ(fit_.GetCriticalValue("Fitted", best->Dist().Name, kKS, 0.05, critical), 0);
  EXPECT_DOUBLE_EQ(critical, best->criticalValue(kKS, 0.05));
}

// A range to fit from the spreadsheet: the tab of that name is made once and linked again later; a busy program
// refuses. Here no spreadsheet is attached, so the link itself fails, which the fit run would report.
TEST_F(FitServerTest, FitFromExcelMakesTheTabOfItsNameOnce) {
  Project& open = project();
  const int tabs = open.Tabs().Count();
  const auto fit = [&] {
    return fit_.FitFromExcel("Range fit", "[Book1.xlsx]Sheet1!$A$1:$A$20", kSamples, false, false, true, 0, 0, 0, 1,
                             false);
  };
  EXPECT_EQ(fit(), 0);
  PTab* made = open.Tabs().Item("Range fit");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(open.Tabs().Count(), tabs + 1);
  EXPECT_EQ(open.ActiveTab(), made);
  // The spreadsheet waits in the call: a discrete fit of the new tab asks nothing about its bins.
  BinOptions& bins = made->fit()->Bins();
  EXPECT_FALSE(bins.ShowWarningWhenUsingEqualProbableBinsWithDiscreteData);
  bins.ShowWarningWhenUsingEqualProbableBinsWithDiscreteData = true;
  EXPECT_EQ(fit(), 0);
  EXPECT_EQ(open.Tabs().Count(), tabs + 1);
  EXPECT_TRUE(bins.ShowWarningWhenUsingEqualProbableBinsWithDiscreteData) << "a tab the user had keeps its choice";
  program_.application->SetExecutionMode(kModalDialog);
  EXPECT_EQ(fit(), -4009);
  program_.application->SetExecutionMode(kIdle);
}

TEST_F(FitServerTest, RecalcReachesOnlyTheTabOfItsProject) {
  Project& open = project();
  PTab& tab = FitTab("Linked", {});
  EXPECT_EQ(fit_.Recalc(open.UniqueID() + 1, tab.UniqueID(), 1, 0.5), -4301);
  EXPECT_EQ(fit_.Recalc(open.UniqueID(), tab.UniqueID() + 1000, 1, 0.5), -4302);
  EXPECT_EQ(fit_.Recalc(open.UniqueID(), tab.UniqueID(), 1, 0.5), 0);
  EXPECT_EQ(fit_.DeleteTab("Linked"), 0);
  EXPECT_EQ(open.Tabs().Item("Linked"), nullptr);
}

// The add-in hands a cell's fit function over through the engine; the server hands back the function of the
// fit it names, and a function it cannot update comes back unchanged with the code.
TEST_F(FitServerTest, UpdateVexaFitHandsTheFitsFunctionBackThroughTheEngine) {
  Project& open = project();
  PTab& tab = FitTab("Fitted", NormalSample(400));
  ASSERT_EQ(tab.RunFit(0), 0);
  const auto exchange = Engine().SetGetVexaFitCellData;
  ASSERT_NE(exchange, nullptr);
  const auto handOver = [&](std::string function) {
    std::string cell = "'[Book1.xlsx]Sheet1'!$A$1";
    exchange(0, cell.data(), function.data());
  };
  const auto handedBack = [&] {
    std::vector<char> function(1100, '\0');
    exchange(1, nullptr, function.data());
    return std::string(function.data());
  };
  const std::string link =
      "VexaFit(" + std::to_string(open.UniqueID()) + ", " + std::to_string(tab.UniqueID()) + ", \"Normal\")";
  handOver("VexaNormal(0, 1, " + link + ")");
  ASSERT_EQ(fit_.UpdateVexaFit(), 0);
  std::string expected;
  ASSERT_EQ(tab.fit()->Results().Item("Normal")->Dist().GetAtVexaFunctionString(expected, false, true), 0);
  EXPECT_EQ(handedBack(), expected + ", " + link + ")");

  // In a locale that separates arguments with ";" and decimals with ",", as the add-in writes the formula.
  const LocaleSeparators saved = Separators();
  Separators().ListSeparator = ";";
  Separators().DecimalSeparator = ",";
  const std::string localLink =
      "VexaFit(" + std::to_string(open.UniqueID()) + "; " + std::to_string(tab.UniqueID()) + "; \"Normal\")";
  handOver("VexaNormal(0; 1,5; VexaName(\"Demand\"); " + localLink + ")");
  const ErrorCode localCode = fit_.UpdateVexaFit();
  std::string local;
  (void)tab.fit()->Results().Item("Normal")->Dist().GetAtVexaFunctionString(local, true, true);
  Separators() = saved;
  ASSERT_EQ(localCode, 0);
  EXPECT_NE(local.find("; "), std::string::npos) << local;
  EXPECT_EQ(handedBack(), local + "; VexaName(\"Demand\"); " + localLink + ")");

  handOver("VexaNormal(0, 1)");
  EXPECT_EQ(fit_.UpdateVexaFit(), -4409);
  EXPECT_EQ(handedBack(), "VexaNormal(0, 1)");
  EXPECT_EQ(fit_.UpdateVexaFitCompleted(), 0);
}

// What the spreadsheet side calls: the Server's Fit object, with its answers in by-reference arguments.
TEST_F(FitServerTest, TheServersFitObjectAnswersThroughItsArguments) {
  project();
  FitTab("Samples", {2, 4, 6, 8, 10, 12});
  Server server(program_);
  auto fit = get(server, "Fit").toObject();
  ASSERT_NE(fit, nullptr);
  Variant names{std::string()};
  EXPECT_EQ(call(*fit, "GetFitTabNames", {byRef(names)}), Variant(int32_t(1)));
  EXPECT_EQ(names.toString(), "Samples");
  EXPECT_EQ(get(*fit, "DefaultNewFitTabName").toString(), project().Tabs().DefaultNewTabName(kFitTab));
  Variant numData, numErrs, min, max, mean, sd, var, skewness, kurtosis, mode;
  EXPECT_EQ(call(*fit, "GetStats",
                 {std::string("Samples"), std::string(), byRef(numData), byRef(numErrs), byRef(min), byRef(max),
                  byRef(mean), byRef(sd), byRef(var), byRef(skewness), byRef(kurtosis), byRef(mode)}),
            Variant(int16_t(0)));
  EXPECT_EQ(numData, Variant(int32_t(6)));
  EXPECT_EQ(mean, Variant(7.0));
  EXPECT_EQ(max, Variant(12.0));
  Variant x;
  EXPECT_EQ(call(*fit, "GetPercentile", {std::string("Nothing"), std::string(), 0.5, byRef(x)}),
            Variant(int16_t(-4302)));
}

TEST_F(FitServerTest, TheResultsProgramsRequestOverTheLimitMakesNoTab) {
  Project& open = project();
  const int tabs = open.Tabs().Count();
  EXPECT_EQ(FitSimResult(program_, 1, 0, 0, 1, 100001, 0, "Too many"), -4400);
  EXPECT_EQ(open.Tabs().Count(), tabs);

  // Within the limit the tab is made; with no run in the engine its values cannot be read.
  EXPECT_EQ(FitSimResult(program_, 1, 0, 0, 1, 100000, 0, "Within"), -4111);
  ASSERT_NE(open.Tabs().Item("Within"), nullptr);
  EXPECT_TRUE(open.Tabs().Item("Within")->inputData()->IsBlank());
}

TEST_F(FitServerTest, TheResultsLinkWithoutTheResultsProgram) {
  ResultsApp link;
  bool dirty = false;
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.CheckDirt(dirty), -4113);
  EXPECT_EQ(link.SaveFile("x.dat"), -4113);
  EXPECT_EQ(link.LoadFile("x.dat"), -4113);
  EXPECT_EQ(link.ClearResults(), -4113);
  EXPECT_EQ(link.Detach(true), 0);
}

}  // namespace
}  // namespace vxkmodel
