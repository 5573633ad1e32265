/*
 * Looks distributions up in one constant table, by name for the parser and by identifier for
 * parameter counts and spelling. Each lookup is a linear scan over the same rows, and nothing is
 * changed after compilation, so calls need no order. Names are compared in upper case, while Name
 * gives back the spelling in the table.
 */
#include "distribution_catalogue.h"

#include <array>

#include "vb_util.h"

namespace vxkmodel {
namespace {

// One row: identifier, spelling, then parameter count, x table and p table, where flags left out
// are false. Cumul's {2, true, true} means two parameters followed by both tables. The array's
// size must equal the number of rows, since a spare row would have a null name that the lookups
// read.
struct CatalogueEntry {
  int id;
  const char* name;
  DistParamInfo info;
};

// clang-format off
constexpr std::array<CatalogueEntry, 42> kCatalogue = {{
    {1, "Beta", {2}}, {2, "BetaGeneral", {4}}, {3, "BetaSubj", {4}}, {4, "Binomial", {2}}, {5, "Chisq", {1}},
    {6, "Cumul", {2, true, true}}, {7, "Discrete", {0, true, true}}, {8, "DUniform", {0, true, false}},
    {9, "Erf", {1}}, {10, "Erlang", {2}}, {11, "Expon", {1}}, {12, "ExtValue", {2}}, {13, "Gamma", {2}},
    {14, "General", {2, true, true}}, {15, "Geomet", {1}}, {16, "Histogrm", {2, false, true}},
    {17, "HyperGeo", {3}}, {18, "IntUniform", {2}}, {19, "InvGauss", {2}}, {20, "Logistic", {2}},
    {21, "LogLogistic", {3}}, {22, "Lognorm", {2}}, {23, "Lognorm2", {2}}, {24, "NegBin", {2}},
    {25, "Normal", {2}}, {26, "Pareto", {2}}, {27, "Pareto2", {2}}, {28, "Pearson5", {2}}, {29, "Pearson6", {3}},
    {30, "Pert", {3}}, {31, "Poisson", {1}}, {32, "Rayleigh", {1}}, {33, "Student", {1}}, {34, "Triang", {3}},
    {35, "Trigen", {5}}, {36, "Uniform", {2}}, {37, "Weibull", {2}}, {-1, "SimTable", {0}},
    {-2, "TLognorm", {4}}, {-3, "TNormal", {4}}, {-4, "TExpon", {3}}, {0, "None", {0}},
}};
// clang-format on

constexpr std::string_view kPrefix = "VEXA";

}  // namespace

namespace PDF {

// "VexaNormal(10,2)" becomes "VEXANORMAL(10,2)"; the parenthesis is at 10, so the 6 characters
// from 4 give "NORMAL" and the result is 25. A space before the parenthesis stays in the name and
// prevents a match.
int DistIDFromName(std::string_view text, bool isFunctionName) {
  std::string name = UpperCase(Trim(text));
  if (isFunctionName) {
    const auto parenthesis = name.find('(');
    if (name.size() < 5 || name.compare(0, kPrefix.size(), kPrefix) != 0 || parenthesis == std::string::npos ||
        parenthesis < kPrefix.size())
      return 0;
    name = name.substr(kPrefix.size(), parenthesis - kPrefix.size());
  }
  for (const CatalogueEntry& entry : kCatalogue)
    if (UpperCase(entry.name) == name) return entry.id;
  return 0;
}

bool GetParamInfo(int id, DistParamInfo& info) {
  // The truncated forms -2 to -4 are refused here although they have rows and Name spells them. On
  // refusal info is left unchanged.
  if (id < -1 || id > 37) return false;
  for (const CatalogueEntry& entry : kCatalogue)
    if (entry.id == id) info = entry.info;
  return true;
}

std::string Name(int id) {
  for (const CatalogueEntry& entry : kCatalogue)
    if (entry.id == id) return entry.name;
  return {};
}

}  // namespace PDF
}  // namespace vxkmodel
