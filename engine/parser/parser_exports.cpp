// The engine's exported entry points of the formula parser. No exception crosses them: a parse that runs out of
// memory answers "Out of memory", a query that does reports nothing found.
#include <algorithm>
#include <cstring>
#include <new>

#include "parser/excel_reference.h"
#include "parser/formula_characters.h"
#include "parser/formula_queries.h"
#include "parser/formula_reformat.h"
#include "parser/parsed_formula.h"

using namespace vxk::parser;

namespace {

constexpr size_t MaxReferencePart = 255;  // callers hold each part in 256 bytes

// Packs the matching positions at the front of `out` and returns their number. With a null `out`
// it only counts, so a caller can ask for the number first and then supply an array of that size.
int32_t WritePositions(const std::vector<TokenPosition>& positions, uint32_t classMask, TokenPosition* out) {
  int32_t count = 0;
  for (const TokenPosition& position : positions) {
    if (!(position.tokenClass & classMask)) continue;
    if (out) out[count] = position;
    ++count;
  }
  return count;
}

// Copies the terminator too, so `out` needs one byte more than the text.
void CopyText(const std::string& text, char* out) { std::memmove(out, text.c_str(), text.size() + 1); }

}  // namespace

// On success the caller owns the result and releases it with VXK4_FreeParsedExcelFormula; on any
// other answer `*parsed` is not written. The null test precedes the conversion to a string view,
// which may not be made from null. The unnamed first parameter has no effect.
VXK_API int16_t VXK4_ParseExcelFormula(int32_t, int16_t useLocal, const char* formula, ParsedFormula** parsed) {
  if (formula == nullptr || parsed == nullptr) return FormulaInvalid;
  try {
    auto result = ParseFormula(ParsingCharacterSet(useLocal != 0), formula);
    if (!result) return FormulaInvalid;
    *parsed = result.release();
    return FormulaParsed;
  } catch (const std::bad_alloc&) {
    return FormulaOutOfMemory;
  }
}

VXK_API void VXK4_FreeParsedExcelFormula(ParsedFormula* parsed) { delete parsed; }

