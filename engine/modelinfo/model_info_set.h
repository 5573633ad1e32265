// Operations on one model-information set of an instance: what the exports and the serialiser share.
// Statuses as in vxk/model_info.h.
#pragma once

#include <cstdint>

#include "modelinfo/model_info_blocks.h"

namespace vxk::modelinfo {

inline bool ValidSet(int set) { return set == 0 || set == 1; }

// Frees every block of the set, its ordered table and its cached totals.
void FreeSet(EngineInstanceState& state, int set);
// Empties the set and gives it room for count workbooks (none below 1).
int16_t SetWorkbookCount(EngineInstanceState& state, int set, int32_t count);

// Workbooks (level Workbook) and sheets (level Sheet): a name and a count of children.
int16_t GetContainer(EngineInstanceState& state, int set, Level level, const ItemPath& path, ContainerInfo& info);
int16_t SetContainer(EngineInstanceState& state, int set, Level level, const ItemPath& path, const ContainerInfo& info);
int16_t GetCell(EngineInstanceState& state, int set, const ItemPath& path, CellInfo& info);
int16_t SetCell(EngineInstanceState& state, int set, const ItemPath& path, const CellInfo& info);
// Reading with defaultNameForName puts the cell's default name in place of the name of an item that uses it.
int16_t GetInput(EngineInstanceState& state, int set, const ItemPath& path, bool defaultNameForName, InputInfo& info);
int16_t SetInput(EngineInstanceState& state, int set, const ItemPath& path, const InputInfo& info);
int16_t GetOutput(EngineInstanceState& state, int set, const ItemPath& path, bool defaultNameForName, OutputInfo& info);
int16_t SetOutput(EngineInstanceState& state, int set, const ItemPath& path, const OutputInfo& info);

// Totals over the set, computed once and cached until the set changes.
int16_t CountInputsAndOutputs(EngineInstanceState& state, int set, int32_t& inputs, int32_t& outputs);
int16_t CountCollectInputs(EngineInstanceState& state, int set, int32_t& collectInputs);
// The place of the input (level Input) or output (level Output) with an order number; 1 when none has it.
int16_t FindOrdered(EngineInstanceState& state, int set, Level level, int32_t orderNumber, ItemPath& path);

}  // namespace vxk::modelinfo
