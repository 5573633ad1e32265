// Callers bind the library by name: every exported name resolves through the header's pointer types,
// and nothing else is visible.
#include <denslib32.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string libraryPath() {
  const char* dir = std::getenv("VEXA_BIN_DIR");
  return std::string(dir ? dir : ".") + "/" + DENSLIB32_FILE_NAME;
}

TEST(Loading, EveryNameBindsByName) {
  // RTLD_NOW resolves the library's own undefined symbols at load, so a missing dependency fails
  // here with dlerror's text and not later at a first call.
  void* library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  int bound = 0;
// Each listed name adds 1 if it resolves, so the sum matches the declared count only when none is
// missing and the lists agree with it.
#define DENSITY_BIND(name, params) bound += dlsym(library, #name) != nullptr;
  DENSLIB32_FAMILIES(DENSITY_BIND)
  DENSLIB32_SETTERS(DENSITY_BIND)
  DENSLIB32_PREPARED(DENSITY_BIND)
#undef DENSITY_BIND
  EXPECT_EQ(bound, DENSLIB32_FUNCTION_COUNT);

  auto normal = reinterpret_cast<pdfNormal_fn>(dlsym(library, "pdfNormal"));
  auto shift = reinterpret_cast<pdfSetShiftAndTruncationLimits_fn>(dlsym(library, "pdfSetShiftAndTruncationLimits"));
  double out[6] = {};
  std::int16_t flags[6] = {};
  char scratch[12];
  ASSERT_EQ(normal(DENS_MODE_INVERSE, 10, 2, 0.5, out, scratch, flags), 0);
  EXPECT_DOUBLE_EQ(out[0], 10);
  // The setting reaches the next call made through the same handle: the median at probability 0.5
  // moves from 10 to 15.
  shift(5, DENS_MINUS_INFINITY, DENS_PLUS_INFINITY);
  ASSERT_EQ(normal(DENS_MODE_INVERSE, 10, 2, 0.5, out, scratch, flags), 0);
  EXPECT_DOUBLE_EQ(out[0], 15);

  EXPECT_EQ(dlsym(library, "_ZN7denslib16takeAdjustmentsEv"), nullptr);
  dlclose(library);
}

}  // namespace
