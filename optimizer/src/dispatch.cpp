/*
 * Holds the tables of solving method and operator entry functions, built in or loaded from shared
 * libraries, and routes queries and messages to them. Registration must come first and ends with
 * the default operator lists, which need the names and masks of both tables. A generation message
 * enters at SendOperatorMessage, goes to an operator in use on the chromosome or else to a default
 * operator, and a default operator hands it on to the chromosome's solving method when that
 * handles it. Messages pass through Call, which shifts indices to the callee's base and sets the
 * context that DefaultOperator and CallParentSolvingMethod read.
 */
#include "dispatch.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/message_box.h>

#include "builtin_methods.h"
#include "random.h"
#include "text.h"

namespace gx {
namespace {

struct MessageInfo {
  // Doubles as the last part of the KESTRA.INI key in LoadDefaultOperators, so a changed spelling
  // makes existing settings unreadable.
  const char* name;
  bool exclusive;
  // Only 2 changes the result of SendOperatorMessage: with no handler it gives GX_ERR_NO_OPERATOR,
  // while 1 and 0 give 0.
  int required;  // 2 necessary, 1 optional, 0 none
};

// Operator message k has bit 1 << k.
constexpr std::array<MessageInfo, 12> kOperatorMessages = {{
    {"AddToChromosome", false, 0},
    {"RemoveFromChromosome", false, 0},
    {"StartUsing", false, 0},
    {"StopUsing", false, 0},
    {"SelectParents", true, 2},
    {"Crossover", true, 2},
    {"Mutate", true, 2},
    {"OtherOperator", false, 0},
    {"Backtrack", true, 1},
    {"StartReturnResult", false, 0},
    {"EndReturnResult", false, 0},
    {"NewBestFound", false, 0},
}};

// Matches a single bit exactly: 32 is 1 << 5 and finds Crossover, while 0 or a mask of two bits
// such as 48 finds nothing and gives null.
const MessageInfo* InfoOf(uint32_t message) {
  for (std::size_t k = 0; k < kOperatorMessages.size(); ++k)
    if (message == 1u << k) return &kOperatorMessages[k];
  return nullptr;
}

struct RegistryEntry {
  GxPluginEntry entry = nullptr;
  // Shares ownership of the loaded library with the entry, because the function pointer above is
  // callable only while its library stays loaded.
  std::shared_ptr<vexa::win::Library> library;  // none for built-ins
  uint32_t handled = 0;
  // The number from which the entry function counts; Call adds it to indices on the way in and
  // takes it off a selected parent on the way out.
  int16_t baseIndex = 0;
  bool geneRanges = true;  // plug-ins have gene ranges
};

struct DefaultOperatorList {
  std::vector<int32_t> operators;  // at most 12
};

struct Registries {
  std::vector<RegistryEntry> solvingMethods;
  std::vector<RegistryEntry> operators;
  // The default operators must be the first rows of the operators table, since SendOperatorMessage
  // falls back on indices 0 up to this count.
  int defaultOperatorCount = 0;
  std::vector<DefaultOperatorList> defaults;  // per solving method
};
// Made once and never destroyed: populations destroyed at process detach may still reach the registries.
Registries& registries = *new Registries;

// What is being called now (the plug-in protocol's context); none outside calls.
struct CallContext {
  int32_t solvingMethod = -1;
  int32_t chromosome = -1;
  int32_t op = -1;
  const Population* population = nullptr;
};
CallContext context;

constexpr std::size_t kRegistryMax = kRegistryLimit;

// Tells which arguments are indices that need the callee's base. SelectParents shifts the second
// argument alone, because its first is the number of places to choose from and not an index.
bool Translates(uint32_t message, bool firstArgument, bool forOperator) {
  uint32_t first =
      GX_SM_MSG_CROSSOVER | GX_SM_MSG_MUTATE | GX_SM_MSG_BACKTRACK | (forOperator ? GX_OP_MSG_OTHER_OPERATOR : 0);
  return (message & (firstArgument ? first : first | GX_SM_MSG_SELECT_PARENTS)) != 0;
}

// Works with zero-based indices outside and the callee's base inside. With base 1, an operator
// called for chromosome 0 with crossover parents 3 and 5 receives 1, 4 and 6, and a SelectParents
// answer of 4 comes back as 3. Calls may nest: each level undoes its own shift and restores the
// outer base index and context.
intptr_t Call(const RegistryEntry& callee, bool isOperator, int32_t index, const Population* pop, int32_t c,
              intptr_t query, intptr_t message, intptr_t argument1, intptr_t argument2) {
  CallContext saved = context;
  ProcessState& process = Process();
  int16_t savedBase = process.baseIndex;
  int16_t b = callee.baseIndex;
  if (query == GX_QUERY_PERFORM) {
    uint32_t bit = static_cast<uint32_t>(message);
    if (Translates(bit, true, isOperator)) argument1 += b;
    if (Translates(bit, false, isOperator)) argument2 += b;
  }
  // A solving method gets the chromosome index as it is; the shift by the base applies to
  // operators alone. Without a population the callee receives 0 whatever c says.
  intptr_t chromosome = isOperator && pop ? c + b : c;
  process.baseIndex = b;
  context.population = pop;
  // The context keeps the unshifted index, so code in this library can use it with
  // Population::chromosome directly.
  context.chromosome = c;
  if (isOperator)
    context.op = index;
  else
    context.solvingMethod = index;
  GxPopulationHandle handle = pop ? pop->record->handle : 0;
  intptr_t answer = callee.entry(handle, pop ? chromosome : 0, query, message, argument1, argument2);
  if (query == GX_QUERY_PERFORM && message == GX_SM_MSG_SELECT_PARENTS) answer -= b;
  process.baseIndex = savedBase;
  // After the call no method is current (a second call for the parent then answers "not in a solving method").
  if (!isOperator)
    saved.solvingMethod = -1;
  else
    saved.op = -1;
  // Brings back the outer population, chromosome and the index of the other kind. When a default
  // operator calls a solving method, its own op is therefore still current afterwards.
  context = saved;
  return answer;
}

// Turns a zero answer into an empty string, so that callers can build a std::string from it or
// compare it without a null test.
const char* TextAnswer(intptr_t answer) { return answer ? reinterpret_cast<const char*>(answer) : ""; }

// ---- the default operators ----

int32_t SolvingMethodId(int16_t method) {
  return static_cast<int32_t>(CallSolvingMethod(method, nullptr, 0, GX_QUERY_ID, 0, 0, 0));
}

// The static string keeps the returned pointer valid after the return, but the next call
// overwrites the text. Outside a call with a population the answer is kVersionText.
intptr_t MethodVersionOfCurrentChromosome() {
  static std::string version;
  version = kVersionText;
  if (context.population && context.chromosome >= 0) {
    int16_t method = context.population->chromosome(context.chromosome).solvingMethod;
    version = TextAnswer(CallSolvingMethod(method, nullptr, 0, GX_QUERY_VERSION, 0, 0, 0));
  }
  return reinterpret_cast<intptr_t>(version.c_str());
}

// Parent place r = trunc(sqrt(u) N): place i (the best last) with probability (2i + 1) / N^2.
intptr_t SelectParentsByRank(const Population& pop, int32_t c, intptr_t n, intptr_t other) {
  // A solving method that picks parents itself takes precedence over the rank rule.
  if (SolvingMethodHandles(pop.chromosome(c).solvingMethod, GX_SM_MSG_SELECT_PARENTS))
    return SendSolvingMethodMessage(pop, c, GX_SM_MSG_SELECT_PARENTS, n, other);
  intptr_t place;
  // Draws again while the place equals the other parent. The test n > 1 ends the loop when there
  // is a single place, which could never differ. With n = 4 and u = 0.5 the root gives 2.83, hence
  // place 2, whose chance is 5/16. An other outside 0 to n - 1 excludes nothing.
  do {
    place = static_cast<intptr_t>(std::sqrt(RandomUniform(pop.record->generator)) * static_cast<double>(n));
  } while (place == other && n > 1);
  return place;
}

// One entry function per message, made from the same body. It takes the population from the
// context that Call has just set and ignores the handle.
template <uint32_t kMessage>
intptr_t DefaultOperator(GxPopulationHandle, intptr_t chromosome, intptr_t query, intptr_t message, intptr_t argument1,
                         intptr_t argument2) {
  const Population* pop = context.population;
  switch (query) {
    case GX_QUERY_VERSION:
      return kMessage == GX_OP_MSG_SELECT_PARENTS ? reinterpret_cast<intptr_t>(kVersionText)
                                                  : MethodVersionOfCurrentChromosome();
    case GX_QUERY_HANDLED: return kMessage;
    case GX_QUERY_NAME: {
      const char* name = kMessage == GX_OP_MSG_SELECT_PARENTS ? "Default parent selection"
                         : kMessage == GX_OP_MSG_MUTATE       ? "Default mutation"
                         : kMessage == GX_OP_MSG_CROSSOVER    ? "Default crossover"
                                                              : "Default backtrack";
      return reinterpret_cast<intptr_t>(name);
    }
    // Answers whether the operator fits the solving method whose ID is argument1. Backtrack fits
    // only where that method handles backtracking; the other three fit everywhere.
    case GX_QUERY_ID: {
      if (kMessage != GX_OP_MSG_BACKTRACK) return 1;
      for (int16_t method = 0; method < SolvingMethodCount(); ++method)
        if (SolvingMethodId(method) == argument1) return SolvingMethodHandles(method, GX_SM_MSG_BACKTRACK) ? 1 : 0;
      return 0;
    }
    case GX_QUERY_PERFORM: {
      // Notices such as being added to a chromosome also arrive as GX_QUERY_PERFORM and end here
      // with 0.
      if (message != kMessage || !pop) return 0;
      int32_t c = static_cast<int32_t>(chromosome);
      if (kMessage == GX_OP_MSG_SELECT_PARENTS) return SelectParentsByRank(*pop, c, argument1, argument2);
      return SendSolvingMethodMessage(*pop, c, kMessage, argument1, argument2);
    }
    // GX_QUERY_BASE_INDEX lands here too, so the default operators count from 0 and receive their
    // indices unshifted.
    default: return 0;
  }
}

// ---- plug-ins ----

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
  // The size test must come first: the sizes are unsigned, and for a text shorter than the ending
  // the subtraction would wrap round.
  return text.size() >= end.size() && EqualIgnoringCase(text.substr(text.size() - end.size()), end);
}

// Appends to the table behind the built-in entries, whose indices stay as they are. Plug-ins
// follow in the order of directory_iterator, which the standard leaves unspecified.
void LoadPlugins(const char* kind, const std::string& extension, const char* exportName, const std::string& directory,
                 std::vector<RegistryEntry>& table) {
  if (directory.empty()) return;
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    char text[640];
    std::snprintf(text, sizeof text, "Directory %s not found searching for %s (%s files).", directory.c_str(), kind,
                  extension.c_str());
    vexa::win::messageBox(text, "Genivo Error", vexa::win::MB_ICONINFORMATION);
    return;
  }
  for (const auto& file : std::filesystem::directory_iterator(directory, error)) {
    // The limit counts the built-in entries already in the table as well as the plug-ins.
    if (table.size() >= kRegistryMax) break;
    std::string name = file.path().filename().string();
    if (!EndsWithIgnoringCase(name, extension + ".so")) continue;
    try {
      // The last three characters, ".so", are cut off before loading: "x.SM.so" is passed as
      // "x.SM".
      auto library =
          std::make_shared<vexa::win::Library>(
              vexa::win::Library::loadPlugin(directory, name.substr(0, name.size() - 3)));
      // A library without the export is not registered, and its last reference goes at the end of
      // this pass.
      if (void* entry = library->entry(exportName))
        table.push_back({reinterpret_cast<GxPluginEntry>(entry), std::move(library), 0, 0});
    } catch (const vexa::win::LibraryError&) {
    }
  }
}

