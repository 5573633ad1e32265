// Writing a compound file safely: the whole file goes to a new temporary file (created exclusively, owner
// only) beside the target, is flushed to disk, and replaces the target by rename only when complete.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vexa/win/replacing_file.h>

#include "file_state.h"

namespace vexa::compound::detail {
namespace {

// Saves the node tree through libgsf outputs stacked on a temporary file. writeCompoundFile() sets
// up the stack, writeChildren() walks the storages recursively and writeStream() sends each
// stream's bytes, from memory or from the file they were opened from. Child outputs are closed
// explicitly before their parent, and a failure on the way throws before the temporary file is
// committed.
constexpr std::size_t kCopyChunk = 64 * 1024;

// An error of 0 leaves out the system's reason.
[[noreturn]] void failWrite(const FileState& file, const Node* entry, int error) {
  std::string what = "cannot write the compound file";
  if (error) what += std::string(": ") + std::strerror(error);
  fail(ErrorKind::Io, file, entry, what);
}

void writeStream(const FileState& file, GsfOutput* out, Node& node) {
  if (node.data) {
    if (!node.data->empty() &&
        !gsf().gsf_output_write(out, node.data->size(), reinterpret_cast<const guint8*>(node.data->data())))
      failWrite(file, &node, errno);
    return;
  }
  // A 150,000-byte stream goes in pieces of 65,536, 65,536 and 18,928. The bytes are not kept in
  // the node, so saving does not pull unloaded streams into memory whole.
  std::vector<guint8> chunk(std::min<uint64_t>(kCopyChunk, node.sourceSize));
  if (node.sourceSize > 0 && gsf().gsf_input_seek(node.source.get(), 0, G_SEEK_SET))  // true on failure
    fail(ErrorKind::Damaged, file, &node, "the stream cannot be read");
  for (uint64_t done = 0; done < node.sourceSize;) {
    std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), node.sourceSize - done));
    if (!gsf().gsf_input_read(node.source.get(), count, chunk.data()))
      fail(ErrorKind::Damaged, file, &node, "the stream cannot be read");
    if (!gsf().gsf_output_write(out, count, chunk.data())) failWrite(file, &node, errno);
    done += count;
  }
}

void writeChildren(const FileState& file, GsfOutfile* parent, const Node& storage) {
  std::vector<Node*> children;
  for (const auto& child : storage.children) children.push_back(child.get());
  // Sorts pointers, so the output follows the names while the tree keeps its own order.
  std::sort(children.begin(), children.end(), [](const Node* a, const Node* b) { return a->name < b->name; });
  for (Node* child : children) {
    bool isStorage = child->type == EntryType::Storage;
    GObjectPtr<GsfOutput> out(gsf().gsf_outfile_new_child(parent, child->name.c_str(), isStorage));
    if (!out) failWrite(file, child, 0);
    if (isStorage)
      writeChildren(file, reinterpret_cast<GsfOutfile*>(out.get()), *child);
    else
      writeStream(file, out.get(), *child);
    // Checked here because merely releasing the object would not report a failed close.
    if (!gsf().gsf_output_close(out.get())) failWrite(file, child, errno);
  }
}

}  // namespace

void writeCompoundFile(const FileState& file) {
  // A replaced file keeps its permissions; a new one stays private to its owner.
  vexa::win::ReplacingFile temporary;
  std::FILE* stream =
      temporary.open(file.path, vexa::win::ReplacingFile::Permissions::OfReplacedFile) ? temporary.stream() : nullptr;
  if (!stream)
    fail(ErrorKind::Io, file, nullptr,
         std::string("cannot create a temporary file beside it: ") + std::strerror(errno));
  {
    // TRUE keeps the FILE open when the sink goes, since it belongs to temporary, which still has
    // to commit it. The block releases both libgsf objects before that.
    GObjectPtr<GsfOutput> sink(gsf().gsf_output_stdio_new_FILE(temporary.temporaryPath().c_str(), stream, TRUE));
    if (!sink) failWrite(file, nullptr, 0);
    GObjectPtr<GsfOutfile> outfile(gsf().gsf_outfile_msole_new(sink.get()));
    if (!outfile) failWrite(file, nullptr, 0);
    writeChildren(file, outfile.get(), *file.root);
    if (!gsf().gsf_output_close(reinterpret_cast<GsfOutput*>(outfile.get()))) failWrite(file, nullptr, errno);
  }
  if (!temporary.commit()) failWrite(file, nullptr, errno);
}

}  // namespace vexa::compound::detail
