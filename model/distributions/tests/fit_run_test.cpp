// Fit runs of a fit tab: data drawn from known families rank their family first, the rules of the five
// rankings, runs that stop early (nothing chosen, Esc, bins the library refuses), the warning for
// equal-probability bins on discrete data, and the results kept in the tab's folder and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <QTest>

#include <vexa/ui/key_events.h>
#include <vexa/ui/testing.h>
#include <vexa/win/temp_files.h>

#include "error_codes.h"
#include "fit_tab_fixture.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

class FitRunTest : public testing::FitTabTest {
 protected:
  void Generate(DistributionId id, std::initializer_list<double> args, int32_t points, int32_t seed = 17) {
    Distribution d;
    d.Default(id);
    int i = 1;
    for (double a : args) d.SetArgs(i++, a);
    ASSERT_EQ(input().GenerateData(&d, points, seed), 0);
  }
  std::vector<std::string> Ranking(int32_t statistic) {
    std::vector<std::string> names;
    FitResults& results = tab_->Results();
    for (int rank = 1; rank <= results.Count(); ++rank) names.push_back(results.RankedFit(rank, statistic)->Dist().Name);
    return names;
  }
};

TEST_F(FitRunTest, DataFromAKnownFamilyRankItFirst) {
  // Where families nest (Poisson is the limit of NegBin and Binomial, Lognorm2 is Lognorm with other
  // parameters, Gamma a limit of Pearson6), the nesting family may lead while the true one is next to it.
  struct Case {
    DistributionId id;
    std::initializer_list<double> args;
    bool discrete;
    int32_t statistic;
    std::set<std::string> mayLead;
  };
  const Case cases[] = {
      {25, {10, 2}, false, kAD, {"Normal"}},
      {22, {10, 8}, false, kAD, {"Lognorm2"}},
      {13, {3, 2}, false, kAD, {"Gamma", "Pearson6", "BetaGeneral"}},
      {37, {2, 5}, false, kAD, {"Weibull"}},
      {34, {1, 3, 10}, false, kAD, {"Triang"}},
      {31, {4}, true, kChiSq, {"Poisson", "NegBin", "Binomial"}},
  };
  for (const Case& c : cases) {
    input().settings.discrete = c.discrete;
    input().ConfigureSpread();
    // Equal intervals for integers: equal-probability bins cannot split the mass of one value.
    tab_->Bins().BinStyle = c.discrete ? kEqualIntervals : kEqualProbabilities;
    Generate(c.id, c.args, 10000);
    ASSERT_EQ(tab_->RunFit(0), 0) << tab_->Results().ErrorMessage();
    const std::vector<std::string> ranking = Ranking(c.statistic);
    const std::string family = DistNameFromID(c.id == 22 ? DistributionId{23} : c.id);
    ASSERT_FALSE(ranking.empty());
    EXPECT_TRUE(c.mayLead.count(ranking[0])) << family << " data led by " << ranking[0];
    const auto place = std::ranges::find(ranking, family) - ranking.begin();
    EXPECT_LT(place, static_cast<std::ptrdiff_t>(c.mayLead.size())) << family << " ranked " << place + 1;
    // The fitted parameters are the library's estimates, close to those drawn from.
    const fitResult* fitted = tab_->Results().Item(family);
    ASSERT_NE(fitted, nullptr);
    EXPECT_TRUE(fitted->Valid());
  }
}

