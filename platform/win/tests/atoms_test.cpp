/*
 * Checks the global atom table: references are counted, names match without regard to case, and
 * the table is shared by processes but not by namespaces. Each test makes its TestEnvironment
 * first, so that its atoms land in a fresh namespace and the counts start at zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "vexa/win/atoms.h"
#include "vexa/win/testing.h"

namespace vexa::win {
namespace {

using testing::ChildProcess;
using testing::TestEnvironment;

TEST(GlobalAtoms, AreCountedAndFoundWithoutRegardToCase) {
  TestEnvironment environment;
  EXPECT_EQ(globalFindAtom("KESTRA.XLL ok"), 0);
  const Atom atom = globalAddAtom("KESTRA.XLL ok");
  // String atoms lie from 0xC000 to 0xFFFF, which leaves 0 free to mean failure.
  EXPECT_GE(atom, 0xC000);
  EXPECT_EQ(globalAddAtom("kestra.xll OK"), atom);  // a second reference
  EXPECT_EQ(globalFindAtom("KESTRA.XLL OK"), atom);
  EXPECT_EQ(globalAtomName(atom), "KESTRA.XLL ok");  // the first spelling stays
  EXPECT_NE(globalAddAtom("KESTRA.XLL failed"), atom);

  // Two adds made two references: the first delete leaves one, so the name is still found, and the
  // second removes it.
  EXPECT_TRUE(globalDeleteAtom(atom));
  EXPECT_EQ(globalFindAtom("KESTRA.XLL ok"), atom);
  EXPECT_TRUE(globalDeleteAtom(atom));
  EXPECT_EQ(globalFindAtom("KESTRA.XLL ok"), 0);
  EXPECT_FALSE(globalDeleteAtom(atom));
  EXPECT_FALSE(globalAtomName(atom).has_value());
}

TEST(GlobalAtoms, RefuseEmptyAndOverlongNames) {
  TestEnvironment environment;
  EXPECT_EQ(globalAddAtom(""), 0);
  EXPECT_EQ(globalAddAtom(std::string(MaxAtomLength + 1, 'a')), 0);
  EXPECT_NE(globalAddAtom(std::string(MaxAtomLength, 'a')), 0);
  EXPECT_FALSE(globalDeleteAtom(0));
  EXPECT_FALSE(globalDeleteAtom(0xBFFF));
}

TEST(GlobalAtoms, CountsAreSharedBetweenProcessesAndOutliveThem) {
  TestEnvironment environment;
  const std::string stop = "Stop whatever you're doing JobId 7, CPU 1";
  const Atom atom = globalAddAtom(stop);
  ChildProcess child([&](ChildProcess::Channel&) {
    // The exit code tells which check failed: 1 for the parent's atom not seen, 2 for a failed
    // add.
    if (globalFindAtom(stop) != atom) return 1;
    if (globalAddAtom(stop) != atom || globalAddAtom("Dend event occurred") == 0) return 2;
    return 0;
  });
  ASSERT_EQ(child.wait(), 0);
  EXPECT_NE(globalFindAtom("Dend event occurred"), 0);  // left by the ended child, as on Windows
  // Deleted until not found: two references, from two processes.
  int deletes = 0;
  for (Atom found; (found = globalFindAtom(stop)) != 0; ++deletes) globalDeleteAtom(found);
  EXPECT_EQ(deletes, 2);
}

TEST(GlobalAtoms, NamespacesNeverMeet) {
  TestEnvironment first;
  globalAddAtom("VexaMacroCalled");
  // Takes over from the first environment while that one still exists, so the atom is hidden
  // rather than deleted.
  TestEnvironment second;
  EXPECT_EQ(globalFindAtom("VexaMacroCalled"), 0);
}

}  // namespace
}  // namespace vexa::win
