// Opening a compound file: the signature check, libgsf's parse, and our own checks of what it reports.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include <vexa/win/regular_file.h>

#include "file_state.h"

namespace vexa::compound::detail {
namespace {

// Turns a compound file on disk into the node tree the handles work on. openChecked() tests the
// signature and measures the file, readCompoundFile() passes the same descriptor on to libgsf, and
// loadChildren() builds nodes for the entries, keeping an input for each stream instead of its
// bytes. loadStream() fetches those bytes later, and its buffer size relies on the bound checked
// while the tree was built. isCompoundFile() needs only the first of these steps.
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Deeper nesting than any real file has; the limit keeps a crafted file from exhausting the stack.
constexpr int kMaxDepth = 64;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The moved-from object is left with -1, so only one of the two closes the descriptor.
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Takes errno as a value, before later calls can change it. ENOTDIR counts as not found, as when a
// path runs through a plain file.
[[noreturn]] void failOpen(const std::filesystem::path& path, int error) {
  ErrorKind kind = (error == ENOENT || error == ENOTDIR) ? ErrorKind::NotFound : ErrorKind::Io;
  throw CompoundError(kind, path.string() + ": cannot open the file: " + std::strerror(error));
}

// Opens the file for reading and checks that it is a regular file with the compound-file signature.
Fd openChecked(const std::filesystem::path& path, uint64_t& fileSize) {
  Fd fd(vexa::win::openRegularFile(path, std::numeric_limits<std::uintmax_t>::max()));
  if (fd.get() < 0 && errno == EINVAL) throw CompoundError(ErrorKind::Io, path.string() + ": not a regular file");
  if (fd.get() < 0) failOpen(path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) failOpen(path, errno);
  unsigned char head[sizeof kSignature] = {};
  // Reads without moving the descriptor's position, which the FILE made from it later inherits.
  ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
  if (got < 0) failOpen(path, errno);
  // A file shorter than the signature, even an empty one, is reported as not compound rather than
  // as an I/O error.
  if (got != static_cast<ssize_t>(sizeof head) || std::memcmp(head, kSignature, sizeof head) != 0)
    throw CompoundError(ErrorKind::NotCompound, path.string() + ": not a compound file");
  fileSize = static_cast<uint64_t>(st.st_size);
  return fd;
}

// Recurses storage by storage with the root at depth 0, so a storage at depth 64 is still read and
// one at 65 is refused.
void loadChildren(FileState& file, GsfInfile* dir, Node& node, int depth, uint64_t fileSize) {
  if (depth > kMaxDepth) fail(ErrorKind::Damaged, file, &node, "storages are nested too deeply");
  int count = gsf().gsf_infile_num_children(dir);
  if (count < 0) fail(ErrorKind::Damaged, file, &node, "a storage that cannot be listed");
  std::set<std::string> seen;
  for (int i = 0; i < count; ++i) {
    const char* name = gsf().gsf_infile_name_by_index(dir, i);
    GObjectPtr<GsfInput> child(gsf().gsf_infile_child_by_index(dir, i));
    if (!name || !child) fail(ErrorKind::Damaged, file, &node, "an entry that cannot be read");
    // Look-ups fold names, so of "Data" and "DATA" only the first could ever be reached.
    if (!seen.insert(foldName(name)).second)
      fail(ErrorKind::Damaged, file, &node, std::string("two entries named \"") + name + "\"");
    auto entry = std::make_shared<Node>();
    entry->name = name;
    entry->parent = &node;
    node.children.push_back(entry);
    // libgsf can present a stream as a GsfInfile too; a negative child count then tells that it is
    // not a storage.
    bool isStorage =
        isInfile(child.get()) && gsf().gsf_infile_num_children(reinterpret_cast<GsfInfile*>(child.get())) >= 0;
    if (isStorage) {
      entry->type = EntryType::Storage;
      loadChildren(file, reinterpret_cast<GsfInfile*>(child.get()), *entry, depth + 1, fileSize);
    } else {
      gsf_off_t size = gsf().gsf_input_size(child.get());
      // A stream's bytes all lie in the file, so a larger size is a lie that must not size a buffer.
      if (size < 0 || static_cast<uint64_t>(size) > fileSize)
        fail(ErrorKind::Damaged, file, entry.get(), "the stream's size exceeds the file's");
      entry->type = EntryType::Stream;
      entry->sourceSize = static_cast<uint64_t>(size);
      entry->source = std::move(child);
    }
  }
}

}  // namespace

std::shared_ptr<FileState> readCompoundFile(const std::filesystem::path& path, bool writable) {
  uint64_t fileSize = 0;
  Fd fd = openChecked(path, fileSize);
  FILE* stream = ::fdopen(fd.get(), "rb");
  if (!stream) failOpen(path, errno);
  // The FILE now owns the descriptor; without this both would close it. Until here fd still closes
  // it when fdopen fails.
  fd.release();
  // The input owns the FILE from here (keep_open false).
  GObjectPtr<GsfInput> input(gsf().gsf_input_stdio_new_FILE(path.c_str(), stream, FALSE));
  if (!input) {
    std::fclose(stream);
    throw CompoundError(ErrorKind::Io, path.string() + ": cannot read the file");
  }
  auto file = std::make_shared<FileState>();
  file->path = path;
  file->writable = writable;
  GError* error = nullptr;
  file->infile.reset(gsf().gsf_infile_msole_new(input.get(), &error));
  if (!file->infile) {
    // Copied before g_clear_error frees the message.
    std::string reason = error && error->message ? error->message : "unreadable structure";
    gsf().g_clear_error(&error);
    throw CompoundError(ErrorKind::Damaged, path.string() + ": damaged compound file: " + reason);
  }
  gsf().g_clear_error(&error);
  file->root = std::make_shared<Node>();
  file->root->name = "Root Entry";
  file->root->type = EntryType::Storage;
  loadChildren(*file, file->infile.get(), *file->root, 0, fileSize);
  return file;
}

// Does nothing once contents are in memory, so written bytes are not replaced by the file's.
void loadStream(const FileState& file, Node& node) {
  if (node.data) return;
  std::vector<std::byte> bytes(node.sourceSize);  // checked against the file's size when opened
  if (!bytes.empty()) {
    if (gsf().gsf_input_seek(node.source.get(), 0, G_SEEK_SET) ||  // true on failure
        !gsf().gsf_input_read(node.source.get(), bytes.size(), reinterpret_cast<guint8*>(bytes.data())))
      fail(ErrorKind::Damaged, file, &node, "the stream cannot be read");
  }
  // Reached only after a full read, so a failure leaves the source in place.
  node.data = std::move(bytes);
  node.source.reset();
}

}  // namespace vexa::compound::detail

namespace vexa::compound {

// True says nothing about the structure behind the signature: open() can still report Damaged.
bool isCompoundFile(const std::filesystem::path& path) {
  uint64_t size = 0;
  try {
    detail::openChecked(path, size);
  } catch (const CompoundError& error) {
    if (error.kind() == ErrorKind::NotCompound) return false;
    throw;
  }
  return true;
}

}  // namespace vexa::compound
