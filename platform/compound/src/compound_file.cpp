// Handles into an open compound file: storages, streams and the file itself.
#include <algorithm>
#include <cstring>

#include "file_state.h"

namespace vexa::compound {

// Implements the handles callers use on an open compound file. Storage and Stream objects share
// one FileState and point at nodes of a tree held in memory; the calls here that touch a node
// first pass it through live(), and those that change something also go through requireWritable().
// Creating, replacing and removing entries edit only that tree, and commit() hands it to the
// writer. Stream contents come from the opened file until loadStream() brings them into memory,
// after which the copy in the node is used.
CompoundError::CompoundError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

namespace detail {

// Walks up the parents but stops before the root, which alone has none: stream B in storage A
// gives "A/B", while the root itself gives its own name.
std::string entryPath(const Node& node) {
  if (!node.parent) return node.name;
  std::string path = node.name;
  for (const Node* up = node.parent; up && up->parent; up = up->parent) path = up->name + "/" + path;
  return path;
}

void fail(ErrorKind kind, const FileState& file, const Node* entry, std::string_view what) {
  std::string message = file.path.string() + ": ";
  if (entry && entry->parent) message += "\"" + entryPath(*entry) + "\": ";
  message += what;
  throw CompoundError(kind, message);
}

}  // namespace detail

using detail::fail;
using detail::FileState;
using detail::Node;

namespace {

// A handle's shared pointer keeps a removed node in memory, so the flag is what stops an old
// handle from working on an entry no longer in the tree.
Node& live(const FileState& file, Node& node) {
  if (node.removed) fail(ErrorKind::InvalidArgument, file, &node, "the entry was removed or replaced");
  return node;
}

void requireWritable(const FileState& file) {
  if (!file.writable) fail(ErrorKind::ReadOnly, file, nullptr, "the file was opened for reading only");
}

std::shared_ptr<Node> findChild(const Node& storage, std::string_view name) {
  std::string folded = detail::foldName(name);
  for (const auto& child : storage.children)
    if (detail::foldName(child->name) == folded) return child;
  return nullptr;
}

// Flags the whole subtree, since handles may be open on entries far below the removed one.
void markRemoved(Node& node) {
  node.removed = true;
  for (auto& child : node.children) markRemoved(*child);
}

// Both callers pass their own copy of the pointer; a reference to the element inside the vector
// would change while std::erase shifts the elements.
void detach(Node& storage, const std::shared_ptr<Node>& child) {
  markRemoved(*child);
  std::erase(storage.children, child);
}

Entry describe(const Node& node) { return Entry{node.name, node.type, node.size()}; }

}  // namespace

// Storage

Storage::Storage(std::shared_ptr<FileState> file, std::shared_ptr<Node> node)
    : file_(std::move(file)), node_(std::move(node)) {}

std::string Storage::name() const { return live(*file_, *node_).name; }

std::vector<Entry> Storage::children() const {
  std::vector<Entry> entries;
  for (const auto& child : live(*file_, *node_).children) entries.push_back(describe(*child));
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

std::optional<Entry> Storage::find(std::string_view name) const {
  auto child = findChild(live(*file_, *node_), name);
  if (!child) return std::nullopt;
  return describe(*child);
}

namespace {

std::shared_ptr<Node> existing(const FileState& file, Node& storage, std::string_view name, EntryType type) {
  auto child = findChild(live(file, storage), name);
  const char* wanted = type == EntryType::Storage ? "storage" : "stream";
  if (!child)
    fail(ErrorKind::NotFound, file, &storage, "no " + std::string(wanted) + " named \"" + std::string(name) + "\"");
  if (child->type != type) fail(ErrorKind::WrongKind, file, child.get(), "not a " + std::string(wanted));
  return child;
}

// The checks come before the old entry is detached, so a refused name or a read-only file leaves
// the tree as it was.
std::shared_ptr<Node> replace(const FileState& file, Node& storage, std::string_view name, EntryType type) {
  live(file, storage);
  requireWritable(file);
  if (auto reason = invalidNameReason(name))
    fail(ErrorKind::InvalidName, file, &storage, "cannot use \"" + std::string(name) + "\": " + *reason);
  if (auto old = findChild(storage, name)) detach(storage, old);
  auto child = std::make_shared<Node>();
  child->name = std::string(name);
  child->type = type;
  child->parent = &storage;
  // Engaged but empty contents mark the stream as held in memory; it has no source to read from.
  if (type == EntryType::Stream) child->data.emplace();
  storage.children.push_back(child);
  return child;
}

}  // namespace

Storage Storage::openStorage(std::string_view name) const {
  return Storage(file_, existing(*file_, *node_, name, EntryType::Storage));
}

Stream Storage::openStream(std::string_view name) const {
  return Stream(file_, existing(*file_, *node_, name, EntryType::Stream));
}

Storage Storage::createStorage(std::string_view name) const {
  return Storage(file_, replace(*file_, *node_, name, EntryType::Storage));
}

Stream Storage::createStream(std::string_view name) const {
  return Stream(file_, replace(*file_, *node_, name, EntryType::Stream));
}

void Storage::remove(std::string_view name) const {
  requireWritable(*file_);
  auto child = findChild(live(*file_, *node_), name);
  if (!child) fail(ErrorKind::NotFound, *file_, node_.get(), "no entry named \"" + std::string(name) + "\"");
  detach(*node_, child);
}

// Stream

Stream::Stream(std::shared_ptr<FileState> file, std::shared_ptr<Node> node)
    : file_(std::move(file)), node_(std::move(node)) {}

std::string Stream::name() const { return live(*file_, *node_).name; }

uint64_t Stream::size() const { return live(*file_, *node_).size(); }

uint64_t Stream::seek(int64_t offset, SeekOrigin origin) {
  Node& node = live(*file_, *node_);
  int64_t base = origin == SeekOrigin::Begin     ? 0
                 : origin == SeekOrigin::Current ? static_cast<int64_t>(position_)
                                                 : static_cast<int64_t>(node.size());
  // base is never negative, so only a positive offset can overflow, and that is tested by
  // subtraction. With a size of 10, End and -4 give 6, while End and -11 are refused; a position
  // past the end is allowed.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > INT64_MAX - base))
    fail(ErrorKind::InvalidArgument, *file_, &node, "seek outside the stream");
  position_ = static_cast<uint64_t>(base + offset);
  return position_;
}

std::size_t Stream::read(std::span<std::byte> bytes) {
  Node& node = live(*file_, *node_);
  uint64_t size = node.size();
  if (position_ >= size || bytes.empty()) return 0;
  // At position 8 of a 10-byte stream, a 64-byte buffer gets 2 bytes.
  auto count = static_cast<std::size_t>(std::min<uint64_t>(bytes.size(), size - position_));
  // Handles on the same stream share the source and its position, so the position is set before
  // each read.
  if (node.data) {
    std::memcpy(bytes.data(), node.data->data() + position_, count);
  } else if (detail::gsf().gsf_input_seek(node.source.get(), static_cast<gsf_off_t>(position_), G_SEEK_SET) ||  // true on failure
             !detail::gsf().gsf_input_read(node.source.get(), count, reinterpret_cast<guint8*>(bytes.data()))) {
    fail(ErrorKind::Damaged, *file_, &node, "the stream cannot be read");
  }
  position_ += count;
  return count;
}

void Stream::write(std::span<const std::byte> bytes) {
  Node& node = live(*file_, *node_);
  requireWritable(*file_);
  if (bytes.empty()) return;
  // The first test keeps the subtraction from wrapping; at position 0xFFFFFFF0 up to 15 bytes
  // still fit.
  if (position_ > kMaxStreamSize || bytes.size() > kMaxStreamSize - position_)
    fail(ErrorKind::TooLarge, *file_, &node, "a stream cannot grow past 4 GiB");
  detail::loadStream(*file_, node);
  std::vector<std::byte>& data = *node.data;
  // Grows only, and the new bytes are zero: 4 bytes written at 15 into a 10-byte stream make 19,
  // with 10 to 14 zero.
  if (data.size() < position_ + bytes.size()) data.resize(position_ + bytes.size());
  std::memcpy(data.data() + position_, bytes.data(), bytes.size());
  position_ += bytes.size();
}

// Leaves the contents loaded in the node and returns a separate copy, so changing the result does
// not change the stream.
std::vector<std::byte> Stream::readAll() {
  Node& node = live(*file_, *node_);
  detail::loadStream(*file_, node);
  return *node.data;
}

// CompoundFile

CompoundFile::CompoundFile(std::shared_ptr<FileState> state) : state_(std::move(state)) {}

// Touches no disk. The root gets no parent, which is how entryPath() and fail() recognise it.
CompoundFile CompoundFile::create(const std::filesystem::path& path) {
  auto state = std::make_shared<FileState>();
  state->path = path;
  state->writable = true;
  state->root = std::make_shared<Node>();
  state->root->name = "Root Entry";
  state->root->type = EntryType::Storage;
  return CompoundFile(std::move(state));
}

CompoundFile CompoundFile::open(const std::filesystem::path& path, OpenMode mode) {
  return CompoundFile(detail::readCompoundFile(path, mode == OpenMode::ReadWrite));
}

const std::filesystem::path& CompoundFile::path() const { return state_->path; }

Storage CompoundFile::root() const { return Storage(state_, state_->root); }

void CompoundFile::commit() {
  requireWritable(*state_);
  detail::writeCompoundFile(*state_);
}

}  // namespace vexa::compound
