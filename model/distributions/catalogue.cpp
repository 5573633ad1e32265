/*
 * Answers questions about distribution families from one constant table: name to id and back, the
 * parameters with their display rules, the scale for rounding and the kind. The lookups by id go
 * through Find, a linear search that gives null for an unknown id, and each caller chooses its own
 * fallback for that. The truncated families sit in a second list with names only, so they can be
 * named and recognised but have no parameters, scale or kind of their own.
 */
#include "catalogue.h"

#include <cctype>
#include <string_view>

#include "distribution.h"

namespace vxkmodel {
namespace {

// How the scale of a family is found: from its arguments (index 1..5) or its statistics record entries.
enum class Scale { One, Arg, ArgDifference, InverseArg, StatDifference };

// One parameter of a family. A positive mode is passed on as the display mode; GetParamInfo turns
// -1 into the integer flag and display mode 0.
struct ParamRow {
  const char* name;
  int32_t mode;  // -1: an integer parameter (shown unrounded)
};

// One row of the table. Only the first `params` entries of `rows` are filled, and `a` and `b` mean
// something only together with `scale`: argument numbers count from 1, statistics entries are used
// as array indexes.
struct Family {
  DistributionId id;
  const char* name;
  int16_t params;
  ParamRow rows[5];
  bool shift, xTable, pTable;
  Scale scale;
  int a, b;  // the scale's argument indexes (a - b, or a alone) or statistics entries
  int kind;
};

// A marker and not a display mode; it must stay different from the real modes 1 and 2 used in the
// rows.
constexpr int kInt = -1;

// In id order 0..37, then SimTable; the three truncated families have names only.
constexpr Family kFamilies[] = {
    {0, "None", 0, {}, false, false, false, Scale::One, 0, 0, 1},
    {1, "Beta", 2, {{"\\a1", 1}, {"\\a2", 1}}, false, false, false, Scale::One, 0, 0, 1},
    {2, "BetaGeneral", 4, {{"\\a1", 1}, {"\\a2", 1}, {"min", 2}, {"max", 2}}, false, false, false, Scale::ArgDifference, 4, 3, 1},
    {3, "BetaSubj", 4, {{"min", 2}, {"m. likely", 2}, {"mean", 2}, {"max", 2}}, false, false, false, Scale::ArgDifference, 4, 1, 1},
    {4, "Binomial", 2, {{"n", kInt}, {"p", 1}}, false, false, false, Scale::One, 0, 0, 3},
    {5, "ChiSq", 1, {{"\\n", kInt}}, true, false, false, Scale::One, 0, 0, 1},
    {6, "Cumul", 2, {{"min", 2}, {"max", 2}}, false, true, true, Scale::ArgDifference, 2, 1, 1},
    {7, "Discrete", 0, {}, false, true, true, Scale::StatDifference, 11, 10, 2},
    {8, "DUniform", 0, {}, false, true, false, Scale::StatDifference, 11, 10, 2},
    {9, "Erf", 1, {{"h", 1}}, false, false, false, Scale::InverseArg, 1, 0, 1},
    {10, "Erlang", 2, {{"m", kInt}, {"\\b", 2}}, true, false, false, Scale::Arg, 2, 0, 1},
    {11, "Expon", 1, {{"\\b", 2}}, true, false, false, Scale::Arg, 1, 0, 1},
    {12, "ExtValue", 2, {{"a", 2}, {"b", 2}}, false, false, false, Scale::Arg, 2, 0, 1},
    {13, "Gamma", 2, {{"\\a", 1}, {"\\b", 2}}, true, false, false, Scale::Arg, 2, 0, 1},
    {14, "General", 2, {{"min", 2}, {"max", 2}}, false, true, true, Scale::ArgDifference, 2, 1, 1},
    {15, "Geomet", 1, {{"p", 1}}, false, false, false, Scale::One, 0, 0, 3},
    {16, "Histogrm", 2, {{"min", 2}, {"max", 2}}, false, false, true, Scale::ArgDifference, 2, 1, 1},
    {17, "HyperGeo", 3, {{"n", kInt}, {"D", kInt}, {"M", kInt}}, false, false, false, Scale::One, 0, 0, 3},
    {18, "IntUniform", 2, {{"min", kInt}, {"max", kInt}}, false, false, false, Scale::One, 0, 0, 3},
    {19, "InvGauss", 2, {{"\\m", 2}, {"\\l", 2}}, true, false, false, Scale::Arg, 1, 0, 1},
    {20, "Logistic", 2, {{"\\a", 2}, {"\\b", 2}}, false, false, false, Scale::Arg, 2, 0, 1},
    {21, "LogLogistic", 3, {{"\\g", 2}, {"\\b", 2}, {"\\a", 1}}, false, false, false, Scale::Arg, 2, 0, 1},
    {22, "Lognorm", 2, {{"\\m", 1}, {"\\s", 1}}, true, false, false, Scale::StatDifference, 0, 10, 1},
    {23, "Lognorm2", 2, {{"\\m", 1}, {"\\s", 1}}, true, false, false, Scale::StatDifference, 0, 10, 1},
    {24, "NegBin", 2, {{"s", kInt}, {"p", 1}}, false, false, false, Scale::One, 0, 0, 3},
    {25, "Normal", 2, {{"\\m", 2}, {"\\s", 2}}, false, false, false, Scale::Arg, 2, 0, 1},
    {26, "Pareto", 2, {{"\\q", 1}, {"a", 1}}, false, false, false, Scale::Arg, 2, 0, 1},
    {27, "Pareto2", 2, {{"b", 1}, {"q", 1}}, false, false, false, Scale::One, 0, 0, 1},
    {28, "Pearson5", 2, {{"\\a", 1}, {"\\b", 2}}, true, false, false, Scale::Arg, 2, 0, 1},
    {29, "Pearson6", 3, {{"\\a1", 1}, {"\\a2", 1}, {"\\b", 2}}, true, false, false, Scale::Arg, 3, 0, 1},
    {30, "Pert", 3, {{"min", 2}, {"m. likely", 2}, {"max", 2}}, false, false, false, Scale::Arg, 3, 0, 1},
    {31, "Poisson", 1, {{"\\l", 1}}, false, false, false, Scale::One, 0, 0, 3},
    {32, "Rayleigh", 1, {{"b", 2}}, true, false, false, Scale::Arg, 1, 0, 1},
    {33, "Student", 1, {{"\\n", kInt}}, false, false, false, Scale::One, 0, 0, 1},
    {34, "Triang", 3, {{"min", 2}, {"m. likely", 2}, {"max", 2}}, false, false, false, Scale::ArgDifference, 3, 1, 1},
    {35, "Trigen", 5, {{"bottom", 2}, {"m. likely", 2}, {"top", 2}, {"bottom%", 2}, {"top%", 2}}, false, false, false, Scale::ArgDifference, 3, 1, 1},
    {36, "Uniform", 2, {{"min", 2}, {"max", 2}}, false, false, false, Scale::ArgDifference, 2, 1, 1},
    {37, "Weibull", 2, {{"\\a", 1}, {"\\b", 2}}, true, false, false, Scale::Arg, 2, 0, 1},
    {-1, "SimTable", 0, {}, false, false, false, Scale::One, 0, 0, 1},
};

// These ids are unknown to Find, so GetParamInfo returns false for them, and DistKind and
// CharacteristicScale give 1.
constexpr struct {
  DistributionId id;
  const char* name;
} kNameOnly[] = {{-2, "TLognorm"}, {-3, "TNormal"}, {-4, "TExpon"}};

// Compares ids and does not index by them, because SimTable has the id -1 and stands last. The
// pointer refers to constant data and stays valid.
const Family* Find(DistributionId id) {
  for (const Family& family : kFamilies)
    if (family.id == id) return &family;
  return nullptr;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Strips spaces only; tabs and line breaks stay. A text of nothing but spaces becomes empty, which
// the early return handles before find_last_not_of is used.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string DistNameFromID(DistributionId id, bool upperCase) {
  std::string name;
  if (const Family* family = Find(id)) name = family->name;
  for (const auto& other : kNameOnly)
    if (other.id == id) name = other.name;
  return upperCase ? Upper(name) : name;
}

// Compares in upper case without outer spaces. A result of 0 is also the id of "None", so the
// caller cannot tell that name from an unknown one.
DistributionId DistIDFromName(const std::string& text, bool isFunctionName) {
  std::string name = Upper(Trimmed(text));
  if (isFunctionName) {
    // The prefix must be the very first text: "=VexaNormal(10, 1)" gives 0 because of its equals
    // sign.
    if (name.size() < 5 || name.compare(0, 4, "VEXA") != 0) return 0;
    const auto paren = name.find('(', 4);
    if (paren == std::string::npos) return 0;
    // Takes what stands between the prefix and the parenthesis. In "VEXANORMAL(10, 1)" the
    // parenthesis is at index 10, so 6 characters from index 4 give "NORMAL", and the id is 25.
    name = Trimmed(name.substr(4, paren - 4));
  }
  for (const Family& family : kFamilies)
    if (Upper(family.name) == name) return family.id;
  for (const auto& other : kNameOnly)
    if (Upper(other.name) == name) return other.id;
  return 0;
}

bool GetParamInfo(DistributionId id, DistParamInfo& info) {
  // The record is wiped before the lookup, so names and flags from an earlier family cannot remain
  // in the entries the new family does not use.
  const int16_t keptCount = info.NumParams;
  info = DistParamInfo{};
  info.NumParams = keptCount;
  const Family* family = Find(id);
  if (!family) return false;
  info.NumParams = family->params;
  for (int i = 0; i < family->params; ++i) {
    info.ParamNames[i] = family->rows[i].name;
    info.ParamIsInteger[i] = family->rows[i].mode == kInt;
    info.ParamDisplayMode[i] = family->rows[i].mode == kInt ? 0 : family->rows[i].mode;
  }
  info.TakesShift = family->shift;
  info.HasXTable = family->xTable;
  info.HasPTable = family->pTable;
  return true;
}

// Finds the scale by the family's rule. BetaGeneral with min 0 and max 10 gives Args(4) - Args(3)
// = 10; Erf with h = 4 gives 1 / 4 = 0.25. Families marked One and unknown ids give 1. The other
// results follow the arguments as they are and may be zero or negative.
double CharacteristicScale(Distribution& distribution) {
  const Family* family = Find(distribution.distID());
  if (!family) return 1;
  switch (family->scale) {
    case Scale::Arg:
      return distribution.Args(family->a);
    case Scale::ArgDifference:
      return distribution.Args(family->a) - distribution.Args(family->b);
    case Scale::InverseArg:
      return 1 / distribution.Args(family->a);
    case Scale::StatDifference:
      return distribution.Stats().entries[family->a].value - distribution.Stats().entries[family->b].value;
    case Scale::One:
      break;
  }
  return 1;
}

int DistKind(DistributionId id) {
  const Family* family = Find(id);
  return family ? family->kind : 1;
}

// The backslash marks the whole name: each later character found in the table is replaced, the
// others are kept. "\a1" becomes "α1", while "a" without a backslash stays "a".
std::string ParamDisplayName(const std::string& name) {
  if (name.empty() || name[0] != '\\') return name;
  static constexpr struct {
    char letter;
    const char* greek;
  } kGreek[] = {{'a', "α"}, {'b', "β"}, {'g', "γ"}, {'l', "λ"}, {'m', "μ"}, {'n', "ν"}, {'q', "θ"}, {'s', "σ"}};
  std::string shown;
  for (std::size_t at = 1; at < name.size(); ++at) {
    bool replaced = false;
    for (const auto& g : kGreek)
      if (g.letter == name[at]) {
        shown += g.greek;
        replaced = true;
      }
    if (!replaced) shown += name[at];
  }
  return shown;
}

}  // namespace vxkmodel
