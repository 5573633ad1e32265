#include "vexa/host/workbook_conversion.h"

#include <algorithm>
#include <unordered_map>

#include "formula_shapes.h"
#include "host_core.h"
#include "text_util.h"

namespace vexa::host {

namespace {

// Texts the file shares between cells (a shared string, a repeated cell) become one shared Value, so a
// workbook holds each such text once.
using SharedTexts = std::unordered_map<const void*, Value>;

Value fromFileValue(const files::CellValue& value, SharedTexts& sharedTexts) {
  if (const auto* number = std::get_if<double>(&value)) return Value(*number);
  if (const auto* text = std::get_if<files::Text>(&value)) {
    if (!text->isShared()) return Value(text->str());
    auto [held, added] = sharedTexts.try_emplace(text->block());
    if (added) held->second = Value(text->str());
    return held->second;
  }
  if (const auto* boolean = std::get_if<bool>(&value)) return Value(*boolean);
  if (const auto* error = std::get_if<files::ErrorValue>(&value)) return Value(ErrorCode(*error));
  return Value();
}

files::CellValue toFileValue(const Value& value) {
  switch (value.type()) {
    case ValueType::Number: return value.number();
    case ValueType::Text: return files::Text(value.text());
    case ValueType::Boolean: return value.boolean();
    case ValueType::Error: return files::ErrorValue(value.error());
    default: return files::Empty{};
  }
}

// "B2:D4" (or "B2") on the given sheet; false when the text is not a range.
bool parseRange(Host& host, const Sheet& sheet, const std::string& text, RangeRef& range) {
  Value ref = host.parseReference(text, CellAddress{sheet.id(), 0, 0});
  if (!ref.isReference()) return false;
  range = ref.areas().front();
  return true;
}

// Resets the loading flag however the load ends.
struct LoadingScope {
  HostCore& core;
  explicit LoadingScope(HostCore& c) : core(c) {
    core.loading_ = true;
    core.loadingShapes = std::make_unique<FormulaShapes>();
  }
  ~LoadingScope() {
    core.loading_ = false;
    core.loadingShapes.reset();
  }
};

constexpr files::Grid kGrid{kRowCount, kColumnCount};

// A cell the file holds past this host's grid would be lost: the file is refused instead.
void checkGrid(const files::WorkbookFile& file, const std::filesystem::path& path) {
  for (const auto& sheet : file.sheets)
    for (const auto& cell : sheet.cells)
      if (cell.row >= kRowCount || cell.column >= kColumnCount)
        throw files::FileError(path.string() + ": " + files::outsideGridText(sheet.name, cell.row, cell.column, kGrid));
}

// The values of the cells a chart's reference names, row by row; none when the text names no cells.
std::vector<files::CellValue> referencedValues(Host& host, const Sheet& sheet, const std::string& text) {
  std::vector<files::CellValue> values;
  if (text.empty()) return values;
  const Value ref = host.parseReference(text, CellAddress{sheet.id(), 0, 0});
  if (!ref.isReference()) return values;
  const RangeRef& range = ref.areas().front();
  const Sheet* source = host.sheetById(range.sheet);
  if (!source) return values;
  for (uint32_t row = range.row1; row <= range.row2; ++row)
    for (uint32_t column = range.column1; column <= range.column2; ++column)
      values.push_back(toFileValue(source->value(row, static_cast<uint16_t>(column))));
  return values;
}

}  // namespace

Workbook& loadWorkbook(Host& host, files::WorkbookFile file, const std::string& name, const std::filesystem::path& path,
                       const files::ReadStop& stop) {
  checkGrid(file, path);
  HostCore& core = host.core();
  LoadingScope loading(core);
  Workbook& book = core.addWorkbook(name, path);
  std::string extension = toLowerAscii(path.extension().string());
  book.setAddIn(extension == ".xla" || extension == ".xlam");
  try {
    // A sheet or name this host cannot take refuses the file, naming both: leaving it out would lose it at
    // the next save.
    const auto refuse = [&](const std::exception& e) { return files::FileError(path.string() + ": " + e.what()); };
    for (const auto& record : file.sheets) {
      try {
        core.addSheet(book, record.name, SheetKind::Worksheet).setHidden(record.hidden);
      } catch (const std::invalid_argument& e) {
        throw refuse(e);
      }
    }
    for (const auto& n : file.names) {
      try {
        book.defineName(n.name, n.formula, n.sheet, n.hidden);
      } catch (const std::invalid_argument& e) {
        throw refuse(e);
      } catch (const std::exception& e) {
        throw files::FileError(path.string() + ": the name \"" + n.name + "\" cannot be read: " + e.what());
      }
    }
    size_t cells = 0, formulas = 0;
    for (const auto& sheet : file.sheets) {
      cells += sheet.cells.size();
      for (const auto& cell : sheet.cells) formulas += !cell.formula.empty();
    }
    core.reserve(cells, formulas);
    // The file's styles by the book's index.
    std::vector<uint32_t> styles;
    for (const files::CellStyle& style : file.styles) styles.push_back(book.styleIndex(style));
    const auto styleOf = [&](uint32_t style) { return style < styles.size() ? styles[style] : 0; };
    SharedTexts sharedTexts;
    for (size_t s = 0; s < file.sheets.size(); ++s) {
      Sheet& sheet = *book.sheets()[s];
      for (const auto& chart : file.sheets[s].charts) sheet.addChart(chart);
      sheet.setProtection(file.sheets[s].protectedContents, file.sheets[s].passwordHash);
      for (files::RowRecord row : file.sheets[s].rows) {
        row.style = styleOf(row.style);
        if (row.row < kRowCount) sheet.setRowRecord(row);
      }
      for (const auto& columns : file.sheets[s].columns)
        for (uint32_t column = columns.first; column <= columns.last && column < kColumnCount; ++column)
          sheet.setColumnWidth(uint16_t(column), columns.width);
      for (auto& cell : file.sheets[s].cells) {
        if (stop && stop()) throw files::ReadInterrupted(path.string() + ": the read was interrupted");
        // A cell of the file has the style it names (none: the default), also in a formatted row.
        if (cell.style != 0 || sheet.styleIndexAt(cell.row, cell.column) != 0)
          sheet.setStyleIndex(cell.row, cell.column, styleOf(cell.style));
        Value value = fromFileValue(cell.value, sharedTexts);
        if (cell.formula.empty()) {
          if (!value.isEmpty() && !sheet.hasFormula(cell.row, cell.column))
            core.setValue(sheet, cell.row, cell.column, value);
          else if (!value.isEmpty())
            core.setCachedValue(sheet, cell.row, cell.column, value);
          continue;
        }
        RangeRef range;
        bool isArray = !cell.arrayRange.empty() && parseRange(host, sheet, cell.arrayRange, range);
        core.loadFormula(sheet, cell.row, cell.column, std::move(cell.formula), value, isArray ? &range : nullptr,
                         file.typed);
      }
    }
  } catch (...) {
    core.closeWorkbook(book);
    throw;
  }
  return book;
}

files::WorkbookFile toWorkbookFile(const Workbook& workbook) {
  files::WorkbookFile file;
  for (const Sheet* sheet : workbook.sheets()) {
    files::SheetRecord record;
    record.name = sheet->name();
    record.hidden = sheet->hidden();
    sheet->forEachCell([&](uint32_t row, uint16_t column, const Value& value) {
      files::CellRecord cell;
      cell.row = row;
      cell.column = column;
      cell.value = toFileValue(value);
      // Files give every cell its style: one in a formatted row carries the row's.
      cell.style = sheet->styleIndexAt(row, column);
      auto array = sheet->arrayRange(row, column);
      if (!array || (array->row1 == row && array->column1 == column)) cell.formula = sheet->formula(row, column);
      if (array && array->row1 == row && array->column1 == column) {
        cell.arrayRange = columnLetters(array->column1) + std::to_string(array->row1 + 1);
        if (!array->isCell()) cell.arrayRange += ":" + columnLetters(array->column2) + std::to_string(array->row2 + 1);
      }
      record.cells.push_back(std::move(cell));
    });
    // Styles go with the cells that have content; cells with nothing but a style are added in their place.
    size_t next = 0;
    const size_t withContent = record.cells.size();
    sheet->forEachStyledCell([&](uint32_t row, uint16_t column, uint32_t style) {
      const auto key = std::pair(row, column);
      while (next < withContent && std::pair(record.cells[next].row, record.cells[next].column) < key) ++next;
      if (next < withContent && std::pair(record.cells[next].row, record.cells[next].column) == key) {
        record.cells[next].style = style;
        return;
      }
      files::CellRecord cell;
      cell.row = row;
      cell.column = column;
      cell.style = style;
      record.cells.push_back(std::move(cell));
    });
    if (record.cells.size() > withContent)
      std::stable_sort(record.cells.begin(), record.cells.end(),
                       [](const files::CellRecord& a, const files::CellRecord& b) {
                         return std::pair(a.row, a.column) < std::pair(b.row, b.column);
                       });
    record.protectedContents = sheet->protectedContents();
    record.passwordHash = sheet->passwordHash();
    record.rows = sheet->rowRecords();
    record.columns = sheet->columnRecords();
    for (files::ChartRecord chart : sheet->charts()) {
      for (files::ChartSeries& series : chart.series) {
        series.categoryCache = referencedValues(workbook.host(), *sheet, series.categories);
        series.valueCache = referencedValues(workbook.host(), *sheet, series.values);
      }
      record.charts.push_back(std::move(chart));
    }
    file.sheets.push_back(std::move(record));
  }
  for (const auto& n : workbook.names()) file.names.push_back({n.name, n.formula, n.scope, n.hidden});
  if (workbook.styles().size() > 1) file.styles = workbook.styles();
  return file;
}

// ---------------------------------------------------------------- Host's file operations

Workbook& Host::openWorkbook(const std::filesystem::path& path, const std::function<bool()>& stop) {
  files::WorkbookFile file = files::readWorkbookFile(path, kGrid, stop);
  const bool valuesLeftOut = std::ranges::any_of(file.sheets, [](const files::SheetRecord& sheet) {
    return std::ranges::any_of(sheet.cells, [](const files::CellRecord& cell) {
      return !cell.formula.empty() && std::holds_alternative<files::Empty>(cell.value);
    });
  });
  Workbook& book =
      loadWorkbook(*this, std::move(file), path.filename().string(), std::filesystem::absolute(path), stop);
  // A file whose formulas come without their values (written by a program that does not calculate) is
  // calculated as it opens in automatic mode, as a spreadsheet does; one with values shows them as saved.
  if (valuesLeftOut && calculationMode() == CalculationMode::Automatic) calculateFull();
  for (WorkbookObserver* observer : std::vector(core().observers)) observer->workbookOpened(book);
  return book;
}

void Host::saveWorkbook(const Workbook& workbook, const std::filesystem::path& path) {
  files::writeXlsx(toWorkbookFile(workbook), path);
}

void Host::saveWorkbookAs(Workbook& workbook, const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  core_->checkWorkbookName(workbook, name);
  saveWorkbook(workbook, path);
  workbook.path_ = std::filesystem::absolute(path);
  if (name != workbook.name()) renameWorkbook(workbook, name);
}

}  // namespace vexa::host
