// Test support: GXLIB32.so loaded by name (so that it attaches in the test's own namespace) with every
// entry bound, a test environment whose KESTRA.INI names the test plug-ins, and the budget problem.
#pragma once

#include <gxlib/gx_entry_names.h>
#include <gxlib/gxlib32.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>

namespace gx::testing {

struct GxApi {
  explicit GxApi(const std::filesystem::path& directory) : library(vexa::win::Library::load(directory, "GXLIB32.DLL")) {
#define GX_BIND(name) name = library.bind<decltype(::name)>(#name);
    GX_ENTRIES(GX_BIND)
#undef GX_BIND
  }
  vexa::win::Library library;
#define GX_SLOT(name) decltype(::name)* name = nullptr;
  GX_ENTRIES(GX_SLOT)
#undef GX_SLOT
};

// A namespace and Windows directory of the test's own; KESTRA.INI names the test plug-ins and a temp folder.
class GxEnvironment {
 public:
  GxEnvironment() {
    std::filesystem::create_directory(tempDirectory());
    write("Directories", "SolvingMethods32", GX_TEST_PLUGIN_DIR);
    write("Directories", "Operators32", GX_TEST_PLUGIN_DIR);
    write("Directories", "Temp", tempDirectory().string());
  }
  void write(const char* section, const char* key, const std::string& value) const {
    vexa::win::writeProfileString(section, key, value, env.kestraIni());
  }
  std::filesystem::path tempDirectory() const { return env.windowsDirectory() / "temp"; }
  std::filesystem::path binDirectory() const { return env.binDirectory(); }

  vexa::win::testing::TestEnvironment env;
};

// Spending a budget of whole units on three projects whose returns grow ever more slowly: the best split
// is known by enumeration.
struct BudgetProblem {
  static constexpr int kBudget = 12;
  static constexpr std::array<double, 3> kWeights = {3.0, 4.0, 5.0};
  static double Return(const double* units);
  // The largest return of any split, and the splits that reach it.
  static double BestReturn();
  static std::vector<double> StartingSplit() { return {kBudget, 0, 0}; }
};

}  // namespace gx::testing
