/*
 * Saves a tab's windows as numbered files, opens them again, and holds the record pieces these
 * files share. Windows::SaveToDisk walks the list from its back while Windows::Init puts each
 * window it reads in front, so the order survives the round trip. Saving goes by the window's kind
 * and class, loading by the file's extension. A new kind of window therefore needs
 * WindowFileExtension, SaveWindow, CheckWindowFiles and Windows::Init changed together.
 */
#include "window_file.h"

#include <QWidget>

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "artist_window.h"
#include "binary_record.h"
#include "curve_definition.h"
#include "define_distribution.h"
#include "fit_results_window.h"
#include "fit_summary.h"
#include "internationalization.h"
#include "io_table.h"
#include "project.h"
#include "window_list.h"

namespace vxkmodel {

// Stores the bits of the float unchanged in an integer field, so ReadSingle gets back exactly the
// same value.
void WriteSingle(RecordWriter& file, float value) { file.I32(std::bit_cast<int32_t>(value)); }

float ReadSingle(RecordReader& file) { return std::bit_cast<float>(file.I32()); }

// A pixel counts as 15 twips: a width of 100 pixels is stored as 1500.
void WriteWindowPosition(RecordWriter& file, const QWidget& form) {
  const QRect place = form.geometry();
  for (int value : {place.x(), place.y(), place.width(), place.height()}) WriteSingle(file, static_cast<float>(value * 15));
}

// Returns no status: the caller has to ask the reader whether it failed. The limit of 15e6 twips
// is a million pixels, which also keeps the conversions to int in range.
void ReadWindowPosition(RecordReader& file, QWidget& form) {
  float values[4];
  // Beyond a million pixels a place is no place on any screen.
  for (float& value : values) {
    value = ReadSingle(file);
    file.Require(std::isfinite(value) && std::abs(value) <= 15e6f);
  }
  // Below 15 twips a width or height would come to 0 pixels. The form then keeps its whole
  // geometry, its position included.
  if (file.failed() || values[2] < 15 || values[3] < 15) return;
  form.setGeometry(static_cast<int>(values[0] / 15), static_cast<int>(values[1] / 15), static_cast<int>(values[2] / 15),
                   static_cast<int>(values[3] / 15));
}

// The order of the fields is the file format, and ReadCurveDefinition must follow it step by step.
// The decimal separator goes ahead of the distribution's record because reading that record needs
// it.
ErrorCode WriteCurveDefinition(RecordWriter& file, const CurveDefinition& curve) {
  file.I32(curve.SourceType);
  file.String(Separators().DecimalSeparator);
  if (const ErrorCode code = curve.dist->WriteToFile(file); code != 0) return code;
  file.I32(curve.ReferencedTab ? curve.ReferencedTab->UniqueID() : 0);
  file.I32(curve.PreferredFitStat);
  file.String(curve.FitResultName);
  file.Bool(curve.UseCurrentData);
  return 0;
}

// The curve must come with its dist already made, since the record is read into it.
ErrorCode ReadCurveDefinition(RecordReader& file, CurveDefinition& curve, Project& project) {
  curve.SourceType = file.I32();
  const std::string separator = file.String();
  if (const ErrorCode code = curve.dist->ReadFromFile(file, separator); code != 0) return code;
  const int32_t tabId = file.I32();
  // Cleared first, so an id of 0 or one that no tab of the project has leaves the curve without a
  // tab and is not an error.
  curve.ReferencedTab = nullptr;
  for (int i = 1; i <= project.Tabs().Count(); ++i)
    if (PTab* tab = project.Tabs().Item(i); tab && tabId != 0 && tab->UniqueID() == tabId) curve.ReferencedTab = tab;
  curve.PreferredFitStat = file.I32();
  curve.FitResultName = file.String();
  curve.UseCurrentData = file.Bool();
  // Comes before the range checks, so that values from a failed read are not judged or replaced by
  // a default.
  if (file.failed()) return errors::ReadError;
  if (curve.SourceType != kSourceFunction && curve.SourceType != kSourceInputData && curve.SourceType != kSourceFitResults &&
      curve.SourceType != kSourceNone)
    return errors::ReadError;
  // An unknown source type refuses the record, but an unknown statistic merely falls back to
  // kChiSq.
  if (curve.PreferredFitStat < kChiSq || curve.PreferredFitStat > kByName) curve.PreferredFitStat = kChiSq;
  return 0;
}

// ---- the window files of a tab ----

namespace {

// The extension of a window's file; empty for a window that keeps none.
std::string WindowFileExtension(ModelWindow& window) {
  // A distribution window has a file only in mode 2, the mode in which Windows::Init opens a
  // ".dst" file again.
  switch (window.Kind()) {
    case WindowKind::Artist: return ".art";
    case WindowKind::Distribution: return window.WindowMode() == 2 ? ".dst" : "";
    case WindowKind::FitResults: return ".res";
    case WindowKind::FitSummary: return ".sum";
    case WindowKind::IOTable: return ".iot";
    default: return "";
  }
}

ErrorCode SaveWindow(ModelWindow& window, const std::filesystem::path& file) {
  if (auto* artist = dynamic_cast<WinArtist*>(&window)) return artist->SaveToDisk(file);
  if (auto* distribution = dynamic_cast<WinDistribution*>(&window)) return distribution->SaveToDisk(file);
  if (auto* results = dynamic_cast<WinFitResults*>(&window)) return results->SaveToDisk(file);
  if (auto* summary = dynamic_cast<WinFitSummary*>(&window)) return summary->SaveToDisk(file);
  if (auto* table = dynamic_cast<WinIOTable*>(&window)) return table->SaveToDisk(file);
  return 0;
}

// The file "Window" + n + ".*" of the folder, or an empty path.
std::filesystem::path NumberedWindowFile(const std::filesystem::path& folder, int n) {
  // The whole stem is compared, so looking for 1 does not find "Window10".
  const std::string stem = "Window" + std::to_string(n);
  std::error_code error;
  // With the error code a folder that is missing or cannot be listed gives an empty range instead
  // of an exception, and so an empty path.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().stem() == stem && entry.path().has_extension() && entry.is_regular_file(error))
      return entry.path();
  return {};
}

// A window read from its file joins the list in front; one that could not be read is closed again.
template <typename Window>
ErrorCode Joined(Windows& windows, const std::shared_ptr<Window>& window, ErrorCode status) {
  // The status comes from the window's own Init, which has run by now as an argument of this call.
  if (status != 0) {
    window->CloseWindow();
    return status;
  }
  windows.AddWindow(window, true);
  return 0;
}

}  // namespace

ErrorCode CheckWindowFiles(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return 0;
  std::set<int> numbers;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string stem = entry.path().stem().string(), extension = entry.path().extension().string();
    const bool known = extension == ".art" || extension == ".dst" || extension == ".res" || extension == ".sum" ||
                       extension == ".iot";
    // The number starts after the six letters of "Window". At most ten characters leave it four
    // digits, so std::stoi below can neither overflow nor meet an empty text.
    if (!entry.is_regular_file(error) || !known || !stem.starts_with("Window") || stem.size() > 10 ||
        stem.find_first_not_of("0123456789", 6) != std::string::npos || stem.size() == 6)
      return errors::InvalidFileFormat;
    if (extension == ".iot") {
      // The table window's file is its place alone.
      RecordReader place = RecordReader::Open(entry.path());
      // Four singles under the same limit as in ReadWindowPosition; the test for the end then
      // refuses a file with anything after them.
      for (int i = 0; i < 4; ++i) place.Require(std::abs(place.FiniteF32()) <= 15e6f);
      if (place.failed() || !place.atEnd()) return errors::InvalidFileFormat;
    }
    // "Window1.art" beside "Window1.res" is refused, as Windows::Init opens one file per number.
    // The gap test below relies on this: with distinct numbers from 1, the largest equals the
    // count only if none is left out. 1, 2, 4 has the largest 4 but the count 3.
    if (!numbers.insert(std::stoi(stem.substr(6))).second) return errors::InvalidFileFormat;
  }
  // A folder that exists but cannot be opened runs through the loop zero times and would otherwise
  // pass as empty.
  if (error) return errors::InvalidFileFormat;
  // Numbered 1, 2, ... without a gap.
  return numbers.empty() || (*numbers.begin() == 1 && *numbers.rbegin() == static_cast<int>(numbers.size()))
             ? 0
             : errors::InvalidFileFormat;
}