void RegisterSolvingMethods() {
  // Methods whose genes are not free numbers keep no gene ranges.
  registries.solvingMethods = {
      {&RecipeMethod, nullptr, 0, 0, true},    {&OrderMethod, nullptr, 0, 0, false},
      {&GroupingMethod, nullptr, 0, 0, false}, {&ScheduleMethod, nullptr, 0, 0, false},
      {&ProjectMethod, nullptr, 0, 0, false},  {&BudgetMethod, nullptr, 0, 0, true},
  };
  LoadPlugins("solving methods", ".SM", "DoSolvingMethod", Process().solvingMethodDirectory, registries.solvingMethods);
  // Methods that pass the test are gathered here, so the final indices run without gaps; an index
  // in the loop is not yet a registry index.
  std::vector<RegistryEntry> kept;
  for (std::size_t m = 0; m < registries.solvingMethods.size(); ++m) {
    RegistryEntry& entry = registries.solvingMethods[m];
    // Calls the entry function directly, without Call, so no context is set and no base index is
    // in force yet.
    entry.handled = static_cast<uint32_t>(entry.entry(0, 0, GX_QUERY_HANDLED, 0, 0, 0));
    // Crossover and mutation are both required, because the default operators for them pass the
    // message to the solving method.
    if ((entry.handled & GX_SM_MSG_CROSSOVER) && (entry.handled & GX_SM_MSG_MUTATE)) {
      entry.baseIndex = static_cast<int16_t>(entry.entry(0, 0, GX_QUERY_BASE_INDEX, 0, 0, 0));
      kept.push_back(std::move(entry));
      continue;
    }
    if (DebugFlag(4)) {
      char text[400];
      if (entry.library)
        std::snprintf(text, sizeof text, "Custom solving method %.256s\ndoes not support all required messages.",
                      entry.library->path().c_str());
      else
        std::snprintf(text, sizeof text, "Built-in solving method \"%s\"\ndoes not support all required messages.",
                      TextAnswer(entry.entry(0, 0, GX_QUERY_NAME, 0, 0, 0)));
      vexa::win::messageBox(text, "Genivo Warning", vexa::win::MB_ICONINFORMATION);
    }
  }
  // Replacing the table also drops the rejected entries with their library references. From here
  // on the method indices are final, which the default lists rely on.
  registries.solvingMethods = std::move(kept);
}

