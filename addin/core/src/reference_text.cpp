/*
 * Turns texts into references by asking the spreadsheet's TEXTREF, and rewrites formulas so that
 * their references name a workbook and sheet. To resolve a text from a calling cell, SplitCaller
 * first stores the cell's parts in static buffers, and QualifiedReferenceText then fills gaps from
 * them, so the split has to come before the fill. Formulas take another path: the engine's parser
 * gives the position of each reference, and each rebuilt one is tested with IsReferenceText before
 * it is accepted. EvaluateOnSheet puts that rewriting in front of EVALUATE.
 */
#include "reference_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "value_conversion.h"
#include "vxk/formula_parser.h"

namespace kestra {
namespace {

constexpr uint32_t kReferenceTokens = 16;
constexpr std::size_t kPartSize = 256;
constexpr std::size_t kWorkSize = 2048;

// The calling cell's parts, as the engine's splitter gives them.
char callerWorkbook[kPartSize];
char callerSheet[kPartSize];
char callerAddress[kPartSize];

void ClearCallerParts() { callerWorkbook[0] = callerSheet[0] = callerAddress[0] = '\0'; }

// A null or overlong caller text leaves the parts empty, so nothing of an earlier caller is filled
// in.
void SplitCaller(const char* callerText) {
  ClearCallerParts();
  if (callerText != nullptr && std::strlen(callerText) < kWorkSize)
    ENGINE(VXK4_SplitExcelRef)(callerText, callerWorkbook, callerSheet, callerAddress);
}

bool IsReferenceValue(const XLOPER& value) {
  const int type = TypeOf(value);
  return type == xltypeRef || type == xltypeSRef || type == xltypeMulti;
}

bool TextToReference(const char* text, bool a1, XLOPER* out) {
  // The spreadsheet's strings carry their length in one byte, so a longer text cannot be passed.
  if (std::strlen(text) > 255) return false;
  XLOPER result{};
  CallExcel(xlfTextref, &result, 2, MakeTempString(text), MakeTempBool(a1));
  if (IsReferenceValue(result)) {
    *out = result;
    return true;
  }
  FreeXloper(&result);
  return false;
}

// The reference text completed with the caller's workbook (and sheet) parts; as it stands when the engine
// cannot split it.
std::string QualifiedReferenceText(const std::string& text, bool fillWorkbook, bool fillSheet) {
  char workbook[kPartSize] = "";
  char sheet[kPartSize] = "";
  char address[kPartSize] = "";
  if (text.size() >= kWorkSize || ENGINE(VXK4_SplitExcelRef)(text.c_str(), workbook, sheet, address) == 0) return text;
  std::string book = workbook;
  std::string sheetName = sheet;
  // With caller parts Book1 and Sheet1, "B2" becomes 'Book1'!B2 when only the workbook is filled
  // and '[Book1]Sheet1'!B2 when both are. The sheet is filled only along with the workbook: a text
  // that names its own workbook never gets the caller's sheet.
  if (book.empty() && fillWorkbook) {
    book = callerWorkbook;
    if (sheetName.empty() && fillSheet) sheetName = callerSheet;
  }
  if (book.empty() && sheetName.empty()) return address;
  // Brackets are added only when a sheet follows and the workbook part does not bring its own.
  const bool bracket = !book.empty() && book[0] != '[' && !sheetName.empty();
  return "'" + std::string(bracket ? "[" : "") + DoubledApostrophes(book) + (bracket ? "]" : "") +
         DoubledApostrophes(sheetName) + "'!" + address;
}

}  // namespace

// Stricter than TextToReference, which also takes an xltypeMulti result.
bool IsReferenceText(const char* text) {
  if (std::strlen(text) > 255) return false;
  XLOPER result{};
  CallExcel(xlfTextref, &result, 2, MakeTempString(text), MakeTempBool(1));
  const bool reference = TypeOf(result) == xltypeRef || TypeOf(result) == xltypeSRef;
  FreeXloper(&result);
  return reference;
}

std::string DoubledApostrophes(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (const char c : name) {
    text += c;
    if (c == '\'') text += c;
  }
  return text;
}

std::string TextLiteral(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    if (c == '"') literal += '"';
    literal += c;
  }
  return literal + "\"";
}

std::string SheetQualifier(std::string_view book, std::string_view sheet) {
  return "'[" + DoubledApostrophes(book) + "]" + DoubledApostrophes(sheet) + "'!";
}