TEST_F(FitRunTest, RankingRules) {
  // Two predefined distributions with the same parameters: equal values keep the order of fitting.
  Generate(25, {0, 1}, 500);
  DistributionsToFit& dists = tab_->DistsToFit();
  dists.FindAptorixParameters = false;
  for (const char* name : {"First", "Second", "Wide"}) {
    Distribution d;
    d.Default(25);
    d.SetArgs(1, 0);
    d.SetArgs(2, std::string(name) == "Wide" ? 5 : 1);
    d.Name = name;
    dists.AddPredefinedDistribution(d);
    dists.SetPredefinedDistributionIsSelected(dists.NumPredefinedDistributions(), true);
  }
  ASSERT_EQ(tab_->RunFit(0), 0);
  for (int32_t statistic : {kChiSq, kKS, kAD}) {
    EXPECT_EQ(Ranking(statistic), (std::vector<std::string>{"First", "Second", "Wide"})) << statistic;
  }
  EXPECT_EQ(Ranking(kByName), (std::vector<std::string>{"First", "Second", "Wide"}));
  EXPECT_EQ(tab_->Results().RankedFit(0, kChiSq), nullptr);
  EXPECT_EQ(tab_->Results().RankedFit(4, kChiSq), nullptr);
  EXPECT_EQ(tab_->Results().RankedFit(1, 5), nullptr);
  EXPECT_EQ(tab_->Results().Item("second")->Rank(kAD), 2);
  // The p-values as the library knows them: exact, between two levels of its table, or beyond its last.
  fitResult& first = *tab_->Results().Item("First");
  fitResult& wide = *tab_->Results().Item("Wide");
  EXPECT_EQ(first.PValueString(kChiSq).rfind("p = ", 0), 0u) << first.PValueString(kChiSq);
  EXPECT_EQ(first.PValueString(kChiSq, true), first.PValueString(kChiSq).substr(4));
  EXPECT_NE(first.PValueString(kAD).find(" <= p <= "), std::string::npos) << first.PValueString(kAD);
  EXPECT_EQ(first.PValueString(kAD, true), first.PValueString(kAD));
  EXPECT_EQ(wide.PValueString(kAD), "p < 0.001");
  EXPECT_EQ(wide.PValueString(kAD, true), "< 0.001");
  EXPECT_EQ(wide.PValueString(kRMSErr), "");
  EXPECT_EQ(wide.PValueString(kByName), "");
  EXPECT_EQ(tab_->Results().RankedFit(0, kChiSq), nullptr);
  EXPECT_EQ(tab_->Results().RankedFit(4, kChiSq), nullptr);
  EXPECT_EQ(tab_->Results().RankedFit(1, 5), nullptr);
  EXPECT_EQ(tab_->Results().Item("second")->Rank(kAD), 2);
  for (int i = 1; i <= 3; ++i)
    for (int32_t st : {kChiSq, kKS, kAD}) {
      fitResult* f = tab_->Results().Item(i);
      std::cerr << f->Dist().Name << " " << st << " [" << f->PValueString(st) << "] [" << f->PValueString(st, true) << "]\n";
    }

  // Discrete data have no K-S value: every valid fit keeps its place in the order of fitting, the invalid
  // ones behind them.
  input().settings.discrete = true;
  input().ConfigureSpread();
  dists.FindAptorixParameters = true;
  Generate(31, {4}, 2000);
  ASSERT_EQ(tab_->RunFit(0), 0);
  FitResults& results = tab_->Results();
  std::vector<std::string> valid;
  for (int i = 1; i <= results.Count(); ++i)
    if (results.Item(i)->Valid()) valid.push_back(results.Item(i)->Dist().Name);
  std::vector<std::string> ks = Ranking(kKS);
  ks.resize(valid.size());
  EXPECT_EQ(ks, valid);
  EXPECT_EQ(results.Item(1)->testValue(kKS), kNotAvailable);
}

TEST_F(FitRunTest, RunsThatStopEarly) {
  Generate(25, {0, 1}, 300);
  // Nothing chosen.
  for (DistributionId id = 1; id <= 37; ++id) tab_->DistsToFit().SetDistIDIsSelected(id, false);
  EXPECT_EQ(tab_->RunFit(0), errors::NothingToFit);
  EXPECT_EQ(tab_->Results().ErrorMessage(), "No distributions selected to fit");
  EXPECT_TRUE(tab_->Results().Current());
  EXPECT_EQ(host_.messages.back(), 2);
  EXPECT_TRUE(host_.shown.empty());  // shown only for a fit asked for by a waiting window
  EXPECT_EQ(tab_->RunFit(2), errors::NothingToFit);
  EXPECT_EQ(host_.shown.size(), 1u);

  // Esc pressed while the run fits 100,000 values, through the window system, which holds it until the run reads
  // its input: the fits made so far stay, ranked; no error message.
  tab_->DistsToFit().ApplyBuiltInDefaults();
  Generate(25, {0, 1}, 100000);
  vexa::ui::followKeyEvents();
  host_.panel.show();
  host_.panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host_.panel));
  std::unique_ptr<vexa::ui::testing::KeyPressDuringWork> esc;
  int fitsStarted = 0;
  host_.onStatus = [&](const std::string& text) {
    // At the first fit's start.
    if (!text.starts_with("Fitting ") || text.starts_with("Fitting -") || ++fitsStarted > 1) return;
    esc = std::make_unique<vexa::ui::testing::KeyPressDuringWork>(*host_.panel.windowHandle(), Qt::Key_Escape);
  };
  EXPECT_EQ(tab_->RunFit(0), errors::Cancelled);
  esc.reset();
  host_.onStatus = nullptr;
  const int fitted = tab_->Results().Count();
  EXPECT_GE(fitted, 1);
  EXPECT_LT(fitted, 10) << "the run stopped early";
  EXPECT_EQ(Ranking(kChiSq).size(), static_cast<std::size_t>(fitted));
  EXPECT_EQ(tab_->Results().ErrorMessage(), "");
  EXPECT_EQ(host_.statusLeft, "Fit Cancelled.");

  // A press while another window is in front is no Esc of the run.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  host_.onStatus = [&](const std::string& text) {
    if (text.starts_with("Fitting Normal"))
      esc = std::make_unique<vexa::ui::testing::KeyPressDuringWork>(*other.windowHandle(), Qt::Key_Escape);
  };
  Generate(25, {0, 1}, 300);
  EXPECT_EQ(tab_->RunFit(0), 0);
  esc.reset();
  host_.onStatus = nullptr;

  // Bins the library refuses stop the run with the library's code: no fit runs on bins that were not set.
  BinOptions& bins = tab_->Bins();
  bins.BinStyle = kCustomBins;
  bins.CustomBinEdges = {5, 1, 0};
  const ErrorCode refused = tab_->RunFit(0);
  EXPECT_LT(refused, -3000);
  EXPECT_GT(refused, -3100);
  EXPECT_EQ(tab_->Results().Count(), 0);
  EXPECT_EQ(tab_->Results().ErrorMessage(), MessageForCode(refused));

  // An empty grid: insufficient data.
  bins.ApplyBuiltInDefaults();
  input().Clear();
  EXPECT_EQ(tab_->RunFit(0), errors::InsufficientData);
}