void RegisterOperators() {
  registries.operators = {
      {&DefaultOperator<GX_OP_MSG_SELECT_PARENTS>, nullptr, 0, 0},
      {&DefaultOperator<GX_OP_MSG_MUTATE>, nullptr, 0, 0},
      {&DefaultOperator<GX_OP_MSG_CROSSOVER>, nullptr, 0, 0},
      {&DefaultOperator<GX_OP_MSG_BACKTRACK>, nullptr, 0, 0},
      {&ArithmeticCrossover, nullptr, 0, 0},
      {&HeuristicCrossover, nullptr, 0, 0},
      {&CauchyMutation, nullptr, 0, 0},
      {&BoundaryMutation, nullptr, 0, 0},
      {&NonUniformMutation, nullptr, 0, 0},
      {&LinearOperator, nullptr, 0, 0},
      {&LocalSearchOperator, nullptr, 0, 0},
  };
  // Must equal the number of DefaultOperator rows that open the table above.
  registries.defaultOperatorCount = 4;
  LoadPlugins("operators", ".OPR", "DoOperator", Process().operatorDirectory, registries.operators);
  for (int32_t op = 0; op < OperatorCount(); ++op) {
    RegistryEntry& entry = registries.operators[op];
    // Call reads this field even for the query that asks for it, so it has to hold 0 until the
    // answer is stored.
    entry.baseIndex = 0;
    entry.baseIndex = static_cast<int16_t>(CallOperator(op, nullptr, 0, GX_QUERY_BASE_INDEX, 0, 0, 0));
    entry.handled = static_cast<uint32_t>(CallOperator(op, nullptr, 0, GX_QUERY_HANDLED, 0, 0, 0));
  }
}

