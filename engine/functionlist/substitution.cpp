/*
 * Rewrites formulas one after another, carrying the input numbering from each to the next in the
 * instance. StartSubstitution must run first, since it sets the prefixes and zeroes the counters.
 * SubstituteFormula works on copies of text and counters, and commits the counters and registers
 * correlation calls once the result is known to fit. The result lies in a buffer shared by the
 * process, so the next call overwrites it.
 */
#include "substitution.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "functionlist/correlation_registration.h"
#include "functionlist_status.h"
#include "substituted_names.h"
#include "vxk/function_list.h"

namespace vxk::functionlist {
namespace {

// Leaves one byte of the buffer for the terminating zero.
constexpr std::size_t kMaxFormulaLength = SubstitutionBufferSize - 1;

struct SubstitutionProcessState {
  std::string oldPrefix;
  std::string newPrefix;
  std::array<char, SubstitutionBufferSize> buffer{};
};

SubstitutionProcessState& Process() {
  static SubstitutionProcessState process;
  return process;
}

// A correlation call met while rewriting, registered once the whole formula is known to fit.
struct CorrelationCall {
  int kind;
  int32_t inputNumber;
  std::string name;
  bool followsCorrelation;  // the previous counted call was a correlation function too
};

// The counters of the run as one formula advances them.
struct RunCounters {
  int32_t collect;
  int32_t other;
  int32_t atFunctions;
  bool haveCorrelation;
};

std::string Decimal(int32_t n) { return std::to_string(n); }

// Takes out one leading argument at `at` when it is a whole number followed by the separator, as the
// insertion wrote it; any other argument is the user's and stays.
void RemoveLeadingNumber(std::string& text, std::size_t at, char separator) {
  // With ',' as separator, "3,10,2)" becomes "10,2)", while "A1,2)", "2.5,1)" and "5)" stay as
  // they are.
  std::size_t i = at;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits || i >= text.size() || text[i] != separator) return;
  text.erase(at, i + 1 - at);
}

// The name a correlation call gives: for corrmat( its matrix argument (between the first and second
// separator after `at`, where the input number was inserted), for the others the first quoted text.
std::string CorrelationName(const std::string& text, std::size_t at, int kind, char separator) {
  // `at` stands on the inserted input number, so "5,A1:B3,1)" gives "A1:B3". Without a second
  // separator the name ends at the parenthesis, or at the end of the text.
  if (kind == kCorrmat) {
    std::size_t first = text.find(separator, at);
    if (first == std::string::npos) return {};
    std::size_t end = text.find(separator, first + 1);
    if (end == std::string::npos) end = text.find(')', first + 1);
    if (end == std::string::npos) end = text.size();
    return text.substr(first + 1, end - first - 1);
  }
  std::size_t open = text.find('"', at);
  // A call without a complete quoted text yields an empty name and is still passed on for
  // registration.
  if (open == std::string::npos) return {};
  std::size_t close = text.find('"', open + 1);
  if (close == std::string::npos) return {};
  return text.substr(open + 1, close - open - 1);
}

int16_t RegisterCorrelationCall(EngineInstanceState& state, const CorrelationCall& call) {
  int32_t index = 0;
  switch (call.kind) {
    case kIndep: return FindOrAddCorrelationPair(state, call.name, kIndependentInput, call.inputNumber, index);
    case kDep: return FindOrAddCorrelationPair(state, call.name, kDependentInput, call.inputNumber, index);
    // Corrmat, indepc and depc share the group table; indep and dep use the pair table.
    default: return FindOrAddCorrelationGroup(state, call.name, kRegisterMember, call.inputNumber, index);
  }
}

}  // namespace

// functionListCollectCount is left alone here, because the numbering of the run depends on the
// value the function list gave it.
void StartSubstitution(EngineInstanceState& state, std::string_view oldPrefix, std::string_view newPrefix) {
  state.atFunctionCount = 0;
  state.collectSubstitutedCount = 0;
  state.otherSubstitutedCount = 0;
  state.correlationPairCount = 0;
  state.haveCorrelationFunctions = 0;
  Process().oldPrefix = oldPrefix.substr(0, FunctionPrefixLength);
  Process().newPrefix = newPrefix.substr(0, FunctionPrefixLength);
}

const char* FillSubstitutionBuffer(std::string_view text) {
  auto& buffer = Process().buffer;
  std::size_t length = std::min(text.size(), kMaxFormulaLength);
  std::copy_n(text.begin(), length, buffer.begin());
  buffer[length] = '\0';
  return buffer.data();
}