bool QualifyFormulaReferences(const char* formula, const char* book, const char* sheet, char* out,
                              std::size_t outSize) {
  std::string result;
  if (outSize > 0) out[0] = '\0';
  ParsedFormula* parsed = nullptr;
  if (ENGINE(VXK4_ParseExcelFormula)(Addin().engineHandle, 1, formula, &parsed) != 0) return false;
  bool qualified = true;
  // The first call, without a buffer, only counts the tokens; the second fills the vector. A
  // formula without references is copied unchanged and counts as qualified.
  const int32_t n = ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, kReferenceTokens, nullptr);
  if (n <= 0) {
    result = formula;
  } else {
    std::vector<TokenPosition> tokens(static_cast<std::size_t>(n));
    ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, kReferenceTokens, tokens.data());
    const std::string text(formula);
    result.assign(text, 0, static_cast<std::size_t>(tokens[0].start));
    int32_t i = 0;
    for (; i < n; ++i) {
      std::string token = text.substr(static_cast<std::size_t>(tokens[i].start),
                                      static_cast<std::size_t>(tokens[i].end - tokens[i].start));
      std::size_t bang = token.rfind('!');
      // Takes the outer apostrophes off, as each branch below adds its own: 'My Sheet'!A1 becomes
      // My Sheet!A1. Doubled apostrophes inside stay doubled.
      if (bang != std::string::npos && bang > 0 && token[0] == '\'' && token[bang - 1] == '\'') {
        token = token.substr(1, bang - 2) + token.substr(bang);
        bang = token.rfind('!');
      }
      std::string built;
      if (bang == std::string::npos) {
        built = SheetQualifier(book, sheet) + token;
      } else {
        const std::string part = token.substr(0, bang);
        const std::string address = token.substr(bang + 1);
        // "[Book2]" alone gets the given sheet, "[Book2]Data" is complete and only quoted again,
        // and a bracket that never closes leaves `built` empty, which ends the loop.
        if (!part.empty() && part[0] == '[') {
          const std::size_t close = part.find(']');
          if (close == std::string::npos) {
            built.clear();
          } else if (close == part.size() - 1) {
            built = "'" + part + DoubledApostrophes(sheet) + "'!" + address;
          } else {
            built = "'" + part + "'!" + address;
          }
        } else {
          // The part, taken from the formula, is escaped already.
          built = "'[" + DoubledApostrophes(book) + "]" + part + "'!" + address;
          // A bare part is tried as a sheet of the given workbook first; when the spreadsheet does
          // not know that, it is taken as a workbook name with the given sheet.
          if (!IsReferenceText(built.c_str())) built = "'[" + part + "]" + DoubledApostrophes(sheet) + "'!" + address;
        }
      }
      if (built.empty() || !IsReferenceText(built.c_str())) break;
      result += built;
      if (i + 1 < n)
        result.append(text, static_cast<std::size_t>(tokens[i].end),
                      static_cast<std::size_t>(tokens[i + 1].start - tokens[i].end));
    }
    if (i < n) qualified = false;
    result.append(text, static_cast<std::size_t>(tokens[n - 1].end), std::string::npos);
  }
  ENGINE(VXK4_FreeParsedExcelFormula)(parsed);
  if (outSize > 0) {
    std::strncpy(out, result.c_str(), outSize - 1);
    out[outSize - 1] = '\0';
    // A result that does not fit is cut to outSize - 1 characters and reported as not qualified.
    if (result.size() >= outSize) qualified = false;
  }
  return qualified;
}

void EvaluateOnSheet(const std::string& expression, const char* book, const char* sheet, XLOPER* out) {
  char qualified[kWorkSize];
  // The parser is given a formula with its "=", which is skipped again for EVALUATE. If qualifying
  // fails, the expression is evaluated as it was written.
  if (!QualifyFormulaReferences(("=" + expression).c_str(), book, sheet, qualified, sizeof qualified))
    std::snprintf(qualified, sizeof qualified, "=%s", expression.c_str());
  CallExcel(xlfEvaluate, out, 1, MakeTempString(qualified + 1));
}

bool TryTextToReference(const char* text, XLOPER* out) { return TextToReference(text, true, out); }

// Tries the text as it stands, then with the caller's workbook, then with its sheet too; the first
// that resolves wins.
bool ResolveArgumentReference(const char* callerText, const char* argumentText, XLOPER* out) {
  if (TryTextToReference(argumentText, out)) return true;
  SplitCaller(callerText);
  if (TryTextToReference(QualifiedReferenceText(argumentText, true, false).c_str(), out)) return true;
  return TryTextToReference(QualifiedReferenceText(argumentText, true, true).c_str(), out);
}

bool ResolveNameOrReference(const char* callerText, const char* text, XLOPER* out) {
  SplitCaller(callerText);
  std::string qualified = QualifiedReferenceText(text, true, true);
  bool isName = false;
  if (qualified.size() <= 255) {
    XLOPER definition{};
    CallExcel(xlfGetName, &definition, 1, MakeTempString(qualified.c_str()));
    if (TypeOf(definition) == xltypeStr) {
      char defined[256] = "";
      XloperToCString(&definition, defined, sizeof defined);
      // The definition may itself lack a workbook or sheet, so it is completed like the text was,
      // without its leading "=".
      qualified = QualifiedReferenceText(defined[0] == '=' ? defined + 1 : defined, true, true);
      isName = true;
    }
    FreeXloper(&definition);
  }
  // GET.NAME gives definitions in R1C1 style, so a name's text is read that way and any other text
  // as A1.
  return TextToReference(qualified.c_str(), !isName, out);
}

}  // namespace kestra
