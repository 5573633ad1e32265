// Finds the input, output or cell-reference target that a text names, by its cell address or by its name,
// in one of the engine's two model-information sets. The answers come from tables of source keys, one per
// kind, each built from the engine the first time its kind is asked for after a scan.
#pragma once

#include <cstdint>
#include <string>

#include "exports.h"

namespace kestra {

enum DataSourceKind : int16_t { kSourceInput = 0, kSourceOutput = 1, kSourceTarget = 2, kSourceAnyKind = -1 };

// "'[BOOK]SHEET'!B7" of an address written with or without dollar signs and enclosing apostrophes; empty
// when the text after the last "!" is no cell.
std::string NormalizedAddress(const std::string& address);
// Empties the tables of a set, so that the next queries rebuild them from the engine.
void ClearDataSourceTable(int16_t set);

}  // namespace kestra

KESTRA_API int16_t IdentifyDataSource(int32_t instance, int16_t set, const char* text, int16_t isReference,
                                      int16_t* kind, int32_t* index, int16_t* found);
