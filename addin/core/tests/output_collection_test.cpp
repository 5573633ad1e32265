// Output collection after a recalculation: outputs merged into blocks of adjacent cells, one read per
// block, unusable values stored as the error marker and reported once, and the address road's batches.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <map>

#include <string>
#include <vector>

#include "addin_fixture.h"
#include "exports.h"
#include "output_collection.h"
#include "run_state.h"

namespace kestra::testing {
namespace {

// Plays the host and the engine for the collection code: setOutputs gives the engine its output
// addresses, the host handlers turn them into references and serve block values from blockValues_,
// and newLog shows what the engine was sent.
class OutputCollectionTest : public AddinTest {
 protected:
  OutputCollectionTest() {
    useEngine(FakeEngine::Complete);
    xlAutoOpen();
    // TEXTREF of "'[B]S<sheet>'!$<column><row>" gives that cell; coercing a reference to one keeps it.
    host_.answer(xlfTextref, [this](const HostCall& call, XLOPER* r) {
      // For "'[B]S2'!$C$5" the sheet number starts two characters after the bracket, the column
      // letter two after the '!' and the row four after it, giving sheet 2, column 2, row 4. Only
      // single-letter columns can be read this way.
      const std::string& text = call.arguments[0];
      const std::size_t bang = text.rfind('!');
      const uint32_t sheet = static_cast<uint32_t>(std::stoul(text.substr(text.find(']') + 2)));
      const uint8_t column = static_cast<uint8_t>(text[bang + 2] - 'A');
      const uint16_t row = static_cast<uint16_t>(std::stoul(text.substr(bang + 4)) - 1);
      *r = host_.reference(sheet, row, column, row, column);
    });
    host_.answer(xlCoerce, [this](const HostCall& call, XLOPER* r) {
      // 8 is xltypeRef, a request for the reference itself. Other coercions ask for values and are
      // looked up by the reference's text; without an entry the result is left untouched.
      if (call.arguments.size() == 2 && call.arguments[1] == "int:8") {
        const std::string& ref = call.arguments[0];
        unsigned sheet, r1, c1, r2, c2;
        std::sscanf(ref.c_str(), "ref:%u!%u,%u:%u,%u", &sheet, &r1, &c1, &r2, &c2);
        *r = host_.reference(sheet, uint16_t(r1), uint8_t(c1), uint16_t(r2), uint8_t(c2));
      } else if (auto found = blockValues_.find(call.arguments[0]); found != blockValues_.end()) {
        *r = found->second;
      }
    });
  }

