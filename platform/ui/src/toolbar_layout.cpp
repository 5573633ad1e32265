/*
 * Turns a toolbar model into little-endian bytes and back, and carries those bytes to and from a
 * file. Saving and loading walk the same field order, tools before bands, so a change to one side
 * must be mirrored in the other and in the version. Writer and reader remember a failure instead
 * of stopping, and it is reported once at the end, as an empty vector or a false result. Loaded
 * data enters the model only through a final replace, so a rejected layout leaves the model as it
 * was.
 */
#include "vexa/ui/toolbar_layout.h"

#include <QFile>

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <vexa/win/replacing_file.h>

namespace vexa::ui {
namespace {

constexpr char kMagic[4] = {'V', 'X', 'T', 'B'};
constexpr uint8_t kEnabled = 1, kChecked = 2, kVisible = 4, kBeginsGroup = 8;
// The loader rejects bits outside this mask, so a new flag has to be added here as well.
constexpr uint8_t kKnownFlags = kEnabled | kChecked | kVisible | kBeginsGroup;
constexpr std::size_t kMaxCount = std::numeric_limits<uint16_t>::max();
// The fewest bytes a tool, a band and a text take.
constexpr std::size_t kMinToolBytes = 24, kMinBandBytes = 17, kMinTextBytes = 2;

class LayoutWriter {
 public:
  void u8(uint8_t value) { bytes_.push_back(static_cast<std::byte>(value)); }
  void u16(uint16_t value) {
    u8(static_cast<uint8_t>(value));
    u8(static_cast<uint8_t>(value >> 8));
  }
  void i32(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) u8(static_cast<uint8_t>(bits >> shift));
  }
  // Sizes are stored in 16 bits. A larger one, such as 65536, would be cut to 0, so it marks the
  // whole output as failed while writing carries on.
  void count(std::size_t value) {
    if (value > kMaxCount) failed_ = true;
    u16(static_cast<uint16_t>(value));
  }
  void text(const std::string& value) {
    count(value.size());
    for (char c : value) u8(static_cast<uint8_t>(c));
  }
  // Moves the buffer out, so it can be called once per writer. Empty means failure, because a
  // successful layout holds at least its header.
  std::vector<std::byte> take() { return failed_ ? std::vector<std::byte>() : std::move(bytes_); }

