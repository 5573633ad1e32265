/*
 * Rewrites the distribution calls in a cell's formula into VexaSDS calls that carry an id and a
 * numeric distribution code, and turns such calls back into distribution calls. Going forward,
 * MakeSampledFormula lets a SampledCallWriter copy the text between the parser's positions and
 * replace each call, nested ones included. Going back, RestoreSampledFormula parses, replaces one
 * sampled call and parses again until none is left, then writes the cell. Both directions rely on
 * the same distribution codes, property kinds and slot order, so a change to the layout on one
 * side has to be matched on the other.
 */
#include "sampled_formulas.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "addin_state.h"
#include "cell_formulas.h"
#include "correlation_cells.h"
#include "engine_binding.h"
#include "spreadsheet_calls.h"

namespace kestra {
namespace {

// The name is written without its "Vexa" prefix. The kind is the number that goes into the sampled
// call, and parameters tells the way back how many arguments after the code belong to the
// distribution itself before the property slots begin.
struct DistributionRow {
  const char* name;
  int32_t kind;
  int32_t parameters;
};

// Rows are found by name or by kind, so their order does not matter, but each kind must be unique
// and below 1000: the thousands of a code mark the Multi and AutoVary forms and are split off
// again with % 1000. Changing a kind would make formulas that already hold the old number restore
// to another distribution.
constexpr DistributionRow kDistributions[] = {
    {"Beta", 0, 2},      {"Binomial", 1, 2},   {"Chisq", 2, 1},        {"Cumul", 3, 4},       {"Discrete", 4, 2},
    {"Duniform", 5, 1},  {"Erf", 6, 1},        {"Erlang", 7, 2},       {"Expon", 8, 1},       {"Extvalue", 9, 2},
    {"Gamma", 10, 2},    {"General", 11, 4},   {"Geomet", 12, 1},      {"Histogrm", 13, 3},   {"Hypergeo", 14, 3},
    {"Invgauss", 15, 2}, {"Logistic", 16, 2},  {"Loglogistic", 17, 3}, {"Lognorm", 18, 2},    {"Lognorm2", 19, 2},
    {"Negbin", 20, 2},   {"Normal", 21, 2},    {"Pareto", 22, 2},      {"Pearson5", 23, 2},   {"Pearson6", 24, 3},
    {"Poisson", 25, 1},  {"Rayleigh", 26, 1},  {"Student", 27, 1},     {"Texpon", 28, 3},     {"Tlognorm", 29, 4},
    {"Tnormal", 30, 4},  {"Triang", 31, 3},    {"Trigen", 32, 5},      {"Uniform", 33, 2},    {"Weibull", 34, 2},
    {"Pert", 35, 3},     {"BetaSubj", 36, 4},  {"BetaGeneral", 37, 4}, {"IntUniform", 38, 2}, {"Pareto2", 39, 2},
    {"Tpareto2", 40, 4}, {"VaryTable", 97, 2}, {"Vary", 98, 6},        {"SimTable", 99, 1}};

constexpr int32_t kVaryKind = 98;
constexpr int32_t kVaryTableKind = 97;

// The slots are the places a property takes up in the full form, whether or not it is used. Kinds
// 0 to 5 take 1+1+1+2+1+3 = 9 places, and both directions count on that.
struct PropertySlots {
  const char* name;
  int32_t slots;
};
// By property kind 0 to 11.
constexpr PropertySlots kProperties[] = {{"Name", 1}, {"Collect", 1}, {"Shift", 1},   {"Truncate", 2},
                                         {"Lock", 1}, {"Fit", 3},     {"Corrmat", 3}, {"Indepc", 1},
                                         {"Depc", 2}, {"Indep", 1},   {"Dep", 2},     {"Stress", 3}};
constexpr int kPropertyKinds = 12;
// Kinds 6 to 10 are the correlation properties. They share one place in the full form, which
// starts with kind - 6 + 1, a number from 1 to 5, or with 0 when there is none.
constexpr int kCorrmat = 6;
constexpr int kStress = 11;

// Falls back to a comma while the configured separator is still zero, so that no null character
// gets into a formula.
char ListSeparator() { return Addin().listSeparator != 0 ? Addin().listSeparator : ','; }

// Asks the engine twice, first for the count and then to fill a vector of that size; a negative
// count gives an empty result. The positions are offsets into the text that was parsed and mean
// nothing for any other text.
std::vector<TokenPosition> Arguments(const ParsedFormula* parsed, int32_t functionStart) {
  const int32_t n = ENGINE(VXK4_GetParsedExcelFormulaFunctionArgumentPositions)(parsed, functionStart, ~0u, nullptr);
  std::vector<TokenPosition> arguments(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0) ENGINE(VXK4_GetParsedExcelFormulaFunctionArgumentPositions)(parsed, functionStart, ~0u, arguments.data());
  // An empty pair of parentheses can come back as one argument of no length, which is turned into
  // no arguments.
  if (arguments.size() == 1 && arguments[0].start >= arguments[0].end) arguments.clear();
  return arguments;
}

std::string Trimmed(const std::string& text);

// Rewrites the distribution calls of one formula, in the order of the parser's positions.
class SampledCallWriter {
 public:
  // Keeps references to the cell text, the formula and the calls, and the bare parser pointer, so
  // all of them must outlive the writer.
  SampledCallWriter(const std::string& cellText, const std::string& formula, const ParsedFormula* parsed,
                    const std::vector<TokenPosition>& calls, int32_t firstId)
      : cellText_(cellText),
        formula_(formula),
        parsed_(parsed),
        calls_(calls),
        done_(calls.size(), false),
        nextId_(firstId) {}

