/*
 * Checks how a member table dispatches calls by name to properties and methods, how by-reference
 * arguments come back, and which errors failures give. The small Counter object answers its calls
 * from such a table, and the tests drive it through call(), put() and get(), comparing results and
 * the state left in `value`. In the first test the calls build on the value left by earlier ones,
 * so their order matters.
 */
#include "vexa/automation/member_table.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vexa::automation {
namespace {

using testing::errorOf;

class Counter : public Dispatch {
 public:
  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    // Built on the first call and shared by all Counters, which works because the lambdas capture
    // nothing and get the instance as an argument.
    static const auto table =
        MemberTable<Counter>()
            .property(
                "Value", [](Counter& c, Arguments&) { return Variant(c.value); },
                [](Counter& c, Arguments&, const Variant& v) { c.value = v.toInt32(); })
            .property("Total", [](Counter& c, Arguments&) { return Variant(c.value); })
            .property(
                "Item", [](Counter& c, Arguments& a) { return Variant(c.value * a.int32(0)); },
                [](Counter& c, Arguments& a, const Variant& v) { c.value = v.toInt32() / a.int32(0); })
            .method("Add",
                    [](Counter& c, Arguments& a) {
                      a.expectCount(1, 2);
                      // A second argument that is left out or Missing counts as a factor of 1.
                      c.value += a.int32(0) * (a.has(1) ? a.int32(1) : 1);
                      return Variant(c.value);
                    })
            .method("Take", [](Counter& c, Arguments& a) {
              a.out(0) = Variant(c.value);
              c.value = 0;
              return Variant();
            });
    return table.invoke(*this, member, kind, args);
  }

  int32_t value = 0;
};

TEST(MemberTableTest, CallsMembersByNameWithoutRegardToCase) {
  Counter counter;
  // The expected values are Int32 because comparison is strict about type. The counter goes 0 + 5
  // = 5, then 5 + 2 * 3 = 11, then 11 + 3 * 1 = 14.
  EXPECT_EQ(call(counter, "ADD", {5}), Variant(5));
  EXPECT_EQ(call(counter, "add", {2, int16_t(3)}), Variant(11));
  EXPECT_EQ(call(counter, "Add", {3, Variant::missing()}), Variant(14));
  put(counter, "vALUE", Variant("20"));
  EXPECT_EQ(get(counter, "value"), Variant(20));
  EXPECT_EQ(call(counter, "Value"), Variant(20));  // a property read as a method, as scripts do
  EXPECT_EQ(get(counter, "Item", {3}), Variant(60));
  // The index 3 travels apart from the value 30, and the setter stores 30 / 3 = 10.
  put(counter, "Item", Variant(30), {3});
  EXPECT_EQ(counter.value, 10);
}

TEST(MemberTableTest, ByReferenceArgumentsComeBackOnlyWhenPassedByReference) {
  Counter counter;
  counter.value = 7;
  Variant taken;
  call(counter, "Take", {byRef(taken)});
  EXPECT_EQ(taken, Variant(7));
  // Take has set the counter to 0; a fresh 8 would show up in `untouched` if an argument passed by
  // value were written back.
  counter.value = 8;
  Variant untouched("keep");
  call(counter, "Take", {untouched});
  EXPECT_EQ(untouched, Variant("keep"));
}

TEST(MemberTableTest, FailuresCarryTheirCodes) {
  Counter counter;
  struct Case {
    const char* name;
    std::function<void()> action;
    int32_t code;
    // Zero-based position of the offending argument, or -1 when the failure belongs to no single
    // one.
    int32_t argumentIndex;
  };
  const Case cases[] = {
      {"unknown member", [&] { call(counter, "Subtract", {1}); }, codes::MemberNotFound, -1},
      {"put of a read-only property", [&] { put(counter, "Total", Variant(1)); }, codes::MemberNotFound, -1},
      {"too many arguments",
       [&] {
         call(counter, "Add", {1, 2, 3});
       },
       codes::BadParameterCount, -1},
      {"missing required argument", [&] { call(counter, "Add", {Variant::missing()}); }, codes::ParameterNotOptional,
       0},
      {"text that is no number",
       [&] {
         call(counter, "Add", {1, "x"});
       },
       codes::TypeMismatch, 1},
      {"number too large", [&] { call(counter, "Add", {1e10}); }, codes::Overflow, 0},
      {"by-reference slot absent", [&] { call(counter, "Take"); }, codes::BadParameterCount, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AutomationError error = errorOf(c.action);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.argumentIndex(), c.argumentIndex);
    // Must hold even for errors thrown with a code alone, as Variant's conversions do.
    EXPECT_FALSE(error.description().empty());
  }
}

}  // namespace
}  // namespace vexa::automation
