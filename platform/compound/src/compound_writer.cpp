// Writing a compound file safely: the whole file goes to a new temporary file (created exclusively, owner
// only) beside the target, is flushed to disk, and replaces the target by rename only when complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_state.h"

namespace vexa::compound::detail {
namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

// The temporary file: removed again unless the write completes.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    name_ = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(name_.data());  // O_EXCL, mode 0600
    if (fd < 0) {
      openError_ = errno;
      return;
    }
    created_ = true;
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
      openError_ = errno;
      ::close(fd);
    }
  }
  ~TemporaryFile() {
    if (file_) std::fclose(file_);
    if (created_ && !kept_) ::unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int openError() const { return openError_; }
  FILE* file() const { return file_; }
  const std::string& name() const { return name_; }
  // Flushes the file to disk and closes it; 0 or the errno of the failure.
  int finish() {
    int error = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) || ::fsync(::fileno(file_)) != 0) error = errno ? errno : EIO;
    if (std::fclose(file_) != 0 && !error) error = errno;
    file_ = nullptr;
    return error;
  }
  void keep() { kept_ = true; }

 private:
  std::string name_;
  FILE* file_ = nullptr;
  int openError_ = 0;
  bool created_ = false;
  bool kept_ = false;
};

[[noreturn]] void failWrite(const FileState& file, const Node* entry, int error) {
  std::string what = "cannot write the compound file";
  if (error) what += std::string(": ") + std::strerror(error);
  fail(ErrorKind::Io, file, entry, what);
}

void writeStream(const FileState& file, GsfOutput* out, Node& node) {
  if (node.data) {
    if (!node.data->empty() &&
        !gsf_output_write(out, node.data->size(), reinterpret_cast<const guint8*>(node.data->data())))
      failWrite(file, &node, errno);
    return;
  }
  std::vector<guint8> chunk(std::min<uint64_t>(kCopyChunk, node.sourceSize));
  if (node.sourceSize > 0 && gsf_input_seek(node.source.get(), 0, G_SEEK_SET))  // true on failure
    fail(ErrorKind::Damaged, file, &node, "the stream cannot be read");
  for (uint64_t done = 0; done < node.sourceSize;) {
    std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), node.sourceSize - done));
    if (!gsf_input_read(node.source.get(), count, chunk.data()))
      fail(ErrorKind::Damaged, file, &node, "the stream cannot be read");
    if (!gsf_output_write(out, count, chunk.data())) failWrite(file, &node, errno);
    done += count;
  }
}

void writeChildren(const FileState& file, GsfOutfile* parent, const Node& storage) {
  std::vector<Node*> children;
  for (const auto& child : storage.children) children.push_back(child.get());
  std::sort(children.begin(), children.end(), [](const Node* a, const Node* b) { return a->name < b->name; });
  for (Node* child : children) {
    bool isStorage = child->type == EntryType::Storage;
    GObjectPtr<GsfOutput> out(gsf_outfile_new_child(parent, child->name.c_str(), isStorage));
    if (!out) failWrite(file, child, 0);
    if (isStorage) writeChildren(file, GSF_OUTFILE(out.get()), *child);
    else writeStream(file, out.get(), *child);
    if (!gsf_output_close(out.get())) failWrite(file, child, errno);
  }
}

}  // namespace

void writeCompoundFile(const FileState& file) {
  initGsf();
  TemporaryFile temporary(file.path);
  if (int error = temporary.openError())
    fail(ErrorKind::Io, file, nullptr, std::string("cannot create a temporary file beside it: ") + std::strerror(error));
  // A replaced file keeps its permissions; a new one stays private to its owner.
  struct stat old {};
  if (::stat(file.path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(::fileno(temporary.file()), old.st_mode & 0777);

  {
    GObjectPtr<GsfOutput> sink(gsf_output_stdio_new_FILE(temporary.name().c_str(), temporary.file(), TRUE));
    if (!sink) failWrite(file, nullptr, 0);
    GObjectPtr<GsfOutfile> outfile(gsf_outfile_msole_new(sink.get()));
    if (!outfile) failWrite(file, nullptr, 0);
    writeChildren(file, outfile.get(), *file.root);
    if (!gsf_output_close(GSF_OUTPUT(outfile.get()))) failWrite(file, nullptr, errno);
  }
  if (int error = temporary.finish()) failWrite(file, nullptr, error);
  if (::rename(temporary.name().c_str(), file.path.c_str()) != 0) failWrite(file, nullptr, errno);
  temporary.keep();
  // Make the rename itself durable; a failure here leaves a complete file either way.
  std::filesystem::path folder = file.path.parent_path().empty() ? "." : file.path.parent_path();
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

}  // namespace vexa::compound::detail
