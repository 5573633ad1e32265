// The census of a window program's menu and toolbar commands in a running `vexa open` session: a table names
// every command of the program's main window with what a user sees when it is pressed in the session's state,
// and the census presses each enabled one through the windows' probe (vexa/ui/process_probe.h) and looks for
// that effect; the commands that the state disables must show disabled. Every command the window shows must be
// in the table, and no press may end in one of the suite's failures ("Cannot run the macro", "Missing
// Excel.Application object", "Error running Excel macro").
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>

namespace vxkrslts::testing {

enum class Effect {
  Opens,     // a menu of the menu bar: its band (the argument) opens
  Window,    // a window whose title contains the argument shows: top-level, or a child listed in the Window menu
  Dialog,    // a modal dialog of that title shows; it is then closed as by its close box
  Box,       // a message box whose text contains the argument
  Toggles,   // the tool's tick mark changes; a second press puts it back
  Check,     // the entry's own check holds after the press
  Disabled,  // the design disables it in this state
  Hidden,    // the design keeps it hidden in this state
  Field,     // a label, field or list of a band: not a command
};

struct CensusEntry {
  std::string tool;  // a name ending in "*" stands for the tools the program adds with that prefix
  Effect effect;
  std::string argument = {};
  std::function<bool()> check = {};
  std::string before = {};  // probe steps done first (a tree selection, a menu opened)
};

class CommandCensus {
 public:
  // The program's windows are those of `process`; its Window menu is the band `windowMenu`, whose tools named
  // `windowEntry` and a suffix list the open child windows.
  CommandCensus(const vexa::ui::testing::ProbeClient& probe, long process, std::string windowMenu,
                std::string windowEntry, int limitMs)
      : probe_(probe),
        process_(process),
        windowMenu_(std::move(windowMenu)),
        windowEntry_(std::move(windowEntry)),
        limitMs_(limitMs) {}

  std::map<std::string, vexa::ui::testing::ShownTool> Tools() { return vexa::ui::testing::snapshotTools(Snapshot()); }

  std::string Snapshot() {
    return probe_.snapshot("census-" + std::to_string(++requests_), process_, limitMs_).value_or("");
  }

  // Every tool the window shows has an entry, and every entry without "*" is a tool of the window.
  void ExpectComplete(const std::vector<CensusEntry>& table) {
    const auto tools = Tools();
    ASSERT_FALSE(tools.empty()) << "the window's tools";
    for (const auto& [name, shown] : tools)
      EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const CensusEntry& e) { return Matches(e, name); }))
          << name << " (" << shown.caption << ") has no entry in the census";
    for (const CensusEntry& e : table) {
      if (!e.tool.ends_with('*')) {
        EXPECT_TRUE(tools.contains(e.tool)) << e.tool << " is not a tool of the window";
      }
    }
  }

  void Run(const std::vector<CensusEntry>& table) {
    for (const CensusEntry& e : table) {
      if (e.tool.ends_with('*')) continue;
      SCOPED_TRACE(e.tool);
      Press(e);
    }
  }

  // The boxes the suite's programs have shown, one line each.
  std::string Boxes() const { return vexa::ui::testing::readFile(probe_.folder() / "boxes.txt"); }

  void ExpectNoSuiteFailure() const {
    for (const char* failure :
         {"Cannot run the macro", "Missing Excel.Application object", "Error running Excel macro"})
      EXPECT_EQ(Boxes().find(failure), std::string::npos) << failure << "\n" << Boxes();
  }

 private:
  static bool Matches(const CensusEntry& e, const std::string& name) {
    return e.tool.ends_with('*') ? name.starts_with(e.tool.substr(0, e.tool.size() - 1)) : name == e.tool;
  }

  // Steps for the program's own windows: the other programs of the suite show tools of the same names.
  std::string Pinned(const std::string& steps) const { return "process\t" + std::to_string(process_) + "\n" + steps; }

  std::string Act(const std::string& steps) {
    return probe_.act("step-" + std::to_string(++requests_), Pinned(steps), limitMs_);
  }

  // Whether a window whose title contains `title` shows: a top-level window, or a child window that the Window
  // menu lists once it is set up.
  bool Shows(const std::string& title) {
    return vexa::ui::testing::waitUntil(
        [&] {
          std::istringstream lines(Snapshot());
          for (std::string line; std::getline(lines, line);)
            if (line.starts_with("window\t") && line.find(title) != std::string::npos) return true;
          if (Act("open\t" + windowMenu_ + "\n") != "ok") return false;
          for (const auto& [name, tool] : vexa::ui::testing::snapshotTools(Snapshot()))
            if (name.starts_with(windowEntry_) && name != windowEntry_ && tool.caption.find(title) != std::string::npos)
              return true;
          return false;
        },
        limitMs_);
  }

  void Press(const CensusEntry& e) {
    if (!e.before.empty()) {
      ASSERT_EQ(Act(e.before), "ok") << e.before;
    }
    const auto tools = Tools();
    const auto found = tools.find(e.tool);
    ASSERT_NE(found, tools.end());
    const vexa::ui::testing::ShownTool& tool = found->second;
    switch (e.effect) {
      case Effect::Field: return;
      case Effect::Hidden: EXPECT_FALSE(tool.visible); return;
      case Effect::Disabled: EXPECT_FALSE(tool.enabled); return;
      default: break;
    }
    ASSERT_TRUE(tool.enabled) << "the design enables it in this state";
    const std::string click = "click\t" + e.tool + "\n";
    switch (e.effect) {
      case Effect::Opens: EXPECT_EQ(Act("open\t" + e.argument + "\n"), "ok"); return;
      case Effect::Window:
        ASSERT_EQ(Act(click), "ok");
        EXPECT_TRUE(Shows(e.argument)) << e.argument;
        return;
      case Effect::Dialog: {
        const std::string name = "dialog-" + std::to_string(++requests_);
        probe_.post(name, Pinned(click));
        EXPECT_TRUE(vexa::ui::testing::waitUntil(
            [&] { return Snapshot().find("window\t" + e.argument + "\n") != std::string::npos; }, limitMs_))
            << e.argument;
        EXPECT_EQ(Act("close\t" + e.argument + "\n"), "ok");
        EXPECT_EQ(probe_.answer(name, limitMs_), "ok");
        return;
      }
      case Effect::Box: {
        const std::size_t before = Boxes().size();
        ASSERT_EQ(Act(click), "ok");
        EXPECT_TRUE(vexa::ui::testing::waitUntil(
            [&] { return Boxes().size() > before && Boxes().find(e.argument, before) != std::string::npos; }, limitMs_))
            << e.argument << "\n"
            << Boxes().substr(before);
        return;
      }
      case Effect::Toggles:
        ASSERT_EQ(Act(click), "ok");
        EXPECT_NE(Tools()[e.tool].checked, tool.checked);
        ASSERT_EQ(Act(click), "ok");
        EXPECT_EQ(Tools()[e.tool].checked, tool.checked);
        return;
      case Effect::Check:
        ASSERT_EQ(Act(click), "ok");
        EXPECT_TRUE(vexa::ui::testing::waitUntil(e.check, limitMs_));
        return;
      default: return;
    }
  }

  const vexa::ui::testing::ProbeClient& probe_;
  long process_;
  std::string windowMenu_, windowEntry_;
  int limitMs_;
  int requests_ = 0;
};

}  // namespace vxkrslts::testing
