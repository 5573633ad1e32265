/*
 * Keeps a tree of workbooks, sheets, cells, inputs and outputs in shared blocks that refer to each
 * other by handle. FindSlot walks from a set's header to the handle slot for a path; the Write
 * functions lay a record out with BlockBuilder, whose store() puts the new block into the slot,
 * and the Read functions take a block apart with BlockReader. Each Read function must take the
 * fields in the order its Write function added them. Writing a parent again frees everything below
 * it, so a tree is built from the top down.
 */
#include "modelinfo/model_info_blocks.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "modelinfo_status.h"
#include "shared_blocks.h"
#include "stored_texts.h"

namespace vxk::modelinfo {
namespace {

// Handles in an array block, bounded by the block's size as well as by the count its parent gives.
std::span<CorvMemHandle> HandleArray(CorvMemHandle array, int32_t count) {
  auto* handles = LockSharedBlock<CorvMemHandle>(array);
  if (!handles || count < 1) return {};
  // A 12-byte block holds three 4-byte handles, so a count of 5 still gives a span of 3, and a
  // count of 2 gives 2.
  std::size_t held = SharedBlockSize(array) / sizeof(CorvMemHandle);
  return {handles, std::min(held, static_cast<std::size_t>(count))};
}

// The bytes of a block in this process.
std::span<const char> BlockBytes(CorvMemHandle block) {
  const char* bytes = LockSharedBlock<const char>(block);
  return bytes ? std::span<const char>(bytes, SharedBlockSize(block)) : std::span<const char>();
}

// Reads the fields of a block one after the other; fails instead of reading past its end.
class BlockReader {
 public:
  explicit BlockReader(CorvMemHandle block) : bytes_(BlockBytes(block)), ok_(!bytes_.empty()) {}

  // Copies with memcpy because a field that follows a text can start at any offset: after an
  // input's 12 bytes of numbers and the name "Cost" with its NUL, the flags begin at byte 17. A
  // failure sticks, so calls can be chained and ok() asked once at the end; fields that were not
  // read keep their values.
  template <typename T>
  BlockReader& read(T& value) {
    if (ok_ && bytes_.size() - position_ >= sizeof(T)) {
      std::memcpy(&value, bytes_.data() + position_, sizeof(T));
      position_ += sizeof(T);
    } else {
      ok_ = false;
    }
    return *this;
  }

  // Being no template, this overload is the one chosen for std::string, whose object bytes must
  // not be overwritten by the memcpy above. A text without a NUL before the end of the block is a
  // failure.
  BlockReader& read(std::string& text) {
    auto rest = ok_ ? bytes_.subspan(position_) : std::span<const char>();
    auto end = std::find(rest.begin(), rest.end(), '\0');
    if (end == rest.end()) {
      ok_ = false;
    } else {
      text.assign(rest.begin(), end);
      position_ += text.size() + 1;
    }
    return *this;
  }

  bool ok() const { return ok_; }

 private:
  // Declared before ok_, whose initializer reads it; members are initialized in the order of
  // declaration.
  std::span<const char> bytes_;
  // Stays at or below bytes_.size(), so the subtraction in read() cannot wrap.
  std::size_t position_ = 0;
  bool ok_;
};

// Builds the bytes of a block: heads copied as they are, texts each followed by a NUL.
class BlockBuilder {
 public:
  // Copies the raw bytes of the object, so T must be a packed struct of plain numbers and handles.
  // Texts go to the overload below.
  template <typename T>
  BlockBuilder& add(const T& head) {
    auto* first = reinterpret_cast<const char*>(&head);
    bytes_.insert(bytes_.end(), first, first + sizeof(T));
    return *this;
  }

  BlockBuilder& add(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back('\0');
    return *this;
  }

  // Replaces the slot's block (and what hangs below it) with the built one.
  int16_t store(CorvMemHandle& slot, Level level) const {
    // The new block is allocated and locked before the old one is touched, so on failure the slot
    // still holds what it held before.
    CorvMemHandle block = AllocateSharedBlock(static_cast<uint32_t>(bytes_.size()));
    char* target = LockSharedBlock<char>(block);
    if (!target) {
      block = FreeSharedBlock(block);
      return kOutOfMemory;
    }
    std::memcpy(target, bytes_.data(), bytes_.size());
    FreeTree(slot, level);
    slot = block;
    return kOk;
  }

