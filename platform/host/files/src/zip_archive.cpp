#include "zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "bad_file.h"

namespace vexa::files {

namespace {

constexpr std::string_view kLocalHeader("PK\x03\x04", 4);
constexpr std::string_view kCentralHeader("PK\x01\x02", 4);
constexpr std::string_view kEndRecord("PK\x05\x06", 4);
constexpr std::string_view kZip64EndRecord("PK\x06\x06", 4);
constexpr std::string_view kZip64Locator("PK\x06\x07", 4);
constexpr size_t kEndRecordSize = 22, kZip64EndRecordSize = 56, kZip64LocatorSize = 20;
constexpr size_t kCentralHeaderSize = 46, kLocalHeaderSize = 30;
constexpr uint16_t kEncrypted = 1, kUtf8Names = 1 << 11;
constexpr uint16_t kStored = 0, kDeflated = 8;
constexpr uint16_t kZip64Extra = 1;
constexpr uint32_t kInZip64 = 0xFFFFFFFF;  // a 32-bit field whose value is in the Zip64 record
constexpr size_t kPiece = 1 << 20;

uint16_t u16(std::string_view bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}
uint32_t u32(std::string_view bytes, size_t at) { return u16(bytes, at) | uint32_t(u16(bytes, at + 2)) << 16; }
uint64_t u64(std::string_view bytes, size_t at) { return u32(bytes, at) | uint64_t(u32(bytes, at + 4)) << 32; }

void put16(std::string& out, uint16_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8);
}
void put32(std::string& out, uint32_t value) {
  put16(out, uint16_t(value & 0xFFFF));
  put16(out, uint16_t(value >> 16));
}

[[noreturn]] void damagedArchive(const std::string& why) { throw BadFile("damaged zip archive (" + why + ")"); }

bool sameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

struct Inflater {
  z_stream stream{};
  Inflater() {
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw BadFile("cannot expand a zip part (out of memory)");
  }
  ~Inflater() { inflateEnd(&stream); }
};

uint32_t crcOf(std::string_view bytes) {
  uLong crc = crc32(0, nullptr, 0);
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    const size_t count = std::min(kPiece, bytes.size() - at);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), uInt(count));
  }
  return uint32_t(crc);
}

}  // namespace

