// Structured storage: compound files (the OLE2 / CFB format that other office tools read) holding nested
// storages and streams. A file is read into a tree when it is opened; stream contents are read on demand and
// kept in memory once written. Nothing reaches the disk before commit(), which writes the whole file to a new
// temporary file beside the target and renames it over the target only when complete.
//
// Names are UTF-8, 1 to 31 UTF-16 units, without '/', '\', ':', '!'; two names of one storage may not differ
// only in letter case, and look-ups ignore letter case, as in every compound file.
//
// Not thread-safe: one file and its handles belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/compound/export.h"

namespace vexa::compound {

enum class ErrorKind {
  NotFound,         // the file, storage or stream does not exist
  Io,               // the operating system refused (permissions, disk full, ...)
  NotCompound,      // the file is not a compound file
  Damaged,          // the file claims to be a compound file but its structure is broken
  InvalidName,      // a name that a compound file cannot hold
  WrongKind,        // a storage where a stream was asked for, or the other way round
  ReadOnly,         // a change to a file opened for reading
  InvalidArgument,  // a seek before the start, a handle to a removed entry, ...
  TooLarge,         // a stream past the format's 4 GiB limit
};

// what() names the file (and the entry, where there is one) and says what is wrong.
class VEXA_COMPOUND_API CompoundError : public std::runtime_error {
 public:
  CompoundError(ErrorKind kind, const std::string& message);
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

enum class EntryType { Storage, Stream };

struct Entry {
  std::string name;
  EntryType type = EntryType::Stream;
  uint64_t size = 0;  // streams only
};

enum class OpenMode { Read, ReadWrite };
enum class SeekOrigin { Begin, Current, End };

// The largest stream the format can describe.
inline constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFu;

namespace detail {
struct FileState;
struct Node;
}  // namespace detail

class Stream;

// A storage of an open compound file (the root or a nested one). Handles stay valid while the entry exists,
// also after the CompoundFile object that made them is gone.
class VEXA_COMPOUND_API Storage {
 public:
  std::string name() const;             // "Root Entry" for the root
  std::vector<Entry> children() const;  // sorted by name
  std::optional<Entry> find(std::string_view name) const;

  Storage openStorage(std::string_view name) const;
  Stream openStream(std::string_view name) const;
  // Create a new empty entry; an existing entry of the same name (of either type) is replaced.
  Storage createStorage(std::string_view name) const;
  Stream createStream(std::string_view name) const;
  void remove(std::string_view name) const;

 private:
  friend class CompoundFile;
  Storage(std::shared_ptr<detail::FileState> file, std::shared_ptr<detail::Node> node);
  std::shared_ptr<detail::FileState> file_;
  std::shared_ptr<detail::Node> node_;
};

// A stream with its own read/write position. Writing past the end extends the stream (a gap is zero-filled).
class VEXA_COMPOUND_API Stream {
 public:
  std::string name() const;
  uint64_t size() const;
  uint64_t tell() const { return position_; }
  uint64_t seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin);
  // Reads up to bytes.size() bytes from the position; returns how many were read (0 at the end).
  std::size_t read(std::span<std::byte> bytes);
  void write(std::span<const std::byte> bytes);
  // The whole stream, whatever the position.
  std::vector<std::byte> readAll();

 private:
  friend class Storage;
  Stream(std::shared_ptr<detail::FileState> file, std::shared_ptr<detail::Node> node);
  std::shared_ptr<detail::FileState> file_;
  std::shared_ptr<detail::Node> node_;
  uint64_t position_ = 0;
};

class VEXA_COMPOUND_API CompoundFile {
 public:
  // A new, empty compound file; the file itself appears at commit().
  static CompoundFile create(const std::filesystem::path& path);
  static CompoundFile open(const std::filesystem::path& path, OpenMode mode = OpenMode::Read);

  const std::filesystem::path& path() const;
  Storage root() const;
  // Writes the file (see the top of this header). Throws ReadOnly for a file opened for reading.
  void commit();

 private:
  explicit CompoundFile(std::shared_ptr<detail::FileState> state);
  std::shared_ptr<detail::FileState> state_;
};

// True when the file starts with the compound-file signature. Throws NotFound or Io when it cannot be read.
VEXA_COMPOUND_API bool isCompoundFile(const std::filesystem::path& path);

// Why a name cannot be stored in a compound file, or nullopt when it can.
VEXA_COMPOUND_API std::optional<std::string> invalidNameReason(std::string_view name);

}  // namespace vexa::compound
