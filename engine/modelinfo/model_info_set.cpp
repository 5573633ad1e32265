/*
 * Keeps a tree of workbooks, sheets, cells, inputs and outputs in shared blocks and answers
 * questions about the tree as a whole. Reads go through BlockAt and stores through StoreAt, and
 * both rely on FindSlot to turn a path into a slot. Totals and the ordered table are worked out on
 * first demand with WalkItems and then held in the instance state until a store or FreeSet drops
 * them. A tree is filled from the top: SetWorkbookCount, then workbooks, sheets, cells and last
 * their items. A counted slot that still has no block makes the walk fail.
 */
#include "model_info_set.h"

#include <algorithm>
#include <array>

#include "modelinfo_status.h"
#include "shared_blocks.h"

namespace vxk::modelinfo {
namespace {

// One entry of an ordered table: where the item with that order number stands; -1 when none has it.
using OrderedEntry = std::array<int32_t, 4>;  // workbook, sheet, cell, item
// BuildOrderedTable allocates by this size and FindOrdered divides the block size by it to bound
// its index.
static_assert(sizeof(OrderedEntry) == 16);

// The totals and the ordered table describe the set as it was: any change drops them.
void ForgetDerivedData(EngineInstanceState& state, int set) {
  // FindOrdered takes a handle of 0 as the sign to build the table anew. The cached numbers can
  // stay, because the counting functions use them only while their flag is set.
  state.orderedItemTables[set] = FreeBlock(state.orderedItemTables[set]);
  state.countsValid[set] = 0;
  state.collectCountValid[set] = 0;
}

// The block at a path, or a status: the lookup's, or 12 when the slot holds no block.
int16_t BlockAt(EngineInstanceState& state, int set, Level level, const ItemPath& path, CorvMemHandle& block) {
  SlotLookup lookup = FindSlot(state, set, level, path);
  if (lookup.status != kOk) return lookup.status;
  block = *lookup.slot;
  return block != 0 ? kOk : kOutOfMemory;
}

// Stores a block through a writer at a path.
template <typename Write>
int16_t StoreAt(EngineInstanceState& state, int set, Level level, const ItemPath& path, Write write) {
  SlotLookup lookup = FindSlot(state, set, level, path);
  if (lookup.status != kOk) return lookup.status;
  // Dropped after the lookup but before the write: a bad path leaves the derived data usable,
  // while a failing write cannot leave totals of the old tree behind.
  ForgetDerivedData(state, set);
  // The writer gets the slot itself, not a copy of the handle, so it can put another block there.
  return write(*lookup.slot);
}

// Calls visit(level, path, block) for every input, then every output, of every cell in tree order.
template <typename Visit>
int16_t WalkItems(EngineInstanceState& state, int set, Visit visit) {
  // The first status other than kOk ends the walk, whether it comes from a lookup, a read or the
  // visitor. An empty set visits nothing and returns kOk.
  ItemPath path;
  for (path.workbook = 0; path.workbook < state.modelInfoSets[set].workbookCount; ++path.workbook) {
    ContainerInfo workbook;
    if (int16_t status = GetContainer(state, set, Level::Workbook, path, workbook)) return status;
    for (path.sheet = 0; path.sheet < workbook.childCount; ++path.sheet) {
      ContainerInfo sheet;
      if (int16_t status = GetContainer(state, set, Level::Sheet, path, sheet)) return status;
      for (path.cell = 0; path.cell < sheet.childCount; ++path.cell) {
        CellInfo cell;
        if (int16_t status = GetCell(state, set, path, cell)) return status;
        // Item indexes start again at 0 for the outputs, so a path needs its level to be unique:
        // input 0 and output 0 of one cell have equal paths.
        for (auto [level, count] :
             {std::pair{Level::Input, cell.inputCount}, std::pair{Level::Output, cell.outputCount}}) {
          for (path.item = 0; path.item < count; ++path.item) {
            CorvMemHandle block = 0;
            if (int16_t status = BlockAt(state, set, level, path, block)) return status;
            if (int16_t status = visit(level, path, block)) return status;
          }
        }
      }
    }
  }
  return kOk;
}

// Inputs take entries 0 to inputs - 1 and outputs follow right behind. With 3 inputs and 2 outputs
// the table has 5 entries in 80 bytes, and the output with order number 1 stands at index 3 + 1 =
// 4.
int16_t BuildOrderedTable(EngineInstanceState& state, int set, int32_t inputs, int32_t outputs) {
  auto total = static_cast<uint64_t>(inputs) + static_cast<uint64_t>(outputs);
  // The sum is made in 64 bits so that two large counts cannot wrap. The limit is 2147483647
  // bytes, which allows 134217727 entries of 16 bytes.
  if (total == 0 || total * sizeof(OrderedEntry) > UINT32_MAX / 2) return kOutOfMemory;
  CorvMemHandle table = AllocateSharedBlock(static_cast<uint32_t>(total * sizeof(OrderedEntry)));
  auto* entries = LockSharedBlock<OrderedEntry>(table);
  if (!entries) {
    table = FreeSharedBlock(table);
    return kOutOfMemory;
  }
  std::fill(entries, entries + total, OrderedEntry{-1, -1, -1, -1});
  int16_t status = WalkItems(state, set, [&](Level level, const ItemPath& path, CorvMemHandle block) {
    std::optional<int32_t> order = ReadOrderNumber(block);
    if (!order) return kOutOfMemory;
    int32_t limit = level == Level::Input ? inputs : outputs;
    if (*order < 0 || *order >= limit) return kOk;  // a number outside the set's range is never found
    OrderedEntry& entry = entries[(level == Level::Input ? 0 : inputs) + *order];
    // On a duplicate, the first item in tree order keeps the entry. Three inputs numbered 0, 0 and
    // 2 fill entries 0 and 2 and leave entry 1 at -1, so FindOrdered answers kParameterError for
    // 1.
    if (entry[0] == -1) entry = {path.workbook, path.sheet, path.cell, path.item};
    return kOk;
  });
  // The table reaches the state only when complete. After a failure the handle there is still 0,
  // so the next FindOrdered tries again.
  if (status != kOk) {
    table = FreeSharedBlock(table);
    return status;
  }
  state.orderedItemTables[set] = table;
  return kOk;
}

}  // namespace

void FreeSet(EngineInstanceState& state, int set) {
  ModelInfoSetHeader& header = state.modelInfoSets[set];
  // Freeing the array needs the count, so the count is zeroed only afterwards.
  header.workbookArray = FreeHandleArray(header.workbookArray, header.workbookCount, Level::Workbook);
  header.workbookCount = 0;
  ForgetDerivedData(state, set);
  state.cachedInputCounts[set] = state.cachedOutputCounts[set] = state.cachedCollectCounts[set] = 0;
}

int16_t SetWorkbookCount(EngineInstanceState& state, int set, int32_t count) {
  // The old tree goes before the new array is requested, so a failed allocation leaves an empty
  // set and not the former one.
  FreeSet(state, set);
  ModelInfoSetHeader& header = state.modelInfoSets[set];
  std::optional<CorvMemHandle> workbooks = NewHandleArray(count);
  if (!workbooks) return kOutOfMemory;
  header.workbookArray = *workbooks;
  // A negative count is stored as 0, which the walk takes as no workbooks.
  header.workbookCount = std::max(count, 0);
  return kOk;
}

int16_t GetContainer(EngineInstanceState& state, int set, Level level, const ItemPath& path, ContainerInfo& info) {
  CorvMemHandle block = 0;
  if (int16_t status = BlockAt(state, set, level, path, block)) return status;
  std::optional<ContainerInfo> read = ReadContainer(block);
  if (!read) return kOutOfMemory;
  // Reached only after a good read, so a failure leaves the caller's info as it was. GetCell keeps
  // the same rule.
  info = std::move(*read);
  return kOk;
}

int16_t SetContainer(EngineInstanceState& state, int set, Level level, const ItemPath& path,
                     const ContainerInfo& info) {
  return StoreAt(state, set, level, path, [&](CorvMemHandle& slot) { return WriteContainer(slot, level, info); });
}

int16_t GetCell(EngineInstanceState& state, int set, const ItemPath& path, CellInfo& info) {
  CorvMemHandle block = 0;
  if (int16_t status = BlockAt(state, set, Level::Cell, path, block)) return status;
  std::optional<CellInfo> read = ReadCell(block);
  if (!read) return kOutOfMemory;
  info = std::move(*read);
  return kOk;
}

int16_t SetCell(EngineInstanceState& state, int set, const ItemPath& path, const CellInfo& info) {
  return StoreAt(state, set, Level::Cell, path, [&](CorvMemHandle& slot) { return WriteCell(slot, info); });
}

// Reads an input or output and, when asked and the item says so, puts the cell's default name in its name.
template <typename Info, typename Read>
int16_t GetItem(EngineInstanceState& state, int set, Level level, const ItemPath& path, bool defaultNameForName,
                Info& info, Read read) {
  CorvMemHandle block = 0;
  if (int16_t status = BlockAt(state, set, level, path, block)) return status;
  std::optional<Info> item = read(block);
  if (!item) return kOutOfMemory;
  info = std::move(*item);
  if (!defaultNameForName || info.useCellDefaultName == 0) return kOk;
  CellInfo cell;
  // The item's path serves for its cell too, with the level telling the lookup where to stop. By
  // now info holds the item, and its name is replaced even when the cell cannot be read, so info
  // counts only when the status is kOk.
  int16_t status = GetCell(state, set, path, cell);
  info.name = std::move(cell.defaultName);
  return status;
}

int16_t GetInput(EngineInstanceState& state, int set, const ItemPath& path, bool defaultNameForName, InputInfo& info) {
  return GetItem(state, set, Level::Input, path, defaultNameForName, info, ReadInput);
}

int16_t SetInput(EngineInstanceState& state, int set, const ItemPath& path, const InputInfo& info) {
  return StoreAt(state, set, Level::Input, path, [&](CorvMemHandle& slot) { return WriteInput(slot, info); });
}

int16_t GetOutput(EngineInstanceState& state, int set, const ItemPath& path, bool defaultNameForName,
                  OutputInfo& info) {
  return GetItem(state, set, Level::Output, path, defaultNameForName, info, ReadOutput);
}

int16_t SetOutput(EngineInstanceState& state, int set, const ItemPath& path, const OutputInfo& info) {
  return StoreAt(state, set, Level::Output, path, [&](CorvMemHandle& slot) { return WriteOutput(slot, info); });
}

// Counts by visiting the items, not by adding up the cells' counts, so a counted item without a
// block gives a status instead of a total. On failure nothing is cached, the caller's variables
// keep their values and the next call walks again.
int16_t CountInputsAndOutputs(EngineInstanceState& state, int set, int32_t& inputs, int32_t& outputs) {
  if (!state.countsValid[set]) {
    int32_t counts[2] = {0, 0};
    int16_t status = WalkItems(state, set, [&](Level level, const ItemPath&, CorvMemHandle) {
      ++counts[level == Level::Input ? 0 : 1];
      return kOk;
    });
    if (status != kOk) return status;
    state.cachedInputCounts[set] = counts[0];
    state.cachedOutputCounts[set] = counts[1];
    state.countsValid[set] = 1;
  }
  inputs = state.cachedInputCounts[set];
  outputs = state.cachedOutputCounts[set];
  return kOk;
}

int16_t CountCollectInputs(EngineInstanceState& state, int set, int32_t& collectInputs) {
  if (!state.collectCountValid[set]) {
    int32_t inputs = 0, outputs = 0;
    if (int16_t status = CountInputsAndOutputs(state, set, inputs, outputs)) return status;
    int32_t count = 0;
    // Unlike the plain totals, this one has to read each input block for its collect field, where
    // any nonzero value counts as one.
    int16_t status = WalkItems(state, set, [&](Level level, const ItemPath&, CorvMemHandle block) {
      if (level != Level::Input) return kOk;
      std::optional<InputInfo> input = ReadInput(block);
      if (!input) return kOutOfMemory;
      count += input->collect != 0 ? 1 : 0;
      return kOk;
    });
    if (status != kOk) return status;
    state.cachedCollectCounts[set] = count;
    state.collectCountValid[set] = 1;
  }
  collectInputs = state.cachedCollectCounts[set];
  return kOk;
}

// The first call after a change pays for the counting and for building the table; later ones only
// index it. The path is written only on success.
int16_t FindOrdered(EngineInstanceState& state, int set, Level level, int32_t orderNumber, ItemPath& path) {
  int32_t inputs = 0, outputs = 0;
  if (int16_t status = CountInputsAndOutputs(state, set, inputs, outputs)) return status;
  // This also keeps an empty set away from BuildOrderedTable, since no order number passes when
  // both counts are 0.
  if (orderNumber < 0 || orderNumber >= (level == Level::Input ? inputs : outputs)) return kParameterError;
  if (state.orderedItemTables[set] == 0) {
    if (int16_t status = BuildOrderedTable(state, set, inputs, outputs)) return status;
  }
  CorvMemHandle table = state.orderedItemTables[set];
  auto* entries = LockSharedBlock<const OrderedEntry>(table);
  std::size_t index = static_cast<std::size_t>((level == Level::Input ? 0 : inputs) + orderNumber);
  // The index is held against the block's size before the entry is read, so a table too short for
  // the counts ends in a status and not in a read past its end.
  if (!entries || SharedBlockSize(table) / sizeof(OrderedEntry) <= index) return kOutOfMemory;
  const OrderedEntry& entry = entries[index];
  if (entry[0] == -1) return kParameterError;
  path = {entry[0], entry[1], entry[2], entry[3]};
  return kOk;
}

}  // namespace vxk::modelinfo
