/*
 * Drives a ToolbarModel through its public calls and checks the state it reports afterwards and
 * the notifications it sends. Each test starts from its own copy of the layout that editModel()
 * builds, so no test depends on another. Tests that check notifications attach a RecordingObserver
 * only once that layout exists, which keeps the set-up out of the log. Bands refer to tools by
 * name while the model holds each tool once, so several tests change one side and look at the
 * other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/ui/toolbar_model.h"

namespace vexa::ui {
namespace {

// Turns each callback into a short string, so that one vector comparison checks which calls came,
// how many and in what order. Only the name is kept: the log tells which item was reported, not
// which property changed.
class RecordingObserver : public ToolbarObserver {
 public:
  void toolChanged(const Tool& tool) override { events.push_back("tool " + tool.name); }
  void bandChanged(const Band& band) override { events.push_back("band " + band.name); }
  void structureChanged() override { events.push_back("structure"); }
  std::vector<std::string> events;
};

ToolbarModel editModel() {
  ToolbarModel model;
  // Tools go in before the bands, because addBand() refuses a band that names an unknown tool. The
  // tests rely on this spread: ID_Copy is in both bands, ID_Paste only in EditMenu, ID_rtIterVal
  // in neither.
  model.addTool({.name = "ID_Copy", .id = 20001, .caption = "&Copy"});
  model.addTool({.name = "ID_Paste", .id = 20002, .caption = "&Paste"});
  model.addTool({.name = "ID_rtIterVal", .id = 20003, .kind = ToolKind::Combo});
  model.addBand({.name = "EditMenu", .kind = BandKind::Menu, .caption = "Edit", .tools = {"ID_Copy", "ID_Paste"}});
  model.addBand({.name = "EditPopupMenu", .kind = BandKind::Popup, .caption = "Edit", .tools = {"ID_Copy"}});
  return model;
}

TEST(ToolbarModel, ToolInSeveralBandsIsOneTool) {
  ToolbarModel model = editModel();
  EXPECT_TRUE(model.setEnabled("ID_Copy", false));
  EXPECT_FALSE(model.tool("ID_Copy")->enabled);
  EXPECT_EQ(model.band("EditMenu")->tools[0], "ID_Copy");
  EXPECT_EQ(model.band("EditPopupMenu")->tools[0], "ID_Copy");
  EXPECT_TRUE(model.removeAllTools("EditPopupMenu"));
  EXPECT_TRUE(model.band("EditPopupMenu")->tools.empty());
  EXPECT_NE(model.tool("ID_Copy"), nullptr);  // still in the collection and in the other band
  EXPECT_EQ(model.band("EditMenu")->tools.size(), 2u);
}

TEST(ToolbarModel, UnknownOrTakenNamesChangeNothing) {
  ToolbarModel model = editModel();
  RecordingObserver observer;
  model.setObserver(&observer);
  EXPECT_FALSE(model.setEnabled("ID_Missing", false));
  EXPECT_FALSE(model.addTool({.name = "ID_Copy"}));
  EXPECT_FALSE(model.addTool({.name = ""}));
  EXPECT_FALSE(model.addBand({.name = "EditMenu"}));
  EXPECT_FALSE(model.addBand({.name = "Other", .tools = {"ID_Missing"}}));
  EXPECT_FALSE(model.insertTool("EditMenu", "ID_Missing"));
  EXPECT_FALSE(model.insertTool("NoBand", "ID_Copy"));
  // Both names exist here, but the popup does not hold ID_Paste, so removal depends on membership
  // in that band.
  EXPECT_FALSE(model.removeTool("EditPopupMenu", "ID_Paste"));
  EXPECT_FALSE(model.setBandVisible("NoBand", false));
  EXPECT_TRUE(observer.events.empty());
  EXPECT_EQ(model.tools().size(), 3u);
  EXPECT_EQ(model.bands().size(), 2u);
}

// Changes in a batch reach the observer at its end: one change of structure when there was any, else each tool
// changed (once, in the order of their first change), then each band changed; an inner batch ends nothing, and a
// batch that changed nothing tells nothing.
TEST(ToolbarModel, ABatchTellsItsChangesOnceAtItsEnd) {
  ToolbarModel model = editModel();
  RecordingObserver observer;
  model.setObserver(&observer);
  {
    // The batch needs a name: an unnamed temporary would be destroyed at the semicolon, before the
    // changes below.
    const ToolbarBatch batch(model);
    {
      const ToolbarBatch inner(model);
      EXPECT_TRUE(model.removeAllTools("EditPopupMenu"));
      EXPECT_TRUE(model.setCaption("ID_Copy", "C&opy"));
    }
    EXPECT_TRUE(model.insertTool("EditPopupMenu", "ID_Paste"));
    EXPECT_TRUE(model.setBandCaption("EditMenu", "Editing"));
    EXPECT_TRUE(model.setBandVisible("EditMenu", false));
    // The inner batch has already ended here, so the empty log shows that only the outer end
    // delivers.
    EXPECT_TRUE(observer.events.empty());
    EXPECT_EQ(model.band("EditPopupMenu")->tools, std::vector<std::string>{"ID_Paste"});  // the model changes at once
  }
  // Two edits of the tool lists merge into one "structure", which also covers the caption of
  // ID_Copy; the two edits of EditMenu give one band event.
  EXPECT_EQ(observer.events, (std::vector<std::string>{"structure", "band EditMenu"}));
  observer.events.clear();
  { const ToolbarBatch idle(model); }
  EXPECT_TRUE(observer.events.empty());
  {
    const ToolbarBatch batch(model);
    EXPECT_TRUE(model.setEnabled("ID_Paste", false));
    EXPECT_TRUE(model.setChecked("ID_Copy", true));
    // This second change of ID_Paste neither adds an event nor moves it behind ID_Copy.
    EXPECT_TRUE(model.setEnabled("ID_Paste", true));
    EXPECT_TRUE(model.setBandVisible("EditMenu", true));
  }
  EXPECT_EQ(observer.events, (std::vector<std::string>{"tool ID_Paste", "tool ID_Copy", "band EditMenu"}));
  observer.events.clear();
  EXPECT_TRUE(model.setEnabled("ID_Copy", false));
  EXPECT_EQ(observer.events, std::vector<std::string>{"tool ID_Copy"});
}

TEST(ToolbarModel, InsertAtPositionOrLast) {
  ToolbarModel model = editModel();
  EXPECT_TRUE(model.insertTool("EditPopupMenu", "ID_Paste", 0));
  // Position 99 is past the end of a list of two, so the tool is appended.
  EXPECT_TRUE(model.insertTool("EditPopupMenu", "ID_rtIterVal", 99));
  EXPECT_EQ(model.band("EditPopupMenu")->tools, (std::vector<std::string>{"ID_Paste", "ID_Copy", "ID_rtIterVal"}));
  EXPECT_EQ(model.bandIndex("EditPopupMenu"), 1);
  EXPECT_EQ(model.bandIndex("NoBand"), -1);
}

TEST(ToolbarModel, ComboTextAndListIndexFollowEachOther) {
  ToolbarModel model = editModel();
  EXPECT_TRUE(model.setList("ID_rtIterVal", {"10", "25", "50", "100", "250"}));
  EXPECT_TRUE(model.setText("ID_rtIterVal", "100"));
  EXPECT_EQ(model.tool("ID_rtIterVal")->listIndex, 3);
  EXPECT_TRUE(model.setText("ID_rtIterVal", "75"));  // typed, not in the list
  EXPECT_EQ(model.tool("ID_rtIterVal")->listIndex, -1);
  EXPECT_TRUE(model.setListIndex("ID_rtIterVal", 1));
  EXPECT_EQ(model.tool("ID_rtIterVal")->text, "25");
  // With five entries the accepted indexes are -1 to 4; a refused one leaves the text at "25".
  EXPECT_FALSE(model.setListIndex("ID_rtIterVal", 5));
  EXPECT_FALSE(model.setListIndex("ID_rtIterVal", -2));
  EXPECT_EQ(model.tool("ID_rtIterVal")->text, "25");
  // -1 is valid: it means no entry and clears the text.
  EXPECT_TRUE(model.setListIndex("ID_rtIterVal", -1));
  EXPECT_EQ(model.tool("ID_rtIterVal")->text, "");
  EXPECT_TRUE(model.setText("ID_rtIterVal", "50"));
  // "50" moves from index 2 in the old list to 1 in the new one, so a kept index would fail the
  // check.
  EXPECT_TRUE(model.setList("ID_rtIterVal", {"20", "50"}));  // a new list finds the text again
  EXPECT_EQ(model.tool("ID_rtIterVal")->listIndex, 1);
}

TEST(ToolbarModel, ObserverHearsEveryChange) {
  ToolbarModel model = editModel();
  RecordingObserver observer;
  model.setObserver(&observer);
  model.setChecked("ID_Copy", true);
  model.setBandDock("EditMenu", DockArea::Bottom, 40);
  // Putting a tool into a band is reported as a structure change, not as a change of that band.
  model.insertTool("EditPopupMenu", "ID_Paste");
  EXPECT_EQ(observer.events, (std::vector<std::string>{"tool ID_Copy", "band EditMenu", "structure"}));
}

TEST(ToolbarModel, ReplaceRefusesInconsistentLayouts) {
  ToolbarModel model = editModel();
  const std::vector<Tool> tools = {{.name = "A"}, {.name = "B"}};
  EXPECT_FALSE(model.replace({{.name = "Band", .tools = {"C"}}}, tools));           // unknown tool
  EXPECT_FALSE(model.replace({{.name = "Band"}, {.name = "Band"}}, tools));         // band twice
  EXPECT_FALSE(model.replace({{.name = "Band"}}, {{.name = "A"}, {.name = "A"}}));  // tool twice
  // Still the three tools of editModel(), not the two offered: a refused replacement leaves the
  // old layout whole.
  EXPECT_EQ(model.tools().size(), 3u);
  EXPECT_TRUE(model.replace({{.name = "Band", .tools = {"B", "A"}}}, tools));
  EXPECT_EQ(model.bands().size(), 1u);
  EXPECT_EQ(model.tool("ID_Copy"), nullptr);
}

}  // namespace
}  // namespace vexa::ui
