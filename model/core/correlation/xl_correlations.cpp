/*
 * Keeps a workbook's correlation matrices on one protected sheet, as stacked blocks of n + 4 rows
 * sorted by matrix name. Defined names are the index: NumMatricies holds the count, MatrixName_k,
 * Description_k and DefRange_k describe block k, and a workbook name points at its coefficients.
 * WriteMatrix and DeleteMatrix find the sheet, read the names they need, shift and reformat the
 * rows below, then renumber the names, so rows and names must change together. Range and the
 * formatting helpers let automation errors through to their callers, which turn them into empty
 * results or error codes.
 */
#include "xl_correlations.h"

#include <algorithm>
#include <cstdio>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/errors.h>

#include "excel_application.h"
#include "internationalization.h"
#include "vb_util.h"

namespace vxkmodel::XLCorrelations {
namespace {

using vexa::automation::AutomationError;
using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;

// Prefix of the addresses that the names refer to; the quotes are needed because the sheet's title
// contains a space.
constexpr const char* kSheetReference = "'Vexa Correlations'!";
// The sheet's full width: blocks are moved as whole rows.
constexpr const char* kLastColumn = "IV";

// Bijective base 26, where no digit is zero, hence the column - 1 in both places: 28 gives 'B'
// from 27 % 26 = 1, then 27 / 26 = 1 gives 'A', so "AB". A column below 1 gives an empty string.
std::string ColumnLetters(int column) {
  std::string letters;
  for (; column > 0; column = (column - 1) / 26) letters.insert(letters.begin(), char('A' + (column - 1) % 26));
  return letters;
}

std::string Cell(int row, int column) { return "$" + ColumnLetters(column) + "$" + std::to_string(row); }
std::string Rows(int first, int last) { return "$" + std::to_string(first) + ":$" + std::to_string(last); }
std::string Index(const char* name, int k) { return name + std::to_string(k); }

// Null when the workbook can't be fetched, which callers report as not open. OLEReference() is
// dereferenced here, so it must not be null; WriteMatrix and DeleteMatrix check that first.
Object Workbook(ExcelApplication& excel, const std::string& name) {
  try {
    return get(*excel.OLEReference(), "Workbooks", {name}).toObject();
  } catch (const AutomationError&) {
    return nullptr;
  }
}

// The owner is a workbook or a sheet: the same lookup serves workbook names and the sheet's own
// numbered names. Null when the lookup fails.
Object NameOf(const Object& owner, const std::string& name) {
  try {
    return get(*owner, "Names", {name}).toObject();
  } catch (const AutomationError&) {
    return nullptr;
  }
}

// Adding a name that the owner already has redefines it. The renumbering in WriteMatrix and
// DeleteMatrix relies on this to overwrite the names of one index with those of its neighbour.
bool Define(const Object& owner, const std::string& name, const std::string& refersTo) {
  try {
    call(*get(*owner, "Names").toObject(), "Add", {name, refersTo});
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

// False also when there was no such name, so callers that only want it gone ignore the result.
bool Remove(const Object& owner, const std::string& name) {
  try {
    call(*get(*owner, "Names", {name}).toObject(), "Delete");
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

Object Range(const Object& sheet, const std::string& address) { return get(*sheet, "Range", {address}).toObject(); }

// The sheet's look, in the spreadsheet's numbers for colours (red in the low byte), lines and alignments.
constexpr int32_t Rgb(int32_t red, int32_t green, int32_t blue) { return red + green * 256 + blue * 65536; }
// The spreadsheet takes a colour as one number: kLightYellow is 255 + 255 * 256 + 192 * 65536 =
// 12648447.
constexpr int32_t kSilver = Rgb(192, 192, 192), kWhite = Rgb(255, 255, 255), kLightYellow = Rgb(255, 255, 192);
constexpr int32_t xlContinuous = 1, xlDouble = -4119, xlThin = 2, xlThick = 4, xlCenter = -4108;
constexpr int32_t xlEdgeLeft = 7, xlEdgeTop = 8, xlEdgeBottom = 9, xlEdgeRight = 10, xlInsideVertical = 11,
                  xlInsideHorizontal = 12;

void Fill(const Object& range, int32_t color) { put(*get(*range, "Interior").toObject(), "Color", color); }

void Font(const Object& range, bool bold, double size) {
  const Object font = get(*range, "Font").toObject();
  put(*font, "Bold", bold);
  put(*font, "Size", size);
}

// A black line on one edge of a range: continuous of the weight given, or double.
void Line(const Object& range, int32_t edge, int32_t lineStyle, int32_t weight = xlThin) {
  const Object border = get(*range, "Borders", {edge}).toObject();
  put(*border, "LineStyle", lineStyle);
  if (lineStyle == xlContinuous) put(*border, "Weight", weight);
  put(*border, "Color", 0);
}

// The "@" format makes the cells text. WriteMatrix formats a new block before it fills in the
// labels, so a label such as "1-2" isn't read as a date.
void TextCells(const Object& range, bool wrap) {
  put(*range, "NumberFormat", std::string("@"));
  if (wrap) put(*range, "WrapText", true);
}

// Column widths and the header row of a new correlation sheet.
void FormatSheet(const Object& sheet) {
  // The width for all cells comes first, as it would otherwise undo the narrow margin column A.
  put(*get(*sheet, "Cells").toObject(), "ColumnWidth", 22.0);
  put(*Range(sheet, "A:A"), "ColumnWidth", 4.0);
  const Object header = Range(sheet, Rows(1, 1));
  Fill(header, kSilver);
  Font(header, true, 14);
  Line(header, xlEdgeBottom, xlContinuous, xlThick);
}

// The look of the block of an n by n matrix whose first row is `first`.
void FormatBlock(const Object& sheet, int first, int n) {
  // Block layout, counted from `first`: an empty row, the description in column B, the heading
  // row, n coefficient rows and a closing empty row, n + 4 in all. For first = 2 and n = 2 the
  // block is rows 2 to 7, with headings in row 4 and coefficients in C5:D6.
  const Object block = Range(sheet, Rows(first, first + n + 3));
  Fill(block, kWhite);
  Line(block, xlEdgeBottom, xlContinuous, xlThick);
  const Object description = Range(sheet, Cell(first + 1, 2));
  Font(description, true, 10);
  TextCells(description, false);

  // `top` is the heading row and `bottom` the last coefficient row. The matrix range starts in
  // column B, so it takes in the heading column as well and is n + 1 cells wide and high.
  const int top = first + 2, bottom = first + n + 2;
  const Object matrix = Range(sheet, Cell(top, 2) + ":" + Cell(bottom, n + 2));
  Font(matrix, false, 8);
  put(*Range(sheet, Rows(top, bottom)), "RowHeight", 32.0);
  put(*matrix, "HorizontalAlignment", xlCenter);
  put(*matrix, "VerticalAlignment", xlCenter);
  Line(matrix, xlInsideHorizontal, xlContinuous);
  Line(matrix, xlInsideVertical, xlContinuous);
  for (const int32_t edge : {xlEdgeLeft, xlEdgeTop, xlEdgeBottom, xlEdgeRight})
    Line(matrix, edge, xlContinuous, xlThick);

  const Object headingRow = Range(sheet, Cell(top, 2) + ":" + Cell(top, n + 2));
  const Object headingColumn = Range(sheet, Cell(top, 2) + ":" + Cell(bottom, 2));
  for (const Object& headings : {headingRow, headingColumn}) {
    Fill(headings, kSilver);
    TextCells(headings, true);
  }
  // Drawn after the thin inside lines, which run along these same edges and would replace the
  // double ones if they came later.
  Line(headingRow, xlEdgeBottom, xlDouble);
  Line(headingColumn, xlEdgeRight, xlDouble);
  Fill(Range(sheet, Cell(top + 1, 3) + ":" + Cell(bottom, n + 2)), kLightYellow);
}

// Rows whose blocks moved lose the look of what stood there; the blocks now there take theirs again.
void Reformat(const Object& sheet, int first, int last, const std::vector<std::pair<int, int>>& blocks) {
  // Clearing the formats also puts the cells back to the default locked state, so Unlock has to
  // run after this for each block that stands in these rows. An empty range of rows is left alone.
  if (last < first) return;
  const Object rows = Range(sheet, Rows(first, last));
  call(*rows, "ClearFormats");
  put(*rows, "UseStandardHeight", true);
  for (const auto& [top, n] : blocks) FormatBlock(sheet, top, n);
}

// The rows of block k, from its "DefRange_k" ("='Vexa Correlations'!$5:$10").
struct Block {
  int first = 0, last = 0;
  // The inverse of the n + 4 height: rows 5 to 10 are 6 rows, so n = 2.
  int size() const { return last - first + 1 - 4; }
};

// Reads only the part after the last "!", so the sheet's title plays no role. A missing name, a
// text that isn't a pair of whole rows, or a range too short for a 1 by 1 matrix gives nullopt.
std::optional<Block> BlockOf(const Object& sheet, int k) {
  const std::optional<std::string> text = SheetNameText(sheet, Index("DefRange_", k));
  if (!text) return std::nullopt;
  Block block;
  const auto bang = text->rfind('!');
  if (std::sscanf(text->c_str() + (bang == std::string::npos ? 0 : bang + 1), "$%d:$%d", &block.first, &block.last) !=
          2 ||
      block.size() < 1)
    return std::nullopt;
  return block;
}

// The three names of block k and the workbook name of its matrix, for a block whose first row is `first`.
bool DefineBlock(const Object& book, const Object& sheet, int k, const std::string& matrix, int first, int n) {
  // For first = 2 and n = 2 these are the description in $B$3, the block in $2:$7 and the
  // coefficients in $C$5:$D$6. The offsets must match those of FormatBlock and WriteMatrix. The
  // chain stops at the first name that fails and leaves the ones before it defined.
  return Define(sheet, Index("MatrixName_", k), "=" + Quote(matrix)) &&
         Define(sheet, Index("Description_", k), "=" + std::string(kSheetReference) + Cell(first + 1, 2)) &&
         Define(sheet, Index("DefRange_", k), "=" + std::string(kSheetReference) + Rows(first, first + n + 3)) &&
         Define(book, matrix,
                "=" + std::string(kSheetReference) + Cell(first + 3, 3) + ":" + Cell(first + n + 2, n + 2));
}

// Moves the sheet's rows from `first` to `last` by `delta` rows (down when positive), leaving the rows they
// left empty, as the spreadsheet's row insertion and deletion shift the rows below.
void MoveRows(const Object& sheet, int first, int last, int delta) {
  if (last < first) return;
  const auto area = [](int from, int to) {
    return "A" + std::to_string(from) + ":" + kLastColumn + std::to_string(to);
  };
  // The whole area is read before anything is cleared or written, so source and target may
  // overlap: moving rows 8 to 20 down by 6 writes rows 14 to 26. Formulas are taken instead of
  // values, so a cell that holds a formula keeps it.
  const Variant formulas = get(*Range(sheet, area(first, last)), "Formula");
  put(*Range(sheet, area(first, last)), "Value", Variant());
  put(*Range(sheet, area(first + delta, last + delta)), "Formula", formulas);
  // Everything that arrives is locked, labels and description included; the callers then unlock
  // the coefficient cells of each moved block.
  put(*Range(sheet, area(first + delta, last + delta)), "Locked", true);
}

// Opens only the n by n coefficients to editing once the sheet is protected; headings and
// description stay locked.
void Unlock(const Object& sheet, int first, int n) {
  put(*Range(sheet, Cell(first + 3, 3) + ":" + Cell(first + n + 2, n + 2)), "Locked", false);
}

// Protection comes back on every way out.
class Unprotected {
 public:
  // Taking off the protection is an attempt: if it fails, the writes that follow raise their own
  // errors and the caller returns a code.
  explicit Unprotected(Object sheet) : sheet_(std::move(sheet)) {
    try {
      call(*sheet_, "Unprotect");
    } catch (const AutomationError&) {
    }
  }
  // A destructor must not throw, so a failure to protect is swallowed. This also protects a sheet
  // that WriteMatrix has just had created.
  ~Unprotected() {
    try {
      if (sheet_) call(*sheet_, "Protect");
    } catch (const AutomationError&) {
    }
  }
  // For a sheet that has been deleted: without it the destructor would call Protect on an object
  // that is gone.
  void Release() { sheet_.reset(); }

 private:
  Object sheet_;
};

}  // namespace

// Undoes what Define was given: "=3" comes back as 3, and a quoted matrix name comes back without
// its "=" and quotes. Counts, names and addresses are all stored this way, as the definition of a
// name.
std::optional<std::string> SheetNameText(const Object& sheet, const std::string& name) {
  const Object defined = NameOf(sheet, name);
  if (!defined) return std::nullopt;
  try {
    return Unquote(StripLeadingEquals(Trim(get(*defined, "RefersTo").toString())));
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

std::optional<std::string> SheetNameCellText(const Object& sheet, const std::string& name) {
  const std::optional<std::string> text = SheetNameText(sheet, name);
  if (!text) return std::nullopt;
  const auto bang = text->rfind('!');
  try {
    // The address after the "!" is looked up on the sheet passed in, not on the one the definition
    // mentions.
    return get(*Range(sheet, text->substr(bang == std::string::npos ? 0 : bang + 1)), "Value").toString();
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

std::optional<std::vector<std::vector<Variant>>> NamedRangeValues(ExcelApplication& excel, const std::string& workbook,
                                                                  const std::string& name) {
  const Object book = Workbook(excel, workbook);
  const Object defined = book ? NameOf(book, name) : nullptr;
  if (!defined) return std::nullopt;
  try {
    // "='Vexa Correlations'!$C$5:$D$6": the sheet before the last "!", the cells after it.
    const std::string refersTo = StripLeadingEquals(Trim(get(*defined, "RefersTo").toString()));
    const auto bang = refersTo.rfind('!');
    if (bang == std::string::npos) return std::nullopt;
    std::string sheetName = StripPrefixChar(refersTo.substr(0, bang), '\'');
    if (!sheetName.empty() && sheetName.back() == '\'') sheetName.pop_back();
    // A reference may carry its workbook in brackets: "[Book1.xls]Sheet1" is cut to "Sheet1", as
    // the lookup below is already within the workbook.
    if (const auto bracket = sheetName.find(']'); bracket != std::string::npos) sheetName.erase(0, bracket + 1);
    const Object sheet = get(*book, "Worksheets", {sheetName}).toObject();
    const Variant values = get(*Range(sheet, refersTo.substr(bang + 1)), "Value");
    std::vector<std::vector<Variant>> rows;
    // A range of one cell yields a plain value instead of an array, so a 1 by 1 matrix is wrapped
    // into one row of one value.
    if (values.type() != vexa::automation::VariantType::Array) return std::vector<std::vector<Variant>>{{values}};
    const auto& array = values.array();
    // The array's own bounds are used because the spreadsheet's arrays start at 1, while the rows
    // returned count from 0.
    for (int32_t r = array.lowerBound(0); r <= array.upperBound(0); ++r) {
      auto& row = rows.emplace_back();
      for (int32_t c = array.lowerBound(1); c <= array.upperBound(1); ++c) row.push_back(array.at({r, c}));
    }
    return rows;
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

// The sheet is found through the workbook name VexaCorrelationSheet. On false `sheet` is null,
// since it is reset at the start and again when the lookup fails.
bool FindCorrelationSheet(ExcelApplication& excel, const std::string& workbook, Object& sheet, bool createIfNotThere) {
  sheet.reset();
  const Object book = Workbook(excel, workbook);
  if (!book) return false;
  std::string definition;
  if (const Object name = NameOf(book, "VexaCorrelationSheet")) {
    try {
      definition = StripLeadingEquals(get(*name, "RefersTo").toString());
    } catch (const AutomationError&) {
    }
  }
  // A definition that is missing, unreadable or an error such as "#REF!" leads to no sheet. The
  // stale name is removed even when no sheet is to be created. A definition that looks valid but
  // names a sheet that can't be fetched gives false below, without creating one.
  if (definition.empty() || definition.starts_with("#") || definition.starts_with("'#")) {
    (void)Remove(book, "VexaCorrelationSheet");
    return createIfNotThere && CreateCorrelationSheet(excel, workbook, sheet) == 0;
  }
  const auto bang = definition.find('!');
  if (bang == std::string::npos || bang == 0) return false;
  std::string part = StripPrefixChar(definition.substr(0, bang), '\'');
  if (!part.empty() && part.back() == '\'') part.pop_back();
  try {
    sheet = get(*book, "Worksheets", {part}).toObject();
  } catch (const AutomationError&) {
    sheet.reset();
  }
  return sheet != nullptr;
}

ErrorCode CreateCorrelationSheet(ExcelApplication& excel, const std::string& workbook, Object& sheet) {
  const Object book = Workbook(excel, workbook);
  if (!book) return errors::WorkbookNotOpen;
  Object active;
  try {
    // The active sheet has to be fetched before the new one is added, because adding changes it.
    active = get(*book, "ActiveSheet").toObject();
    sheet = call(*get(*book, "Worksheets").toObject(), "Add").toObject();
  } catch (const AutomationError&) {
    return errors::SheetNotCreated;
  }
  ErrorCode result = 0;
  try {
    // The title must be set before the names are defined, since their references go through
    // kSheetReference.
    put(*sheet, "Name", std::string(kSheetName));
    if (!Define(book, "VexaCorrelationSheet", "=" + std::string(kSheetReference) + Rows(1, 1)) ||
        !Define(sheet, "NumMatricies", "=0") ||
        !Define(sheet, "HeaderRange", "=" + std::string(kSheetReference) + Rows(1, 1)))
      result = errors::NameNotCreated;
    else {
      FormatSheet(sheet);
      put(*Range(sheet, "A1"), "Value", std::string("Vexa Correlation Sheet"));
    }
  } catch (const AutomationError&) {
    result = errors::SheetNotCreated;
  }
  // A half-made sheet is taken back together with its workbook name, so the next search doesn't
  // find a sheet without its count. The caller gets null and the error code.
  if (result != 0) {
    try {
      (void)excel.DeleteSheet(workbook, get(*sheet, "Name").toString());
    } catch (const AutomationError&) {
    }
    (void)Remove(book, "VexaCorrelationSheet");
    sheet.reset();
  }
  // Adding a sheet made it the active one; the user's sheet stays in front.
  try {
    if (active) call(*active, "Activate");
  } catch (const AutomationError&) {
  }
  return result;
}

// A missing or non-numeric count reads as 0, the same as a sheet without matrices.
int16_t MatrixCount(const Object& sheet) {
  const std::optional<std::string> text = SheetNameText(sheet, "NumMatricies");
  return text && IsNumeric(*text) ? static_cast<int16_t>(std::stoi(Trim(*text))) : int16_t(0);
}

// Inserts the matrix as block k and returns 0, or an error code. `values` is row by row and must
// hold n * n entries, as the last one is read; `k` has a meaning only on success.
ErrorCode WriteMatrix(ExcelApplication* excel, const std::string& workbook, const std::string& name,
                      const std::string& description, int n, const std::vector<double>& values,
                      const std::vector<std::string>& labels, int& k) {
  if (!excel || !excel->OLEReference()) return errors::NoSpreadsheet;
  const ProcessBracket batch(excel);
  const Object book = Workbook(*excel, workbook);
  if (!book) return errors::WorkbookNotOpen;
  Object sheet;
  if (!FindCorrelationSheet(*excel, workbook, sheet, true)) return errors::CorrelationSheetNotFound;
  // Declared after `batch`, so it is destroyed first and the sheet is protected again before the
  // bracket ends.
  Unprotected unprotected(sheet);
  const int d = MatrixCount(sheet);
  k = d + 1;
  // Finds the first block whose name sorts after the new one; with none, k stays d + 1 and the
  // matrix goes last. The comparison is by character code, so "Z" comes before "a".
  for (int i = 1; i <= d; ++i) {
    const std::optional<std::string> other = SheetNameText(sheet, Index("MatrixName_", i));
    if (!other) return errors::NameNotRead;
    if (*other > name) {
      k = i;
      break;
    }
  }
  // The new rows go below the header row, or below block k - 1.
  int anchorLast = 1;
  if (k > 1) {
    const std::optional<Block> anchor = BlockOf(sheet, k - 1);
    if (!anchor) return errors::NameNotRead;
    anchorLast = anchor->last;
  }
  // With only the header above, a 3 by 3 matrix gets first = 2 and height = 7, rows 2 to 8; a
  // block that stood in rows 2 to 7 moves to 9 to 14.
  const int first = anchorLast + 1, height = n + 4;
  std::vector<std::pair<std::string, Block>> later;  // blocks k..d: their matrix names and rows before the move
  // Names and rows are collected before the first change, so an unreadable entry stops the
  // insertion while the blocks are still as they were, and the renumbering below needs no names
  // that it has already overwritten.
  for (int i = k; i <= d; ++i) {
    const std::optional<std::string> matrix = SheetNameText(sheet, Index("MatrixName_", i));
    const std::optional<Block> block = BlockOf(sheet, i);
    if (!matrix || !block) return errors::NameNotRead;
    later.emplace_back(*matrix, *block);
  }
  try {
    std::vector<std::pair<int, int>> formatted{{first, n}};  // the blocks in the rows that change
    for (const auto& entry : later) formatted.emplace_back(entry.second.first + height, entry.second.size());
    if (!later.empty()) MoveRows(sheet, first, later.back().second.last, height);
    // The range runs to the end of the last moved block, or just to the end of the new one when
    // nothing follows. It must come after the move and before the unlocking.
    Reformat(sheet, first, later.empty() ? first + height - 1 : later.back().second.last + height, formatted);
    put(*Range(sheet, Cell(first + 1, 2)), "Value", description);
    put(*Range(sheet, Cell(first + 2, 2)), "Value", name + " (" + std::to_string(n) + "x" + std::to_string(n) + ")");
    for (int i = 1; i <= n; ++i) {
      // The same label heads row i and column i; inputs without a label show dashes.
      const std::string label = i <= static_cast<int>(labels.size()) ? labels[i - 1] : "-----";
      put(*Range(sheet, Cell(first + 2, i + 2)), "Value", label);
      put(*Range(sheet, Cell(first + 2 + i, 2)), "Value", label);
      // Only the lower triangle and the diagonal are written. For n = 3, the cell at i = 3, j = 2
      // takes values[2 * 3 + 1] = values[7].
      for (int j = 1; j <= i; ++j)
        put(*Range(sheet, Cell(first + 2 + i, j + 2)), "Value",
            values[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j - 1)]);
    }
    Unlock(sheet, first, n);
  } catch (const AutomationError&) {
    return errors::RowsNotAdded;
  }
  // The later blocks' names follow their rows, one index up.
  for (int i = d; i >= k; --i) {
    const auto& [matrix, block] = later[static_cast<std::size_t>(i - k)];
    if (!DefineBlock(book, sheet, i + 1, matrix, block.first + height, block.size())) return errors::UnknownError;
    try {
      Unlock(sheet, block.first + height, block.size());
    } catch (const AutomationError&) {
      return errors::UnknownError;
    }
  }
  // The count is raised last, after the new block's names are in place, because readers take 1 to
  // NumMatricies as valid indices.
  if (!DefineBlock(book, sheet, k, name, first, n) || !Define(sheet, "NumMatricies", "=" + std::to_string(d + 1)))
    return errors::NameNotCreated;
  return 0;
}

// Removes block k, closes the gap in rows and indices and, if asked, drops a sheet left without
// matrices. Unlike WriteMatrix it doesn't create a missing sheet but reports it.
ErrorCode DeleteMatrix(ExcelApplication* excel, const std::string& workbook, int k, bool deleteEmptySheet) {
  if (!excel || !excel->OLEReference()) return errors::NoSpreadsheet;
  const ProcessBracket batch(excel);
  const Object book = Workbook(*excel, workbook);
  if (!book) return errors::WorkbookNotOpen;
  Object sheet;
  if (!FindCorrelationSheet(*excel, workbook, sheet, false)) return errors::CorrelationSheetNotFound;
  Unprotected unprotected(sheet);
  const int b = MatrixCount(sheet);
  if (k < 1 || k > b) return errors::IndexOutOfRange;
  const std::optional<Block> removed = BlockOf(sheet, k);
  const std::optional<std::string> matrix = SheetNameText(sheet, Index("MatrixName_", k));
  if (!removed || !matrix) return errors::UnknownError;
  const int height = removed->last - removed->first + 1;
  // As in WriteMatrix, the blocks below are read in full before anything changes.
  std::vector<std::pair<std::string, Block>> later;
  for (int i = k + 1; i <= b; ++i) {
    const std::optional<std::string> name = SheetNameText(sheet, Index("MatrixName_", i));
    const std::optional<Block> block = BlockOf(sheet, i);
    if (!name || !block) return errors::UnknownError;
    later.emplace_back(*name, *block);
  }
  try {
    const int last = later.empty() ? removed->last : later.back().second.last;
    const auto area = [](int from, int to) {
      return "A" + std::to_string(from) + ":" + kLastColumn + std::to_string(to);
    };
    put(*Range(sheet, area(removed->first, removed->last)), "Value", Variant());
    put(*Range(sheet, area(removed->first, removed->last)), "Locked", true);
    // Moves up by exactly the removed height: with rows 2 to 7 removed, a block in 8 to 14 goes to
    // 2 to 8.
    if (!later.empty()) MoveRows(sheet, removed->first + height, last, -height);
    std::vector<std::pair<int, int>> formatted;
    for (const auto& entry : later) formatted.emplace_back(entry.second.first - height, entry.second.size());
    // Covers the rows up to the old end, so the rows freed at the bottom lose their borders and
    // fills too.
    Reformat(sheet, removed->first, last, formatted);
  } catch (const AutomationError&) {
    return errors::UnknownError;
  }
  // Each later block takes over the index below its own: with b = 3 and k = 2, block 3's
  // definitions overwrite those of index 2.
  for (int i = k; i < b; ++i) {
    const auto& [name, block] = later[static_cast<std::size_t>(i - k)];
    if (!DefineBlock(book, sheet, i, name, block.first - height, block.size())) return errors::UnknownError;
    try {
      Unlock(sheet, block.first - height, block.size());
    } catch (const AutomationError&) {
      return errors::UnknownError;
    }
  }
  // After the shift the highest index is left over, whichever block was removed, so its three
  // names go. The removed matrix's workbook name isn't numbered and is deleted by itself.
  for (const char* name : {"MatrixName_", "Description_", "DefRange_"})
    if (!Remove(sheet, Index(name, b))) return errors::NameNotDeleted;
  if (!Remove(book, *matrix)) return errors::NameNotDeleted;
  if (!Define(sheet, "NumMatricies", "=" + std::to_string(b - 1))) return errors::UnknownError;
  if (deleteEmptySheet && b == 1) {
    int worksheets = 0;
    try {
      worksheets = get(*get(*book, "Worksheets").toObject(), "Count").toInt32();
    } catch (const AutomationError&) {
    }
    // A workbook can't lose its last sheet. If the count can't be read it stays 0, so the sheet is
    // kept as well.
    if (worksheets > 1) {
      // The sheet's own names go with it; the workbook's pointer to it is removed after it.
      bool deleted = false;
      try {
        for (const char* name : {"NumMatricies", "HeaderRange"}) (void)Remove(sheet, name);
        deleted = excel->DeleteSheet(workbook, get(*sheet, "Name").toString()) == 0;
      } catch (const AutomationError&) {
      }
      if (deleted) {
        unprotected.Release();
        if (!Remove(book, "VexaCorrelationSheet")) return errors::NameNotDeleted;
      }
    }
  }
  return 0;
}

}  // namespace vxkmodel::XLCorrelations
