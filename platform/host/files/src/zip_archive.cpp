#include "zip_archive.h"

#include <isa-l/igzip_lib.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "bad_file.h"
#include "vexa/win/vector_registers.h"

namespace vexa::files {

namespace {

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return lower;
}

// The archive's current part, opened by the library for reading: raw (its compressed bytes) or as it is kept.
class OpenPart {
 public:
  OpenPart(unzFile archive, bool raw)
      : archive_(archive), open_(unzOpenCurrentFile2(archive, nullptr, nullptr, raw) == UNZ_OK) {}
  ~OpenPart() {
    if (open_) unzCloseCurrentFile(archive_);
  }
  bool opened() const { return open_; }
  // Up to `size` more bytes; 0 past the part's end, negative on a fault.
  int read(char* into, size_t size) const { return unzReadCurrentFile(archive_, into, unsigned(size)); }
  // True when the checksum held (the library checks a part opened as it is kept when all of it was read).
  bool closeChecked() {
    open_ = false;
    return unzCloseCurrentFile(archive_) == UNZ_OK;
  }

 private:
  unzFile archive_;
  bool open_;
};

// A deflated part expanded by ISA-L's inflate, several times as fast as zlib's, from the compressed bytes that
// the library hands over; its checksum is checked at its end.
class DeflatedPart {
 public:
  DeflatedPart(const OpenPart& compressed, uint32_t crc) : compressed_(compressed), crc_(crc) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP_NO_HDR;  // the same checksum as a zip archive's
  }

  // Up to `size` more bytes of the part; 0 past its end, -1 when it is damaged (error() says how).
  int64_t read(char* into, size_t size) {
    inflate_state& state = *state_;
    state.next_out = reinterpret_cast<uint8_t*>(into);
    state.avail_out = uint32_t(size);
    while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
      if (state.avail_in == 0 && !inputEnded_) {
        const int got = compressed_.read(reinterpret_cast<char*>(input_.data()), input_.size());
        if (got < 0) return fail("read error");
        inputEnded_ = got == 0;
        state.next_in = input_.data();
        state.avail_in = uint32_t(got);
      }
      // With all its input taken, the inflate may still hold the last bits of the stream: it goes on while
      // it makes something of them.
      const uint32_t room = state.avail_out;
      const int result = isal_inflate(&state);
      win::clearUpperVectorHalves();  // ISA-L returns with them in use
      if (result < 0) return fail("bad compressed data");
      if (inputEnded_ && state.avail_out == room && state.block_state != ISAL_BLOCK_FINISH)
        return fail("compressed data ends early");
    }
    if (state.block_state == ISAL_BLOCK_FINISH && state.crc != crc_) return fail("CRC error");
    return int64_t(size - state.avail_out);
  }
  const std::string& error() const { return error_; }

 private:
  int64_t fail(std::string what) {
    error_ = std::move(what);
    return -1;
  }

  const OpenPart& compressed_;
  uint32_t crc_;
  std::unique_ptr<inflate_state> state_ = std::make_unique<inflate_state>();
  std::vector<uint8_t> input_ = std::vector<uint8_t>(1 << 16);
  bool inputEnded_ = false;
  std::string error_;
};

// An archive built in memory: the file functions the library writes through, over a string.
struct MemoryFile {
  std::string bytes;
  uint64_t at = 0;
};

zlib_filefunc64_def memoryFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = [](voidpf, const void* file, int) -> voidpf { return const_cast<void*>(file); };
  functions.zread_file = [](voidpf, voidpf stream, void* into, uLong size) -> uLong {
    auto& file = *static_cast<MemoryFile*>(stream);
    if (file.at >= file.bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(size, file.bytes.size() - file.at);
    std::memcpy(into, file.bytes.data() + file.at, count);
    file.at += count;
    return uLong(count);
  };
  functions.zwrite_file = [](voidpf, voidpf stream, const void* from, uLong size) -> uLong {
    auto& file = *static_cast<MemoryFile*>(stream);
    if (file.bytes.size() < file.at + size) file.bytes.resize(file.at + size);
    std::memcpy(file.bytes.data() + file.at, from, size);
    file.at += size;
    return size;
  };
  functions.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T { return static_cast<MemoryFile*>(stream)->at; };
  functions.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
    auto& file = *static_cast<MemoryFile*>(stream);
    const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? file.at
                          : origin == ZLIB_FILEFUNC_SEEK_END ? file.bytes.size()
                                                             : 0;
    file.at = base + offset;
    return 0;
  };
  functions.zclose_file = [](voidpf, voidpf) { return 0; };
  functions.zerror_file = [](voidpf, voidpf) { return 0; };
  return functions;
}

// The parts' time as the archive records it: the time of writing.
zip_fileinfo writtenNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  zip_fileinfo info{};
  info.tmz_date = {uInt(local.tm_sec),  uInt(local.tm_min),  uInt(local.tm_hour),
                   uInt(local.tm_mday), uInt(local.tm_mon), uInt(local.tm_year + 1900)};
  return info;
}

}  // namespace

