// Formula parser of the engine: reads spreadsheet cell formulas as text (never evaluates them), reports where
// tokens, function calls and their arguments stand, rewrites older forms of the system's functions, and splits
// reference texts into workbook, sheet and cell.
#pragma once

#include <stdint.h>

#include "vxk/export.h"

#ifdef __cplusplus
#include <cstddef>
#include <cstring>
#endif

// The characters a formula is written with. Two of them live in every engine instance record (English and the
// host's local language), so the layout is fixed: packed, byte for byte.
#pragma pack(push, 1)
typedef struct FormulaCharacterSet {
  char listSeparator;
  char decimalSeparator;
  char arrayOpen;
  char arrayClose;
  char arrayColumnSeparator;
  char arrayRowSeparator;
  uint16_t classes[256];  // character class bits, indexed by the character's unsigned code
  uint8_t classesBuilt;   // 1 once classes was computed
} FormulaCharacterSet;
#pragma pack(pop)

// Bits of FormulaCharacterSet::classes.
enum FormulaCharacterClass {
  CharNameContinue = 1,   // may continue a defined name
  CharNameStart = 2,      // may begin a defined name
  CharSheetContinue = 4,  // may continue a sheet name
  CharSheetStart = 8,     // may begin a sheet name
  CharUnquotedSheetContinueBarred = 16,
  CharUnquotedSheetStartBarred = 32,
  CharBookName = 64,  // may stand in a workbook (file) name
  CharUnquotedBookBarred = 128
};

#ifdef __cplusplus
// The bytes of a defined name: ASCII letters and "_" begin one, which digits and . ? @ \ continue; every byte of a
// character beyond ASCII (text is UTF-8) begins and continues one, so a name in any script is read whole.
inline bool StartsFormulaName(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 128 || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}
inline bool ContinuesFormulaName(char c) {
  return StartsFormulaName(c) || (c >= '0' && c <= '9') || (c != 0 && std::strchr(".?@\\", c) != nullptr);
}
#endif

// One bit per token; the queries take masks of these values.
enum FormulaTokenClass {
  TokenString = 1,
  TokenNumber = 2,
  TokenConstant = 4,
  TokenArray = 8,
  TokenReference = 16,
  TokenOperator = 32,
  TokenGroup = 64,
  TokenEmptyArgument = 128,
  TokenOtherFunction = 256,
  TokenDistributionFunction = 512,
  TokenOutputFunction = 1024,
  TokenPropertyFunction = 2048,
  TokenStatisticsFunction = 4096,
  TokenOtherVexaFunction = 8192
};

// Where a token stands: offsets count characters from the formula's first character ("=" included); end is
// exclusive.
typedef struct TokenPosition {
  int32_t start;
  int32_t end;
  uint32_t tokenClass;
} TokenPosition;

// Engine error codes the parser answers with.
enum FormulaParseStatus { FormulaParsed = 0, FormulaOutOfMemory = 12, FormulaInvalid = 63 };

// The argument queries handle calls of at most this many arguments (the host allows 30); a call with more
// is reported as not found.
enum { MaxFormulaCallArguments = 32 };

// A parsed formula: owned by the caller from a successful parse to VXK4_FreeParsedExcelFormula.
typedef struct ParsedFormula ParsedFormula;

#ifdef __cplusplus
static_assert(sizeof(FormulaCharacterSet) == 519);
static_assert(offsetof(FormulaCharacterSet, listSeparator) == 0);
static_assert(offsetof(FormulaCharacterSet, arrayRowSeparator) == 5);
static_assert(offsetof(FormulaCharacterSet, classes) == 6);
static_assert(offsetof(FormulaCharacterSet, classesBuilt) == 518);
static_assert(sizeof(TokenPosition) == 12);
#endif

// The instance argument selects nothing: the character sets are those of the instance the process is attached
// to. useLocal nonzero chooses the local set, 0 the English one.
VXK_API int16_t VXK4_ParseExcelFormula(int32_t instance, int16_t useLocal, const char* formula, ParsedFormula** parsed);
VXK_API void VXK4_FreeParsedExcelFormula(ParsedFormula* parsed);
// Writes at most bufferSize bytes of the dump (always zero-terminated when bufferSize > 0) and returns the
// dump's full length.
VXK_API int32_t VXK4_GetParsedExcelFormulaAsString(const ParsedFormula* parsed, char* buffer, int32_t bufferSize);
VXK_API int32_t VXK4_GetParsedExcelFormulaTokenPositions(const ParsedFormula* parsed, uint32_t classMask,
                                                         TokenPosition* positions);
VXK_API int32_t VXK4_GetParsedExcelFormulaFunctionArgumentPositions(const ParsedFormula* parsed, int32_t functionOffset,
                                                                    uint32_t classMask, TokenPosition* positions);
VXK_API int32_t VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions(const ParsedFormula* parsed,
                                                                       int32_t functionOffset, int16_t propertyKind,
                                                                       int32_t* argumentIndex,
                                                                       TokenPosition* positions);
VXK_API void VXK4_SetExcelSpecialCharacters(int32_t instance, int16_t count, const int16_t* characters);

// Rewrites of older formula forms. Results are at most 2,047 characters, so a 2,048-byte buffer always holds
// them; a longer formula is not rewritten.
VXK_API int16_t VXK4_ReformatSpecialFunctionFormula(int32_t instance, int16_t useLocal, const char* formula, char* out);
VXK_API int16_t VXK4_ReformatSpecialFunctionFormulaToOldStyle(int32_t instance, int16_t useLocal, const char* formula,
                                                              char* out);

// Reference texts. Each part buffer needs room for 256 bytes; a part longer than 255 characters is refused.
VXK_API int32_t VXK4_SplitExcelRef(const char* reference, char* workbook, char* sheet, char* cell);
VXK_API int32_t VXK_SplitExcelRef(const char* reference, char* workbook, char* sheet, char* cell);
VXK_API const char* VXK4_FindExcelRef(const char* text);
VXK_API const char* VXK_FindExcelRef(const char* text);
