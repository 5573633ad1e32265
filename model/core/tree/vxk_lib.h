// The model program's door to the engine's formula parser: a parse of one formula text, the positions of its
// tokens and of one call's arguments, and the operations on formulas that the model tree, the definitions of
// inputs and outputs and the server build on. Positions are 0-based offsets into the text as parsed, the end
// exclusive; a function's StartPos and EndPos are the 1-based indexes of its first and last character.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_link.h"
#include "error_codes.h"

namespace vxkmodel {

class ExcelApplication;
class InputDefinition;

// Token kind masks the model program asks for.
namespace tokens {
inline constexpr uint32_t Text = 1;
inline constexpr uint32_t Number = 2;
inline constexpr uint32_t Reference = 16;
inline constexpr uint32_t EmptyArgument = 128;
inline constexpr uint32_t Distribution = 512;
inline constexpr uint32_t Output = 1024;
inline constexpr uint32_t Property = 2048;
inline constexpr uint32_t AnyFunction = 16128;
inline constexpr uint32_t Any = ~0u;
inline constexpr uint32_t AnyButProperty = ~2048u;
}  // namespace tokens

// The property and correlation functions by the engine's kind number.
enum class PropertyKind : int16_t {
  Name = 0, Collect = 1, Shift = 2, Truncate = 3, Lock = 4, Fit = 5, Corrmat = 6, IndepC = 7, DepC = 8, Indep = 9,
  Dep = 10, Stress = 11
};

// A property function found inside a distribution function: the 0-based index of the distribution's argument
// that holds it, and the positions of the property function's own arguments.
struct PropertyCall {
  int32_t argumentIndex = -1;
  std::vector<TokenPosition> arguments;
  bool present() const { return argumentIndex >= 0; }
};

// One parse of one formula text, released with the object.
class FormulaParse {
 public:
  FormulaParse() = default;
  FormulaParse(const FormulaParse&) = delete;
  FormulaParse& operator=(const FormulaParse&) = delete;
  ~FormulaParse();

  // -4507 when the engine does not parse the text.
  ErrorCode Parse(const std::string& formula, bool localSyntax);
  const std::string& text() const { return text_; }

  // Every token of the kinds asked; the count is asked first, so any number of tokens fits.
  std::vector<TokenPosition> Tokens(uint32_t mask) const;
  // The arguments of the call that starts at the offset; none when there is no such call.
  std::optional<std::vector<TokenPosition>> Arguments(int32_t functionOffset, uint32_t mask) const;
  PropertyCall Property(int32_t functionOffset, PropertyKind kind) const;

 private:
  ParsedFormula* parsed_ = nullptr;
  std::string text_;
};

// A cell reference taken apart: the workbook without brackets, the sheet, the cell without "$".
struct ExcelRefParts {
  std::string Workbook, Sheet, Cell;
};

// Where the system's functions stand in one formula.
struct FormulaFunctionPositions {
  std::vector<int> DistributionStart, DistributionEnd;
  bool HasOutput = false;
  int OutputStart = 0, OutputEnd = 0;
  int DistributionCount() const { return static_cast<int>(DistributionStart.size()); }
};

namespace VxkLib {

// The no-value marker of the model program's texts.
inline constexpr char kNoValue[] = "\t";

std::string TokenText(const std::string& text, int32_t start, int32_t end);
// A text constant unquoted, an empty argument the no-value marker, anything else "=" and its trimmed text.
std::string ArgumentText(const std::string& text, const std::vector<TokenPosition>& positions, int argument);
bool SplitExcelRef(const std::string& reference, ExcelRefParts& parts);
ErrorCode QualifyReferences(const std::string& formula, std::string& result, const std::string& workbook,
                            const std::string& sheet);
ErrorCode SplitFunctionArguments(const std::string& text, bool localSyntax, std::string& functionName,
                                 std::vector<std::string>& arguments);
// With a parse of the same text given, that parse is used; otherwise the formula is parsed here.
ErrorCode LocateFunctionsInFormula(const std::string& formula, FormulaFunctionPositions& positions, bool localSyntax,
                                   const FormulaParse* parse = nullptr);
// The innermost distribution function of the catalogue that contains the 0-based character position, its
// StartPos and EndPos, and the definition filled from it; false when there is none.
bool FindDistributionAtPosition(const std::string& formula, int position, int& start, int& end,
                                InputDefinition& definition);
// True when the engine rewrote older forms of the system's functions.
bool ReformatSpecialFunctionFormula(const std::string& formula, std::string& result, bool localSyntax);
// Checks a new formula for a cell ('[Book]Sheet'!A1) in the user's syntax: -4904 for a reference that does not
// split, -4507 when it does not parse, a definition's code when one of its distribution functions does not
// read; with `write` the formula then goes into the cell through the spreadsheet (-4506 when the cell refuses
// it or there is no spreadsheet).
ErrorCode ApplyCellFormula(const std::string& formula, const std::string& cellReference, ExcelApplication* excel,
                           bool write);
// The engine's review data of a project file: 0 with `loaded` unchanged when the file holds none, the
// compound-file library's code when it cannot tell, -4209 (after a message) when the engine cannot read them.
ErrorCode LoadReviewData(const std::filesystem::path& fileName, bool& loaded);

}  // namespace VxkLib
}  // namespace vxkmodel