  // Copies the text between the outermost distribution calls and replaces each call as it is met.
  // For a VexaUniform inside a VexaNormal, Call deals with the inner one while writing the outer
  // one, and this loop then passes over it.
  std::string Formula() {
    std::string out;
    int32_t at = 0;
    bool rewritten = false;
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      if (done_[i] || !(calls_[i].tokenClass & TokenDistributionFunction) || calls_[i].start < at) continue;
      out += Slice(at, calls_[i].start);
      out += Call(i);
      at = calls_[i].end;
      rewritten = true;
    }
    // An empty result means that no distribution call was found, which the caller can tell from a
    // rewritten formula.
    return rewritten ? out + Slice(at, static_cast<int32_t>(formula_.size())) : std::string();
  }

 private:
  std::string Slice(int32_t from, int32_t to) const {
    // Clamping makes a position outside the text give a shorter or empty piece instead of an
    // exception from substr.
    from = std::clamp(from, 0, static_cast<int32_t>(formula_.size()));
    to = std::clamp(to, from, static_cast<int32_t>(formula_.size()));
    return formula_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  }

  // The text of a span with the distribution calls inside it rewritten; inside a property's arguments
  // each such call skips one id.
  std::string Span(const TokenPosition& span, bool skipId) {
    std::string out;
    int32_t at = span.start;
    for (std::size_t k = 0; k < calls_.size(); ++k) {
      const TokenPosition& call = calls_[k];
      // Only calls that lie wholly inside the span and are not yet written count; a call inside
      // one just replaced starts before `at` and is passed over.
      if (done_[k] || !(call.tokenClass & TokenDistributionFunction) || call.start < at || call.end > span.end)
        continue;
      out += Slice(at, call.start);
      // With nextId_ at 5, a call nested in a property argument leaves 5 unused and takes 6.
      if (skipId) ++nextId_;
      out += Call(k);
      at = call.end;
    }
    return out + Slice(at, span.end);
  }

