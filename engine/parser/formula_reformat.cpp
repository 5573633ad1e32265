// Each rewrite runs in cycles: parse the text, rewrite what the cycle can (never a call inside a call already
// rewritten in the same cycle), and parse the new text for the next cycle, until a cycle rewrites nothing.
#include "parser/formula_reformat.h"

#include <algorithm>
#include <optional>

#include "parser/ascii_case.h"
#include "parser/formula_characters.h"
#include "parser/formula_queries.h"
#include "parser/function_names.h"
#include "parser/parsed_formula.h"

namespace vxk::parser {
namespace {

// Describes one old name and where its limits sit. Because the names end in "(", "VexaTnormal("
// does not match a call to VexaTnormalmulti, which stays as it is.
struct TruncatedForm {
  std::string_view oldName;  // as matched, "(" included
  std::string_view baseName;
  size_t firstLimit;  // index of the lower limit argument; the upper limit follows it
};

constexpr TruncatedForm TruncatedFunctionNames[] = {
    {"VexaTexpon(", "VexaExpon(", 1},
    {"VexaTlognorm(", "VexaLognorm(", 2},
    {"VexaTnormal(", "VexaNormal(", 2},
    {"VexaTpareto2(", "VexaPareto2(", 2},
};

constexpr std::string_view TruncateCall = "VexaTruncate(";

// Every rewrite lowers a count that cannot grow (joining "+" signs, old names, enclosed property calls), so
// this bound is never reached by a sound rewrite; it only guards against an endless run.
constexpr int MaxCycles = 1024;

using CycleRewrite = std::optional<std::string> (*)(const FormulaCharacterSet&, std::string_view, const ParsedFormula&);

std::string_view TextOf(std::string_view text, int32_t start, int32_t end) {
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string_view TextOf(std::string_view text, const TokenPosition& position) {
  return TextOf(text, position.start, position.end);
}

// Blank means a space or one of the control characters from tab to carriage return; empty text
// counts as blank too.
bool IsBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

size_t LeadingBlanks(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && (text[n] == ' ' || (text[n] >= '\t' && text[n] <= '\r'))) ++n;
  return n;
}

// Returns true once at least one rewrite was kept. If the text does not parse at the start, it
// stays unchanged and the result is false; if a rewritten text no longer parses, that text is kept
// and the run ends.
bool RunCycles(FormulaCharacterSet& set, std::string& text, CycleRewrite rewrite) {
  bool changed = false;
  auto parsed = ParseFormula(set, text);
  for (int cycle = 0; parsed && cycle < MaxCycles; ++cycle) {
    auto next = rewrite(set, text, *parsed);
    // An overlong result is dropped whole, leaving the last text that fitted.
    if (!next || next->size() > MaxReformatLength) break;
    text = std::move(*next);
    changed = true;
    // Token offsets belong to the text they were parsed from, so the tree has to be rebuilt after
    // each replacement.
    parsed = ParseFormula(set, text);
  }
  return changed;
}

// =VexaName(x)+VexaNormal(10,2) becomes =VexaNormal(10,2,VexaName(x)).
std::optional<std::string> JoinPropertyCalls(const FormulaCharacterSet& set, std::string_view text,
                                             const ParsedFormula& parsed) {
  // `copied` is the offset up to which the input has been dealt with; text between rewrites is
  // carried over from there. With =VexaName(x)+VexaShift(1)+VexaNormal(10,2), the first cycle
  // gives =VexaShift(1)+VexaNormal(10,2,VexaName(x)), and the second moves VexaShift(1) in behind
  // VexaName(x).
  const auto& tokens = parsed.tokens;
  std::string out;
  int32_t copied = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const FormulaToken& property = tokens[i];
    // Tokens that start before `copied` lie in text already written out, so they wait for the next
    // cycle.
    if (property.start < copied || ClassifyToken(property) != TokenPropertyFunction) continue;
    // The "+" must start exactly where the property call ends.
    const auto plus =
        std::find_if(tokens.begin(), tokens.end(), [&](const FormulaToken& t) { return t.start == property.end; });
    if (plus == tokens.end() || plus->kind != FormulaTokenKind::Opr || plus->text != "+") continue;
    // Takes the first distribution call after the "+", not necessarily the next operand:
    // =VexaName(x)+5+VexaNormal(10,2) becomes =5+VexaNormal(10,2,VexaName(x)).
    const auto distribution = std::find_if(tokens.begin() + i + 1, tokens.end(), [&](const FormulaToken& t) {
      return t.start >= plus->end && ClassifyToken(t) == TokenDistributionFunction;
    });
    if (distribution == tokens.end()) continue;
    out += TextOf(text, copied, property.start);
    out += TextOf(text, plus->end, distribution->end - 1);  // without the call's ")"
    out += set.listSeparator;
    out += TextOf(text, property.start, property.end);
    out += ')';
    copied = distribution->end;
  }
  // A rewrite always moves `copied` past zero, so zero means that this cycle changed nothing and
  // the run can stop.
  if (copied == 0) return std::nullopt;
  out += text.substr(static_cast<size_t>(copied));
  return out;
}

// The texts of the first two arguments of the VexaTruncate call that an argument holds.
std::pair<std::string, std::string> TruncationLimits(const ParsedFormula& parsed, std::string_view text,
                                                     const TokenPosition& argument) {
  // An argument's span includes the blanks around it, but the lookup needs the exact offset of the
  // call, so leading blanks are stepped over.
  const int32_t callStart = argument.start + static_cast<int32_t>(LeadingBlanks(TextOf(text, argument)));
  const auto limits = FunctionArgumentPositions(parsed, callStart);
  std::pair<std::string, std::string> result;
  // A limit that was not written stays an empty string, which CombineLimits treats as absent.
  if (limits && limits->size() > 0) result.first = TextOf(text, (*limits)[0]);
  if (limits && limits->size() > 1) result.second = TextOf(text, (*limits)[1]);
  return result;
}

// A blank limit means unbounded on that side, so the other one is used alone. When both are given
// they are wrapped in a worksheet function, with "MAX" for lower and "MIN" for upper limits, so
// the tighter one applies: 0 and 5 give MAX(0,5).
std::string CombineLimits(const FormulaCharacterSet& set, std::string_view combiner, const std::string& a,
                          const std::string& b) {
  if (IsBlankText(a)) return IsBlankText(b) ? std::string() : b;
  if (IsBlankText(b)) return a;
  return std::string(combiner) + "(" + a + set.listSeparator + b + ")";
}

// =VexaTnormal(10,2,0,20) becomes =VexaNormal(10,2,VexaTruncate(0,20)).
std::optional<std::string> ExpandTruncatedCalls(const FormulaCharacterSet& set, std::string_view text,
                                                const ParsedFormula& parsed) {
  const auto& tokens = parsed.tokens;
  std::string out;
  int32_t copied = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const FormulaToken& call = tokens[i];
    if (call.start < copied || ClassifyToken(call) != TokenDistributionFunction) continue;
    const auto form = std::find_if(
        std::begin(TruncatedFunctionNames), std::end(TruncatedFunctionNames),
        [&](const TruncatedForm& f) { return StartsWithIgnoreCase(TextOf(text, call.start, call.end), f.oldName); });
    if (form == std::end(TruncatedFunctionNames)) continue;

    const std::vector<TokenPosition> arguments = CallArguments(parsed, static_cast<int32_t>(i));
    const auto truncationAt = std::find_if(arguments.begin(), arguments.end(), [&](const TokenPosition& a) {
      const std::string_view argument = TextOf(text, a);
      return StartsWithIgnoreCase(argument.substr(LeadingBlanks(argument)), TruncateCall);
    });
    // Equals arguments.size() when there is no VexaTruncate argument, an index the loops below
    // never meet.
    const size_t truncation = static_cast<size_t>(truncationAt - arguments.begin());
    std::pair<std::string, std::string> existing;
    if (truncationAt != arguments.end()) existing = TruncationLimits(parsed, text, *truncationAt);
    // Gives empty text for an argument that is missing or that is the VexaTruncate call itself. In
    // VexaTnormal(10,2,VexaTruncate(0,20)) that call sits in the lower limit's place and must not
    // be read as a limit.
    const auto limitArgument = [&](size_t k) {
      return k < arguments.size() && k != truncation ? std::string(TextOf(text, arguments[k])) : std::string();
    };
    const size_t k = form->firstLimit;
    const std::string lower = CombineLimits(set, "MAX", limitArgument(k), existing.first);
    const std::string upper = CombineLimits(set, "MIN", limitArgument(k + 1), existing.second);

    out += TextOf(text, copied, call.start);
    out += form->baseName;
    // Other arguments keep their order and each gets a separator after it, because VexaTruncate
    // always follows: VexaTexpon(3,0,9,VexaName(x)) becomes
    // VexaExpon(3,VexaName(x),VexaTruncate(0,9)).
    for (size_t a = 0; a < arguments.size(); ++a) {
      if (a == k || a == k + 1 || a == truncation) continue;
      out += TextOf(text, arguments[a]);
      out += set.listSeparator;
    }
    out += TruncateCall;
    out += lower;
    out += set.listSeparator;
    out += upper;
    // Closes VexaTruncate and then the base distribution.
    out += "))";
    copied = call.end;
  }
  if (copied == 0) return std::nullopt;
  out += text.substr(static_cast<size_t>(copied));
  return out;
}

