// The shared blocks of a model-information set: a tree of workbook, sheet and cell blocks whose leaves are
// the InputInfo and OutputInfo records. Every block is a fixed head followed by NUL-terminated texts; each
// level's array holds one CorvMemHandle per child.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "instance_state.h"

namespace vxk::modelinfo {

#pragma pack(push, 1)

// Workbook and sheet blocks: the head, then the name.
struct ContainerBlockHead {
  int32_t childCount;
  CorvMemHandle childArray;
};

// Cell block: the head, then the address, the formula and the default name.
struct CellBlockHead {
  int32_t inputCount;
  CorvMemHandle inputArray;
  int32_t outputCount;
  CorvMemHandle outputArray;
};

// InputInfo: these numbers, the name, the flags, then correlationRange, correlationInstance,
// correlationPosition and correlationId.
struct InputInfoNumbers {
  int32_t orderNumber;
  int32_t formulaStart;
  int32_t formulaEnd;
};
struct InputInfoFlags {
  int16_t useCellDefaultName;
  int16_t collect;
};

// OutputInfo: these numbers, the name, the range name, then the tail.
struct OutputInfoNumbers {
  int32_t orderNumber;
  int32_t formulaStart;
  int32_t formulaEnd;
  int16_t inRange;
  int16_t outputFlag2;
};
struct OutputInfoTail {
  int32_t positionInRange;
  int16_t useCellDefaultName;
};

#pragma pack(pop)

static_assert(sizeof(ContainerBlockHead) == 8);
static_assert(offsetof(ContainerBlockHead, childArray) == 4);
static_assert(sizeof(CellBlockHead) == 16);
static_assert(offsetof(CellBlockHead, inputArray) == 4);
static_assert(offsetof(CellBlockHead, outputCount) == 8);
static_assert(offsetof(CellBlockHead, outputArray) == 12);
static_assert(sizeof(InputInfoNumbers) + sizeof(InputInfoFlags) == 16);  // the input's 16 bytes of numbers
static_assert(offsetof(InputInfoNumbers, formulaEnd) == 8);
static_assert(offsetof(InputInfoFlags, collect) == 2);
static_assert(sizeof(OutputInfoNumbers) + sizeof(OutputInfoTail) == 22);  // the output's 22 bytes of numbers
static_assert(offsetof(OutputInfoNumbers, inRange) == 12);
static_assert(offsetof(OutputInfoNumbers, outputFlag2) == 14);
static_assert(offsetof(OutputInfoTail, useCellDefaultName) == 4);

// The contents of the blocks, as the exports hand them over.
struct ContainerInfo {
  int32_t childCount = 0;
  std::string name;
};

struct CellInfo {
  std::string address;
  std::string formula;
  std::string defaultName;
  int32_t inputCount = 0;
  int32_t outputCount = 0;
};

struct InputInfo {
  int32_t orderNumber = 0;
  int32_t formulaStart = 0;
  int32_t formulaEnd = 0;
  std::string name;
  int16_t useCellDefaultName = 0;
  int16_t collect = 0;
  std::string correlationRange;
  std::string correlationInstance;
  std::string correlationPosition;
  std::string correlationId;
};

struct OutputInfo {
  int32_t orderNumber = 0;
  int32_t formulaStart = 0;
  int32_t formulaEnd = 0;
  int16_t inRange = 0;
  int16_t outputFlag2 = 0;
  std::string name;
  std::string rangeName;
  int32_t positionInRange = 0;
  int16_t useCellDefaultName = 0;
};

enum class Level { Workbook, Sheet, Cell, Input, Output };

// The place of an item in a set's tree; the fields below the item's level are not used.
struct ItemPath {
  int32_t workbook = 0;
  int32_t sheet = 0;
  int32_t cell = 0;
  int32_t item = 0;
};

// The slot (in its parent's array) that holds, or will hold, the block at a path; status 1 for an index
// outside its level's count, 12 for a parent slot that holds no block.
struct SlotLookup {
  int16_t status;
  CorvMemHandle* slot;
};
SlotLookup FindSlot(EngineInstanceState& state, int set, Level level, const ItemPath& path);

// Reading a block: nullopt when the handle is 0 or the block does not hold a whole record.
std::optional<ContainerInfo> ReadContainer(CorvMemHandle block);
std::optional<CellInfo> ReadCell(CorvMemHandle block);
std::optional<InputInfo> ReadInput(CorvMemHandle block);
std::optional<OutputInfo> ReadOutput(CorvMemHandle block);
std::optional<int32_t> ReadOrderNumber(CorvMemHandle block);  // of an input or an output

// Writing a block into a slot, with the child arrays its counts ask for (a count below 1 stores 0 and no
// array). The block the slot held before is freed with everything below it. Status 1 for a text over the
// length limit, 12 when a block cannot be allocated (the slot then holds no block).
int16_t WriteContainer(CorvMemHandle& slot, Level level, const ContainerInfo& info);
int16_t WriteCell(CorvMemHandle& slot, const CellInfo& info);
int16_t WriteInput(CorvMemHandle& slot, const InputInfo& info);
int16_t WriteOutput(CorvMemHandle& slot, const OutputInfo& info);

// Handle fields of the packed instance record may lie unaligned: they are passed and assigned by value.

// A new zero-filled array of count handles (0 for a count below 1); nullopt when it cannot be allocated.
std::optional<CorvMemHandle> NewHandleArray(int32_t count);
// Frees a block when the handle names one; returns 0, the handle's new value.
CorvMemHandle FreeBlock(CorvMemHandle block);
// Frees the block of a slot at a level with everything below it, and clears the slot.
void FreeTree(CorvMemHandle& slot, Level level);
// Frees an array of count handles, each with its tree at the level; returns 0, the array's new handle.
CorvMemHandle FreeHandleArray(CorvMemHandle array, int32_t count, Level level);

}  // namespace vxk::modelinfo
