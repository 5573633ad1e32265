/*
 * Checks that a toolbar model survives being saved to bytes or a file and loaded again, and that
 * bytes which do not hold up are refused with the model left as it was. Most tests start from the
 * one model built by fullModel, save it, and then either load the bytes as they are or change a
 * few at known offsets first. Those offsets follow from the order of its tools and bands, so a
 * change there must be carried into the tests. The file tests work in a folder of their own and
 * compare the files byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <vexa/win/temp_files.h>

#include "vexa/ui/toolbar_layout.h"

namespace vexa::ui {
namespace {

// A layout with every kind of band and tool and every field set.
ToolbarModel fullModel() {
  // The damage tests count on this content: the first tool's name has 11 characters, ID_rtIterVal
  // has the text "100" and list index 3, and the last band ends with ID_ProjectResults.
  ToolbarModel model;
  model.addTool({.name = "ID_VexaFile", .id = 20000, .caption = "&File", .subBand = "FileMenu"});
  // The tag is negative so that a loss of its sign would show.
  model.addTool({.name = "ID_VexaOpen",
                 .id = 20001,
                 .caption = "&Open",
                 .tip = "Open a saved simulation",
                 .picture = "open",
                 .tag = -1,
                 .shortcut = "Ctrl+O"});
  model.addTool({.name = "ID_rtOnOff",
                 .id = 20002,
                 .caption = "&Real-Time Results",
                 .enabled = false,
                 .checked = true,
                 .beginGroup = true});
  model.addTool({.name = "ID_ProjectResults", .id = 20003, .visible = false});
  model.addTool({.name = "ID_rtIterVal",
                 .id = 20004,
                 .kind = ToolKind::Combo,
                 .tip = "Set the interval between updates in iterations",
                 .text = "100",
                 .list = {"10", "25", "50", "100", "250"},
                 .listIndex = 3});
  model.addTool({.name = "ID_X1", .id = 20005, .kind = ToolKind::Edit, .caption = "Target X1", .text = "12.5"});
  // The caption ends in a two-byte UTF-8 character, so a length counted in characters instead of
  // bytes would cut it short.
  model.addTool({.name = "IterLabel", .id = 20006, .kind = ToolKind::Label, .caption = "Iterations \xC3\xBC"});
  model.addBand({.name = "VexaMenu", .kind = BandKind::MenuBar, .caption = "Menu Bar", .tools = {"ID_VexaFile"}});
  model.addBand({.name = "FileMenu", .kind = BandKind::Menu, .caption = "File", .tools = {"ID_VexaOpen"}});
  model.addBand({.name = "RealTimeToolbar",
                 .kind = BandKind::Toolbar,
                 .caption = "Real-Time Results",
                 .visible = false,
                 .dockArea = DockArea::Bottom,
                 .dockOffset = 120,
                 .width = 1000,
                 .tools = {"ID_rtOnOff", "ID_rtIterVal", "IterLabel", "ID_X1"}});
  model.addBand({.name = "EditPopupMenu",
                 .kind = BandKind::Popup,
                 .caption = "Edit",
                 .tools = {"ID_VexaOpen", "ID_ProjectResults"}});
  return model;
}

// Reads in binary mode so that no line ending is changed on the way. A file that cannot be opened
// gives an empty vector, not an error.
std::vector<std::byte> fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::transform(chars.begin(), chars.end(), bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
  return bytes;
}

// Gives each test a new private folder, removed with its content when the test ends, so no test
// finds the files of another.
class LayoutFiles : public ::testing::Test {
 protected:
  std::filesystem::path folder_ = win::createPrivateFolder(win::tempDirectory(), "vexa-layout-");
  ~LayoutFiles() override { std::filesystem::remove_all(folder_); }
};

TEST(ToolbarLayout, LoadedLayoutSavesToTheSameBytesAndState) {
  const ToolbarModel original = fullModel();
  const std::vector<std::byte> bytes = saveToolbarLayout(original);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(saveToolbarLayout(original), bytes);  // the same model, the same bytes

  ToolbarModel loaded;
  ASSERT_TRUE(loadToolbarLayout(loaded, bytes));
  EXPECT_EQ(saveToolbarLayout(loaded), bytes);
  // Equal bytes alone would not reveal a field that saving and loading both leave out, so the
  // fields are also checked one by one.
  const Tool* combo = loaded.tool("ID_rtIterVal");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->list, original.tool("ID_rtIterVal")->list);
  EXPECT_EQ(combo->listIndex, 3);
  EXPECT_EQ(combo->text, "100");
  const Tool* rt = loaded.tool("ID_rtOnOff");
  EXPECT_FALSE(rt->enabled);
  EXPECT_TRUE(rt->checked);
  EXPECT_TRUE(rt->beginGroup);
  EXPECT_FALSE(loaded.tool("ID_ProjectResults")->visible);
  EXPECT_EQ(loaded.tool("ID_VexaOpen")->picture, "open");
  EXPECT_EQ(loaded.tool("ID_VexaOpen")->tag, -1);
  EXPECT_EQ(loaded.tool("ID_VexaOpen")->shortcut, "Ctrl+O");
  EXPECT_EQ(loaded.tool("ID_VexaFile")->subBand, "FileMenu");
  EXPECT_EQ(loaded.tool("IterLabel")->caption, "Iterations \xC3\xBC");
  const Band* band = loaded.band("RealTimeToolbar");
  ASSERT_NE(band, nullptr);
  EXPECT_FALSE(band->visible);
  EXPECT_EQ(band->dockArea, DockArea::Bottom);
  EXPECT_EQ(band->dockOffset, 120);
  EXPECT_EQ(band->width, 1000);
  EXPECT_EQ(band->tools, original.band("RealTimeToolbar")->tools);
  // Bands keep the order in which they were added; this is the fourth, counted from 0.
  EXPECT_EQ(loaded.bandIndex("EditPopupMenu"), 3);
}

TEST(ToolbarLayout, HeadIsMagicAndVersion) {
  const std::vector<std::byte> bytes = saveToolbarLayout(ToolbarModel());
  // After the four letters come the version, the number of tools and the number of bands, two
  // bytes each with the low byte first. An empty model thus takes 4 + 2 + 2 + 2 = 10 bytes.
  const std::vector<std::byte> expected = {std::byte{'V'}, std::byte{'X'}, std::byte{'T'}, std::byte{'B'},
                                           std::byte{2},   std::byte{0},   std::byte{0},   std::byte{0},
                                           std::byte{0},   std::byte{0}};
  EXPECT_EQ(bytes, expected);
}

TEST(ToolbarLayout, DamagedBytesAreRefusedAndTheModelKept) {
  const std::vector<std::byte> good = saveToolbarLayout(fullModel());
  ToolbarModel model = fullModel();
  // This caption differs from the "&Open" in the bytes, so a refused load that had already changed
  // the tool would show at the end.
  model.setCaption("ID_VexaOpen", "kept");
  // Every shortened layout.
  for (std::size_t length = 0; length < good.size(); ++length) {
    ASSERT_FALSE(loadToolbarLayout(model, std::vector<std::byte>(good.begin(), good.begin() + length))) << length;
  }
  struct Case {
    const char* what;
    std::size_t offset;
    std::byte value;
  };
  // The offsets add up the magic (4), version (2), tool count (2), name length (2), name (11) and
  // id (4), which puts the first tool's kind at 25 and its flags at 26. In 0x17 the bit 0x10 is
  // the unknown one.
  const Case cases[] = {
      {"magic", 0, std::byte{'W'}},
      {"version", 4, std::byte{3}},
      {"tool kind", 4 + 2 + 2 + 2 + 11 + 4, std::byte{4}},            // the first tool's kind
      {"unknown flag", 4 + 2 + 2 + 2 + 11 + 4 + 1, std::byte{0x17}},  // the first tool's flags
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one byte is wrong and the refusal can have no
    // other cause.
    std::vector<std::byte> bad = good;
    bad[c.offset] = c.value;
    EXPECT_FALSE(loadToolbarLayout(model, bad)) << c.what;
  }
  std::vector<std::byte> trailing = good;
  trailing.push_back(std::byte{0});
  EXPECT_FALSE(loadToolbarLayout(model, trailing));
  EXPECT_EQ(model.tool("ID_VexaOpen")->caption, "kept");
}

// A layout saved before tools had a tag and a shortcut (a user's file from an earlier version) still loads.
TEST(ToolbarLayout, AVersion1LayoutLoadsWithoutTagsOrShortcuts) {
  // The bytes are put together by hand because saving writes version 2.
  std::vector<std::byte> bytes;
  const auto u8 = [&bytes](int value) { bytes.push_back(static_cast<std::byte>(value)); };
  // A text is its length in two bytes and then its characters. The high byte is fixed at 0, so
  // this helper holds only for texts shorter than 256 bytes.
  const auto text = [&](const std::string& value) {
    u8(static_cast<int>(value.size()));
    u8(0);
    for (char c : value) u8(c);
  };
  for (char c : std::string("VXTB")) u8(c);
  u8(1), u8(0);  // version 1
  u8(1), u8(0);  // one tool
  text("Save");
  for (int i = 0; i < 4; ++i) u8(i == 0 ? 7 : 0);  // id 7
  u8(0), u8(5);                                    // a button, enabled and visible
  for (const char* field : {"&Save", "", "", "", ""}) text(field);
  for (int i = 0; i < 4; ++i) u8(0xFF);  // list index -1
  u8(0), u8(0);                          // no list
  u8(1), u8(0);                          // one band
  text("Standard");
  u8(1);
  text("Standard");
  u8(1), u8(0);
  for (int i = 0; i < 8; ++i) u8(0);  // dock offset, width
  u8(1), u8(0);
  text("Save");

  ToolbarModel model;
  ASSERT_TRUE(loadToolbarLayout(model, bytes));
  ASSERT_NE(model.tool("Save"), nullptr);
  EXPECT_EQ(model.tool("Save")->id, 7);
  // Fields that version 1 does not hold come out as 0 and empty.
  EXPECT_EQ(model.tool("Save")->tag, 0);
  EXPECT_EQ(model.tool("Save")->shortcut, "");
  EXPECT_EQ(model.band("Standard")->tools, std::vector<std::string>{"Save"});
  bytes.push_back(std::byte{0});
  EXPECT_FALSE(loadToolbarLayout(model, bytes)) << "trailing bytes";
}

TEST(ToolbarLayout, InconsistentContentIsRefused) {
  ToolbarModel model = fullModel();
  std::vector<std::byte> bytes = saveToolbarLayout(model);
  // The list index of ID_rtIterVal (3) set past its list of 5 entries: find "100" then the index behind it.
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The pattern is the length 3 in two bytes and then "100", which is the tool's text. The list
  // has an entry "100" too, but it lies behind the index, so the first match is the right one. The
  // explicit size 5 keeps the zero byte in the string.
  const std::size_t at =
      text.find(std::string("\x03\x00"
                            "100",
                            5));
  ASSERT_NE(at, std::string::npos);
  std::vector<std::byte> bad = bytes;
  // The index starts right behind the 5 bytes matched, low byte first. The list's entries are 0 to
  // 4, so 5 is the first value out of range.
  bad[at + 5] = std::byte{5};
  EXPECT_FALSE(loadToolbarLayout(model, bad));
  // A band naming a tool that is not there: rename the last tool name of the last band.
  bad = bytes;
  // The length of the name stays the same, so the layout can still be read to its end and only the
  // reference is broken.
  bad[bad.size() - 1] = std::byte{'Z'};  // "ID_ProjectResults" -> "ID_ProjectResultZ"
  EXPECT_FALSE(loadToolbarLayout(model, bad));
}

TEST_F(LayoutFiles, FileRoundTripIsByteForByte) {
  const std::filesystem::path file = folder_ / "UsrResTB.LYT";
  ASSERT_TRUE(saveToolbarLayoutFile(fullModel(), file));
  ToolbarModel loaded;
  ASSERT_TRUE(loadToolbarLayoutFile(loaded, file));
  const std::filesystem::path again = folder_ / "again.LYT";
  ASSERT_TRUE(saveToolbarLayoutFile(loaded, again));
  EXPECT_EQ(fileBytes(file), fileBytes(again));
  // Ties the file to the bytes in memory: it holds the layout and nothing else.
  EXPECT_EQ(fileBytes(file), saveToolbarLayout(fullModel()));
}

TEST_F(LayoutFiles, MissingDamagedOrOversizedFilesAreRefused) {
  ToolbarModel model = fullModel();
  EXPECT_FALSE(loadToolbarLayoutFile(model, folder_ / "missing.LYT"));
  const std::filesystem::path damaged = folder_ / "damaged.LYT";
  // The magic is right here, so the refusal comes from what follows it: the space and the "g"
  // stand where the version is read.
  std::ofstream(damaged) << "VXTB garbage";
  EXPECT_FALSE(loadToolbarLayoutFile(model, damaged));
  const std::filesystem::path huge = folder_ / "huge.LYT";
  {
    // The block closes the stream, so the whole file is on disk before it is loaded.
    std::vector<std::byte> bytes = saveToolbarLayout(model);
    std::ofstream out(huge, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This many zeros behind a good layout put the file over the limit, whatever the layout's own
    // size.
    out << std::string(kMaxToolbarLayoutBytes, '\0');
  }
  EXPECT_FALSE(loadToolbarLayoutFile(model, huge));
  EXPECT_EQ(saveToolbarLayout(model), saveToolbarLayout(fullModel()));
}

TEST_F(LayoutFiles, FailedSaveKeepsTheOldFile) {
  const std::filesystem::path file = folder_ / "UsrResTB.LYT";
  ASSERT_TRUE(saveToolbarLayoutFile(fullModel(), file));
  const std::vector<std::byte> before = fileBytes(file);
  ToolbarModel tooLong;
  // A text's length has two bytes, so 65535 is the most it can say and 70000 does not fit. Saving
  // then gives no bytes at all, and the file save must fail without touching the file already
  // there.
  tooLong.addTool({.name = "ID_Long", .caption = std::string(70000, 'x')});  // does not fit a text field
  EXPECT_TRUE(saveToolbarLayout(tooLong).empty());
  EXPECT_FALSE(saveToolbarLayoutFile(tooLong, file));
  EXPECT_EQ(fileBytes(file), before);
  // Saving does not create a missing folder; it fails.
  EXPECT_FALSE(saveToolbarLayoutFile(fullModel(), folder_ / "no-such-folder" / "x.LYT"));
}

}  // namespace
}  // namespace vexa::ui
