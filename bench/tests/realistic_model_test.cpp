// The realistic model's generator: the books' input cells stay as earlier measurements had them, and both
// baselines (the straight-line C++ and the NumPy script) draw every input from its own family, never a
// stand-in uniform.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "realistic_model.h"

namespace vexa::bench {
namespace {

constexpr uint32_t kSeed = 19;  // the benchmark's

// What each baseline's sampler of a family names: the Boost distribution or closed form of the C++, the
// NumPy sampler or the composition of the script.
struct FamilySamplers {
  // The name as it stands in a cell formula, without the "=Vexa" in front.
  const char* family;
  // Text that must occur somewhere in what cppSamplerOf returns for an input of this family.
  const char* cpp;
  // Text that must occur in the one script line numpySamplerOf returns.
  const char* numpy;
};
// Families may share a fragment: Erlang and Gamma both expect bm::gamma_distribution. A match
// therefore shows which kind of sampler is used, not that its parameters are right.
constexpr FamilySamplers kSamplers[] = {
    {"Beta", "bm::beta_distribution", "random.beta("},
    {"BetaGeneral", "bm::beta_distribution", "scaledBeta("},
    {"BetaSubj", "bm::beta_distribution", "betaSubj("},
    {"Binomial", "bm::binomial_distribution", "random.binomial("},
    {"Chisq", "bm::chi_squared_distribution", "random.chisquare("},
    {"Cumul", "inverseCumulative(", "cumul("},
    {"Discrete", "outcome(", "discrete("},
    {"Duniform", "outcome(", "random.choice("},
    {"Erf", "bm::normal_distribution", "random.normal("},
    {"Erlang", "bm::gamma_distribution", "random.gamma("},
    {"Expon", "bm::exponential_distribution", "random.exponential("},
    {"Extvalue", "bm::extreme_value_distribution", "random.gumbel("},
    {"Gamma", "bm::gamma_distribution", "random.gamma("},
    {"General", "inverseDensity(", "general("},
    {"Geomet", "bm::geometric_distribution", "random.geometric("},
    {"Histogrm", "inverseCumulative(", "histogrm("},
    {"Hypergeo", "bm::hypergeometric_distribution", "random.hypergeometric("},
    {"IntUniform", "std::ceil(", "random.integers("},
    {"Invgauss", "bm::inverse_gaussian_distribution", "random.wald("},
    {"Logistic", "bm::logistic_distribution", "random.logistic("},
    {"Loglogistic", "loglogistic(", "loglogistic("},
    {"Lognorm", "bm::lognormal_distribution", "lognorm("},
    {"Lognorm2", "bm::lognormal_distribution", "random.lognormal("},
    {"Negbin", "bm::negative_binomial_distribution", "random.negative_binomial("},
    {"Normal", "bm::normal_distribution", "random.normal("},
    {"Pareto", "bm::pareto_distribution", "random.pareto("},
    {"Pareto2", "lomax(", "random.pareto("},
    {"Pearson5", "bm::inverse_gamma_distribution", "random.gamma("},
    {"Pearson6", "betaPrime(", "random.gamma("},
    {"Pert", "bm::beta_distribution", "pert("},
    {"Poisson", "bm::poisson_distribution", "random.poisson("},
    {"Rayleigh", "bm::rayleigh_distribution", "random.rayleigh("},
    {"Student", "bm::students_t_distribution", "random.standard_t("},
    {"Texpon", "bm::exponential_distribution", "truncated(lambda k: random.exponential("},
    {"Tlognorm", "bm::lognormal_distribution", "truncated(lambda k: lognorm("},
    {"Tnormal", "bm::normal_distribution", "truncated(lambda k: random.normal("},
    {"Tpareto2", "lomaxCdf(", "truncated(lambda k: "},
    {"Triang", "bm::triangular_distribution", "random.triangular("},
    {"Trigen", "bm::triangular_distribution", "random.triangular("},
    {"Uniform", "bm::uniform_distribution", "random.uniform("},
    {"Weibull", "bm::weibull_distribution", "random.weibull("},
};

// Splits without the line ends, so the prefix tests below see each line from its first character,
// indentation included. A last line without a line end is kept, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) out.push_back(line);
  return out;
}

// Searching backwards from position 0 can match only at the start, so the rest of the line is
// never scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The C++ of input k: its draw and the declarations of what the draw uses (its distribution, tables, band).
std::string cppSamplerOf(const std::vector<std::string>& source, int k) {
  const std::string name = "d" + std::to_string(k);
  std::string text;
  for (const std::string& line : source) {
    // The character after the name keeps inputs apart: for k = 1 the search is for " d1(", "
    // d1X[]" or " d1Low ", none of which occurs in a declaration of d10.
    const bool declares = startsWith(line, "const ") && (line.find(" " + name + "(") != std::string::npos ||
                                                         line.find(" " + name + "X[]") != std::string::npos ||
                                                         line.find(" " + name + "Low ") != std::string::npos);
    // The prefix includes the indentation and the closing bracket, so "  in[1] = " does not pick
    // up in[10]. Declarations and draw are joined because the distribution may be named in either.
    if (declares || startsWith(line, "  in[" + std::to_string(k) + "] = ")) text += line + "\n";
  }
  return text;
}

std::string numpySamplerOf(const std::vector<std::string>& source, int k) {
  // Only the assignment line is returned, so the script has to name the sampler on that very line.
  for (const std::string& line : source)
    if (startsWith(line, "  i[" + std::to_string(k) + "] = ")) return line;
  // An empty result makes the caller's search for the fragment fail, so an input without a draw
  // cannot pass unnoticed.
  return {};
}

std::string familyOf(const std::string& formula) {
  // In "=VexaNormal(10,2)" the parenthesis is at index 11, so 6 characters are taken from index 5:
  // "Normal". A formula of another shape gives an empty name, which has no row in the table.
  const size_t open = formula.find('(');
  return startsWith(formula, "=Vexa") && open != std::string::npos ? formula.substr(5, open - 5) : std::string();
}

TEST(RealisticModel, BothBaselinesDrawEveryInputFromItsOwnFamily) {
  std::map<std::string, const FamilySamplers*> table;
  // The map points into kSamplers, which has static storage, so the pointers stay valid. If a
  // family had two rows, the later one would replace the earlier.
  for (const FamilySamplers& s : kSamplers) table[s.family] = &s;
  for (const std::string& family : modelFamilies())
    EXPECT_TRUE(table.count(family)) << family << " has no row in the table of samplers";

  // Collected over all the mixes, since the final comparison asks for every family in the books
  // together, not in each one.
  std::set<std::string> seen;
  for (const ModelMix& mix : modelMixes()) {
    SCOPED_TRACE(mix.name);
    const RealisticModel model = generateRealisticModel(1000, kSeed, mix);
    // Fatal on purpose: the loop below indexes distributions up to kModelInputs.
    ASSERT_EQ(model.distributions.size(), size_t(kModelInputs));
    const std::vector<std::string> cpp = lines(straightLineSource(model, "straightLine"));
    const std::vector<std::string> numpy = lines(numpySource(model, 4096));
    for (int k = 0; k < kModelInputs; ++k) {
      const std::string family = familyOf(model.inputs[k].formula);
      SCOPED_TRACE(model.inputs[k].formula);
      // The formula goes into the book while the baselines draw from the distributions entry, so
      // the two must name the same family or they would sample different models.
      EXPECT_EQ(model.distributions[k].family, family);
      seen.insert(family);
      const auto row = table.find(family);
      // Must stop the test here, because row is dereferenced in the checks that follow.
      ASSERT_NE(row, table.end()) << family << " has no row in the table of samplers";
      const std::string cppSampler = cppSamplerOf(cpp, k), numpySampler = numpySamplerOf(numpy, k);
      EXPECT_NE(cppSampler.find(row->second->cpp), std::string::npos) << cppSampler;
      EXPECT_NE(numpySampler.find(row->second->numpy), std::string::npos) << numpySampler;
      // A fragment could be present beside a uniform draw, so its absence is checked separately.
      // The C++ search leaves out the namespace and so catches a uniform_distribution from any
      // library. Uniform itself is exempt, as these are its proper samplers.
      if (family != "Uniform") {  // never the plain uniform that stood in for every family
        EXPECT_EQ(cppSampler.find("uniform_distribution"), std::string::npos) << cppSampler;
        EXPECT_EQ(numpySampler.find("random.uniform("), std::string::npos) << numpySampler;
      }
    }
  }
  // The books hold every family the generator knows.
  EXPECT_EQ(seen, std::set<std::string>(modelFamilies().begin(), modelFamilies().end()));
}

TEST(RealisticModel, AFamilyWithoutASamplerIsRefusedByBothBaselines) {
  RealisticModel model = generateRealisticModel(100, kSeed);
  // Only the distributions entry changes and the cell's formula stays valid, so the exceptions
  // show that both generators look up this entry and throw on an unknown name instead of falling
  // back to some default draw.
  model.distributions[3] = {"Nonesuch", {1, 2}, {}};
  EXPECT_THROW(straightLineSource(model, "straightLine"), std::invalid_argument);
  EXPECT_THROW(numpySource(model, 4096), std::invalid_argument);
}

// The books are those of the earlier measurements: the same cells for the same seed.
TEST(RealisticModel, TheBooksInputCellsStayAsTheyWere) {
  struct Cell {
    const char* mix;
    int input;
    const char* formula;
  };
  // A sample of cells from three mixes, with inputs counted from 0. The expected text is the whole
  // formula, so a change in the order of random draws, in a parameter or in number formatting such
  // as the three decimals of 6.333 shows up here.
  const Cell cells[] = {
      {"classic", 0, "=VexaNormal(10,2)"},
      {"classic", 3, "=VexaLognorm(13,3.25)"},
      {"classic", 99, "=VexaExpon(24)"},
      {"families", 2, "=VexaBetaSubj(8,11,12,18)"},
      {"families", 5, "=VexaCumul(10,20,{13,16},{0.3,0.8})"},
      {"families", 9, "=VexaErlang(3,6.333)"},
      {"families", 13, "=VexaGeneral(18,28,{21,23,25},{1,3,1})"},
      {"families", 38, "=VexaTrigen(10,14,20,10,90)"},
      {"varied", 76, "=VexaTpareto2(18,3,1,90)"},
  };
  // The model is generated afresh for each cell, so no row depends on the one before it. The 1000
  // and kSeed are part of what is pinned, together with the mix.
  for (const Cell& cell : cells)
    EXPECT_EQ(generateRealisticModel(1000, kSeed, modelMix(cell.mix)).inputs[cell.input].formula, cell.formula)
        << cell.mix << " input " << cell.input;
}

}  // namespace
}  // namespace vexa::bench