ZipReader::ZipReader(const std::filesystem::path& path) : file_(path, std::ios::binary) {
  if (!file_) damagedArchive("cannot open the file");
  file_.seekg(0, std::ios::end);
  fileSize_ = uint64_t(file_.tellg());
  // The end record closes the file, after a comment of at most 65,535 bytes.
  const uint64_t tailSize = std::min<uint64_t>(fileSize_, kEndRecordSize + 0xFFFF);
  const std::string tail = readAt(fileSize_ - tailSize, tailSize);
  if (tail.size() < kEndRecordSize) damagedArchive("no end of central directory");
  // The last record whose comment ends the file: a comment may hold the record's signature itself.
  size_t end = tail.rfind(kEndRecord, tail.size() - kEndRecordSize);
  for (size_t candidate = end; candidate != std::string::npos;
       candidate = candidate == 0 ? std::string::npos : tail.rfind(kEndRecord, candidate - 1)) {
    if (candidate + kEndRecordSize + u16(tail, candidate + 20) == tail.size()) {
      end = candidate;
      break;
    }
  }
  if (end == std::string::npos) damagedArchive("no end of central directory");
  const uint64_t endOffset = fileSize_ - tailSize + end;
  if (u16(tail, end + 4) != 0 || u16(tail, end + 6) != 0) damagedArchive("archives of several disks are not read");
  uint64_t count = u16(tail, end + 10), directorySize = u32(tail, end + 12), directoryOffset = u32(tail, end + 16);
  uint64_t directoryEnd = endOffset;
  if (count == 0xFFFF || directorySize == kInZip64 || directoryOffset == kInZip64) {
    if (end < kZip64LocatorSize || tail.compare(end - kZip64LocatorSize, 4, kZip64Locator) != 0)
      damagedArchive("no Zip64 end of central directory");
    const uint64_t recordOffset = u64(tail, end - kZip64LocatorSize + 8);
    const std::string record = readAt(recordOffset, kZip64EndRecordSize);
    if (record.size() < kZip64EndRecordSize || !record.starts_with(kZip64EndRecord) ||
        recordOffset > endOffset - kZip64LocatorSize)
      damagedArchive("no Zip64 end of central directory");
    count = u64(record, 32);
    directorySize = u64(record, 40);
    directoryOffset = u64(record, 48);
    directoryEnd = recordOffset;
  }
  if (directoryOffset > directoryEnd || directorySize > directoryEnd - directoryOffset)
    damagedArchive("the central directory lies outside the file");
  const std::string directory = readAt(directoryOffset, directorySize);
  if (directory.size() != directorySize) damagedArchive("the central directory cannot be read");
  // Each entry takes at least a header: a count larger than the directory holds is damage, not a size to reserve.
  if (count > directory.size() / kCentralHeaderSize) damagedArchive("the central directory is cut short");
  entries_.reserve(size_t(count));
  size_t at = 0;
  for (uint64_t k = 0; k < count; ++k) {
    if (directory.size() - at < kCentralHeaderSize || directory.compare(at, 4, kCentralHeader) != 0)
      damagedArchive("the central directory is cut short");
    const size_t nameSize = u16(directory, at + 28), extraSize = u16(directory, at + 30),
                 commentSize = u16(directory, at + 32);
    if (directory.size() - at - kCentralHeaderSize < nameSize + extraSize + commentSize)
      damagedArchive("the central directory is cut short");
    Entry entry;
    entry.flags = u16(directory, at + 8);
    entry.method = u16(directory, at + 10);
    entry.crc = u32(directory, at + 16);
    entry.compressedSize = u32(directory, at + 20);
    entry.size = u32(directory, at + 24);
    entry.localHeader = u32(directory, at + 42);
    entry.name = directory.substr(at + kCentralHeaderSize, nameSize);
    // The Zip64 extra field holds, in this order, the fields whose 32-bit value is all ones.
    const std::string_view extra = std::string_view(directory).substr(at + kCentralHeaderSize + nameSize, extraSize);
    for (size_t field = 0; field + 4 <= extra.size();) {
      const size_t fieldSize = u16(extra, field + 2);
      if (field + 4 + fieldSize > extra.size()) break;
      if (u16(extra, field) == kZip64Extra) {
        size_t value = field + 4;
        for (uint64_t* target : {&entry.size, &entry.compressedSize, &entry.localHeader}) {
          if (*target != kInZip64) continue;
          if (value + 8 > field + 4 + fieldSize) damagedArchive("a Zip64 field is cut short");
          *target = u64(extra, value);
          value += 8;
        }
      }
      field += 4 + fieldSize;
    }
    entries_.push_back(std::move(entry));
    at += kCentralHeaderSize + nameSize + extraSize + commentSize;
  }
}

std::string ZipReader::readAt(uint64_t offset, uint64_t count) const {
  if (offset >= fileSize_) return {};
  std::string bytes(size_t(std::min(count, fileSize_ - offset)), '\0');
  file_.clear();
  file_.seekg(std::streamoff(offset));
  file_.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(size_t(std::max<std::streamsize>(file_.gcount(), 0)));
  return bytes;
}

const ZipReader::Entry* ZipReader::find(std::string_view name) const {
  for (const Entry& entry : entries_)
    if (sameName(entry.name, name)) return &entry;
  return nullptr;
}

bool ZipReader::contains(std::string_view name) const { return find(name) != nullptr; }