// The first match wins, so a built-in operator hides a plug-in of the same name. Gives -1 when
// nothing matches.
int32_t OperatorIndexFromName(const std::string& name) {
  for (int32_t op = 0; op < OperatorCount(); ++op)
    if (EqualIgnoringCase(TextAnswer(CallOperator(op, nullptr, 0, GX_QUERY_NAME, 0, 0, 0)), name)) return op;
  return -1;
}

// Needs both tables complete, with the operator masks filled in. For a method named "grouping" the
// mutation operator is read from the key "grouping_Mutate".
void LoadDefaultOperators() {
  registries.defaults.assign(registries.solvingMethods.size(), {});
  for (int16_t method = 0; method < SolvingMethodCount(); ++method) {
    std::vector<int32_t>& list = registries.defaults[method].operators;
    for (const MessageInfo& message : kOperatorMessages) {
      std::string key = std::string(SolvingMethodName(method)) + "_" + message.name;
      std::string value = vexa::win::getProfileString("Genivo Defaults", key, "", "KESTRA.INI");
      int32_t op = value.empty() ? -1 : OperatorIndexFromName(value);
      if (op < 0 || list.size() >= 12) continue;
      // Two listed operators may not share a handled bit. If the one named for Crossover handles
      // both 32 and 64, a later one for Mutate with 64 is left out, so the row order of
      // kOperatorMessages decides who wins. An operator named under a second key clashes with
      // itself and is listed once.
      bool clash = false;
      for (int32_t listed : list)
        clash |= (registries.operators[listed].handled & registries.operators[op].handled) != 0;
      if (!clash) list.push_back(op);
    }
  }
}

}  // namespace

