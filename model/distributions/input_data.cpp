/*
 * Keeps a grid of text cells in step with the numeric input set a fit uses. Typing, pasting,
 * generating, importing and linked-range refreshes put text into the grid and raise gridChanged_.
 * TimerEvent waits for a quiet tick, then marks the results stale and may start a refit, while
 * fitInputPtr(true) rebuilds the input set through BuildFitInput. The input-set handle can be
 * shared with the parent's results, so it is given up through ReleaseFitInput. InitFromDisk must
 * run first, because it takes the grid from the host and creates the generator's distribution;
 * Terminate undoes both.
 */
#include "input_data.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>

#include <vexa/ui/grid.h>
#include <vexa/ui/windows.h>

#include "binary_record.h"
#include "error_codes.h"
#include "distribution.h"
#include "fit_tab.h"
#include "fitting_library.h"
#include "internationalization.h"
#include "number_text.h"
#include "spread_util.h"
#include "text_import.h"

namespace vxkmodel {
namespace {

const FittingLibrary& Lib() { return Tailrix(); }

// The first two files live in a tab's own folder; the defaults file is found through DefaultsPath
// and is shared by new tabs.
constexpr const char* kDataFile = "InputData.bff";
constexpr const char* kGridFile = "SpreadData.bff";
constexpr const char* kDefaultsFile = "InputData.def";
constexpr int kRowHeadingTwips = 575;
constexpr int kScrollBarTwips = 280;

// An empty `from` would match at every position and the loop would not end. The search resumes
// after the inserted text, so replacing "a" by "aa" does not match its own output.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

}  // namespace

// Just stores the parent; the grid stays null until InitFromDisk, which is why many methods start
// with a null check.
InputData::InputData(FitTab& parent) : parent_(parent) {}

// Defaulted here, where Distribution is a complete type, as the unique_ptr member needs. It
// neither frees the input set nor returns the grid, so Terminate has to be called before.
InputData::~InputData() = default;

// Counted format matters for discrete samples alone, where each row is a value and its count. An
// unknown type gives 0 columns.
int InputData::NumDataColumns() const {
  switch (settings.dataType) {
    case kDensityCurve:
    case kCumulativeCurve:
      return 2;
    case kSamples:
      return settings.discrete && settings.discreteDataInCountedFormat ? 2 : 1;
    default:
      return 0;
  }
}

// The column count and headings follow from the type, so the grid is laid out again at once. Cell
// texts are not converted.
void InputData::setDataType(int32_t type) {
  settings.dataType = type;
  ConfigureSpread();
}

// Searches upwards from the last row and stops at the first non-empty cell, so blank rows between
// data are counted: text in rows 1 and 5 alone gives 5. An empty grid costs a full scan.
int32_t InputData::DataRowCount() const {
  if (!grid_) return 0;
  const int32_t columns = grid_->maxCols();
  for (int32_t row = grid_->maxRows(); row >= 1; --row)
    for (int32_t column = 1; column <= columns; ++column)
      if (!grid_->text(column, row).empty()) return row;
  return 0;
}

// Starts at row 1, which leaves out the headings in row 0. Blank rows still produce a line, so
// line n of the text is row n of the grid.
std::string InputData::BlockText(int32_t rows, int32_t columns) const {
  std::string text;
  if (!grid_) return text;
  for (int32_t row = 1; row <= rows; ++row) {
    for (int32_t column = 1; column <= columns; ++column) {
      if (column > 1) text += '\t';
      text += grid_->text(column, row);
    }
    text += "\r\n";
  }
  return text;
}

// Takes lines ending in LF or CR-LF; a final line end adds no extra row. "1\t2\n3" at row 5,
// column 1 fills both cells of row 5 and the first of row 6. The second cell of row 6 keeps its
// old text, as cells without a field are not touched. Rows and fields beyond the grid are dropped.
void InputData::SetBlockText(const std::string& text, int32_t firstRow, int32_t column) {
  if (!grid_) return;
  int32_t row = firstRow;
  std::size_t start = 0;
  while (start < text.size() && row <= grid_->maxRows()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int32_t col = column;
    std::size_t cell = 0;
    while (col <= grid_->maxCols()) {
      const std::size_t tab = line.find('\t', cell);
      grid_->setText(col++, row, line.substr(cell, tab == std::string::npos ? std::string::npos : tab - cell));
      if (tab == std::string::npos) break;
      cell = tab + 1;
    }
    ++row;
    start = end + 1;
  }
}

// After a failed build this returns 0, with the reason in BuildStatus. The build clears both flags
// even when it fails, so it is not tried again until the data change. Without the argument, the
// handle may belong to older grid text.
int32_t InputData::fitInputPtr(bool updateIfNecessary) {
  if (updateIfNecessary && (gridChanged_ || dataChangePending_)) BuildFitInput();
  return fitInputPtr_;
}

// Raises the flag but neither marks the document dirty nor the link out of date; callers that need
// those call MarkDataChanged afterwards.
void InputData::Clear() {
  if (!grid_) return;
  SpreadUtil::ClearAllText(*grid_);
  gridChanged_ = true;
}

// Asks before touching anything, so a refusal leaves both the data and the type as they were. The
// type is set before the cells are written because it decides whether column 2 exists.
ErrorCode InputData::SetData(int32_t typeOfData, const std::vector<double>& values, bool showWarning,
                             bool showFullPrecision) {
  if (showWarning && !IsBlank() &&
      !parent_.host().AskQuestion("This action will overwrite the data in the input grid.  Proceed?"))
    return errors::Cancelled;
  Clear();
  setDataType(typeOfData);
  grid_->setRedraw(false);
  // Discrete samples get the full format whatever the caller asked for.
  const bool full = showFullPrecision || (typeOfData == kSamples && settings.discrete);
  const NumberFormat format = full ? NumberFormat::GeneralNumber : NumberFormat::Numeric;
  if (typeOfData == kSamples) {
    for (std::size_t i = 0; i < values.size() && i < static_cast<std::size_t>(kMaxDataRows); ++i)
      grid_->setText(1, static_cast<int32_t>(i + 1), DoubleToText(values[i], format));
  } else {
    // Pairs lie side by side: values 1, 0.2, 2, 0.5 give row 1 (1, 0.2) and, at i = 2, row 2 (2,
    // 0.5). An unpaired last value is ignored.
    for (std::size_t i = 0; i + 1 < values.size() && i / 2 < static_cast<std::size_t>(kMaxDataRows); i += 2) {
      grid_->setText(1, static_cast<int32_t>(i / 2 + 1), DoubleToText(values[i], format));
      grid_->setText(2, static_cast<int32_t>(i / 2 + 1), DoubleToText(values[i + 1], format));
    }
  }
  grid_->setRedraw(true);
  MarkDataChanged();
  return 0;
}

// The grid is cleared only once the library has succeeded, so a failure keeps the old data.
// Failures are shown to the user here as well as returned.
ErrorCode InputData::GenerateData(Distribution* dist, int32_t numPoints, int32_t seed) {
  ErrorCode status = 0;
  if (!dist) status = errors::InvalidDistribution;
  else if (numPoints < 1 || numPoints > kMaxDataRows) status = errors::InvalidNumberOfDataPoints;
  if (status == 0) {
    const int columns = NumDataColumns();
    // Two places per point are enough for either layout, one value or a pair per row.
    std::vector<double> buffer(static_cast<std::size_t>(numPoints) * 2);
    int32_t made = 0;
    const bool counted = settings.discrete && settings.discreteDataInCountedFormat;
    status = Lib().DistGenerate(dist->LibraryHandle(), static_cast<int16_t>(settings.dataType), counted ? 1 : 0,
                                numPoints, seed, buffer.data(), &made);
    if (status == 0) {
      Clear();
      grid_->setRedraw(false);
      // The library reports how many rows it made, and that count, not numPoints, bounds the loop.
      // With two columns, row index 3 is read from places 6 and 7.
      for (int32_t i = 0; i < made && i < kMaxDataRows; ++i) {
        const std::size_t at = static_cast<std::size_t>(columns) * static_cast<std::size_t>(i);
        grid_->setText(1, i + 1, DoubleToText(buffer[at], NumberFormat::GeneralNumber));
        if (columns == 2) grid_->setText(2, i + 1, DoubleToText(buffer[at + 1], NumberFormat::GeneralNumber));
      }
      grid_->setRedraw(true);
      MarkDataChanged();
    }
  }
  if (status != 0) parent_.host().ShowMessage(MessageForCode(status));
  return status;
}

// Sorts the grid's text rather than parsed numbers: the library reorders the lines inside the
// buffer, and the result is written back from row 1. On failure the grid is left as it was.
ErrorCode InputData::Sort() {
  const int32_t rows = DataRowCount();
  if (rows == 0) return 0;
  std::string text = BlockText(rows, grid_->maxCols());
  // The text goes to the library with bare LF line ends; SetBlockText accepts those on the way
  // back.
  ReplaceAll(text, "\r\n", "\n");
  const ErrorCode status = Lib().InputSpreadSort(text.data(), rows);
  if (status != 0) {
    parent_.host().ShowMessage("Sort Failed rc = " + std::to_string(status));
    return status;
  }
  SetBlockText(text, 1, 1);
  MarkDataChanged();
  return 0;
}

ErrorCode InputData::DoEditOperation(int operation) {
  // Linked cells mirror the worksheet, so copying is the one operation allowed on them.
  if (Link.Active && operation != 1) return errors::LinkedCell;
  if (operation == 3 && !parent_.host().AskQuestion("Are you sure you want to clear the selected data range?"))
    return errors::Cancelled;
  switch (operation) {
    case 0:
    case 3: {
      // Cutting must copy before the shared loop below erases the cells.
      if (operation == 0) grid_->copy();
      const vexa::ui::GridBlock block = grid_->selectedBlock();
      // A negative end means the selection runs to the grid's edge. The lower bounds of 1 in the
      // loop keep the heading row and column from being erased.
      const int32_t lastRow = block.row2 < 0 ? grid_->maxRows() : block.row2;
      const int32_t lastCol = block.col2 < 0 ? grid_->maxCols() : block.col2;
      for (int32_t row = std::max(block.row, 1); row <= lastRow; ++row)
        for (int32_t col = std::max(block.col, 1); col <= lastCol; ++col) grid_->setText(col, row, "");
      break;
    }
    case 1:
      grid_->copy();
      // Copying changes nothing, so it returns before the data are marked changed.
      return 0;
    case 2:
      grid_->paste();
      break;
    default:
      return errors::EditFailed;
  }
  MarkDataChanged();
  return 0;
}

// For a linked grid this also makes TimerEvent fetch the range again before it acts.
void InputData::MarkDataChanged() {
  gridChanged_ = true;
  if (Link.Active) Link.NeedsUpdating = true;
  parent_.host().SetDirt();
}

void InputData::ClearDataChanged() {
  gridChanged_ = false;
  dataChangePending_ = false;
  Link.NeedsUpdating = false;
}

// The parent's results may hold the same handle. If they do and this is not the final release, the
// data merely forget it and the results keep it alive. A handle the results do not hold belongs to
// the data alone and is freed here.
void InputData::ReleaseFitInput(bool final) {
  if (fitInputPtr_ == 0) return;
  FitResults& results = parent_.Results();
  if (results.fitInputPtr() == fitInputPtr_) {
    if (!final) {
      fitInputPtr_ = 0;
      return;
    }
    // The results let go first, seeing that the data still hold it; then the data free it once.
    results.SetFitInput(0);
    Lib().InputFree(fitInputPtr_);
    fitInputPtr_ = 0;
    return;
  }
  Lib().InputFree(fitInputPtr_);
  fitInputPtr_ = 0;
}

// Asks the library to parse the first column as uncounted discrete samples and takes success as
// the answer; nothing is stored.
bool InputData::SamplesAreWholeNumbers() const {
  int32_t rows = DataRowCount();
  if (settings.dataType != kSamples || settings.discrete || rows == 0) return false;
  // The library's reading of the grid as discrete samples refuses any value that is not a whole number.
  std::string text = BlockText(rows, 1);
  // The discrete reading is given two doubles per row, as in BuildFitInput.
  std::vector<double> buffer(2 * static_cast<std::size_t>(rows));
  int32_t badRow = 0, badColumn = 0;
  return Lib().InputSpreadStringToDblArray(text.data(), &rows, kSamples, 1, 0, buffer.data(), &badRow, &badColumn) ==
             0 &&
         rows > 0;
}

// Turns grid text into numbers, defines the library's input set from them and then applies the
// filter, each step running only if the one before succeeded. The old handle is released first,
// and on failure the handle ends as 0.
ErrorCode InputData::BuildFitInput() {
  ClearDataChanged();
  ReleaseFitInput(false);
  buildStatus_ = 0;
  int32_t rows = DataRowCount();
  ErrorCode status = 0;
  if (rows == 0) status = errors::InsufficientData;
  if (status == 0) {
    const int columns = NumDataColumns();
    const bool counted = settings.discrete && settings.discreteDataInCountedFormat;
    // Uncounted discrete samples have one text column but need two doubles per row: 50 rows take
    // 100, whereas 50 continuous samples take 50.
    const std::size_t size = static_cast<std::size_t>(rows) * (settings.dataType == kSamples && settings.discrete && !counted ? 2 : columns);
    std::vector<double> buffer(size);
    std::string text = BlockText(rows, columns);
    int32_t badRow = 0, badColumn = 0;
    // `rows` goes in as the number of text lines and comes back as the number of rows read, which
    // is why it is tested for zero again below.
    status = static_cast<ErrorCode>(Lib().InputSpreadStringToDblArray(
        text.data(), &rows, static_cast<int16_t>(settings.dataType), settings.discrete ? 1 : 0, counted ? 1 : 0,
        buffer.data(), &badRow, &badColumn));
    // Puts the cursor on the cell that could not be read, so the user can see what to correct.
    if (status != 0 && badRow > 0 && badColumn > 0) grid_->setActiveCell(badColumn, badRow);
    if (status == 0 && rows == 0) status = errors::InsufficientData;
    if (status == 0)
      status = Lib().InputDefine(static_cast<int16_t>(settings.dataType), settings.discrete ? 1 : 0,
                                 settings.normalizeDensityCurve ? 1 : 0, rows, buffer.data(), &fitInputPtr_);
    if (status == 0 && settings.filterMode != kNoFilter)
      status = Lib().InputFilterApply(fitInputPtr_, settings.filterMode == kFilterStdDevs ? 1 : 0, settings.filterMin,
                                      settings.filterMax, settings.filterStdDevs);
  }
  // A set that was defined but could not be filtered is given up here, so no unfiltered set is
  // handed out.
  if (status != 0) ReleaseFitInput(false);
  if (status != 0 && fitInputPtr_ != 0) {
    Lib().InputFree(fitInputPtr_);
    fitInputPtr_ = 0;
  }
  buildStatus_ = status;
  return status;
}

// Other queued events can run in processEvents too, so a caller should read state such as
// gridChanged_ after this call, not before.
void InputData::EndCellEdit() {
  if (!grid_ || !grid_->editing()) return;
  grid_->endEdit();
  QCoreApplication::processEvents();
}

// Waits for one tick without edits. An edit seen at tick 1 sets dataChangePending_ and stops
// there; if tick 2 sees no new edit, it acts, otherwise the wait starts over. This keeps a refit
// from starting in the middle of typing.
void InputData::TimerEvent() {
  if (!grid_) return;
  const bool changed = gridChanged_;
  const bool wasPending = dataChangePending_;
  if (changed) {
    dataChangePending_ = true;
    parent_.host().SetDirt();
  }
  gridChanged_ = false;
  if (changed || !wasPending) return;
  // If the range cannot be fetched, the change is dropped along with its flags; otherwise the same
  // failing fetch would be repeated at each tick.
  if (Link.Active && Link.NeedsUpdating && RefreshLinkedData() != 0) {
    ClearDataChanged();
    return;
  }
  // The results are marked stale before any refit, so without AutoRefit they do not pass for a fit
  // of the new data.
  parent_.Results().SetCurrent(false);
  if (settings.AutoRefit) parent_.host().RunFit(parent_, 1);
  parent_.host().BroadcastWinMsg(0, true);
}

// Brings column count, headings, locking and widths in line with the settings and the link. Run it
// after either changes; for an unknown type it stops after setting the columns.
void InputData::ConfigureSpread() {
  if (!grid_) return;
  const int columns = NumDataColumns();
  grid_->setMaxCols(columns);
  switch (settings.dataType) {
    case kSamples:
      if (columns == 2) {
        grid_->setText(1, 0, "Sample");
        grid_->setText(2, 0, "Count");
      } else {
        grid_->setText(1, 0, "Samples");
      }
      break;
    case kDensityCurve:
      grid_->setText(1, 0, "X");
      grid_->setText(2, 0, "Y");
      break;
    case kCumulativeCurve:
      grid_->setText(1, 0, "X");
      grid_->setText(2, 0, "P");
      break;
    default:
      return;
  }
  // Column 0 holds the row headings, so this labels the last row.
  grid_->setText(0, kMaxDataRows, "100 k");
  // Linked data cannot be typed over.
  SpreadUtil::SetAllLocked(*grid_, Link.Active);
  ResizeControls(true);
}

// Passing false adjusts just the grid's outer width and leaves the columns alone.
void InputData::ResizeControls(bool resizeSpreadsheetColumns) {
  if (!grid_) return;
  const int width = std::max(parent_.host().PanelWidth() - vexa::ui::twipsToPixels(25), 40);
  grid_->setFixedWidth(width);
  if (!resizeSpreadsheetColumns) return;
  // The row headings take their share, the data columns the rest, so that the headings are shown whole.
  const double average = std::max(1, grid_->fontMetrics().averageCharWidth());
  // Column widths are given in average characters, so pixels, less 8 for the cell's margins, are
  // divided by the character width.
  grid_->setColWidth(0, (vexa::ui::twipsToPixels(kRowHeadingTwips) - 8) / average);
  // What is left beside the row headings as they came out and the vertical scroll bar.
  const int scrollBar = std::max(vexa::ui::twipsToPixels(kScrollBarTwips), grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  const int rest = std::max(width - grid_->colWidth(0) - scrollBar - 4, 20);
  const int columns = grid_->maxCols();
  // With 150 pixels left, two columns and 6-pixel characters, each column gets (75 - 8) / 6, about
  // 11.2 characters.
  for (int column = 1; column <= columns; ++column) grid_->setColWidth(column, (rest / columns - 8) / average);
}

// Does nothing when already shown. The sizes are worked out again because the panel may have
// changed while the grid was hidden.
void InputData::ShowSpread() {
  if (!grid_ || spreadShown_) return;
  grid_->show();
  grid_->raise();
  spreadShown_ = true;
  ResizeControls(true);
}

void InputData::HideSpread() {
  if (!grid_ || !spreadShown_) return;
  grid_->hide();
  spreadShown_ = false;
}

// The order and types of these fields are the file format, and ReadSettings must match them
// exactly. The full form needs GenerateDistribution to exist.
void InputData::WriteSettings(RecordWriter& file, bool defaultsOnly) const {
  file.I32(settings.dataType);
  file.Bool(settings.discrete);
  file.Bool(settings.normalizeDensityCurve);
  file.Bool(settings.discreteDataInCountedFormat);
  file.I32(settings.filterMode);
  file.F64(settings.filterMin);
  file.F64(settings.filterMax);
  file.F64(settings.filterStdDevs);
  file.Bool(settings.AutoRefit);
  if (defaultsOnly) return;
  file.I32(GenerateNumPoints);
  file.Bool(GenerateUseFixedSeed);
  file.I32(GenerateFixedSeed);
  GenerateDistribution->WriteToFile(file);
}

// The shared fields are read into a local copy and checked first, so a damaged or out-of-range
// record leaves the current settings untouched. The generator's fields are then read straight into
// the members.
ErrorCode InputData::ReadSettings(RecordReader& file, bool defaultsOnly) {
  InputDataSettings read;
  read.dataType = file.I32();
  read.discrete = file.Bool();
  read.normalizeDensityCurve = file.Bool();
  read.discreteDataInCountedFormat = file.Bool();
  read.filterMode = file.I32();
  read.filterMin = file.FiniteF64();
  read.filterMax = file.FiniteF64();
  read.filterStdDevs = file.FiniteF64();
  read.AutoRefit = file.Bool();
  if (file.failed() || read.dataType < kSamples || read.dataType > kCumulativeCurve || read.filterMode < kNoFilter ||
      read.filterMode > kFilterStdDevs)
    return errors::ReadError;
  settings = read;
  if (defaultsOnly) return 0;
  GenerateNumPoints = file.I32();
  GenerateUseFixedSeed = file.Bool();
  GenerateFixedSeed = file.I32();
  if (const ErrorCode code = GenerateDistribution->ReadFromFile(file, Separators().DecimalSeparator); code != 0) return code;
  return file.failed() ? errors::ReadError : 0;
}

ErrorCode InputData::LoadDefaults() {
  RecordReader file = RecordReader::Open(DefaultsPath(kDefaultsFile));
  if (!file.opened()) return errors::CouldNotOpenFile;
  return ReadSettings(file, true);
}

ErrorCode InputData::SaveDefaults() const {
  RecordWriter file;
  WriteSettings(file, true);
  return file.Save(DefaultsPath(kDefaultsFile)) ? 0 : errors::WriteError;
}

// Passing the current separators as the saved ones makes RepairLocale find no difference and leave
// the cells alone.
ErrorCode InputData::InitFromDisk(const std::filesystem::path& folder) {
  return InitFromDisk(folder, Separators().DecimalSeparator, Separators().ThousandsSeparator);
}

// Going from "." thousands and "," decimal to the reverse, "1.234,5" first has its "." replaced by
// the placeholder, then "," becomes ".", then the placeholder becomes ",", giving "1,234.5".
// Without the placeholder both separators would end up the same.
void InputData::RepairLocale(const std::string& savedDecimal, const std::string& savedThousands) {
  const LocaleSeparators& now = Separators();
  const bool thousands = savedThousands != now.ThousandsSeparator;
  const bool decimal = savedDecimal != now.DecimalSeparator;
  const int32_t rows = DataRowCount();
  if (!grid_ || rows == 0 || (!thousands && !decimal)) return;
  const std::string placeholder(1, '\x0b');
  for (int32_t row = 1; row <= rows; ++row)
    for (int32_t column = 1; column <= grid_->maxCols(); ++column) {
      std::string text = grid_->text(column, row);
      if (thousands) ReplaceAll(text, savedThousands, placeholder);
      if (decimal) ReplaceAll(text, savedDecimal, now.DecimalSeparator);
      if (thousands) ReplaceAll(text, placeholder, now.ThousandsSeparator);
      grid_->setText(column, row, text);
    }
}

// An empty folder means a new tab, which starts from the saved defaults; otherwise settings, link
// and cells are read in turn, and the first failure skips the rest. The separators are repaired
// before the results' input set is taken over.
ErrorCode InputData::InitFromDisk(const std::filesystem::path& folder, const std::string& savedDecimal,
                                  const std::string& savedThousands) {
  grid_ = parent_.host().TakeDataGrid();
  if (!grid_) return errors::UnknownError;
  // The data's full digits are more than the panel's column holds.
  grid_->setNumbersRoundedToFit(true);
  SpreadUtil::ResetColors(*grid_, false);
  grid_->setMaxRows(kMaxDataRows);
  // An edit only raises the flag; the work is left to TimerEvent. The connection is kept because
  // the lambda captures this object and must be cut off in Terminate.
  edits_ = QObject::connect(grid_, &vexa::ui::Grid::cellEdited, [this](int, int) { gridChanged_ = true; });
  GenerateDistribution = std::make_unique<Distribution>();
  GenerateDistribution->Default(dist_id::Normal);
  ErrorCode status = 0;
  if (folder.empty()) {
    // Missing or unreadable defaults are no error: the built-in values are used instead.
    if (LoadDefaults() != 0) settings = InputDataSettings{};
    status = Link.InitFromDisk({});
  } else {
    RecordReader file = RecordReader::Open(folder / kDataFile);
    status = file.opened() ? ReadSettings(file, false) : errors::CouldNotOpenFile;
    if (status == 0) status = Link.InitFromDisk(folder);
    if (status == 0) {
      // The grid's cells: columns, rows, then each row's cells as counted texts.
      RecordReader cells = RecordReader::Open(folder / kGridFile);
      const int32_t columns = cells.I32();
      const int32_t rows = cells.I32();
      // The counts are checked before they size the grid or drive the loop, so a damaged file
      // cannot ask for more than 2 columns or 100,000 rows.
      if (cells.failed() || columns < 1 || columns > 2 || rows < 0 || rows > kMaxDataRows) {
        status = errors::ReadError;
      } else {
        grid_->setMaxCols(columns);
        grid_->setRedraw(false);
        for (int32_t row = 1; row <= rows && !cells.failed(); ++row)
          for (int32_t column = 1; column <= columns; ++column) grid_->setText(column, row, cells.String());
        grid_->setRedraw(true);
        if (cells.failed()) status = errors::ReadError;
      }
    }
    if (status == 0) RepairLocale(savedDecimal, savedThousands);
    if (status == 0) {
      // From here the data and the results hold the same handle, the case ReleaseFitInput guards
      // against freeing twice. If the results are not current, the data are marked changed so that
      // the set is rebuilt when next needed.
      fitInputPtr_ = parent_.Results().fitInputPtr();
      if (parent_.Results().Current()) ClearDataChanged();
      else MarkDataChanged();
    }
  }
  // Runs after failures as well, so the grid has a layout matching the settings in either case.
  ConfigureSpread();
  return status;
}

// Writes settings, link and cells in that order and stops at the first failure, leaving files
// already written in place. Columns come before rows in the cell file, as InitFromDisk expects.
ErrorCode InputData::SaveToDisk(const std::filesystem::path& folder) {
  RecordWriter file;
  WriteSettings(file, false);
  if (!file.Save(folder / kDataFile)) return errors::WriteError;
  if (const ErrorCode code = Link.SaveToDisk(folder); code != 0) return code;
  RecordWriter cells;
  const int32_t rows = DataRowCount();
  const int32_t columns = grid_ ? grid_->maxCols() : 1;
  cells.I32(columns);
  cells.I32(rows);
  for (int32_t row = 1; row <= rows; ++row)
    for (int32_t column = 1; column <= columns; ++column) cells.String(grid_->text(column, row));
  return cells.Save(folder / kGridFile) ? 0 : errors::WriteError;
}

// The file is read completely into memory before the grid is cleared, so a failed or cancelled
// read keeps the old data.
ErrorCode InputData::ImportDataFromTextFile(const std::filesystem::path& path) {
  FitTabHost& host = parent_.host();
  if (!IsBlank() && !host.AskQuestion("Are you sure you want to overwrite the data in the input grid?"))
    return errors::Cancelled;
  ImportedText imported;
  host.StatusBar(true, "Press ESC To Cancel");
  host.UserPressedEscape();
  ErrorCode status =
      ReadImportFile(path, grid_->maxCols(), Separators().ListSeparator, imported, [&host](int32_t line) {
        host.StatusBar(false, "Reading Text File Line #" + std::to_string(line));
        return !host.UserPressedEscape();
      });
  if (status == 0) {
    Clear();
    grid_->setRedraw(false);
    // Filling the grid takes longer than reading the file: Esc stops it too, and leaves the grid empty.
    for (std::size_t i = 0; i < imported.rows.size(); ++i) {
      const int32_t row = static_cast<int32_t>(i + 1);
      // Escape is polled at rows 100, 200 and so on rather than at each row.
      if (row % 100 == 0 && host.UserPressedEscape()) {
        status = errors::Cancelled;
        break;
      }
      grid_->setText(1, row, imported.rows[i][0]);
      if (grid_->maxCols() == 2) grid_->setText(2, row, imported.rows[i][1]);
    }
    if (status != 0) Clear();
    grid_->setRedraw(true);
    // Needed after a cancelled fill too, because the old data are already gone.
    MarkDataChanged();
    if (imported.cutShort && status == 0)
      host.ShowMessage("Only the first " + std::to_string(kMaxDataRows) + " could be read from the file");
  }
  host.StatusBar(false, "Ready");
  host.StatusBar(true, "");
  // A refusal text from the reader takes the place of the general message for the code, so the
  // user sees one message.
  if (!imported.refusal.empty()) host.ShowMessage(imported.refusal);
  else if (status != 0 && status != errors::Cancelled) host.ShowMessage(MessageForCode(status));
  return status;
}

// The layout is redone whatever the outcome, since locking depends on whether the link is now
// active.
ErrorCode InputData::SetLink(const std::string& range) {
  FitTabHost& host = parent_.host();
  const ErrorCode status = fit_links::WriteLink(host.Workbook(), Link, {host.ProjectID(), host.TabID()}, range);
  ConfigureSpread();
  host.SetDirt();
  return status;
}

// The range is looked up before the grid is cleared, so a failed lookup keeps the old cells. A
// failure while loading comes after the clearing, and then NeedsUpdating and the stored checksum
// stay as they were.
ErrorCode InputData::RefreshLinkedData(bool* changed) {
  FitTabHost& host = parent_.host();
  LinkWorkbook::Range range;
  if (const ErrorCode code = fit_links::FindLinkedRange(host.Workbook(), Link, {host.ProjectID(), host.TabID()}, range);
      code != 0)
    return code;
  const int32_t columns = grid_->maxCols();
  // The old text is captured only when the caller wants the comparison, as it can be large.
  const std::string before = changed ? BlockText(DataRowCount(), columns) : std::string();
  Clear();
  host.StatusBar(false, "Retrieving Excel Data...");
  grid_->setRedraw(false);
  // Sampled values are a list in the one column (empty cells are no values: read as 0 they would be data);
  // pairs fill two columns.
  const ErrorCode loaded = columns == 1 ? SpreadUtil::LoadRangeAsList(range.texts, range.columns, *grid_)
                                        : SpreadUtil::LoadTwoColumnRange(range.texts, range.columns, *grid_);
  grid_->setRedraw(true);
  host.StatusBar(false, "Ready");
  if (loaded != 0) return loaded;
  Link.NeedsUpdating = false;
  // The pending checksum becomes the accepted one only now that its data are in the grid.
  Link.CRCValue = Link.pendingCRCValue;
  if (changed) *changed = BlockText(DataRowCount(), columns) != before;
  return 0;
}

// Fetches nothing itself; marking the data changed lets TimerEvent refresh them after a quiet
// tick.
void InputData::RecalcEvent(int32_t counter, double checksum) {
  if (Link.Active && Link.RecalcEvent(counter, checksum)) MarkDataChanged();
}

// Edit signals are cut off before the grid goes back to the host. The parent's results must still
// exist, because the final release may have to make them let go of a shared handle. A grid already
// destroyed by the frame reads as null and is skipped.
void InputData::Terminate() {
  if (grid_) QObject::disconnect(edits_);
  ReleaseFitInput(true);
  if (grid_) parent_.host().ReleaseDataGrid(grid_);
  grid_ = nullptr;
  GenerateDistribution.reset();
}

}  // namespace vxkmodel
