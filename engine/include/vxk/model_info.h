/* The engine's description of the simulated model (two sets, 0 and 1, of workbooks, sheets, cells, inputs
 * and outputs), its lists of results-graph functions and cell-reference targets (lists 0 and 1), and the
 * names of the simulations of a run. Everything lives in shared blocks of the attached instance, so every
 * process attached to it sees the same description.
 *
 * Every export takes the instance handle first (the attached instance is used) and, unless said otherwise,
 * returns a status: 0 success, 1 a bad argument (an index outside the count set at its level, a text that
 * is too long, no attached instance), 12 a block that cannot be allocated or a slot that holds no block,
 * 24/25 a failed or short write/read of a stream or blob, 1000 a set or list other than 0 or 1.
 * In the SetGet exports mode 0 stores and any other mode reads; null pointers are skipped.
 *
 * Texts are UTF-8. A stored text holds at most VXK_MODEL_INFO_TEXT_CHARS characters (a longer one is refused
 * with 1), so a caller buffer of VXK_MODEL_INFO_TEXT_BUFFER bytes holds any text these exports copy out;
 * VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress needs VXK_MODEL_INFO_ADDRESS_BUFFER bytes. */
#pragma once

#include <stdint.h>

#include "vxk/export.h"

#define VXK_MODEL_INFO_TEXT_CHARS 1027
#define VXK_MODEL_INFO_TEXT_BUFFER (4 * VXK_MODEL_INFO_TEXT_CHARS + 1)
#define VXK_MODEL_INFO_ADDRESS_BUFFER (3 * 4 * VXK_MODEL_INFO_TEXT_CHARS + 6)

/* A byte stream the serialisers move their bytes through (isBlob 0): a compound-file stream or any other.
 * Each function moves up to count bytes at the stream's position, sets *moved to the bytes moved and
 * returns 0, or returns nonzero on failure. A failure or a short count ends the transfer (24 or 25). */
struct VxkStream {
  void* context;
  int32_t (*read)(void* context, void* buffer, uint32_t count, uint32_t* moved);
  int32_t (*write)(void* context, const void* buffer, uint32_t count, uint32_t* moved);
};

#ifdef __cplusplus
#include <cstddef>
#include <span>

namespace vxk {

/* A VxkStream over a stream object with read(std::span<std::byte>) -> bytes read and
 * write(std::span<const std::byte>), such as a compound-file stream; an exception is a failure. */
template <typename Stream>
VxkStream StreamOver(Stream& stream) {
  auto read = [](void* context, void* buffer, uint32_t count, uint32_t* moved) -> int32_t {
    try {
      *moved = static_cast<uint32_t>(
          static_cast<Stream*>(context)->read(std::span<std::byte>(static_cast<std::byte*>(buffer), count)));
      return 0;
    } catch (...) {
      *moved = 0;
      return -1;
    }
  };
  auto write = [](void* context, const void* buffer, uint32_t count, uint32_t* moved) -> int32_t {
    try {
      static_cast<Stream*>(context)->write(std::span<const std::byte>(static_cast<const std::byte*>(buffer), count));
      *moved = count;
      return 0;
    } catch (...) {
      *moved = 0;
      return -1;
    }
  };
  return {&stream, read, write};
}

}  // namespace vxk
#endif

/* Model information. The writer sets the workbook count first (which empties the set), then each workbook,
 * its sheets, its cells and each cell's inputs and outputs; setting an item again replaces it with
 * everything below it. */
VXK_API int16_t VXK4_SetGetNumWorkbooksWithInputOrOutput(int32_t instance, int16_t set, int16_t mode, int32_t* count);
VXK_API int16_t VXK4_SetGetWorkbookWithInputOrOutput(int32_t instance, int16_t set, int16_t mode, int32_t workbook,
                                                     int32_t* sheetCount, char* name);
VXK_API int16_t VXK4_SetGetSheetWithInputOrOutput(int32_t instance, int16_t set, int16_t mode, int32_t workbook,
                                                  int32_t sheet, int32_t* cellCount, char* name);
VXK_API int16_t VXK4_SetGetCellWithInputOrOutput(int32_t instance, int16_t set, int16_t mode, int32_t workbook,
                                                 int32_t sheet, int32_t cell, char* address, char* formula,
                                                 char* defaultName, int32_t* inputCount, int32_t* outputCount);
/* Reading with a name buffer returns the cell's default name when useCellDefaultName is nonzero. */
VXK_API int16_t VXK4_SetGetInputInfo(int32_t instance, int16_t set, int16_t mode, int32_t workbook, int32_t sheet,
                                     int32_t cell, int32_t item, int32_t* orderNumber, int32_t* formulaStart,
                                     int32_t* formulaEnd, char* name, int16_t* useCellDefaultName, int16_t* collect,
                                     char* correlationRange, char* correlationInstance, char* correlationPosition,
                                     char* correlationId);