void RegisterSolvingMethodsAndOperators() {
  registries = {};
  RegisterSolvingMethods();
  RegisterOperators();
  LoadDefaultOperators();
}

// Leaves both counts at 0, so the range checks in the lookups below answer as if nothing were
// registered.
void UnloadSolvingMethodsAndOperators() { registries = {}; }

int32_t SolvingMethodCount() { return static_cast<int32_t>(registries.solvingMethods.size()); }
int32_t OperatorCount() { return static_cast<int32_t>(registries.operators.size()); }

int16_t SolvingMethodIndexFromName(const char* name) {
  // A null name counts as empty, and the name wanted is cut to 128 characters before the
  // comparison.
  std::string wanted = name ? std::string(name).substr(0, 128) : std::string();
  for (int16_t method = 0; method < SolvingMethodCount(); ++method)
    if (EqualIgnoringCase(SolvingMethodName(method), wanted)) return method;
  return GX_ERR_BAD_SOLVING_METHOD_NAME;
}

const char* SolvingMethodName(int16_t method) {
  if (method < 0 || method >= SolvingMethodCount()) return "";
  // Offered to the method as argument1 for its name. A returned pointer may lead into this buffer,
  // which the next call clears, so copy the text if it has to last.
  static char buffer[260];
  buffer[0] = '\0';
  return TextAnswer(CallSolvingMethod(method, nullptr, 0, GX_QUERY_NAME, 0, reinterpret_cast<intptr_t>(buffer), 0));
}

bool SolvingMethodHandles(int16_t method, uint32_t message) {
  // With several bits in message, one handled bit is enough for true.
  return method >= 0 && method < SolvingMethodCount() && (registries.solvingMethods[method].handled & message) != 0;
}

bool SolvingMethodHasGeneRanges(int16_t method) {
  return method >= 0 && method < SolvingMethodCount() && registries.solvingMethods[method].geneRanges;
}

bool OperatorHandles(int32_t op, uint32_t message) {
  return op >= 0 && op < OperatorCount() && (registries.operators[op].handled & message) != 0;
}

bool IsExclusiveOperatorMessage(uint32_t message) {
  const MessageInfo* info = InfoOf(message);
  return info && info->exclusive;
}

uint32_t OperatorMask(int32_t op) { return op >= 0 && op < OperatorCount() ? registries.operators[op].handled : 0; }

intptr_t QuerySolvingMethod(int16_t method, intptr_t query, intptr_t argument1) {
  return CallSolvingMethod(method, nullptr, 0, query, 0, argument1, 0);
}

intptr_t QueryOperator(int32_t op, intptr_t query, intptr_t argument1) {
  return CallOperator(op, nullptr, 0, query, 0, argument1, 0);
}

// The index must be from 0 to SolvingMethodCount() - 1; it is used here without a check.
intptr_t CallSolvingMethod(int32_t method, const Population* pop, int32_t c, intptr_t query, intptr_t message,
                           intptr_t argument1, intptr_t argument2) {
  return Call(registries.solvingMethods[method], false, method, pop, c, query, message, argument1, argument2);
}

intptr_t CallOperator(int32_t op, const Population* pop, int32_t c, intptr_t query, intptr_t message,
                      intptr_t argument1, intptr_t argument2) {
  return Call(registries.operators[op], true, op, pop, c, query, message, argument1, argument2);
}

int32_t CurrentSolvingMethod() { return context.solvingMethod; }
int32_t CurrentOperator() { return context.op; }

// Finds the parent by ID: the current method names its parent's ID, and the first registered
// method with that ID is called. The return value tells whether a parent was reached; the parent's
// own answer goes to result, which may be null. Arguments count from 0, as CallSolvingMethod adds
// the parent's base.
int16_t CallParentSolvingMethod(intptr_t query, intptr_t message, intptr_t argument1, intptr_t argument2,
                                intptr_t* result) {
  if (context.solvingMethod < 0) return GX_ERR_NOT_IN_SOLVING_METHOD;
  int32_t current = context.solvingMethod;
  const Population* pop = context.population;
  int32_t c = context.chromosome;
  intptr_t parentId = QuerySolvingMethod(static_cast<int16_t>(current), GX_QUERY_PARENT_ID, 0);
  for (int16_t method = 0; method < SolvingMethodCount(); ++method) {
    if (SolvingMethodId(method) != parentId) continue;
    intptr_t answer = CallSolvingMethod(method, pop, c, query, message, argument1, argument2);
    if (result) *result = answer;
    return 0;
  }
  return GX_ERR_BAD_SOLVING_METHOD_NUMBER;
}