// =VexaNormal(10,2,VexaCollect()) becomes =(VexaCollect()+VexaNormal(10,2)); one call per cycle.
std::optional<std::string> SplitOffPropertyCall(const FormulaCharacterSet&, std::string_view text,
                                                const ParsedFormula& parsed) {
  const auto& tokens = parsed.tokens;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const FormulaToken& property = tokens[i];
    if (ClassifyToken(property) != TokenPropertyFunction) continue;
    // The class test above guarantees the prefix, so cutting it off stays within the name.
    const std::string_view kind = std::string_view(property.text).substr(VexaPrefix.size());
    if (!StartsWithIgnoreCase(kind, "Corrmat") && !StartsWithIgnoreCase(kind, "Collect")) continue;
    int32_t argument = property.parent;
    int32_t distribution = argument < 0 ? -1 : tokens[argument].parent;
    // Climbs to the nearest distribution call; `argument` trails one level behind and ends as that
    // call's direct child.
    while (distribution >= 0 && ClassifyToken(tokens[distribution]) != TokenDistributionFunction) {
      argument = distribution;
      distribution = tokens[distribution].parent;
    }
    if (distribution < 0) continue;
    // Only a property call that is a whole argument has an older form; its argument goes together with the
    // separator before it, or after it when it is the first.
    const FormulaToken& holder = tokens[argument];
    // This also keeps a call from being moved twice: once it is joined with "+" inside brackets,
    // it is no longer the only token of an outer distribution's argument.
    if (holder.kind != FormulaTokenKind::Exp || holder.children != std::vector<int32_t>{static_cast<int32_t>(i)})
      continue;
    const FormulaToken& call = tokens[distribution];
    const auto& arguments = call.children;
    const size_t index =
        static_cast<size_t>(std::find(arguments.begin(), arguments.end(), argument) - arguments.begin());
    // In VexaNormal(10,2,VexaCollect()) the cut runs from the end of 2 and removes
    // ",VexaCollect()". In VexaNormal(VexaCollect(),10) it runs up to the start of 10. A sole
    // argument leaves empty brackets.
    int32_t dropStart = holder.start;
    int32_t dropEnd = holder.end;
    if (index > 0)
      dropStart = tokens[arguments[index - 1]].end;
    else if (arguments.size() > 1)
      dropEnd = tokens[arguments[1]].start;

    // The added brackets hold the sum together inside a larger expression:
    // =2*VexaNormal(10,2,VexaCollect()) becomes =2*(VexaCollect()+VexaNormal(10,2)).
    std::string out(TextOf(text, 0, call.start));
    out += '(';
    out += TextOf(text, property.start, property.end);
    out += '+';
    out += TextOf(text, call.start, dropStart);
    out += TextOf(text, dropEnd, call.end);
    out += ')';
    out += text.substr(static_cast<size_t>(call.end));
    return out;
  }
  return std::nullopt;
}