  // Writes one call as VexaSDS text: it sorts the arguments into the distribution's own and those
  // that are properties, then chooses between the short form and the full form with a fixed place
  // for each property.
  std::string Call(std::size_t index) {
    const TokenPosition& call = calls_[index];
    done_[index] = true;
    // The id is taken before the arguments are written, so an outer call has a lower number than
    // the calls inside it.
    const int32_t id = nextId_++;
    const char L = ListSeparator();
    const std::size_t open = formula_.find('(', static_cast<std::size_t>(call.start));
    // The 4 skips "Vexa", which leaves the name as kDistributions spells it.
    const std::string name = Slice(call.start + 4, static_cast<int32_t>(open));
    const auto arguments = Arguments(parsed_, call.start);

    bool present[kPropertyKinds] = {};
    std::vector<TokenPosition> propertyArguments[kPropertyKinds];
    std::vector<bool> ownArgument(arguments.size(), true);
    bool longForm = false;
    for (int kind = 0; kind < kPropertyKinds; ++kind) {
      TokenPosition positions[MaxFormulaCallArguments];
      int32_t argumentIndex = -1;
      const int32_t n = ENGINE(VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions)(
          parsed_, call.start, static_cast<int16_t>(kind), &argumentIndex, positions);
      if (argumentIndex < 0) continue;
      present[kind] = true;
      // Any property other than the name needs the full form, as the short form has no property
      // places.
      longForm = longForm || kind >= 1;
      propertyArguments[kind].assign(positions, positions + std::max(n, 0));
      if (propertyArguments[kind].size() == 1 && positions[0].start >= positions[0].end)
        propertyArguments[kind].clear();
      if (static_cast<std::size_t>(argumentIndex) < ownArgument.size())
        ownArgument[static_cast<std::size_t>(argumentIndex)] = false;
    }
    // A name that is not a text as written may be an error, which fails the call: it goes into the full
    // form's name slot, where the engine tests it.
    if (present[0] && !propertyArguments[0].empty()) {
      const std::string written = Trimmed(Slice(propertyArguments[0][0].start, propertyArguments[0][0].end));
      longForm = longForm || written.size() < 2 || written.front() != '"' || written.back() != '"';
    }

    // The id and the code lead, then the distribution's own arguments. VexaNormal(10,2) has code
    // 21 and two own arguments, so it becomes a VexaSDS4 call.
    std::string text =
        std::string("(") + '\x01' + std::to_string(id) + L + std::to_string(DistributionCodeFromName(name));
    int ownCount = 0;
    for (std::size_t a = 0; a < arguments.size(); ++a)
      if (ownArgument[a]) {
        text += L + Span(arguments[a], false);
        ++ownCount;
      }
    if (longForm) {
      // A missing property argument gives an empty text, so its place stays in the call and the
      // places after it do not move.
      auto argument = [&](int kind, std::size_t k) {
        return k < propertyArguments[kind].size() ? Span(propertyArguments[kind][k], true) : std::string();
      };
      // An absent flag property leaves its place empty, one written with empty parentheses gives
      // 1, and one with an argument passes that argument on.
      auto flag = [&](int kind) {
        if (!present[kind]) return std::string();
        return propertyArguments[kind].empty() ? std::string("1") : argument(kind, 0);
      };
      // From here the order must be that of kProperties. With commas,
      // VexaNormal(10,2,VexaCollect()) ends as 21,10,2,,1,,,,,,,,0,,, where 1 is the Collect flag
      // and 0 says there is no correlation.
      text += L + (present[0] ? argument(0, 0) : std::string());
      text += L + flag(1);
      text += L + argument(2, 0);
      text += L + argument(3, 0) + L + argument(3, 1);
      text += L + flag(4);
      text += L + argument(5, 0) + L + argument(5, 1) + L + argument(5, 2);
      text += L;
      bool correlation = false;
      for (int kind = kCorrmat; kind < kStress; ++kind) {
        if (!present[kind]) continue;
        // If the number has moved once the items are written, they held distribution calls, and
        // MakeCdsCell is told so.
        const int32_t idBefore = nextId_;
        std::vector<std::string> items;
        // Each item is written just once, and the matrix is doubled from the finished text. A
        // second Span over it would find its nested calls marked done and copy them unchanged.
        for (std::size_t k = 0; k < propertyArguments[kind].size(); ++k) items.push_back(argument(kind, k));
        if (!correlation) text += std::to_string(kind - kCorrmat + 1) + L;
        if (kind == kCorrmat) {
          // The matrix twice, then the rest of the VexaCorrmat arguments.
          if (!items.empty()) items.insert(items.begin() + 1, items.front());
          text += MakeCdsCell(cellText_, items, nextId_ != idBefore);
        } else {
          for (std::size_t k = 0; k < items.size(); ++k) text += (k > 0 ? std::string(1, L) : std::string()) + items[k];
        }
        correlation = true;
      }
      if (!correlation) text += "0";
      text += L + argument(kStress, 0) + L + argument(kStress, 1) + L + argument(kStress, 2);
    }
    // The short names run from VexaSDS2 to VexaSDS7, so five own arguments are the limit: Trigen
    // with 5 still fits, while Vary with 6 goes to VexaSDSN.
    const bool shortForm = !longForm && ownCount <= 5;
    return "VexaSDS" + (shortForm ? std::to_string(2 + ownCount) : std::string("N")) + text + ")";
  }

