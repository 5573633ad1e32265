// The in-memory tree of an open compound file, shared by the file object and every handle into it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gsf_library.h"
#include "vexa/compound/compound_file.h"

namespace vexa::compound::detail {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) gsf().g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct Node {
  std::string name;
  EntryType type = EntryType::Stream;
  Node* parent = nullptr;  // null for the root
  bool removed = false;    // set when the entry leaves the tree; its handles then refuse to work
  std::vector<std::shared_ptr<Node>> children;
  // A stream's bytes stay in the opened file (source) until it is first written; then they live in data.
  GObjectPtr<GsfInput> source;
  uint64_t sourceSize = 0;
  std::optional<std::vector<std::byte>> data;

  uint64_t size() const { return data ? data->size() : sourceSize; }
};

struct FileState {
  std::filesystem::path path;
  bool writable = false;
  GObjectPtr<GsfInfile> infile;  // the opened file, read on demand; null for a new file
  std::shared_ptr<Node> root;
};

// Throws a CompoundError naming the file and, when not empty, the entry.
[[noreturn]] void fail(ErrorKind kind, const FileState& file, const Node* entry, std::string_view what);
// "Folder/Deep/Inner.bin": an entry's path from the root, for messages.
std::string entryPath(const Node& node);
// Two names are the same entry when their case-folded forms are equal.
std::string foldName(std::string_view name);

std::shared_ptr<FileState> readCompoundFile(const std::filesystem::path& path, bool writable);
void writeCompoundFile(const FileState& file);
// Copies a stream's bytes from the opened file into memory (once), checking the size first.
void loadStream(const FileState& file, Node& node);

}  // namespace vexa::compound::detail
