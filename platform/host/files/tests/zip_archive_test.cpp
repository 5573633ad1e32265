// Parts of a package as the zip reader expands them.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bad_file.h"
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

// A package of one part kept as it is (stored, not deflated), as other writers may leave small parts; the
// suite's own writer deflates every part.
void writeStoredZip(const std::filesystem::path& path, const std::string& name, const std::string& content) {
  zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(archive, nullptr);
  const zip_fileinfo info{};
  ASSERT_EQ(zipOpenNewFileInZip64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(archive, content.data(), unsigned(content.size())), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(archive), ZIP_OK);
  ASSERT_EQ(zipClose(archive, nullptr), ZIP_OK);
}

constexpr std::string_view kLocalHeader("PK\x03\x04", 4), kDirectoryEntry("PK\x01\x02", 4);

// The two-byte field at `offset` of every record that starts with `signature` set to `value`.
std::string withField(std::string zip, std::string_view signature, size_t offset, uint16_t value) {
  for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
    zip[at + offset] = char(value & 0xFF);
    zip[at + offset + 1] = char(value >> 8);
  }
  return zip;
}

TEST(ZipArchive, PartsAreFoundWithoutRegardToCaseAndStoredOnesAreReadAsTheyAre) {
  TempDir dir;
  writeBytes(dir / "book.zip", buildZip({{"xl/Workbook.xml", "<workbook/>"}, {"xl/styles.xml", "<styles/>"}}));
  const ZipReader zip(dir / "book.zip");
  EXPECT_TRUE(zip.contains("XL/workbook.XML"));
  EXPECT_EQ(zip.read("xl/workbook.xml"), "<workbook/>");
  EXPECT_EQ(zip.recordedSize("xl/workbook.xml"), 11u);
  EXPECT_FALSE(zip.contains("xl/workbook"));

  writeStoredZip(dir / "stored.zip", "mimetype", "application/vnd.oasis.opendocument.spreadsheet");
  EXPECT_EQ(ZipReader(dir / "stored.zip").read("mimetype"), "application/vnd.oasis.opendocument.spreadsheet");
}

// Parts that cannot be read whole and as they were written are refused, each with its fault.
TEST(ZipArchive, PartsThatCannotBeReadAsWrittenAreRefused) {
  TempDir dir;
  writeStoredZip(dir / "stored.zip", "part.xml", "<a>stored text</a>");
  const std::string stored = readBytes(dir / "stored.zip");
  std::string changed = stored;
  changed[changed.find("stored text")] = 'S';
  const std::string deflated = buildZip({{"part.xml", cellsText(1000)}});
  const struct {
    const char* what;
    std::string zip;
    std::string fault;
  } cases[] = {
      {"a stored part with a changed byte", changed, "damaged part part.xml in the zip archive (CRC error)"},
      {"an encrypted part", withField(withField(deflated, kLocalHeader, 6, 1), kDirectoryEntry, 8, 1),
       "cannot read part part.xml of the zip archive (it is encrypted)"},
      {"a part of another compression method",
       withField(withField(deflated, kLocalHeader, 8, 12), kDirectoryEntry, 10, 12),
       "(compression method 12 is not supported)"},
      {"a local header of another method than the directory's", withField(stored, kLocalHeader, 8, 8),
       "cannot open part part.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(dir / "book.zip", c.zip);
    try {
      ZipReader(dir / "book.zip").read("part.xml");
      ADD_FAILURE() << "read";
    } catch (const BadFile& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vexa::files::test
