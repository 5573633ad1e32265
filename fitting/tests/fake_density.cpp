// A stand-in density library for the binding tests: every name the fitting library binds, each doing
// nothing. Its export lists leave out the names a test wants missing.
#include <cstdint>

#include "bound_entry_names.h"

// clang-format off
#define DENSITY_STUB(name) \
  extern "C" __attribute__((visibility("default"))) int16_t name() { return 0; }
// clang-format on
TAILRIX_DENSITY_ENTRIES(DENSITY_STUB)
