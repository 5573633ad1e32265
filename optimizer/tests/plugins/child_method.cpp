// A solving-method plug-in for the tests ("childrecipe.SM"): it derives from "recipe" and does its
// crossover and mutation through its parent. Each time it notes in its own long variables what the parent
// call answered (slot 0) and what a second parent call in the same invocation answered (slot 1). After a
// parent call no method is current, so it names itself as the owner of its variables.
#include <gxlib/gxlib32.h>

namespace {

constexpr intptr_t kRecipeId = 1;

const char kName[] = "childrecipe";
const char kVersion[] = "1.0";

}  // namespace

extern "C" __attribute__((visibility("default"))) intptr_t DoSolvingMethod(GxPopulationHandle pop, intptr_t chromosome,
                                                                           intptr_t query, intptr_t message,
                                                                           intptr_t argument1, intptr_t argument2) {
  switch (query) {
    case GX_QUERY_VERSION: return reinterpret_cast<intptr_t>(kVersion);
    case GX_QUERY_HANDLED: return GX_SM_MSG_CROSSOVER | GX_SM_MSG_MUTATE;
    case GX_QUERY_BASE_INDEX: return 0;
    case GX_QUERY_NAME: return reinterpret_cast<intptr_t>(kName);
    case GX_QUERY_ID: return 77;
    case GX_QUERY_PARENT_ID: return kRecipeId;
    case GX_QUERY_PERFORM: break;
    default: return GX_ERR_BAD_MESSAGE;
  }
  intptr_t answer = -1;
  int16_t first = GxCallParentSolvingMethod(GX_QUERY_PERFORM, message, argument1, argument2, &answer);
  intptr_t ignored = 0;
  int16_t second = GxCallParentSolvingMethod(GX_QUERY_PERFORM, message, argument1, argument2, &ignored);
  int32_t c = static_cast<int32_t>(chromosome);
  int16_t self = GxSmGetIndexFromName(kName);
  GxVarSetLong(pop, c, 0, self, 0, first == 0 ? static_cast<int32_t>(answer) : first);
  GxVarSetLong(pop, c, 0, self, 1, second);
  return answer;
}
