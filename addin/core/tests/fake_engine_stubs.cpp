// Every entry point the add-in binds, as a weak stand-in that does nothing; fake_engine.cpp gives the few
// the tests watch a body of their own.
#include "engine_entry_names.h"

// clang-format off
#define ENGINE_ENTRY(name) \
  extern "C" __attribute__((weak, visibility("default"))) long name() { return 0; }
// clang-format on
ENGINE_ENTRIES(ENGINE_ENTRY)