std::optional<std::string> ZipReader::tryRead(std::string_view name, const Watch& watch) const {
  const std::string part(name);
  const Entry* entry = find(name);
  if (!entry) return std::nullopt;
  if (entry->size > kMaxPartBytes)
    throw BadFile("part " + part + " is too large (" + std::to_string(entry->size) + " bytes)");
  auto damaged = [&](const std::string& why) -> BadFile {
    return BadFile("damaged part " + part + " in the zip archive (" + why + ")");
  };
  if (entry->flags & kEncrypted) throw BadFile("cannot open part " + part + " (it is encrypted)");
  if (entry->method != kStored && entry->method != kDeflated)
    throw BadFile("cannot open part " + part + " (compression method " + std::to_string(entry->method) +
                  " is not supported)");
  const std::string header = readAt(entry->localHeader, kLocalHeaderSize);
  if (header.size() < kLocalHeaderSize || !header.starts_with(kLocalHeader)) throw damaged("no local header");
  const uint64_t dataOffset = entry->localHeader + kLocalHeaderSize + u16(header, 26) + u16(header, 28);
  if (dataOffset > fileSize_ || entry->compressedSize > fileSize_ - dataOffset)
    throw damaged("its data lies outside the file");

  // Expanded piece by piece into a buffer whose pages are touched only as they fill, so that a watcher that
  // stops the read early leaves the rest of a large part unexpanded and unallocated.
  const size_t size = size_t(entry->size);
  std::string content;
  content.reserve(size);
  uint64_t unread = entry->compressedSize;
  std::string input;
  bool longer = false;
  if (entry->method == kStored) {
    longer = unread > size;
    while (unread > 0 && content.size() < size) {
      input = readAt(dataOffset + entry->compressedSize - unread, std::min<uint64_t>(kPiece, size - content.size()));
      if (input.empty()) break;
      unread -= input.size();
      content += input;
      if (watch) watch(content);
    }
  } else {
    Inflater inflater;
    z_stream& z = inflater.stream;
    // One byte of room past the recorded size shows a part that expands to more.
    std::string piece(std::min(size + 1, kPiece), '\0');
    for (int status = Z_OK; status != Z_STREAM_END;) {
      if (z.avail_in == 0 && unread > 0) {
        input = readAt(dataOffset + entry->compressedSize - unread, std::min<uint64_t>(kPiece, unread));
        if (input.empty()) throw damaged("its data cannot be read");
        unread -= input.size();
        z.next_in = reinterpret_cast<Bytef*>(input.data());
        z.avail_in = uInt(input.size());
      }
      z.next_out = reinterpret_cast<Bytef*>(piece.data());
      z.avail_out = uInt(piece.size());
      status = inflate(&z, Z_NO_FLUSH);
      const size_t produced = piece.size() - z.avail_out;
      if (status == Z_BUF_ERROR && produced == 0 && z.avail_in == 0 && unread == 0) break;  // the data ends early
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        throw damaged(z.msg ? z.msg : "its data cannot be expanded");
      if (content.size() + produced > size) {
        longer = true;
        break;
      }
      content.append(piece.data(), produced);
      if (produced > 0 && watch) watch(content);
    }
  }
  if (longer || content.size() != size)
    throw damaged((longer ? std::string("longer") : "shorter") + " than its recorded size of " + std::to_string(size) +
                  " bytes");
  if (crcOf(content) != entry->crc) throw damaged("its CRC does not match");
  return content;
}

std::string ZipReader::read(std::string_view name, const Watch& watch) const {
  auto content = tryRead(name, watch);
  if (!content) throw BadFile("missing part " + std::string(name));
  return std::move(*content);
}

std::string buildZip(const std::vector<std::pair<std::string, std::string>>& parts) {
  constexpr uint16_t kVersion = 20, kDate = 0x21;  // version 2.0 (deflate); 1 January 1980
  if (parts.size() >= 0xFFFF) throw BadFile("too many parts for a zip archive");
  std::string archive, directory;
  for (const auto& [name, content] : parts) {
    if (name.size() > 0xFFFF) throw BadFile("the part name " + name + " is too long for a zip archive");
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw BadFile("cannot compress " + name + " (out of memory)");
    std::string packed(deflateBound(&z, uLong(content.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = uInt(packed.size());
    const int status = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw BadFile("cannot compress " + name);
    const uint64_t offset = archive.size();
    if (offset + kLocalHeaderSize + name.size() + packed.size() >= kInZip64 || content.size() >= kInZip64)
      throw BadFile("the workbook is too large for a zip archive");
    const uint32_t crc = crcOf(content);
    // The fields that the local header and the central directory's entry share, from "version needed" on.
    std::string common;
    put16(common, kVersion);
    put16(common, kUtf8Names);
    put16(common, kDeflated);
    put16(common, 0);  // time
    put16(common, kDate);
    put32(common, crc);
    put32(common, uint32_t(packed.size()));
    put32(common, uint32_t(content.size()));
    put16(common, uint16_t(name.size()));
    put16(common, 0);  // extra field
    archive += kLocalHeader;
    archive += common;
    archive += name;
    archive += packed;
    directory += kCentralHeader;
    put16(directory, kVersion);  // made by
    directory += common;
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, uint32_t(offset));
    directory += name;
  }
  if (archive.size() + directory.size() >= kInZip64) throw BadFile("the workbook is too large for a zip archive");
  const uint32_t directoryOffset = uint32_t(archive.size());
  archive += directory;
  archive += kEndRecord;
  put16(archive, 0);  // this disk
  put16(archive, 0);  // the directory's disk
  put16(archive, uint16_t(parts.size()));
  put16(archive, uint16_t(parts.size()));
  put32(archive, uint32_t(directory.size()));
  put32(archive, directoryOffset);
  put16(archive, 0);  // comment
  return archive;
}

}  // namespace vexa::files