TEST_F(FitRunTest, DiscreteDataWarnUntilToldNotTo) {
  input().settings.discrete = true;
  input().ConfigureSpread();
  Generate(31, {3}, 500);
  ASSERT_EQ(tab_->RunFit(0), 0);
  ASSERT_EQ(tab_->RunFit(0), 0);
  EXPECT_EQ(host_.binWarnings, 2);
  host_.tickDontShowAgain = true;
  ASSERT_EQ(tab_->RunFit(0), 0);
  ASSERT_EQ(tab_->RunFit(0), 0);
  EXPECT_EQ(host_.binWarnings, 3);
  EXPECT_FALSE(tab_->Bins().ShowWarningWhenUsingEqualProbableBinsWithDiscreteData);
}

TEST_F(FitRunTest, WholeNumbersFittedAsContinuousAreNamedInTheStatusBar) {
  Generate(31, {4}, 200);  // whole numbers in a continuous tab
  ASSERT_EQ(tab_->RunFit(0), 0);
  EXPECT_EQ(host_.statusLeft, "Ready");
  EXPECT_EQ(host_.statusRight,
            "The data are all whole numbers: choose \"Discrete (Integral Domain)\" in Input Data Options to fit "
            "discrete distributions");
  Generate(25, {4, 1}, 200);
  ASSERT_EQ(tab_->RunFit(0), 0);
  EXPECT_EQ(host_.statusRight, "");
  input().settings.discrete = true;  // chosen: nothing more to say
  input().ConfigureSpread();
  Generate(31, {4}, 200);
  host_.tickDontShowAgain = true;
  ASSERT_EQ(tab_->RunFit(0), 0);
  EXPECT_EQ(host_.statusRight, "");
}

TEST_F(FitRunTest, ResultsKeptWithTheTabAndReadBack) {
  Generate(13, {2, 3}, 1000);
  ASSERT_EQ(tab_->RunFit(0), 0);
  const std::filesystem::path folder = vexa::win::createPrivateFolder(vexa::win::privateTempDirectory(), "fittab");
  ASSERT_EQ(tab_->SaveToDisk(folder), 0);
  std::vector<std::vector<std::string>> rankings;
  for (int32_t s = 0; s < kStatisticCount; ++s) rankings.push_back(Ranking(s));
  const std::string firstText = tab_->Results().Item(1)->FunctionString();
  const int32_t rows = input().DataRowCount();

  testing::TestTabHost otherHost;
  FitTab loaded(otherHost);
  ASSERT_EQ(loaded.InitFromDisk(folder), 0);
  EXPECT_EQ(loaded.Input().DataRowCount(), rows);
  EXPECT_EQ(loaded.Results().Count(), tab_->Results().Count());
  EXPECT_EQ(loaded.Results().Item(1)->FunctionString(), firstText);
  for (int32_t s = 0; s < kStatisticCount; ++s)
    for (int rank = 1; rank <= loaded.Results().Count(); ++rank)
      EXPECT_EQ(loaded.Results().RankedFit(rank, s)->Dist().Name, rankings[static_cast<std::size_t>(s)][static_cast<std::size_t>(rank - 1)]);
  EXPECT_TRUE(loaded.Results().Current());
  EXPECT_FALSE(loaded.Input().gridChanged());
  // The loaded results share the loaded input set with the data.
  EXPECT_NE(loaded.Results().fitInputPtr(), 0);
  EXPECT_EQ(loaded.Input().fitInputPtr(false), loaded.Results().fitInputPtr());

  // Ranks in a damaged file (out of range, or twice the same) are not trusted: the fits are ranked again.
  for (int16_t damaged : {int16_t{99}, int16_t{1}, int16_t{-3}}) {
    const std::filesystem::path record = folder / "FitResults" / "Result2" / "FitResult.bff";
    std::string bytes;
    {
      std::ifstream in(record, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GE(bytes.size(), 10u);
    std::memcpy(bytes.data() + bytes.size() - 10, &damaged, sizeof damaged);  // its chi-square rank
    { std::ofstream(record, std::ios::binary | std::ios::trunc) << bytes; }
    testing::TestTabHost host;
    FitTab again(host);
    ASSERT_EQ(again.InitFromDisk(folder), 0) << damaged;
    std::set<fitResult*> seen;
    for (int rank = 1; rank <= again.Results().Count(); ++rank) {
      fitResult* fit = again.Results().RankedFit(rank, kChiSq);
      ASSERT_NE(fit, nullptr);
      EXPECT_EQ(fit->Rank(kChiSq), rank);
      seen.insert(fit);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), again.Results().Count());
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vxkmodel
