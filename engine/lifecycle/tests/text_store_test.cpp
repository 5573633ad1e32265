// Texts between processes: the string store, the function value, the cell-contents queue, fixed fields.
#include <cstring>
#include <string>
#include <vector>

#include "engine_core_stand_in.h"
#include "vxk/lifecycle.h"

namespace vxk::testing {
namespace {

using TextStore = InProcessEngineTest;

// Mode 1 stores, mode 2 reports the stored length and mode 0 copies out. A mode outside these,
// such as 5, gives 0 and leaves the buffer alone.
TEST_F(TextStore, SaveStringStoresReportsAndCopies) {
  char abc[] = "abc";
  EXPECT_EQ(VXK4_SaveString(0, 2, nullptr), 0);
  // Filled beforehand, so the empty result proves that a zero is written even when nothing has
  // been stored yet.
  char empty[4] = "xyz";
  EXPECT_EQ(VXK4_SaveString(0, 0, empty), 0);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(VXK4_SaveString(0, 1, abc), 3);
  EXPECT_EQ(VXK4_SaveString(0, 2, nullptr), 3);
  char out[8];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(VXK4_SaveString(0, 0, out), 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(VXK4_SaveString(0, 5, out), 0);
}

// Texts of 65,536 characters and more are stored whole (their length is not cut to 16 bits).
TEST_F(TextStore, SaveStringTakesLongTexts) {
  // With a 16-bit length, 65,536 would come back as 0 and 70,000 as 4,464; 65,535 is the last
  // length that such a cut would leave intact.
  for (std::size_t length : {65535u, 65536u, 70000u, 200000u}) {
    std::string text(length, 'q');
    // A different last character makes a lost or shifted tail visible in the comparison.
    text.back() = 'z';
    EXPECT_EQ(VXK_SaveString(1, text.data()), static_cast<int32_t>(length));
    // Asserted rather than expected, because the copy below writes as many bytes as the store
    // holds into a buffer sized from this length.
    ASSERT_EQ(VXK_SaveString(2, nullptr), static_cast<int32_t>(length));
    std::vector<char> out(length + 1, 'x');
    EXPECT_EQ(VXK_SaveString(0, out.data()), static_cast<int32_t>(length));
    EXPECT_EQ(std::string(out.data()), text);
  }
}

TEST_F(TextStore, FunctionValueCopiesUpToTheBuffer) {
  char out[10];
  EXPECT_EQ(VXK4_GetFunctionValue(0, out, 10), 0);  // nothing stored
  VXK4_SetFunctionValue(0, "abcd");
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(VXK4_GetFunctionValue(0, out, 3), 3);
  EXPECT_EQ(std::string(out, 4), "abcx");  // no terminating zero when the buffer is full
  EXPECT_EQ(VXK4_GetFunctionValue(0, out, 10), 4);
  EXPECT_STREQ(out, "abcd");
  EXPECT_EQ(VXK4_GetFunctionValue(0, out, 0), 0);
  // Null stores an empty text, which is not the same as storing nothing: the next read must
  // overwrite the "abcd" left in the buffer with a zero, whereas a read with nothing stored leaves
  // the buffer as it is.
  VXK4_SetFunctionValue(0, nullptr);
  EXPECT_EQ(VXK4_GetFunctionValue(0, out, 10), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(TextStore, CellQueueHandsOutTextsInOrder) {
  char out[64];
  EXPECT_EQ(VXK4_GetCellContents(0, -2, out), -3);  // never started
  ASSERT_EQ(VXK4_GetCellContents(0, 1, nullptr), 0);
  char first[] = "=A1+1", second[] = "text";
  ASSERT_EQ(VXK4_GetCellContents(0, 0, first), 0);
  ASSERT_EQ(VXK4_GetCellContents(0, 0, second), 0);
  EXPECT_EQ(VXK4_GetCellContents(0, -2, out), -2);  // not complete yet
  VXK4_GetCellContents(0, -1, nullptr);
  // The queue ends a text with a space and no zero, so the buffer is cleared before each read to
  // make it a proper string.
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(VXK4_GetCellContents(0, -2, out), 0);
  EXPECT_EQ(std::string(out), "=A1+1 ");
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(VXK4_GetCellContents(0, -2, out), 0);
  EXPECT_EQ(std::string(out), "text ");
  // The first read past the last text gives -1 and resets the queue, which is why the next one
  // gives -3, as for a queue never started.
  EXPECT_EQ(VXK4_GetCellContents(0, -2, out), -1);
  EXPECT_EQ(VXK4_GetCellContents(0, -2, out), -3);
  EXPECT_EQ(state().cellQueueBlock, 0u);
}

// Ten texts of 5,000 characters take 5,001 bytes each with their zeros. Three blocks hold 49,152
// bytes, too few for 50,010, so a fourth is needed.
TEST_F(TextStore, CellQueueGrowsPastItsFirstBlock) {
  ASSERT_EQ(VXK4_GetCellContents(0, 1, nullptr), 0);
  std::string text(5000, 'c');
  for (int i = 0; i < 10; ++i) ASSERT_EQ(VXK_GetCellContents(0, text.data()), 0);
  EXPECT_EQ(state().cellQueueCapacity, 4 * 16384);  // 50,010 bytes in blocks of 16,384
  VXK_GetCellContents(-1, nullptr);
  std::vector<char> out(6000);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(VXK_GetCellContents(-2, out.data()), 0);
    ASSERT_EQ(std::string(out.data(), 5001), text + " ");
  }
  EXPECT_EQ(VXK_GetCellContents(-2, out.data()), -1);
}

TEST_F(TextStore, FixedTextFieldsKeepTheirBounds) {
  std::string longText(600, 'e');
  // The return value counts the terminating zero: 512 characters kept plus 1.
  EXPECT_EQ(VXK4_123OutCellErr(0, 0, longText.data()), 513);  // cut to the 512 the field holds
  char out[600];
  EXPECT_EQ(VXK4_123OutCellErr(0, 65535, out), 0);
  EXPECT_EQ(std::strlen(out), 512u);
  char message[] = "Matrix B2:D4 repaired";
  VXK4_CorrmatMessage(0, 1, message);
  VXK4_CorrmatMessage(0, 2, out);
  EXPECT_STREQ(out, message);
  // Mode 0 clears the message and needs no text, so null is accepted here.
  VXK4_CorrmatMessage(0, 0, nullptr);
  VXK4_CorrmatMessage(0, 2, out);
  EXPECT_STREQ(out, "");

  char book[] = "/books/model.xlsx";
  // The modes run opposite ways in these two calls: for the file name 1 stores and 0 reads, for
  // the fit data 0 stores and 1 reads.
  VXK4_123FileName(1, book);
  VXK_123FileName(0, out);
  EXPECT_STREQ(out, book);
  char a[] = "fit A", b[] = "fit B", outB[16] = "";
  VXK4_SetGetVexaFitCellData(0, a, b);
  // A null in one position skips that text, so the second can be read alone.
  VXK4_SetGetVexaFitCellData(1, nullptr, outB);
  EXPECT_STREQ(outB, "fit B");

  std::strcpy(state().tempFileName, "/tmp/~VXK1234.TMP");
  char second[8] = "x";
  VXK_GetTempFileNames(out, second);
  EXPECT_STREQ(out, "/tmp/~VXK1234.TMP");
  EXPECT_STREQ(second, "");
}

}  // namespace
}  // namespace vxk::testing
