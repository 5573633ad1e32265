#include "zip_archive.h"

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include "bad_file.h"
#include "vexa/win/vector_registers.h"

namespace vexa::files {

namespace {

std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A deflated part expanded by ISA-L's inflate, several times as fast as the zlib inflate behind libzip's own
// read, from the compressed bytes that libzip hands over; its checksum is checked at its end, as libzip
// checks it.
class DeflatedPart {
 public:
  DeflatedPart(zip_file_t* compressed, uint32_t crc) : compressed_(compressed), crc_(crc) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP_NO_HDR;  // the same checksum as a zip archive's
  }

  // Up to `size` more bytes of the part; 0 past its end, -1 when it is damaged (error() says how).
  zip_int64_t read(char* into, size_t size) {
    inflate_state& state = *state_;
    state.next_out = reinterpret_cast<uint8_t*>(into);
    state.avail_out = uint32_t(size);
    while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
      if (state.avail_in == 0 && !inputEnded_) {
        const zip_int64_t got = zip_fread(compressed_, input_.data(), input_.size());
        if (got < 0) return fail(zip_file_strerror(compressed_));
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
    return zip_int64_t(size - state.avail_out);
  }
  const std::string& error() const { return error_; }

 private:
  zip_int64_t fail(std::string what) {
    error_ = std::move(what);
    return -1;
  }

  zip_file_t* compressed_;
  uint32_t crc_;
  std::unique_ptr<inflate_state> state_ = std::make_unique<inflate_state>();
  std::vector<uint8_t> input_ = std::vector<uint8_t>(1 << 16);
  bool inputEnded_ = false;
  std::string error_;
};

}  // namespace

ZipReader::ZipReader(const std::filesystem::path& path) {
  int code = 0;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive_) throw BadFile("damaged zip archive (" + zipErrorText(code) + ")");
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

bool ZipReader::contains(std::string_view name) const {
  return zip_name_locate(archive_, std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

std::optional<std::string> ZipReader::tryRead(std::string_view name, const Watch& watch) const {
  const std::string part(name);
  zip_int64_t index = zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    throw BadFile("cannot read part " + part + " of the zip archive");
  if (stat.size > kMaxPartBytes)
    throw BadFile("part " + part + " is too large (" + std::to_string(stat.size) + " bytes)");
  // A deflated part, not encrypted, is expanded here; any other (stored, or of another method) by libzip.
  const bool deflated = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE &&
                        (stat.valid & ZIP_STAT_CRC) && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                        stat.encryption_method == ZIP_EM_NONE;
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
      zip_fopen_index(archive_, zip_uint64_t(index), deflated ? ZIP_FL_COMPRESSED : 0), zip_fclose);
  if (!file) throw BadFile("cannot open part " + part + " (" + std::string(zip_strerror(archive_)) + ")");
  std::optional<DeflatedPart> inflated;
  if (deflated) inflated.emplace(file.get(), stat.crc);
  const auto readPiece = [&](char* into, size_t size) {
    return inflated ? inflated->read(into, size) : zip_fread(file.get(), into, size);
  };
  // Expanded piece by piece into a buffer whose pages are touched only as they fill, so that a watcher that
  // stops the read early leaves the rest of a large part unexpanded and unallocated.
  const size_t size = size_t(stat.size);
  constexpr size_t kPiece = 1 << 20;
  std::string content;
  content.reserve(size);
  std::string piece(std::min(size, kPiece), '\0');
  zip_int64_t got = 0;
  while (content.size() < size) {
    got = readPiece(piece.data(), std::min(piece.size(), size - content.size()));
    if (got <= 0) break;
    content.append(piece.data(), size_t(got));
    if (watch) watch(content);
  }
  // One byte more than announced must not be there: a short or long read means a damaged archive. The
  // library reports a short read as no error at all.
  char extra = 0;
  const zip_int64_t more = got >= 0 && content.size() == size ? readPiece(&extra, 1) : 0;
  if (got < 0 || more < 0)
    throw BadFile("damaged part " + part + " in the zip archive (" +
                  (inflated ? inflated->error() : std::string(zip_file_strerror(file.get()))) + ")");
  if (content.size() != size || more != 0)
    throw BadFile("damaged part " + part + " in the zip archive (" + (more != 0 ? std::string("longer") : "shorter") +
                  " than its recorded size of " + std::to_string(size) + " bytes)");
  return content;
}

std::string ZipReader::read(std::string_view name, const Watch& watch) const {
  auto content = tryRead(name, watch);
  if (!content) throw BadFile("missing part " + std::string(name));
  return std::move(*content);
}

uint64_t ZipReader::recordedSize(std::string_view name) const {
  const zip_int64_t index = zip_name_locate(archive_, std::string(name).c_str(), ZIP_FL_NOCASE);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (index < 0 || zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    return 0;
  return stat.size;
}

std::string buildZip(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) throw BadFile("cannot create zip buffer");
  zip_t* archive = zip_open_from_source(buffer, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(buffer);
    throw BadFile("cannot create zip archive (" + std::string(zip_error_strerror(&error)) + ")");
  }
  zip_source_keep(buffer);  // keep the buffer past zip_close to read the finished archive from it
  auto fail = [&](const std::string& what) {
    std::string text = what + " (" + zip_strerror(archive) + ")";
    zip_discard(archive);
    zip_source_free(buffer);
    throw BadFile(text);
  };
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (!source) fail("cannot add " + name + " to the zip archive");
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail("cannot add " + name + " to the zip archive");
    }
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
  }
  if (zip_close(archive) != 0) fail("cannot write the zip archive");
  std::string bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  bool ok = zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0;
  if (ok) {
    bytes.resize(size_t(stat.size));
    ok = zip_source_read(buffer, bytes.data(), bytes.size()) == zip_int64_t(bytes.size());
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  if (!ok) throw BadFile("cannot read back the zip archive");
  return bytes;
}

}  // namespace vexa::files
