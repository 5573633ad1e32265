// The exports list against the objects: the library built from them with the list as its version script
// offers every listed name, and the calls work through it as callers will make them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vxk/sample_statistics.h"
#include "vxk/value_markers.h"

namespace {

class ExportsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(library, nullptr) << dlerror(); }
  void TearDown() override {
    if (library != nullptr) dlclose(library);
  }
  template <class F>
  F* entry(const char* name) {
    return reinterpret_cast<F*>(dlsym(library, name));
  }
  void* library = dlopen(STATS_EXPORTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
};

TEST_F(ExportsTest, EveryListedNameIsExportedAndInternalsAreNot) {
  std::ifstream list(STATS_EXPORTS_LIST);
  int names = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    ++names;
    EXPECT_NE(dlsym(library, line.c_str()), nullptr) << line;
  }
  EXPECT_GE(names, 16);
  EXPECT_EQ(dlsym(library, "_ZN3vxk5stats14sortDoubleArrayESt4spanIdLm18446744073709551615EE"), nullptr);
}

TEST_F(ExportsTest, CallsThroughTheLibrary) {
  auto* floatIsError = entry<decltype(VXK4_FloatIsError)>("VXK4_FloatIsError");
  auto* stats = entry<decltype(VXK4_CalcDoubleArrayStats)>("VXK4_CalcDoubleArrayStats");
  ASSERT_NE(floatIsError, nullptr);
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(floatIsError(vxk::kErrorFloat), 1);
  const double values[] = {2, 4, vxk::kErrorDouble, 6};
  SampleStatistics s;
  stats(1, 4, values, nullptr, &s);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.errorCount, 1);
  EXPECT_EQ(s.mean, 4);
  EXPECT_EQ(s.variance, 4);
}

}  // namespace
