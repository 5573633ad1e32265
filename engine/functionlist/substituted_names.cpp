/*
 * Numbers the functions that the substitution handles and finds their calls in a formula. The
 * names come from the parser's lists and are put in one table on first use; a name's place in that
 * table is its kind. The scan reports one prefix occurrence at a time, matched or not, and the
 * caller feeds NextSearchPosition back as the next start.
 */
#include "substituted_names.h"

#include <algorithm>
#include <array>
#include <string>

#include "parser/ascii_case.h"
#include "parser/function_names.h"

namespace vxk::functionlist {
namespace {

using parser::DistributionFunctionNames;
using parser::PropertyFunctionNames;
using parser::StartsWithIgnoreCase;

// Two kinds per family make 82; the 6 vary and table forms and the 5 correlation forms bring the
// total to 93. The assertions tie these index numbers to the parser's order.
constexpr int kFamilyCount = 41;
static_assert(DistributionFunctionNames[kFamilyCount - 1] == "weibull");

// The parser's entries of the vary and table forms, in the order the substitution compares them: vary,
// varymulti, autovary, varytable, varymultitable, simtable.
constexpr std::array<int, 6> kVaryForms = {41, 85, 87, 42, 86, 43};
static_assert(DistributionFunctionNames[41] == "vary" && DistributionFunctionNames[85] == "varymulti" &&
              DistributionFunctionNames[87] == "autovary" && DistributionFunctionNames[42] == "varytable" &&
              DistributionFunctionNames[86] == "varymultitable" && DistributionFunctionNames[43] == "simtable");

// The parser's property kinds of corrmat, indep, dep, indepc, depc.
constexpr std::array<int, 5> kCorrelationForms = {6, 9, 10, 7, 8};
static_assert(PropertyFunctionNames[6] == "Corrmat" && PropertyFunctionNames[9] == "Indep" &&
              PropertyFunctionNames[10] == "Dep" && PropertyFunctionNames[7] == "Indepc" &&
              PropertyFunctionNames[8] == "Depc");

// Family f gets kinds 2f and 2f + 1, so "weibull(" at index 40 is kind 80 and "weibullmulti(" 81.
// The parenthesis is part of the name, which keeps "indep(" from matching "indepc(".
std::array<std::string, kSubstitutedFunctionCount> MakeNames() {
  std::array<std::string, kSubstitutedFunctionCount> names;
  int kind = 0;
  for (int family = 0; family < kFamilyCount; ++family) {
    std::string name(DistributionFunctionNames[family]);
    names[kind++] = name + "(";
    names[kind++] = name + "multi(";
  }
  for (int entry : kVaryForms) names[kind++] = std::string(DistributionFunctionNames[entry]) + "(";
  for (int entry : kCorrelationForms) {
    std::string name(PropertyFunctionNames[entry]);
    for (char& c : name) c = parser::AsciiLower(c);
    names[kind++] = name + "(";
  }
  return names;
}

// Built once and kept until the process ends, so views into the names stay valid.
const std::array<std::string, kSubstitutedFunctionCount>& Names() {
  static const auto names = MakeNames();
  return names;
}

}  // namespace

// A kind outside 0 to 92 makes at() throw; a negative one turns into a huge index.
std::string_view SubstitutedFunctionName(int kind) { return Names().at(static_cast<std::size_t>(kind)); }

std::optional<ProductCall> FindProductCall(std::string_view text, std::string_view prefix, std::size_t from) {
  // An empty prefix is still found at text.size(); the next start is then one past the end, which
  // stops the search.
  if (from > text.size()) return std::nullopt;
  std::size_t found = text.find(prefix, from);
  if (found == std::string_view::npos) return std::nullopt;
  ProductCall call;
  call.prefixPos = found;
  call.callStart = found;
  call.namePos = found + prefix.size();
  if (StartsWithIgnoreCase(text.substr(call.namePos), parser::VexaPrefix)) {
    call.namePos += parser::VexaPrefix.size();
    call.callStart += parser::VexaPrefix.size();
  }
  call.nameEnd = call.namePos;
  std::string_view rest = text.substr(call.namePos);
  const auto& names = Names();
  for (int kind = 0; kind < kSubstitutedFunctionCount; ++kind) {
    if (StartsWithIgnoreCase(rest, names[kind])) {
      call.kind = kind;
      call.nameEnd = call.namePos + names[kind].size();
      return call;
    }
  }
  call.collect = StartsWithIgnoreCase(rest, PropertyFunctionNames[1]);
  return call;
}

std::size_t NextSearchPosition(const ProductCall& call) { return std::max(call.nameEnd, call.prefixPos + 1); }

}  // namespace vxk::functionlist