VXK_API int16_t VXK4_SetGetOutputInfo(int32_t instance, int16_t set, int16_t mode, int32_t workbook, int32_t sheet,
                                      int32_t cell, int32_t item, int32_t* orderNumber, int32_t* formulaStart,
                                      int32_t* formulaEnd, int16_t* inRange, int16_t* outputFlag2, char* name,
                                      char* rangeName, int32_t* positionInRange, int16_t* useCellDefaultName);
VXK_API int16_t VXK4_GetNumInputsAndOutputs(int32_t instance, int16_t set, int32_t* inputCount, int32_t* outputCount);
/* No result value: *count is 0 when the set cannot be read. */
VXK_API void VXK4_GetNumInputsWithVexaCollect(int32_t instance, int16_t set, int32_t* count);
/* The input or output with an order number, with its place in the tree; 1 for an order number that no
 * item of the set carries. */
VXK_API int16_t VXK4_GetOrderedInputInfo(int32_t instance, int16_t set, int32_t orderNumber, int32_t* workbook,
                                         int32_t* sheet, int32_t* cell, int32_t* item, int32_t* formulaStart,
                                         int32_t* formulaEnd, char* name, int16_t* useCellDefaultName, int16_t* collect,
                                         char* correlationRange, char* correlationInstance, char* correlationPosition,
                                         char* correlationId);
VXK_API int16_t VXK4_GetOrderedOutputInfo(int32_t instance, int16_t set, int32_t orderNumber, int32_t* workbook,
                                          int32_t* sheet, int32_t* cell, int32_t* item, int32_t* formulaStart,
                                          int32_t* formulaEnd, int16_t* inRange, int16_t* outputFlag2, char* name,
                                          char* rangeName, int32_t* positionInRange, int16_t* useCellDefaultName);
/* "'[workbook]sheet'!address" */
VXK_API int16_t VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress(int32_t instance, int16_t set, int32_t workbook,
                                                                   int32_t sheet, int32_t cell, char* buffer);
VXK_API void VXK4_FreeInputAndOutputInfo(int32_t instance, int16_t set);
/* Direction 1 writes the set to target, 0 rebuilds the set from it. isBlob 0: target is a VxkStream*;
 * nonzero: target is a memory blob of blobSize bytes (writing with a null target only counts). *byteCount
 * receives the bytes moved. A failed read leaves the set empty. Texts travel as Windows-1252. */
VXK_API int16_t VXK4_SetGetStreamOrBlobInputOutputInfo(int32_t instance, int16_t set, int16_t direction, int16_t isBlob,
                                                       void* target, uint32_t blobSize, int32_t* byteCount);

/* Results-graph functions: an entry is a reference text, a source kind and a source index. */
VXK_API int16_t VXK4_SetGetNumVexaResultsGraphFunctions(int32_t instance, int16_t list, int16_t mode, int32_t* count);
VXK_API int16_t VXK4_SetGetVexaResultsGraphFunction(int32_t instance, int16_t list, int16_t mode, int32_t index,
                                                    char* sourceText, int16_t* sourceKind, int32_t* sourceIndex);
VXK_API void VXK4_FreeVexaResultsGraphFunctionsInfo(int32_t instance, int16_t list);

/* Cell-reference function targets: one text each. */
VXK_API int16_t VXK4_SetGetNumCellRefFunctionTargets(int32_t instance, int16_t list, int16_t mode, int32_t* count);
VXK_API int16_t VXK4_SetGetCellRefFunctionTarget(int32_t instance, int16_t list, int16_t mode, int32_t index,
                                                 char* text);
VXK_API void VXK4_FreeCellRefFunctionTargetsInfo(int32_t instance, int16_t list);
/* As VXK4_SetGetStreamOrBlobInputOutputInfo, for one target list. */
VXK_API int16_t VXK4_SetGetStreamOrBlobCellRefFunctionTargetsInfo(int32_t instance, int16_t list, int16_t direction,
                                                                  int16_t isBlob, void* target, uint32_t blobSize,
                                                                  int32_t* byteCount);

/* Simulation names; both return 0. While a simulation runs, the first name given for it is kept. A name
 * outside 0..simulationCount-1 or never given reads as an empty text. */
VXK_API int16_t VXK4_SetCurrentSimName(int32_t instance, const char* name);
VXK_API int16_t VXK4_GetSimName(int32_t instance, int32_t sim, char* buffer);
