// Clipboard text: pieces collected as given and handed over as one text.
#include "clipboard_collector.h"

#include "functionlist_fixture.h"

namespace vxk::functionlist {
namespace {

struct Handed {
  int32_t window = 0;
  std::string text;
  int calls = 0;
};

TEST(ClipboardCollector, HandsOverTheConcatenatedPiecesAndStartsAgain) {
  Handed handed;
  bool accept = true;
  ClipboardWriter previous = SetClipboardWriter([&](int32_t window, std::string_view text) {
    handed = {window, std::string(text), handed.calls + 1};
    return accept;
  });
  ClipboardCollector collector;
  EXPECT_TRUE(collector.append("Mean\t"));
  EXPECT_TRUE(collector.append("12.5\r\n"));
  EXPECT_EQ(collector.capacity(), ClipboardCollector::kGrowth);
  EXPECT_TRUE(collector.handOver(77));
  EXPECT_EQ(handed.window, 77);
  EXPECT_EQ(handed.text, "Mean\t12.5\r\n");
  EXPECT_TRUE(collector.empty());

  // The reserve grows in steps of 16,384 bytes and always keeps room for the zero byte.
  EXPECT_TRUE(collector.append(std::string(ClipboardCollector::kGrowth, 'x')));
  EXPECT_EQ(collector.capacity(), 2 * ClipboardCollector::kGrowth);
  accept = false;
  EXPECT_FALSE(collector.handOver(1));
  EXPECT_TRUE(collector.empty());

  SetClipboardWriter(std::move(previous));
  EXPECT_TRUE(collector.append("a"));
  SetClipboardWriter({});
  EXPECT_FALSE(collector.handOver(1));  // no clipboard in this process
  EXPECT_EQ(handed.calls, 2);
}

}  // namespace
}  // namespace vxk::functionlist

namespace vxk::testing {
namespace {

TEST_F(FunctionListTest, ClipboardTextIsCollectedInTheInstance) {
  EXPECT_EQ(api().saveStringsForClipboard(kHandle, 0, "a\t", 0), 0);
  EXPECT_EQ(api().saveStringsForClipboard(kHandle, 0, "b\r\n", 0), 0);
  EXPECT_EQ(state_->clipboardBlock, 1);
  EXPECT_EQ(state_->clipboardLength, 5);
  EXPECT_EQ(state_->clipboardCapacity, 16384);
  EXPECT_EQ(api().saveStringsForClipboard(kHandle, 7, "ignored", 0), 0);
  EXPECT_EQ(state_->clipboardLength, 5);
  // The engine library in a test process has no clipboard: the text is discarded.
  EXPECT_EQ(api().saveStringsForClipboard(kHandle, 1, "not appended", 0), 1);
  EXPECT_EQ(state_->clipboardBlock, 0);
  EXPECT_EQ(state_->clipboardLength, 0);
  EXPECT_EQ(state_->clipboardCapacity, 0);
}

}  // namespace
}  // namespace vxk::testing
