// Zip archives as other programs write packages: deflated and stored parts, Zip64 records, a comment after
// the end record; and the parts that must be refused rather than read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "bad_file.h"
#include "test_support.h"
#include "zip_archive.h"

namespace vexa::files::test {
namespace {

void put16(std::string& out, uint32_t value) {
  out += char(value & 0xFF);
  out += char((value >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void put64(std::string& out, uint64_t value) {
  put32(out, uint32_t(value));
  put32(out, uint32_t(value >> 32));
}

struct StoredPart {
  std::string name;
  std::string content;
  uint16_t flags = 0;
  uint16_t method = 0;  // written as given; the bytes are the content as it stands
  uint32_t crcChange = 0;
};

// An archive of stored parts written field by field. With `zip64`, every size and offset of the central
// directory and the end record is in the Zip64 records, as writers that stream their parts leave them.
std::string handMadeZip(const std::vector<StoredPart>& parts, bool zip64 = false, const std::string& comment = "") {
  std::string archive, directory;
  for (const StoredPart& part : parts) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(part.content.data()),
                                        uInt(part.content.size()))) ^ part.crcChange;
    const uint64_t offset = archive.size();
    archive += std::string("PK\x03\x04", 4);
    put16(archive, 20);
    put16(archive, part.flags);
    put16(archive, part.method);
    put32(archive, 0);  // time and date
    put32(archive, crc);
    put32(archive, uint32_t(part.content.size()));
    put32(archive, uint32_t(part.content.size()));
    put16(archive, uint32_t(part.name.size()));
    put16(archive, 0);
    archive += part.name + part.content;

    std::string extra;
    if (zip64) {
      put16(extra, 1);
      put16(extra, 24);
      put64(extra, part.content.size());
      put64(extra, part.content.size());
      put64(extra, offset);
    }
    const uint32_t inZip64 = 0xFFFFFFFF;
    directory += std::string("PK\x01\x02", 4);
    put16(directory, 45);
    put16(directory, 20);
    put16(directory, part.flags);
    put16(directory, part.method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, zip64 ? inZip64 : uint32_t(part.content.size()));
    put32(directory, zip64 ? inZip64 : uint32_t(part.content.size()));
    put16(directory, uint32_t(part.name.size()));
    put16(directory, uint32_t(extra.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, zip64 ? inZip64 : uint32_t(offset));
    directory += part.name + extra;
  }
  const uint64_t directoryOffset = archive.size();
  archive += directory;
  if (zip64) {
    const uint64_t recordOffset = archive.size();
    archive += std::string("PK\x06\x06", 4);
    put64(archive, 44);
    put16(archive, 45);
    put16(archive, 45);
    put32(archive, 0);
    put32(archive, 0);
    put64(archive, parts.size());
    put64(archive, parts.size());
    put64(archive, directory.size());
    put64(archive, directoryOffset);
    archive += std::string("PK\x06\x07", 4);
    put32(archive, 0);
    put64(archive, recordOffset);
    put32(archive, 1);
  }
  archive += std::string("PK\x05\x06", 4);
  put32(archive, 0);
  put16(archive, zip64 ? 0xFFFF : uint32_t(parts.size()));
  put16(archive, zip64 ? 0xFFFF : uint32_t(parts.size()));
  put32(archive, zip64 ? 0xFFFFFFFF : uint32_t(directory.size()));
  put32(archive, zip64 ? 0xFFFFFFFF : uint32_t(directoryOffset));
  put16(archive, uint32_t(comment.size()));
  return archive + comment;
}

TEST(ZipArchive, PartsBuiltHereReadBackByNameWithoutCaseAndAsTheyExpand) {
  // Several pieces of expansion: text that deflates well, and bytes that do not.
  std::string large;
  uint32_t state = 1;
  for (int k = 0; k < 3'000'000; ++k) large += k % 2 ? char('a' + k % 7) : char((state = state * 1103515245 + 12345) >> 24);
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/Workbook.xml", "<workbook/>"}, {"empty", ""}, {"xl/media/large.bin", large}};
  TempDir dir;
  writeBytes(dir / "built.zip", buildZip(parts));
  ZipReader zip(dir / "built.zip");
  EXPECT_TRUE(zip.contains("XL/WORKBOOK.XML"));
  EXPECT_EQ(zip.read("xl/workbook.xml"), "<workbook/>");
  EXPECT_EQ(zip.read("EMPTY"), "");
  EXPECT_EQ(zip.tryRead("xl/missing.xml"), std::nullopt);
  std::vector<size_t> seen;
  const std::string read = zip.read("xl/media/large.bin", [&](std::string_view soFar) {
    EXPECT_EQ(soFar, std::string_view(large).substr(0, soFar.size()));
    seen.push_back(soFar.size());
  });
  EXPECT_EQ(read, large);
  EXPECT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(ZipArchive, StoredPartsZip64RecordsAndACommentAreRead) {
  const std::vector<StoredPart> parts = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                         {"content.xml", std::string(70'000, 'x')}};
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"plain", handMadeZip(parts)}, Case{"zip64", handMadeZip(parts, true)},
                        Case{"comment", handMadeZip(parts, false, "PK\x05\x06, the end record's signature, well before the end")},
                        Case{"zip64 and comment", handMadeZip(parts, true, "a comment")}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir / "hand.zip", c.bytes);
    ZipReader zip(dir / "hand.zip");
    EXPECT_EQ(zip.read("mimetype"), parts[0].content);
    EXPECT_EQ(zip.read("content.xml"), parts[1].content);
  }
}

TEST(ZipArchive, PartsThatCannotBeTrustedAreRefusedWithTheReason) {
  struct Case {
    StoredPart part;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {{"a.xml", "<a/>", 1, 0, 0}, "cannot open part a.xml (it is encrypted)"},
      {{"a.xml", "<a/>", 0, 12, 0}, "cannot open part a.xml (compression method 12 is not supported)"},
      {{"a.xml", "<a/>", 0, 0, 0x100}, "damaged part a.xml in the zip archive (its CRC does not match)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    writeBytes(dir / "bad.zip", handMadeZip({c.part}));
    ZipReader zip(dir / "bad.zip");
    EXPECT_TRUE(zip.contains("a.xml"));
    try {
      zip.read("a.xml");
      ADD_FAILURE() << "read";
    } catch (const BadFile& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(c.fault));
    }
  }
}

TEST(ZipArchive, ADirectoryThatClaimsMoreThanItHoldsIsDamage) {
  std::string bytes = handMadeZip({{"a.xml", "<a/>"}});
  // The end record's counts of entries, raised past what the directory holds.
  bytes[bytes.size() - 12] = bytes[bytes.size() - 14] = char(0x40);
  TempDir dir;
  writeBytes(dir / "claims.zip", bytes);
  try {
    ZipReader zip(dir / "claims.zip");
    ADD_FAILURE() << "opened";
  } catch (const BadFile& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr("damaged zip archive (the central directory is cut short)"));
  }
}

}  // namespace
}  // namespace vexa::files::test
