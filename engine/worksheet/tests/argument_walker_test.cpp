// The worksheet forms through the loaded engine, as the spreadsheet calls them: plain arguments, the
// add-in's instance id and call index, property functions, and arguments that cannot be used.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/xll/xloper.h>

#include "argument_walker.h"
#include "vxk/lifecycle.h"
#include "vxk/vxklib.h"

namespace {

using Form10 = XLOPER* (*)(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*);
using Form11 = XLOPER* (*)(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*,
                           XLOPER*);
using Form3 = XLOPER* (*)(XLOPER*, XLOPER*, XLOPER*);

// Spreadsheet values that live as long as the test.
class Values {
 public:
  XLOPER* number(double x) {
    return add([&](XLOPER& v) {
      v.xltype = xltypeNum;
      v.val.num = x;
    });
  }
  XLOPER* boolean(bool b) {
    return add([&](XLOPER& v) {
      v.xltype = xltypeBool;
      v.val.xbool = b;
    });
  }
  XLOPER* missing() {
    return add([](XLOPER& v) { v.xltype = xltypeMissing; });
  }
  XLOPER* nil() {
    return add([](XLOPER& v) { v.xltype = xltypeNil; });
  }
  XLOPER* error(uint16_t code) {
    return add([&](XLOPER& v) {
      v.xltype = xltypeErr;
      v.val.err = code;
    });
  }
  XLOPER* text(const std::string& s) {
    auto& bytes = texts_.emplace_back(1, static_cast<char>(s.size()));
    bytes += s;
    return add([&](XLOPER& v) {
      v.xltype = xltypeStr;
      v.val.str = bytes.data();
    });
  }
  // A one-row array of the given values.
  XLOPER* row(std::vector<XLOPER*> elements) {
    auto& cells = arrays_.emplace_back();
    for (XLOPER* e : elements) cells.push_back(*e);
    return add([&](XLOPER& v) {
      v.xltype = xltypeMulti;
      v.val.array.lparray = cells.data();
      v.val.array.rows = 1;
      v.val.array.columns = static_cast<uint16_t>(cells.size());
    });
  }
  // A property function's 1 x 5 array: own value, tag, up to three arguments.
  XLOPER* property(double tag, std::vector<XLOPER*> arguments, XLOPER* own = nullptr) {
    std::vector<XLOPER*> e{own ? own : number(0), number(tag)};
    for (XLOPER* a : arguments) e.push_back(a);
    while (e.size() < 5) e.push_back(missing());
    return row(e);
  }

 private:
  template <typename Fill>
  XLOPER* add(Fill fill) {
    auto& v = values_.emplace_back();
    fill(v);
    return &v;
  }
  std::deque<XLOPER> values_;
  std::deque<std::string> texts_;
  std::deque<std::vector<XLOPER>> arrays_;
};

class WorksheetFormsTest : public ::testing::Test {
 protected:
  WorksheetFormsTest() {
    std::filesystem::create_directory(env_.windowsDirectory() / "temp");
    vexa::win::writeProfileString("DIRECTORIES", "TEMP", (env_.windowsDirectory() / "temp").string(), env_.kestraIni());
    engine_.emplace(vexa::win::Library::load(env_.binDirectory(), "VXKLIB32.DLL"));
    handle_ = engine_->bind<decltype(::VXK4_Init)>("VXK4_Init")(0);
    engine_->bind<decltype(::VXK4_SetSamplingType)>("VXK4_SetSamplingType")(handle_, 1);
  }
  ~WorksheetFormsTest() override { engine_->bind<decltype(::VXK4_Free)>("VXK4_Free")(handle_); }

  // Calls a 2-parameter form with its ten arguments: given ones first, the rest missing.
  XLOPER* call10(const char* name, std::vector<XLOPER*> given) {
    while (given.size() < 10) given.push_back(v_.missing());
    auto f = reinterpret_cast<Form10>(engine_->entry(name));
    return f(given[0], given[1], given[2], given[3], given[4], given[5], given[6], given[7], given[8], given[9]);
  }
  XLOPER* call11(const char* name, std::vector<XLOPER*> given) {
    while (given.size() < 11) given.push_back(v_.missing());
    auto f = reinterpret_cast<Form11>(engine_->entry(name));
    return f(given[0], given[1], given[2], given[3], given[4], given[5], given[6], given[7], given[8], given[9],
             given[10]);
  }
  void setSamplingWord(uint16_t word) {
    engine_->bind<decltype(::VXK4_SetSamplingType)>("VXK4_SetSamplingType")(handle_, word);
  }
  XLOPER* id() { return v_.number(static_cast<double>(handle_)); }

