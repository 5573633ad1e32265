// A stand-in for the optimizer library: every entry the add-in binds answers 0 and counts its calls.
#include <cstring>
#include <map>
#include <string>

#include "optimizer_entry_names.h"

namespace {

std::map<std::string, int>& Calls() {
  static std::map<std::string, int> calls;
  return calls;
}

int Called(const char* name) {
  ++Calls()[name];
  return 0;
}

}  // namespace

// clang-format off
#define OPTIMIZER_ENTRY(name) \
  extern "C" __attribute__((visibility("default"))) int name() { return Called(#name); }
// clang-format on
OPTIMIZER_ENTRIES(OPTIMIZER_ENTRY)
#undef OPTIMIZER_ENTRY

// How often the named entry was called since the library was loaded.
extern "C" __attribute__((visibility("default"))) int FakeOptimizerCalls(const char* name) { return Calls()[name]; }