ZipReader::ZipReader(const std::filesystem::path& path) {
  archive_ = unzOpen64(path.c_str());
  const auto damaged = [&] {
    if (archive_) unzClose(archive_);
    return BadFile("damaged zip archive (its directory cannot be read)");
  };
  unz_global_info64 archive;
  if (!archive_ || unzGetGlobalInfo64(archive_, &archive) != UNZ_OK) throw damaged();
  // The directory read once: each part is then found without a walk over it.
  std::string name(size_t(UINT16_MAX) + 1, '\0');  // a name's length fits two bytes
  for (uint64_t i = 0; i < archive.number_entry; ++i) {
    unz_file_info64 info;
    unz64_file_pos place;
    if ((i == 0 ? unzGoToFirstFile(archive_) : unzGoToNextFile(archive_)) != UNZ_OK ||
        unzGetCurrentFileInfo64(archive_, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(archive_, &place) != UNZ_OK)
      throw damaged();
    const Part part{place.pos_in_zip_directory, place.num_of_file, info.uncompressed_size, uint32_t(info.crc),
                    uint16_t(info.compression_method), (info.flag & 1) != 0};
    // Readers differ on which of two parts of one name counts (the first, the last): such a package is refused
    // rather than read as some other program would not read it.
    const std::string_view partName(name.data(), info.size_filename);
    if (!parts_.try_emplace(lowerAscii(partName), part).second) {
      unzClose(archive_);
      throw BadFile("damaged zip archive (the part " + std::string(partName) + " is there twice)");
    }
  }
}

ZipReader::~ZipReader() {
  if (archive_) unzClose(archive_);
}

const ZipReader::Part* ZipReader::find(std::string_view name) const {
  const auto part = parts_.find(lowerAscii(name));
  return part == parts_.end() ? nullptr : &part->second;
}

bool ZipReader::contains(std::string_view name) const { return find(name) != nullptr; }

std::optional<std::string> ZipReader::tryRead(std::string_view name, const Watch& watch) const {
  const Part* found = find(name);
  if (!found) return std::nullopt;
  const std::string part(name);
  if (found->size > kMaxPartBytes)
    throw BadFile("part " + part + " is too large (" + std::to_string(found->size) + " bytes)");
  if (found->encrypted) throw BadFile("cannot read part " + part + " of the zip archive (it is encrypted)");
  if (found->method != Z_DEFLATED && found->method != 0)
    throw BadFile("cannot read part " + part + " of the zip archive (compression method " +
                  std::to_string(found->method) + " is not supported)");
  const unz64_file_pos place{found->directoryOffset, found->number};
  if (unzGoToFilePos64(archive_, &place) != UNZ_OK) throw BadFile("cannot read part " + part + " of the zip archive");
  // A deflated part is expanded here from its compressed bytes; a stored one is read as it is.
  const bool deflated = found->method == Z_DEFLATED;
  OpenPart file(archive_, deflated);
  if (!file.opened()) throw BadFile("cannot open part " + part + " (its header does not match the directory)");
  std::optional<DeflatedPart> inflated;
  if (deflated) inflated.emplace(file, found->crc);
  const auto readPiece = [&](char* into, size_t size) -> int64_t {
    return inflated ? inflated->read(into, size) : file.read(into, size);
  };
  // Expanded piece by piece into a buffer whose pages are touched only as they fill, so that a watcher that
  // stops the read early leaves the rest of a large part unexpanded and unallocated.
  const size_t size = size_t(found->size);
  constexpr size_t kPiece = 1 << 20;
  std::string content;
  content.reserve(size);
  std::string piece(std::min(size, kPiece), '\0');
  int64_t got = 0;
  while (content.size() < size) {
    got = readPiece(piece.data(), std::min(piece.size(), size - content.size()));
    if (got <= 0) break;
    content.append(piece.data(), size_t(got));
    if (watch) watch(content);
  }
  // One byte more than announced must not be there: a short or long read means a damaged archive.
  char extra = 0;
  const int64_t more = got >= 0 && content.size() == size ? readPiece(&extra, 1) : 0;
  if (got < 0 || more < 0)
    throw BadFile("damaged part " + part + " in the zip archive (" + (inflated ? inflated->error() : "read error") +
                  ")");
  if (content.size() != size || more != 0)
    throw BadFile("damaged part " + part + " in the zip archive (" + (more != 0 ? std::string("longer") : "shorter") +
                  " than its recorded size of " + std::to_string(size) + " bytes)");
  // A stored part's checksum, which the library checks as it reads (a deflated one's was checked above).
  if (!deflated && !file.closeChecked()) throw BadFile("damaged part " + part + " in the zip archive (CRC error)");
  return content;
}

std::string ZipReader::read(std::string_view name, const Watch& watch) const {
  auto content = tryRead(name, watch);
  if (!content) throw BadFile("missing part " + std::string(name));
  return std::move(*content);
}

uint64_t ZipReader::recordedSize(std::string_view name) const {
  const Part* part = find(name);
  return part ? part->size : 0;
}

std::string buildZip(const std::vector<std::pair<std::string, std::string>>& parts) {
  MemoryFile memory;
  zlib_filefunc64_def functions = memoryFunctions();
  zipFile archive = zipOpen2_64(&memory, APPEND_STATUS_CREATE, nullptr, &functions);
  if (!archive) throw BadFile("cannot create zip archive");
  const zip_fileinfo written = writtenNow();
  for (const auto& [name, content] : parts) {
    // Names beyond ASCII are marked as UTF-8.
    const bool utf8 = std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
    bool added = zipOpenNewFileInZip4_64(archive, name.c_str(), &written, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, 6, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                         utf8 ? 1 << 11 : 0, 0) == ZIP_OK;
    constexpr size_t kPiece = 1 << 30;  // the library takes a piece's length as an unsigned int
    for (size_t at = 0; added && at < content.size(); at += kPiece) {
      const auto length = unsigned(std::min(kPiece, content.size() - at));
      added = zipWriteInFileInZip(archive, content.data() + at, length) == ZIP_OK;
    }
    added = zipCloseFileInZip(archive) == ZIP_OK && added;
    if (!added) {
      zipClose(archive, nullptr);
      throw BadFile("cannot add " + name + " to the zip archive");
    }
  }
  if (zipClose(archive, nullptr) != ZIP_OK) throw BadFile("cannot write the zip archive");
  return std::move(memory.bytes);
}

}  // namespace vexa::files