  static void expectNumber(const XLOPER* r, double x) {
    ASSERT_EQ(r->xltype & xltypeMask, xltypeNum);
    EXPECT_NEAR(r->val.num, x, 1e-9);
  }
  static void expectError(const XLOPER* r, uint16_t code) {
    ASSERT_EQ(r->xltype & xltypeMask, xltypeErr);
    EXPECT_EQ(r->val.err, code);
  }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::optional<vexa::win::Library> engine_;
  int32_t handle_ = 0;
  Values v_;
};

TEST_F(WorksheetFormsTest, ExpectedValuesOutsideASimulation) {
  expectNumber(call10("Normal_3", {v_.number(10), v_.number(2)}), 10);
  expectNumber(call11("Triang_3", {v_.number(1), v_.number(2), v_.number(4)}), 7.0 / 3.0);
  // Word 1 gives a discrete distribution's possible value nearest its mean, word 0 the mean itself.
  XLOPER* x = v_.row({v_.number(1), v_.number(2), v_.number(3)});
  XLOPER* p = v_.row({v_.number(1), v_.number(1), v_.number(2)});
  expectNumber(call10("Discrete_3", {x, p}), 2);
  setSamplingWord(0);
  expectNumber(call10("Discrete_3", {x, p}), 2.25);
  // With the add-in's instance id and call index in front.
  expectNumber(call10("Normal_3", {id(), v_.number(0), v_.number(10), v_.number(2)}), 10);
  // A Boolean parameter counts as 0 or 1; a blank element of an array as 0.
  expectNumber(call10("Uniform_3", {v_.boolean(false), v_.boolean(true)}), 0.5);
  XLOPER* withBlank = v_.row({v_.nil(), v_.number(4)});
  expectNumber(call10("Discrete_3", {withBlank, v_.row({v_.number(1), v_.number(1)})}), 2);
}

TEST_F(WorksheetFormsTest, ArgumentsThatCannotBeUsedGiveValueError) {
  struct Case {
    const char* what;
    std::vector<XLOPER*> arguments;
  };
  const Case cases[] = {
      {"a missing parameter", {v_.number(10)}},
      {"a text parameter", {v_.text("ten"), v_.number(2)}},
      {"an error parameter", {v_.error(xlerrNA), v_.number(2)}},
      {"an error inside a property function",
       {v_.number(10), v_.number(2), v_.property(vxk::kTagShift, {v_.number(1)}, v_.error(xlerrValue))}},
      {"a parameter the family refuses", {v_.number(10), v_.number(-2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectError(call10("Normal_3", c.arguments), xlerrValue);
  }
  // Whole numbers within 16 bits only, where the family counts.
  expectError(call10("Binomial_3", {id(), v_.number(0), v_.number(10.5), v_.number(0.3)}), xlerrValue);
  expectError(call10("Binomial_3", {id(), v_.number(0), v_.number(40000), v_.number(0.3)}), xlerrValue);
  expectNumber(call10("Binomial_3", {id(), v_.number(0), v_.number(10), v_.number(0.3)}), 3);
  XLOPER* withText = v_.row({v_.text("a"), v_.number(4)});
  expectError(call10("Discrete_3", {withText, v_.row({v_.number(1), v_.number(1)})}), xlerrValue);
}

TEST_F(WorksheetFormsTest, PropertyFunctionsApplyAndLaterOnesWin) {
  expectNumber(call10("Normal_3", {v_.number(10), v_.number(2), v_.property(vxk::kTagShift, {v_.number(5)})}), 15);
  // Name, collect and fit change nothing; they may stand anywhere among the arguments.
  expectNumber(call10("Normal_3", {v_.property(vxk::kTagName, {v_.text("x")}), v_.number(10),
                                   v_.property(vxk::kTagCollect, {}), v_.number(2)}),
               10);
  expectNumber(call10("Normal_3", {v_.number(10), v_.number(2), v_.property(vxk::kTagShift, {v_.number(5)}),
                                   v_.property(vxk::kTagShift, {v_.number(1)})}),
               11);
  // A stress array whose switch is 0 sets no limits.
  expectNumber(call10("Normal_3", {v_.number(10), v_.number(2),
                                   v_.property(vxk::kTagStress, {v_.number(0.1), v_.number(0.9), v_.number(0)})}),
               10);
}

TEST_F(WorksheetFormsTest, LockGivesTheTrueExpectedValueDuringSampling) {
  setSamplingWord(2);
  const XLOPER* sampled = call10("Normal_3", {v_.number(10), v_.number(2)});
  ASSERT_EQ(sampled->xltype & xltypeMask, xltypeNum);
  expectNumber(call10("Normal_3", {v_.number(10), v_.number(2), v_.property(vxk::kTagLock, {})}), 10);
  // The sampling word comes back after the locked call.
  EXPECT_EQ(engine_->bind<decltype(::VXK4_GetSamplingType)>("VXK4_GetSamplingType")(handle_), 2);
}

}  // namespace