const char* SubstituteFormula(EngineInstanceState& state, int32_t number, std::string_view formula, int16_t mode) {
  const SubstitutionProcessState& process = Process();
  state.pendingIndepPair = -1;
  state.pendingDepPair = -1;
  // Too long even before rewriting: the caller gets an empty text here, whereas the check after
  // the loop can hand back the formula, which is known to fit.
  if (formula.size() > kMaxFormulaLength) {
    state.substitutionError = kStatusParameterError;
    return FillSubstitutionBuffer({});
  }
  const bool counting = mode == ChangeInsertInput || mode == ChangeInsertNumberAndInput;
  const char separator = UserListSeparator(state);
  // Copies, so that a formula refused later leaves the instance's counts untouched.
  RunCounters counters{state.collectSubstitutedCount, state.otherSubstitutedCount, state.atFunctionCount,
                       state.haveCorrelationFunctions != 0};
  std::vector<CorrelationCall> correlationCalls;
  bool collectPending = false;
  int lastKind = 0;

  std::string text(formula);
  std::size_t from = 0;
  while (auto call = FindProductCall(text, process.oldPrefix, from)) {
    if (call->kind < 0) {
      // The list counts a call after VexaCollect() as a Collect input whatever else stands between; so
      // must the numbering here.
      collectPending = collectPending || call->collect;
      // A call without a kind, Collect included, keeps its old prefix, since the replacement comes
      // after this branch.
      from = NextSearchPosition(*call);
      continue;
    }
    text.replace(call->prefixPos, process.oldPrefix.size(), process.newPrefix);
    // nameEnd was measured before the replacement and moves by the difference in prefix length.
    std::size_t q = call->nameEnd + process.newPrefix.size() - process.oldPrefix.size();
    // Collect inputs are numbered from 0 and the others follow them. With a Collect count of 2,
    // the first other input of the run gets 2.
    int32_t inputNumber = collectPending ? counters.collect : counters.other + state.functionListCollectCount;
    switch (mode) {
      case ChangeInsertInput: text.insert(q, Decimal(inputNumber) + separator); break;
      case ChangeInsertNumberAndInput: {
        std::string given = Decimal(number) + separator;
        text.insert(q, given + Decimal(inputNumber) + separator);
        // For number 7 and input 2 the arguments start "7,2,"; q moves past "7," so that
        // CorrelationName finds the input number at q, as in the other insert mode.
        q += given.size();
        break;
      }
      // Takes out the given number here and the input number by falling through, so "7,2,10,2)"
      // ends as "10,2)".
      case ChangeRemoveTwo: RemoveLeadingNumber(text, q, separator); [[fallthrough]];
      case ChangeRemoveOne: RemoveLeadingNumber(text, q, separator); break;
      default: break;
    }
    if (counting) {
      if (IsDistributionKind(call->kind)) {
        (collectPending ? counters.collect : counters.other) += 1;
        counters.atFunctions = counters.collect + counters.other;
        collectPending = false;
      } else {
        // The counters do not advance here, so a correlation call carries the number of the
        // distribution it precedes: in VexaIndep("p")+VexaNormal(0,1) both get the same one. A
        // pending Collect also stays pending for that distribution.
        counters.haveCorrelation = true;
        correlationCalls.push_back(CorrelationCall{call->kind, inputNumber,
                                                   CorrelationName(text, q, call->kind, separator),
                                                   lastKind >= kFirstCorrelationKind});
      }
      lastKind = call->kind;
    }
    // Goes on inside the arguments, so nested calls are rewritten too. In
    // VexaNormal(VexaUniform(1,2),1) the outer call takes the lower number.
    from = std::max(q, call->prefixPos + 1);
  }

  if (text.size() > kMaxFormulaLength) {
    state.substitutionError = kStatusParameterError;
    return FillSubstitutionBuffer(formula);
  }
  state.collectSubstitutedCount = counters.collect;
  state.otherSubstitutedCount = counters.other;
  state.atFunctionCount = counters.atFunctions;
  state.haveCorrelationFunctions = counters.haveCorrelation ? 1 : 0;
  int16_t error = kStatusOk;
  // A later status replaces an earlier one, and the loop goes on after an error so that the
  // remaining calls are still registered.
  for (const CorrelationCall& call : correlationCalls) {
    if (call.followsCorrelation) error = kStatusInvalidDep;
    if (int16_t status = RegisterCorrelationCall(state, call); status != kStatusOk) error = status;
  }
  // A correlation call needs a distribution after it. If the formula ends with one, this status
  // overrides those from the loop: =VexaIndep("p") alone gives 16. The counters are already
  // committed then.
  if (lastKind == kCorrmat)
    error = kStatusCorrmatLast;
  else if (lastKind > kCorrmat)
    error = kStatusIndepLast;
  state.substitutionError = error;
  return FillSubstitutionBuffer(text);
}

int16_t RegisterCorrmatOfFormula(EngineInstanceState& state, std::string_view formula) {
  std::string text(formula);
  // Upper-casing makes the search ignore case; the name is therefore registered in capitals.
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  constexpr std::string_view kCall = "CORRMAT(";
  std::size_t start = text.find(kCall);
  if (start == std::string::npos) return -1;
  start += kCall.size();
  const char separator = UserListSeparator(state);
  // Without a closing parenthesis the arguments run to the end of the text.
  std::size_t close = std::min(text.find(')', start), text.size());
  auto separators = std::count(text.begin() + static_cast<std::ptrdiff_t>(start),
                               text.begin() + static_cast<std::ptrdiff_t>(close), separator);
  // Three separators mean two inserted numbers: in CORRMAT(7,2,A1:B3,1) the "7," is skipped,
  // leaving input 2 and name A1:B3. CORRMAT(2,A1:B3,1) has two separators and starts at its input
  // number.
  if (separators == 3) start = text.find(separator, start) + 1;  // the inserted call number

  std::size_t numberEnd = std::min(text.find(separator, start), close);
  int32_t inputNumber = 0;
  auto [end, error] = std::from_chars(text.data() + start, text.data() + numberEnd, inputNumber);
  // The number must fill its argument completely, so "2.5" or a leading blank is refused, as is a
  // call with no argument after the number.
  if (error != std::errc() || end != text.data() + numberEnd || numberEnd >= close) return kStatusParameterError;
  std::size_t nameEnd = std::min(text.find(separator, numberEnd + 1), close);
  int32_t index = 0;
  return FindOrAddCorrelationGroup(state, std::string_view(text).substr(numberEnd + 1, nameEnd - numberEnd - 1),
                                   kRegisterMember, inputNumber, index);
}

}  // namespace vxk::functionlist