  const std::string& cellText_;
  const std::string& formula_;
  const ParsedFormula* parsed_;
  const std::vector<TokenPosition>& calls_;
  std::vector<bool> done_;
  int32_t nextId_;
};

// Ignores case by comparing in capitals. It searches the plain text, so a match inside a quoted
// string counts too; the restoring loop ends in that case because it finds no token to replace.
bool ContainsSampledCall(const std::string& formula) {
  std::string upper = formula;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("VEXASDS") != std::string::npos;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// "Vexa<property>(a,b)," from the next `slots` arguments; nothing when they are all empty. Collect and Lock
// keep their slots empty. The separators are the host's, as the cell reads its formula in that syntax.
std::string PropertyCall(int kind, const std::vector<std::string>& arguments, std::size_t from) {
  // Takes no more than the arguments that are left, and none when `from` is past the end, where
  // the unsigned subtraction would wrap round.
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(kProperties[kind].slots),
                                              from < arguments.size() ? arguments.size() - from : 0);
  bool allEmpty = true;
  for (std::size_t j = 0; j < k; ++j) allEmpty = allEmpty && Trimmed(arguments[from + j]).empty();
  if (k == 0 || allEmpty) return {};
  std::string call = std::string("Vexa") + kProperties[kind].name + "(";
  for (std::size_t j = 0; j < k; ++j)
    call += (kind == 1 || kind == 4 ? std::string() : arguments[from + j]) + ListSeparator();
  // At least one slot was written, so the last character is a separator and can become the closing
  // parenthesis. Truncate slots holding nothing and 5 give VexaTruncate(,5) and a separator for
  // whatever follows.
  call.back() = ')';
  return call + ListSeparator();
}

// The distribution call that one sampled call stands for, or empty when its code names none.
std::string RestoredCall(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return {};
  const int32_t code = std::atoi(Trimmed(arguments[1]).c_str());
  const DistributionRow* row = nullptr;
  for (const DistributionRow& r : kDistributions)
    if (r.kind == (code >= 2000 ? kVaryKind : code % 1000)) row = &r;
  if (row == nullptr) return {};
  // Code 21 gives VexaNormal, 1021 gives VexaNormalMulti and 2098 gives VexaAutoVary.
  std::string call = std::string("Vexa") + (code >= 2000 ? "AutoVary" : row->name) +
                     (code >= 1000 && code < 2000 ? "Multi" : "") + "(";
  // Arguments 0 and 1 are the id and the code, which have no place in the restored call.
  std::size_t at = 2;
  for (int32_t p = 0; p < row->parameters && at < arguments.size(); ++p) call += arguments[at++] + ListSeparator();
  for (int kind = 0; kind <= 5 && at < arguments.size(); ++kind) {
    call += PropertyCall(kind, arguments, at);
    // Moves on by the full slot count even when the property was empty, since the writer keeps
    // those places.
    at += static_cast<std::size_t>(kProperties[kind].slots);
  }
  // Indexing an empty string at 0 yields the null character, so an empty place is simply not a
  // digit.
  if (at < arguments.size() && std::isdigit(static_cast<unsigned char>(Trimmed(arguments[at])[0]))) {
    const int n = std::atoi(Trimmed(arguments[at]).c_str());
    ++at;
    // Slot 0 says there is no correlation property: the Stress slots follow at once.
    if (n == 1 && at < arguments.size()) {
      std::string cds = Trimmed(arguments[at]);
      // The place holds either the VexaCDS call itself or a reference to the cell that holds it;
      // in the second case the call is read from that cell, without its "=".
      if (!(cds.size() > 8 && strncasecmp(cds.c_str(), "VexaCDS(", 8) == 0)) {
        char text[256] = "";
        GetCellFormulaText(cds.c_str(), text, sizeof text);
        cds = text[0] == '=' ? text + 1 : text;
      }
      ParsedFormula* parsed = nullptr;
      if (ENGINE(VXK4_ParseExcelFormula)(Addin().engineHandle, 1, cds.c_str(), &parsed) == 0) {
        const auto positions = Arguments(parsed, 0);
        std::vector<std::string> items;
        // Starts at 1 because the writer put the matrix in twice and one copy is enough.
        for (std::size_t k = 1; k < positions.size(); ++k)
          items.push_back(cds.substr(static_cast<std::size_t>(positions[k].start),
                                     static_cast<std::size_t>(positions[k].end - positions[k].start)));
        ENGINE(VXK4_FreeParsedExcelFormula)(parsed);
        // The matrix, its position and its instance; the counter cell the CDS call ends with is not the user's.
        items.resize(std::min<std::size_t>(items.size(), 3));
        call += PropertyCall(kCorrmat, items, 0);
      }
      ++at;
    } else if (n >= 2 && n <= 5) {
      // The writer stored kind - 5, so 3 stands for kind 8, Depc, with its two slots.
      call += PropertyCall(n + 5, arguments, at);
      at += static_cast<std::size_t>(kProperties[n + 5].slots);
    }
  }
  if (at < arguments.size()) call += PropertyCall(kStress, arguments, at);
  call.back() = ')';
  return call;
}

}  // namespace

