// Parts of a package as the zip reader expands them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "test_support.h"
#include "vexa/win/testing.h"
#include "zip_archive.h"

namespace vexa::files::test {
namespace {

std::string cellsText(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i)
    text += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></c>";
  return text;
}

// Parts whose compressed bytes come in one piece or many, deflated into blocks of every kind, expand whole.
TEST(ZipArchive, PartsExpandWholeHoweverTheirCompressedBytesCome) {
  std::string noise(3u << 20, '\0');
  uint64_t state = 88172645463325252ull;
  for (char& c : noise) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    c = char(state);
  }
  const struct {
    const char* what;
    std::string text;
  } parts[] = {
      {"a few bytes", "<a/>"},
      {"cells over many pieces of compressed bytes", cellsText(4u << 20)},
      {"one byte repeated (a few kilobytes compressed)", std::string(8u << 20, 'x')},
      {"noise (stored blocks)", noise},
      {"nothing", ""},
  };
  TempDir dir;
  for (const auto& part : parts) {
    SCOPED_TRACE(part.what);
    writeBytes(dir / "book.zip", buildZip({{"part.xml", part.text}}));
    EXPECT_EQ(ZipReader(dir / "book.zip").read("part.xml"), part.text);
  }
}

// The compiled formulas are plain SSE code: a read of a workbook must not leave them running at a fraction
// of their speed (the expanding of a part and its checksum use the widest vector registers there are).
TEST(ZipArchive, AnExpandedPartLeavesTheVectorRegistersAsPlainCodeNeedsThem) {
  const std::string text = cellsText(1u << 20);
  TempDir dir;
  writeBytes(dir / "book.zip", buildZip({{"part.xml", text}}));
  const ZipReader zip(dir / "book.zip");
  const std::string read = zip.read("part.xml");
  const std::optional<bool> inUse = win::testing::upperVectorHalvesInUse();
  EXPECT_FALSE(inUse.value_or(false));
  EXPECT_EQ(read, text);
}

}  // namespace
}  // namespace vexa::files::test