// A text search that spares most work when no rewrite can apply. Property words are sought without
// their prefix, so a sheet called "Names" also passes; that costs a parse but changes nothing by
// itself.
bool NamesAnOlderForm(std::string_view formula) {
  return std::any_of(PropertyFunctionNames.begin(), PropertyFunctionNames.end(),
                     [&](std::string_view word) { return ContainsIgnoreCase(formula, word); }) ||
         std::any_of(std::begin(TruncatedFunctionNames), std::end(TruncatedFunctionNames),
                     [&](const TruncatedForm& f) { return ContainsIgnoreCase(formula, f.oldName); });
}

}  // namespace

bool ReformatToCurrentForm(FormulaCharacterSet& set, std::string_view formula, std::string& out) {
  out.assign(formula);
  if (formula.size() > MaxReformatLength || !NamesAnOlderForm(formula)) return false;
  EnsureCharacterClasses(set);
  // Joining has to come first: =VexaTruncate(5,15)+VexaTnormal(10,2,0,20) must have VexaTruncate
  // inside the call before the expansion can merge both pairs of limits.
  const bool joined = RunCycles(set, out, JoinPropertyCalls);
  const bool expanded = RunCycles(set, out, ExpandTruncatedCalls);
  return joined || expanded;
}

bool ReformatToOldForm(FormulaCharacterSet& set, std::string_view formula, std::string& out) {
  if (formula.size() > MaxReformatLength) return false;
  // Works on a copy, because a failed run must not touch `out`.
  std::string text(formula);
  if (!RunCycles(set, text, SplitOffPropertyCall)) return false;
  out = std::move(text);
  return true;
}

}  // namespace vxk::parser