  void setOutputs(const std::vector<std::string>& addresses) {
    // RTLD_NOLOAD returns a handle only to a library already in the process, so the outputs are
    // set in the loaded engine and not in a fresh copy with its own state.
    void* engine = dlopen((systemFolder_ / "VXKLIB32.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto set = reinterpret_cast<void (*)(const char* const*, int32_t)>(dlsym(engine, "FakeEngineSetOutputs"));
    std::vector<const char*> texts;
    for (const std::string& a : addresses) texts.push_back(a.c_str());
    set(texts.data(), static_cast<int32_t>(texts.size()));
    // This gives back the reference that dlopen added; the engine stays loaded through the handle
    // that was there before.
    dlclose(engine);
  }
  // What the engine logged since the last call.
  std::string newLog() {
    const std::string all = engineLog();
    std::string fresh = all.substr(logMark_);
    // Moving the mark to the end makes each call return only new entries. Tests also call it and
    // drop the result, to skip what the set-up logged.
    logMark_ = all.size();
    return fresh;
  }

  // Keyed by the block's reference text, sheet!row,column:row,column with rows and columns from
  // zero: A1:A3 on sheet 1 is "ref:1!0,0:2,0".
  std::map<std::string, XLOPER> blockValues_;
  std::size_t logMark_ = 0;
};

// The row is as the sheet shows it, from 1; the TEXTREF handler takes the 1 off again.
std::string Cell(int sheet, char column, int row) {
  return "'[B]S" + std::to_string(sheet) + "'!$" + std::string(1, column) + "$" + std::to_string(row);
}

struct BlockCase {
  const char* what;
  std::vector<std::string> outputs;
  std::vector<OutputBlock> blocks;
};

TEST_F(OutputCollectionTest, AdjacentOutputsMergeIntoBlocksInOutputOrder) {
  // 300 adjacent cells are more than one block takes, so this column has to be split.
  std::vector<std::string> column300;
  for (int row = 1; row <= 300; ++row) column300.push_back(Cell(1, 'C', row));
  // Each block lists sheet, first cell, last cell and count, with a cell packed as row * 65536 +
  // column, so B2 is 65537. Only an output that directly continues the block joins it: A2 followed
  // by A1 stays two blocks. A block ends at 256 cells, which leaves C257 to C300, 44 cells, for
  // the second.
  const BlockCase cases[] = {
      {"a column", {Cell(1, 'A', 1), Cell(1, 'A', 2), Cell(1, 'A', 3)}, {{1, 0, 2 * 65536, 3}}},
      {"a row with a gap", {Cell(1, 'A', 1), Cell(1, 'B', 1), Cell(1, 'D', 1)}, {{1, 0, 1, 2}, {1, 3, 3, 1}}},
      {"a diagonal", {Cell(1, 'A', 1), Cell(1, 'B', 2)}, {{1, 0, 0, 1}, {1, 65537, 65537, 1}}},
      {"two sheets", {Cell(1, 'A', 1), Cell(2, 'A', 2)}, {{1, 0, 0, 1}, {2, 65536, 65536, 1}}},
      {"out of order", {Cell(1, 'A', 2), Cell(1, 'A', 1)}, {{1, 65536, 65536, 1}, {1, 0, 0, 1}}},
      {"300 in a column", column300, {{1, 2, 255 * 65536 + 2, 256}, {1, 256 * 65536 + 2, 299 * 65536 + 2, 44}}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    setOutputs(c.outputs);
    ASSERT_EQ(PrepareOutputBlocks(), 0);
    const std::vector<OutputBlock>& blocks = OutputBlockList();
    // Stops the test on a different count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(blocks.size(), c.blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].sheetId, c.blocks[i].sheetId);
      EXPECT_EQ(blocks[i].firstCell, c.blocks[i].firstCell);
      EXPECT_EQ(blocks[i].lastCell, c.blocks[i].lastCell);
      EXPECT_EQ(blocks[i].count, c.blocks[i].count);
    }
  }
}

TEST_F(OutputCollectionTest, UnusableValuesAreStoredAsTheMarkerAndTheFirstIsReported) {
  // A1 to A3 form one block and C5 another, while the output indexes run on across both, from 0 to
  // 3.
  setOutputs({Cell(1, 'A', 1), Cell(1, 'A', 2), Cell(1, 'A', 3), Cell(1, 'C', 5)});
  ASSERT_EQ(PrepareOutputBlocks(), 0);
  XLOPER seven{}, big{}, three{};
  seven.xltype = big.xltype = three.xltype = xltypeNum;
  seven.val.num = 7;
  // The largest float is about 3.4e38, so this value fits a double but can't be stored as a float.
  big.val.num = 4e38;  // beyond a float
  three.val.num = 3;
  blockValues_["ref:1!0,0:2,0"] = host_.array({seven, host_.text("n/a"), big});
  blockValues_["ref:1!4,2:4,2"] = three;
  kestra::Run().driverSimulation = 1;
  kestra::Run().driverIteration = 9;
  newLog();

  EXPECT_EQ(CollectOutputsByBlock(), 0);
  EXPECT_EQ(newLog(), "PutIteration(1,1,0,9:7,E,E,3);");
  EXPECT_TRUE(OutputError().flag);
  // The text in A2 (index 1) and the oversized number in A3 (index 2) both become E; the report
  // keeps the first.
  EXPECT_EQ(OutputError().index, 1);
  EXPECT_NE(OutputError().text.find("A1:"), std::string::npos) << OutputError().text;

  // A block whose answer has the wrong size is all markers, reported at its start; the next collection
  // starts a fresh report.
  blockValues_["ref:1!0,0:2,0"] = host_.array({seven});
  blockValues_["ref:1!4,2:4,2"] = three;
  EXPECT_EQ(CollectOutputsByBlock(), 0);
  // One value came back for three cells. None of the block is used, not even the 7, while the
  // block at C5 is still read as usual.
  EXPECT_EQ(newLog(), "PutIteration(1,1,0,9:E,E,E,3);");
  // The earlier report stood at index 1; 0 shows that it was replaced and not kept as the first
  // ever seen.
  EXPECT_EQ(OutputError().index, 0);

  // A save the engine refuses comes back as its status, with the values still read and reported.
  blockValues_["ref:1!0,0:2,0"] = host_.array({seven, host_.text("n/a"), big});
  // The fake engine answers a save for this iteration number with status 8, which the collection
  // passes on.
  kestra::Run().driverIteration = 1000;
  EXPECT_EQ(CollectOutputsByBlock(), 8);
  EXPECT_EQ(newLog(), "PutIteration(1,1,0,1000:7,E,E,3);");
  EXPECT_TRUE(OutputError().flag);
  EXPECT_EQ(OutputError().index, 1);
}

TEST_F(OutputCollectionTest, TheAddressRoadSendsBatchesOf250) {
  host_.answer(xlfEvaluate, [](const HostCall&, XLOPER* r) {
    r->xltype = xltypeNum;
    r->val.num = 1;
  });
  // Replaces the fixture's handler, so on this road each coercion gives the number 1 and
  // blockValues_ plays no part.
  host_.answer(xlCoerce, [](const HostCall&, XLOPER* r) {
    r->xltype = xltypeNum;
    r->val.num = 1;
  });
  // 600 addresses make two full batches of 250 and a last one of 100. They are all the same cell,
  // and repeats are still sent one by one.
  OutputAddressList().assign(600, "'[B]S1'!$A$1");
  newLog();
  EXPECT_EQ(CollectOutputsByAddress(), 0);
  EXPECT_EQ(newLog(), "StartOutput;OutputRange(250);OutputRange(250);OutputRange(100);EndOutput;");
  EXPECT_FALSE(OutputError().flag);

  // With no addresses the engine still gets the opening and closing calls, but no OutputRange
  // between them.
  OutputAddressList().clear();
  EXPECT_EQ(CollectOutputsByAddress(), 0);
  EXPECT_EQ(newLog(), "StartOutput;EndOutput;");
}

}  // namespace
}  // namespace kestra::testing