 private:
  std::vector<std::byte> bytes_;
  bool failed_ = false;
};

// Reads within the given bytes; after the first failure every read fails and yields zeros.
class LayoutReader {
 public:
  explicit LayoutReader(const std::vector<std::byte>& bytes) : bytes_(bytes) {}
  uint8_t u8() {
    if (failed_ || at_ >= bytes_.size()) return fail<uint8_t>();
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  uint16_t u16() {
    // The low byte is read in its own statement to fix the order: bytes 34 12 (hex) give 0x1234.
    const uint16_t low = u8();
    return static_cast<uint16_t>(low | (u8() << 8));
  }
  int32_t i32() {
    uint32_t bits = 0;
    for (int shift = 0; shift < 32; shift += 8) bits |= static_cast<uint32_t>(u8()) << shift;
    return static_cast<int32_t>(bits);
  }
  // For enum values: the result is at most `last`, or 0 after a failure, so the caller's cast
  // stays within the accepted range.
  uint8_t upTo(uint8_t last) {
    const uint8_t value = u8();
    return value <= last ? value : fail<uint8_t>();
  }
  std::string text() {
    const std::size_t length = u16();
    // Comparing with the bytes left, rather than adding to at_, cannot overflow. The subtraction
    // cannot wrap either, since at_ never passes the end.
    if (failed_ || length > bytes_.size() - at_) return fail<std::string>();
    std::string value(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    return value;
  }
  // A count of items that each take at least `minimumBytes`: no more than the bytes left could hold.
  std::size_t items(std::size_t minimumBytes) {
    // Bounds the allocation a caller makes from this count. With 48 bytes left and 24 per item, 2
    // is accepted and 3 fails and yields 0.
    const std::size_t count = u16();
    return count <= (bytes_.size() - at_) / minimumBytes ? count : fail<std::size_t>();
  }
  void require(bool condition) {
    if (!condition) failed_ = true;
  }
  // Bytes left over after the last field also count as failure.
  bool finishedCleanly() const { return !failed_ && at_ == bytes_.size(); }

 private:
  template <typename T>
  T fail() {
    failed_ = true;
    return T();
  }
  // Held by reference, so the vector must outlive the reader.
  const std::vector<std::byte>& bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

std::vector<std::byte> saveToolbarLayout(const ToolbarModel& model) {
  LayoutWriter out;
  for (char c : kMagic) out.u8(static_cast<uint8_t>(c));
  out.u16(kToolbarLayoutVersion);
  out.count(model.tools().size());
  for (const Tool& tool : model.tools()) {
    out.text(tool.name);
    out.i32(tool.id);
    out.u8(static_cast<uint8_t>(tool.kind));
    out.u8(static_cast<uint8_t>((tool.enabled ? kEnabled : 0) | (tool.checked ? kChecked : 0) |
                                (tool.visible ? kVisible : 0) | (tool.beginGroup ? kBeginsGroup : 0)));
    out.text(tool.caption);
    out.text(tool.tip);
    out.text(tool.picture);
    out.text(tool.subBand);
    out.text(tool.text);
    out.i32(tool.listIndex);
    // The entry count comes after the selected index, so the loader can check the index only once
    // it has read the list.
    out.count(tool.list.size());
    for (const std::string& entry : tool.list) out.text(entry);
    out.i32(tool.tag);
    out.text(tool.shortcut);
  }
  out.count(model.bands().size());
  for (const Band& band : model.bands()) {
    out.text(band.name);
    out.u8(static_cast<uint8_t>(band.kind));
    out.text(band.caption);
    out.u8(band.visible ? 1 : 0);
    out.u8(static_cast<uint8_t>(band.dockArea));
    out.i32(band.dockOffset);
    out.i32(band.width);
    out.count(band.tools.size());
    for (const std::string& tool : band.tools) out.text(tool);
  }
  return out.take();
}

bool loadToolbarLayout(ToolbarModel& model, const std::vector<std::byte>& bytes) {
  LayoutReader in(bytes);
  // A wrong signature or version does not return early. It makes the counts below read as 0, so
  // both loops are skipped and the final check fails.
  for (char c : kMagic) in.require(in.u8() == static_cast<uint8_t>(c));
  const uint16_t version = in.u16();
  in.require(version == 1 || version == kToolbarLayoutVersion);
  // The minimum is that of version 1: 2 for the name, 4 for the id, 1 each for kind and flags, 10
  // for five empty texts, 4 for the index and 2 for the list count make 24.
  std::vector<Tool> tools(in.items(kMinToolBytes));
  for (Tool& tool : tools) {
    tool.name = in.text();
    tool.id = in.i32();
    tool.kind = static_cast<ToolKind>(in.upTo(kLastToolKind));
    const uint8_t flags = in.u8();
    in.require((flags & ~kKnownFlags) == 0);
    tool.enabled = flags & kEnabled;
    tool.checked = flags & kChecked;
    tool.visible = flags & kVisible;
    tool.beginGroup = flags & kBeginsGroup;
    tool.caption = in.text();
    tool.tip = in.text();
    tool.picture = in.text();
    tool.subBand = in.text();
    tool.text = in.text();
    tool.listIndex = in.i32();
    tool.list.resize(in.items(kMinTextBytes));
    for (std::string& entry : tool.list) entry = in.text();
    // -1 stands for no selected entry; an empty list therefore accepts only -1.
    in.require(tool.listIndex >= -1 && tool.listIndex < static_cast<int32_t>(tool.list.size()));
    // Version 1 has neither field, so the tool keeps the values it was constructed with.
    if (version >= 2) {
      tool.tag = in.i32();
      tool.shortcut = in.text();
    }
  }
  std::vector<Band> bands(in.items(kMinBandBytes));
  for (Band& band : bands) {
    band.name = in.text();
    band.kind = static_cast<BandKind>(in.upTo(kLastBandKind));
    band.caption = in.text();
    band.visible = in.upTo(1) == 1;
    band.dockArea = static_cast<DockArea>(in.upTo(kLastDockArea));
    band.dockOffset = in.i32();
    band.width = in.i32();
    band.tools.resize(in.items(kMinTextBytes));
    for (std::string& tool : band.tools) tool = in.text();
  }
  // The order matters: replace runs only on a complete read, and it then checks names and the
  // bands' references to tools.
  return in.finishedCleanly() && model.replace(std::move(bands), std::move(tools));
}

bool saveToolbarLayoutFile(const ToolbarModel& model, const std::filesystem::path& file) {
  const std::vector<std::byte> bytes = saveToolbarLayout(model);
  if (bytes.empty()) return false;
  vexa::win::ReplacingFile out;
  return out.open(file) && out.write(bytes) && out.commit();
}

bool loadToolbarLayoutFile(ToolbarModel& model, const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly) || in.size() > static_cast<qint64>(kMaxToolbarLayoutBytes)) return false;
  // Asking for one byte more than the limit reveals a file that holds more than its reported size
  // said. A failed read gives no bytes, which the signature check rejects.
  const QByteArray content = in.read(static_cast<qint64>(kMaxToolbarLayoutBytes) + 1);
  if (content.size() > static_cast<qsizetype>(kMaxToolbarLayoutBytes)) return false;
  std::vector<std::byte> bytes(static_cast<std::size_t>(content.size()));
  std::memcpy(bytes.data(), content.constData(), bytes.size());
  return loadToolbarLayout(model, bytes);
}

}  // namespace vexa::ui