// Compares without regard to case and answers -1 for an unknown name. Normal gives 21, NormalMulti
// 1021 and AutoVary 2098.
int32_t DistributionCodeFromName(const std::string& name) {
  for (const DistributionRow& row : kDistributions) {
    const std::size_t n = std::strlen(row.name);
    if (strcasecmp(name.c_str(), row.name) == 0) return row.kind;
    // The length must be exactly five more than the row's name, so that a longer name sharing the
    // same start does not match.
    if (name.size() == n + 5 && strncasecmp(name.c_str(), row.name, n) == 0 &&
        strcasecmp(name.c_str() + n, "Multi") == 0)
      return row.kind + 1000;
  }
  if (strcasecmp(name.c_str(), "AutoVary") == 0) return kVaryKind + 2000;
  // "Multi" stands in the middle of this name, so the suffix test above cannot find it.
  if (strcasecmp(name.c_str(), "VaryMultiTable") == 0) return kVaryTableKind + 1000;
  return -1;
}

// The parsed formula and the calls must come from this same formula text, as their positions index
// into it, and the calls must be in ascending order.
std::string MakeSampledFormula(const std::string& cellText, const std::string& formula, const ParsedFormula* parsed,
                               const std::vector<TokenPosition>& calls, int32_t firstInputId) {
  return SampledCallWriter(cellText, formula, parsed, calls, firstInputId).Formula();
}

// Works on a copy and touches the cell only at the end. Status 63 means a text did not parse;
// calls restored before that point are still written.
int16_t RestoreSampledFormula(const std::string& cellText, std::string& formula, bool& changed) {
  changed = false;
  std::string copy = formula;
  int16_t status = 0;
  // One call is replaced per pass and the text parsed afresh, because a replacement shifts the
  // positions after it. Sampled calls nested in its arguments are carried along and handled in
  // later passes.
  while (ContainsSampledCall(copy)) {
    ParsedFormula* parsed = nullptr;
    if (ENGINE(VXK4_ParseExcelFormula)(Addin().engineHandle, 1, copy.c_str(), &parsed) != 0) {
      status = 63;
      break;
    }
    const int32_t n = ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, TokenOtherVexaFunction, nullptr);
    std::vector<TokenPosition> tokens(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, TokenOtherVexaFunction, tokens.data());
    std::string replacement;
    TokenPosition found{};
    for (const TokenPosition& token : tokens)
      if (strncasecmp(copy.c_str() + token.start, "VexaSDS", 7) == 0) {
        found = token;
        std::vector<std::string> arguments;
        for (const TokenPosition& a : Arguments(parsed, token.start))
          arguments.push_back(
              copy.substr(static_cast<std::size_t>(a.start), static_cast<std::size_t>(a.end - a.start)));
        replacement = RestoredCall(arguments);
        break;
      }
    ENGINE(VXK4_FreeParsedExcelFormula)(parsed);
    // Without this exit, a call that cannot be restored would keep the loop running for ever.
    if (replacement.empty()) break;
    copy.replace(static_cast<std::size_t>(found.start), static_cast<std::size_t>(found.end - found.start), replacement);
  }
  // A difference in case alone is no reason to write the cell, and a text longer than
  // kMaxCarriedFormula is not written: the cell and `formula` then stay as they were and `changed`
  // stays false.
  if (strcasecmp(copy.c_str(), formula.c_str()) != 0 && copy.size() <= kMaxCarriedFormula) {
    SetCellFormula(cellText.c_str(), copy.c_str());
    // The formula is read back so that the caller gets the text as the cell now reports it, not
    // the one that was sent.
    char text[256] = "";
    GetCellFormulaText(cellText.c_str(), text, sizeof text);
    formula = text;
    changed = true;
  }
  return status;
}

}  // namespace kestra