intptr_t SendSolvingMethodMessage(const Population& pop, int32_t c, uint32_t message, intptr_t argument1,
                                  intptr_t argument2) {
  int16_t method = pop.chromosome(c).solvingMethod;
  // An unhandled message and a handler that answers 0 look the same to the caller.
  if (!SolvingMethodHandles(method, message)) return 0;
  return CallSolvingMethod(method, &pop, c, GX_QUERY_PERFORM, message, argument1, argument2);
}

intptr_t SendOperatorMessage(const Population& pop, int32_t c, uint32_t message, intptr_t argument1,
                             intptr_t argument2) {
  const ChromosomeRecord& chromosome = pop.chromosome(c);
  // The lowest registry index wins when several operators in use handle the message; the rest are
  // not called.
  for (int32_t op = 0; op < OperatorCount(); ++op)
    if (chromosome.operatorsInUse[op] && OperatorHandles(op, message))
      return CallOperator(op, &pop, c, GX_QUERY_PERFORM, message, argument1, argument2);
  for (int32_t op = 0; op < registries.defaultOperatorCount; ++op)
    if (OperatorHandles(op, message)) return CallOperator(op, &pop, c, GX_QUERY_PERFORM, message, argument1, argument2);
  // Once registered, the default operators cover the three necessary messages, so
  // GX_ERR_NO_OPERATOR comes up when this process has empty registries.
  const MessageInfo* info = InfoOf(message);
  if (!info || info->required != 2) return 0;
  if (DebugFlag(4)) {
    SetTimerState(*pop.record, 0);
    char text[96];
    std::snprintf(text, sizeof text, "No %s Operator found.", info->name);
    vexa::win::messageBox(text, "Genivo error", vexa::win::MB_ICONINFORMATION);
    SetTimerState(*pop.record, 1);
  }
  return GX_ERR_NO_OPERATOR;
}

bool OperatorFitsChromosome(const Population& pop, int32_t c, int32_t op) {
  if (op < 0 || op >= OperatorCount()) return false;
  int32_t id = SolvingMethodId(pop.chromosome(c).solvingMethod);
  // The operator judges the fit itself: it gets the solving method's ID and accepts with an answer
  // above 0.
  return CallOperator(op, nullptr, 0, GX_QUERY_ID, 0, id, 0) > 0;
}

int16_t AddOperatorToChromosome(const Population& pop, int32_t c, int32_t op, uint8_t flag) {
  if (!OperatorFitsChromosome(pop, c, op)) return GX_ERR_OPERATOR_NOT_COMPATIBLE;
  ChromosomeRecord& chromosome = pop.chromosome(c);
  bool wasAdded = chromosome.operatorsAdded[op] != 0;
  // The flag is stored before the operator hears of it and is also updated for an operator already
  // added, but the notice goes out only the first time.
  chromosome.operatorsAdded[op] = flag;
  if (wasAdded) return 0;
  CallOperator(op, &pop, c, GX_QUERY_PERFORM, GX_OP_MSG_ADD_TO_CHROMOSOME, 0, 0);
  // The set of added operators has changed, so the sets derived from it are marked as no longer
  // valid.
  chromosome.operatorSets.setsValid = 0;
  return 0;
}

int16_t RemoveOperatorFromChromosome(const Population& pop, int32_t c, int32_t op) {
  ChromosomeRecord& chromosome = pop.chromosome(c);
  if (!chromosome.operatorsAdded[op]) return 0;
  // Cleared before the notice, so the operator already finds itself removed while it handles the
  // message.
  chromosome.operatorsAdded[op] = 0;
  // A process that has not registered the operator (no GxInit) only drops the flag.
  if (op < OperatorCount()) CallOperator(op, &pop, c, GX_QUERY_PERFORM, GX_OP_MSG_REMOVE_FROM_CHROMOSOME, 0, 0);
  chromosome.operatorSets.setsValid = 0;
  return 0;
}

int16_t AddDefaultOperators(const Population& pop, int32_t c) {
  int16_t method = pop.chromosome(c).solvingMethod;
  if (method < 0 || static_cast<std::size_t>(method) >= registries.defaults.size()) return 0;
  // An operator that does not fit is skipped by AddOperatorToChromosome, and the rest of the list
  // is still added.
  for (int32_t op : registries.defaults[method].operators) AddOperatorToChromosome(pop, c, op, 1);
  return 0;
}

}  // namespace gx