// Returns the full length of the dump without its terminator, even when the buffer is too small. A
// 50-character dump with bufferSize 10 writes 9 characters and a terminator and returns 50; a null
// buffer just asks for the length.
VXK_API int32_t VXK4_GetParsedExcelFormulaAsString(const ParsedFormula* parsed, char* buffer, int32_t bufferSize) {
  // Done before anything can fail, so a usable buffer holds an empty string on the early returns.
  if (buffer && bufferSize > 0) buffer[0] = '\0';
  if (parsed == nullptr) return 0;
  try {
    const std::string dump = DumpFormula(*parsed);
    if (buffer && bufferSize > 0) {
      const size_t written = std::min(dump.size(), static_cast<size_t>(bufferSize) - 1);
      std::memcpy(buffer, dump.data(), written);
      buffer[written] = '\0';
    }
    return static_cast<int32_t>(dump.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

VXK_API int32_t VXK4_GetParsedExcelFormulaTokenPositions(const ParsedFormula* parsed, uint32_t classMask,
                                                         TokenPosition* positions) {
  if (parsed == nullptr) return 0;
  try {
    return WritePositions(TokenPositions(*parsed, classMask), classMask, positions);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Here -1 means no answer, while 0 means that the call exists but has no argument matching the
// mask.
VXK_API int32_t VXK4_GetParsedExcelFormulaFunctionArgumentPositions(const ParsedFormula* parsed, int32_t functionOffset,
                                                                    uint32_t classMask, TokenPosition* positions) {
  if (parsed == nullptr) return -1;
  try {
    const auto arguments = FunctionArgumentPositions(*parsed, functionOffset);
    // The limit applies to all arguments before the mask, so a narrow mask does not make an
    // oversized call acceptable.
    if (!arguments || arguments->size() > MaxFormulaCallArguments) return -1;
    return WritePositions(*arguments, classMask, positions);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// A return of 0 is ambiguous by itself, so callers must look at `argumentIndex`. For
// VexaNormal(10,2,VexaCollect()) with offset 0 and kind 1, the call returns 0 but sets the index
// to 2; when nothing is found the index stays -1.
VXK_API int32_t VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions(const ParsedFormula* parsed,
                                                                       int32_t functionOffset, int16_t propertyKind,
                                                                       int32_t* argumentIndex,
                                                                       TokenPosition* positions) {
  if (argumentIndex) *argumentIndex = -1;
  if (parsed == nullptr) return 0;
  try {
    const PropertyCallArguments found = SpecialFunctionPositions(*parsed, functionOffset, propertyKind);
    if (found.argumentIndex < 0 || found.arguments.size() > MaxFormulaCallArguments) return 0;
    if (argumentIndex) *argumentIndex = found.argumentIndex;
    return WritePositions(found.arguments, ~0u, positions);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Changes only the local set, so it matters to later calls that parse with that set.
VXK_API void VXK4_SetExcelSpecialCharacters(int32_t, int16_t count, const int16_t* characters) {
  WriteLocalFormulaCharacters(AttachedFormulaCharacterSet(true), count, characters);
}

// Writes `out` whether or not the text changed, and returns 1 only for a rewrite. A rewritten text
// needs at most 2048 bytes with its terminator, but an unchanged formula is copied whole at any
// length, so `out` must also have room for the input.
VXK_API int16_t VXK4_ReformatSpecialFunctionFormula(int32_t, int16_t useLocal, const char* formula, char* out) {
  if (out == nullptr) return 0;
  if (formula == nullptr) {
    out[0] = '\0';
    return 0;
  }
  try {
    std::string result;
    const bool changed = ReformatToCurrentForm(ParsingCharacterSet(useLocal != 0), formula, result);
    // The formula is no longer needed at this point, so `out` may be the same buffer.
    CopyText(result, out);
    return changed ? 1 : 0;
  } catch (const std::bad_alloc&) {
    // Falls back to the formula as given; memmove allows the two buffers to overlap.
    std::memmove(out, formula, std::strlen(formula) + 1);
    return 0;
  }
}

// Unlike the rewrite to the current form, this leaves `out` untouched when it returns 0, so the
// caller must keep using its own formula then.
VXK_API int16_t VXK4_ReformatSpecialFunctionFormulaToOldStyle(int32_t, int16_t useLocal, const char* formula,
                                                              char* out) {
  if (formula == nullptr || out == nullptr) return 0;
  try {
    std::string result;
    if (!ReformatToOldForm(ParsingCharacterSet(useLocal != 0), formula, result)) return 0;
    CopyText(result, out);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

VXK_API int32_t VXK4_SplitExcelRef(const char* reference, char* workbook, char* sheet, char* cell) {
  if (reference == nullptr) return 0;
  try {
    const auto parts = SplitExcelRef(reference);
    // All three parts are measured before the first is copied, so a refused reference leaves every
    // output buffer as it was.
    if (!parts || parts->workbook.size() > MaxReferencePart || parts->sheet.size() > MaxReferencePart ||
        parts->cell.size() > MaxReferencePart)
      return 0;
    // Each output is optional; a null pointer skips that part.
    if (workbook) CopyText(parts->workbook, workbook);
    if (sheet) CopyText(parts->sheet, sheet);
    if (cell) CopyText(parts->cell, cell);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

VXK_API int32_t VXK_SplitExcelRef(const char* reference, char* workbook, char* sheet, char* cell) {
  return VXK4_SplitExcelRef(reference, workbook, sheet, cell);
}

// The result points into the caller's own text, so it lasts only as long as that buffer and needs
// no release.
VXK_API const char* VXK4_FindExcelRef(const char* text) {
  return text == nullptr ? nullptr : text + FindExcelRef(text);
}

VXK_API const char* VXK_FindExcelRef(const char* text) { return VXK4_FindExcelRef(text); }
