// The fitting library loaded by name from the build's library folder (the test's KESTRA.INI names it) and
// bound for the test, the locale separators at their defaults, and message boxes answered from a script.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include <vexa/ui/testing.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "evaluation_context.h"
#include "fitting_library.h"
#include "internationalization.h"

namespace vxkmodel::testing {

class FittingTest : public ::testing::Test {
 protected:
  // The application first: fit tabs of the tests hold widgets.
  FittingTest() { vexa::ui::testing::application(); }
  void SetUp() override {
    ReadLocaleSeparators();
    Separators() = LocaleSeparators{};
    library_.emplace(vexa::win::Library::load(environment_.binDirectory(), "TAILRIX.DLL"));
    BindFittingLibrary(*library_);
  }
  void TearDown() override {
    UnbindFittingLibrary();
    Separators() = LocaleSeparators{};
  }

  vexa::win::testing::TestEnvironment environment_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::optional<vexa::win::Library> library_;
};

// A worksheet of named cells: "=A1" evaluates to A1's number; a range is a list of cell texts laid out in
// rows and columns.
class TableSheet : public EvaluationContext {
 public:
  std::map<std::string, double> cells;
  std::map<std::string, RangeCells> ranges;
  int32_t lastMaxCells = 0;

  std::optional<double> Evaluate(const std::string& formula) override {
    const auto found = cells.find(formula.substr(1));
    if (found == cells.end()) return std::nullopt;
    return found->second;
  }
  std::optional<RangeCells> Range(const std::string& reference, int32_t maxCells) override {
    lastMaxCells = maxCells;
    const auto found = ranges.find(reference);
    if (found == ranges.end()) return std::nullopt;
    RangeCells cut = found->second;
    if (cut.texts.size() > static_cast<std::size_t>(maxCells)) cut.texts.resize(static_cast<std::size_t>(maxCells));
    return cut;
  }
};

}  // namespace vxkmodel::testing