ErrorCode Windows::SaveToDisk(const std::filesystem::path& folder) const {
  int n = 0;
  // The number rises only for windows that have a file, so windows without one leave no gap. With
  // a fit summary in front of a results window, the results become Window1.res and the summary
  // Window2.sum.
  for (auto window = list_.rbegin(); window != list_.rend(); ++window) {
    const std::string extension = WindowFileExtension(**window);
    if (extension.empty()) continue;
    const std::filesystem::path file = folder / ("Window" + std::to_string(++n) + extension);
    if (const ErrorCode code = SaveWindow(**window, file); code != 0) return code;
  }
  return 0;
}

// Stops at the first number without a file, so files behind a gap would stay unopened;
// CheckWindowFiles refuses such a folder. On a failure the windows opened before it stay in the
// list.
ErrorCode Windows::Init(const std::filesystem::path& folder) {
  for (int n = 1;; ++n) {
    const std::filesystem::path file = NumberedWindowFile(folder, n);
    if (file.empty()) return 0;
    const std::string extension = file.extension().string();
    // Stands for an extension that none of the branches below takes, which ends the loading.
    ErrorCode code = errors::InvalidFileFormat;
    if (extension == ".art") {
      auto window = std::make_shared<WinArtist>();
      code = Joined(*this, window, window->Init(*this, file, nullptr, 0));
    } else if (extension == ".sum") {
      auto window = std::make_shared<WinFitSummary>();
      code = Joined(*this, window, window->Init(*this, file));
    } else if (extension == ".res") {
      auto window = std::make_shared<WinFitResults>();
      code = Joined(*this, window, window->Init(*this, file));
    } else if (extension == ".dst") {
      auto window = std::make_shared<WinDistribution>(parent_.Parent().Parent());
      code = Joined(*this, window, window->Init(this, 2, file, "", 0, nullptr, ""));
    } else if (extension == ".iot") {
      // The table window is made by its own function, which gives the status directly, without
      // Joined.
      code = WinIOTable::NewIOTableWindow(parent_, file);
    }
    if (code != 0) return code;
  }
}

}  // namespace vxkmodel