 private:
  std::vector<char> bytes_;
};

bool TextsFit(std::initializer_list<const std::string*> texts) {
  return std::all_of(texts.begin(), texts.end(), [](const std::string* text) { return TextFits(*text); });
}

// Meant for Workbook and Sheet only, the two levels for which FreeTree asks.
Level ChildLevel(Level level) { return level == Level::Workbook ? Level::Sheet : Level::Cell; }

}  // namespace

std::optional<CorvMemHandle> NewHandleArray(int32_t count) {
  // A handle of 0 inside the optional is a success that means "no children"; nullopt is kept for a
  // failure.
  if (count < 1) return CorvMemHandle{0};
  // The limit is 536870911 handles, or 2147483644 bytes, which keeps the size computed below
  // within uint32_t.
  if (count > static_cast<int32_t>(UINT32_MAX / sizeof(CorvMemHandle) / 2)) return std::nullopt;
  CorvMemHandle array = AllocateSharedBlock(static_cast<uint32_t>(count * sizeof(CorvMemHandle)));
  return array != 0 ? std::optional(array) : std::nullopt;
}

CorvMemHandle FreeBlock(CorvMemHandle block) {
  block = FreeSharedBlock(block);
  return 0;
}

CorvMemHandle FreeHandleArray(CorvMemHandle array, int32_t count, Level level) {
  // The children go first, since their handles are found only in this array. The recursion ends at
  // inputs and outputs, for which FreeTree looks for no children.
  for (CorvMemHandle& child : HandleArray(array, count)) FreeTree(child, level);
  return FreeBlock(array);
}

void FreeTree(CorvMemHandle& slot, Level level) {
  if (slot == 0) return;
  if (level == Level::Workbook || level == Level::Sheet) {
    ContainerBlockHead head{};
    // When the head cannot be read, the children are passed over but the block itself is still
    // freed below.
    if (BlockReader(slot).read(head).ok()) FreeHandleArray(head.childArray, head.childCount, ChildLevel(level));
  } else if (level == Level::Cell) {
    CellBlockHead head{};
    if (BlockReader(slot).read(head).ok()) {
      FreeHandleArray(head.inputArray, head.inputCount, Level::Input);
      FreeHandleArray(head.outputArray, head.outputCount, Level::Output);
    }
  }
  slot = FreeSharedBlock(slot);
}

SlotLookup FindSlot(EngineInstanceState& state, int set, Level level, const ItemPath& path) {
  ModelInfoSetHeader& header = state.modelInfoSets[set];
  // The index is compared with the handles really held, not just with the count, so the slot
  // returned lies inside the array. It points into that block and is of no use once the array is
  // freed.
  auto slotIn = [](CorvMemHandle array, int32_t count, int32_t index) -> SlotLookup {
    auto handles = HandleArray(array, count);
    if (index < 0 || static_cast<std::size_t>(index) >= handles.size()) return {kParameterError, nullptr};
    return {kOk, &handles[static_cast<std::size_t>(index)]};
  };
  SlotLookup lookup = slotIn(header.workbookArray, header.workbookCount, path.workbook);
  const int32_t childIndex[] = {path.sheet, path.cell};
  // Relies on Workbook being 0 and Sheet 1 in Level. For a sheet at {1, 2}, slot 1 of the
  // workbooks is found first, depth 0 opens that workbook and takes slot 2 of its children, and
  // depth 1 stops because the level matches. Cells, inputs and outputs take both steps.
  for (int depth = 0; depth < 2 && lookup.status == kOk && level != static_cast<Level>(depth); ++depth) {
    ContainerBlockHead head{};
    if (!BlockReader(*lookup.slot).read(head).ok()) return {kOutOfMemory, nullptr};
    lookup = slotIn(head.childArray, head.childCount, childIndex[depth]);
  }
  if (lookup.status != kOk || level == Level::Workbook || level == Level::Sheet || level == Level::Cell) return lookup;
  CellBlockHead cell{};
  // An input or output needs one step more, through the cell's own block, so the cell must have
  // been written first.
  if (!BlockReader(*lookup.slot).read(cell).ok()) return {kOutOfMemory, nullptr};
  return level == Level::Input ? slotIn(cell.inputArray, cell.inputCount, path.item)
                               : slotIn(cell.outputArray, cell.outputCount, path.item);
}

std::optional<ContainerInfo> ReadContainer(CorvMemHandle block) {
  ContainerBlockHead head{};
  ContainerInfo info;
  if (!BlockReader(block).read(head).read(info.name).ok()) return std::nullopt;
  info.childCount = head.childCount;
  return info;
}

std::optional<CellInfo> ReadCell(CorvMemHandle block) {
  CellBlockHead head{};
  CellInfo info;
  if (!BlockReader(block).read(head).read(info.address).read(info.formula).read(info.defaultName).ok())
    return std::nullopt;
  info.inputCount = head.inputCount;
  info.outputCount = head.outputCount;
  return info;
}

std::optional<InputInfo> ReadInput(CorvMemHandle block) {
  InputInfoNumbers numbers{};
  InputInfoFlags flags{};
  InputInfo info;
  BlockReader reader(block);
  reader.read(numbers).read(info.name).read(flags).read(info.correlationRange).read(info.correlationInstance);
  if (!reader.read(info.correlationPosition).read(info.correlationId).ok()) return std::nullopt;
  info.orderNumber = numbers.orderNumber;
  info.formulaStart = numbers.formulaStart;
  info.formulaEnd = numbers.formulaEnd;
  info.useCellDefaultName = flags.useCellDefaultName;
  info.collect = flags.collect;
  return info;
}

std::optional<OutputInfo> ReadOutput(CorvMemHandle block) {
  OutputInfoNumbers numbers{};
  OutputInfoTail tail{};
  OutputInfo info;
  if (!BlockReader(block).read(numbers).read(info.name).read(info.rangeName).read(tail).ok()) return std::nullopt;
  info.orderNumber = numbers.orderNumber;
  info.formulaStart = numbers.formulaStart;
  info.formulaEnd = numbers.formulaEnd;
  info.inRange = numbers.inRange;
  info.outputFlag2 = numbers.outputFlag2;
  info.positionInRange = tail.positionInRange;
  info.useCellDefaultName = tail.useCellDefaultName;
  return info;
}

// Works for inputs and outputs alike because both records begin with the order number; no text is
// copied.
std::optional<int32_t> ReadOrderNumber(CorvMemHandle block) {
  int32_t orderNumber = 0;
  if (!BlockReader(block).read(orderNumber).ok()) return std::nullopt;
  return orderNumber;
}

int16_t WriteContainer(CorvMemHandle& slot, Level level, const ContainerInfo& info) {
  if (!TextsFit({&info.name})) return kParameterError;
  std::optional<CorvMemHandle> children = NewHandleArray(info.childCount);
  if (!children) return kOutOfMemory;
  ContainerBlockHead head{std::max(info.childCount, 0), *children};
  int16_t status = BlockBuilder().add(head).add(info.name).store(slot, level);
  // The child array is not yet known to any stored block, so it would be lost if it were not freed
  // here. Its slots are still empty, so freeing the array alone is enough.
  if (status != kOk) FreeBlock(*children);
  return status;
}

int16_t WriteCell(CorvMemHandle& slot, const CellInfo& info) {
  if (!TextsFit({&info.address, &info.formula, &info.defaultName})) return kParameterError;
  std::optional<CorvMemHandle> inputs = NewHandleArray(info.inputCount);
  std::optional<CorvMemHandle> outputs = inputs ? NewHandleArray(info.outputCount) : std::nullopt;
  // Counts below 1 are stored as 0 to agree with the missing array: an input count of -3 gives 0
  // and handle 0. An allocation that failed or was skipped also appears here as handle 0.
  CellBlockHead head{std::max(info.inputCount, 0), inputs.value_or(0), std::max(info.outputCount, 0),
                     outputs.value_or(0)};
  int16_t status =
      inputs && outputs
          ? BlockBuilder().add(head).add(info.address).add(info.formula).add(info.defaultName).store(slot, Level::Cell)
          : kOutOfMemory;
  if (status != kOk) {
    FreeBlock(head.inputArray);
    FreeBlock(head.outputArray);
  }
  return status;
}

int16_t WriteInput(CorvMemHandle& slot, const InputInfo& info) {
  if (!TextsFit({&info.name, &info.correlationRange, &info.correlationInstance, &info.correlationPosition,
                 &info.correlationId}))
    return kParameterError;
  InputInfoNumbers numbers{info.orderNumber, info.formulaStart, info.formulaEnd};
  InputInfoFlags flags{info.useCellDefaultName, info.collect};
  return BlockBuilder()
      .add(numbers)
      .add(info.name)
      .add(flags)
      .add(info.correlationRange)
      .add(info.correlationInstance)
      .add(info.correlationPosition)
      .add(info.correlationId)
      .store(slot, Level::Input);
}

int16_t WriteOutput(CorvMemHandle& slot, const OutputInfo& info) {
  if (!TextsFit({&info.name, &info.rangeName})) return kParameterError;
  OutputInfoNumbers numbers{info.orderNumber, info.formulaStart, info.formulaEnd, info.inRange, info.outputFlag2};
  OutputInfoTail tail{info.positionInRange, info.useCellDefaultName};
  // The tail follows the texts, so its offset varies: with the name "Profit" and an empty range
  // name it starts at 16 + 7 + 1 = 24, and the block is 30 bytes long.
  return BlockBuilder().add(numbers).add(info.name).add(info.rangeName).add(tail).store(slot, Level::Output);
}

}  // namespace vxk::modelinfo
