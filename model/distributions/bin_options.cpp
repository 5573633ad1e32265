/*
 * Carries the chi-square binning settings between the dialog, the records on disk and the fitting
 * library. ApplyBinOptionsEntry turns the dialog's texts into a BinOptions, checking them all
 * before it stores the first one. Write and Read move the same fields as one record, which the
 * settings helpers use for the tab's file and the user's default. DefineChiSqBins passes the
 * stored values to the library, after a question when discrete data meet equal-probability bins.
 * Two large marker values stand in for numbers among the edges: kEmptyCell for a blank cell and
 * kNotAvailable for a text that is not a number.
 */
#include "bin_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "binary_record.h"
#include "error_codes.h"
#include "fitting_library.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

constexpr const char* kTabFile = "BinOptions.bff";
constexpr const char* kDefaultsFile = "BinOptions.def";
// An empty cell of the custom grid, apart from 1.01E+300, which marks a text that is not a number.
constexpr double kEmptyCell = 3.02e300;

// Taken by value because it is upper-cased in place, so "auto" and "Auto" both match. Spaces are
// not trimmed: " auto" goes on to be parsed as a number. The cast to unsigned char is needed
// because toupper is undefined for negative char values.
bool IsAuto(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text == "AUTO";
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

double CellValue(const std::string& text) {
  if (IsBlank(text)) return kEmptyCell;
  double value;
  TextToDouble(text, value);
  return value;
}

}  // namespace

ErrorCode BinOptions::DefineChiSqBins(int32_t inputHandle, bool discreteData, const DiscreteWarning& warn) {
  if (discreteData && BinStyle == kEqualProbabilities && ShowWarningWhenUsingEqualProbableBinsWithDiscreteData && warn) {
    bool dontShowAgain = false;
    // Cancel returns before the tick is looked at, so "don't show again" takes effect only
    // together with a go-ahead.
    if (!warn(dontShowAgain)) return errors::Cancelled;
    if (dontShowAgain) ShowWarningWhenUsingEqualProbableBinsWithDiscreteData = false;
  }
  const auto edges = static_cast<int16_t>(CustomBinEdges.size());
  // Custom bins are counted from their edges, one fewer than there are edges: 0, 1, 2, 5 make 3
  // bins. NumBins is ignored for them.
  const int16_t bins = BinStyle == kCustomBins ? static_cast<int16_t>(edges - 1) : NumBins;
  // Every status of the library, a failure too, goes back to the fit run: bins that were not defined must
  // not be taken for defined ones.
  return Tailrix().InputDefineChiSqBins(inputHandle, static_cast<int16_t>(BinStyle), bins, AutoMinMax ? 1 : 0,
                                        BinMinimum, BinMaximum, FirstBinOpen ? 1 : 0, LastBinOpen ? 1 : 0,
                                        CustomBinEdges.empty() ? nullptr : CustomBinEdges.data());
}

// The order and types here are the record's layout and must stay the same as in Read.
void BinOptions::Write(RecordWriter& file) const {
  file.I32(BinStyle);
  file.Bool(ShowWarningWhenUsingEqualProbableBinsWithDiscreteData);
  file.I16(NumBins);
  file.Bool(AutoMinMax);
  file.F64(BinMinimum);
  file.F64(BinMaximum);
  file.Bool(FirstBinOpen);
  file.Bool(LastBinOpen);
  file.DoubleArray(CustomBinEdges);
}

ErrorCode BinOptions::Read(RecordReader& file) {
  // Fields are overwritten as they are read, so after a ReadError the object may hold a mix of old
  // and new values.
  BinStyle = file.I32();
  ShowWarningWhenUsingEqualProbableBinsWithDiscreteData = file.Bool();
  NumBins = file.I16();
  AutoMinMax = file.Bool();
  BinMinimum = file.FiniteF64();
  BinMaximum = file.FiniteF64();
  FirstBinOpen = file.Bool();
  LastBinOpen = file.Bool();
  CustomBinEdges = file.DoubleArray();
  file.Require(std::ranges::all_of(CustomBinEdges, [](double edge) { return std::isfinite(edge); }));
  return file.failed() ? errors::ReadError : 0;
}

ErrorCode BinOptions::InitFromDisk(const std::filesystem::path& folder) {
  return ReadSettingsRecord(*this, folder, kTabFile, kDefaultsFile);
}

ErrorCode BinOptions::SaveToDisk(const std::filesystem::path& folder) const {
  return SaveSettingsRecord(*this, folder / kTabFile);
}

ErrorCode BinOptions::SaveDefaults() const {
  return SaveSettingsRecord(*this, DefaultsPath(kDefaultsFile));
}

BinOptionsCheck ApplyBinOptionsEntry(const BinOptionsEntry& entry, BinOptions& options) {
  BinOptionsCheck check;
  // Fills the outer check and returns a copy of it, so a failed test can be reported in a single
  // return. Row and column stay 0 unless a grid cell is to blame.
  auto fail = [&check](std::string message, std::string field, int32_t row = 0, int32_t column = 0) {
    check = {false, std::move(message), std::move(field), row, column};
    return check;
  };
  int16_t bins = kAutomaticBins;
  const bool countEnabled = entry.style != kCustomBins;
  if (countEnabled && !IsAuto(entry.numBins)) {
    // Whole numbers only: "12" passes, "12.5" differs from its floor and is refused. The range
    // test comes before the cast, so the value is known to fit int16_t.
    double value;
    if (!TextToDouble(entry.numBins, value) || IsSpecialValue(value) || std::floor(value) != value)
      return fail("Invalid number of bins.", "NumBins");
    if (value < kMinBins || value > kMaxBins)
      return fail("The number of bins must be between " + std::to_string(kMinBins) + " and " +
                      std::to_string(kMaxBins) + ".",
                  "NumBins");
    bins = static_cast<int16_t>(value);
  }
  double minimum = kNotAvailable, maximum = kNotAvailable;
  // A bad or blank limit is an error only for equal intervals with a typed range. In the other
  // cases it is stored as kNotAvailable without a message.
  const bool minimumSet = TextToDouble(entry.minimum, minimum) && !IsBlank(entry.minimum);
  const bool maximumSet = TextToDouble(entry.maximum, maximum) && !IsBlank(entry.maximum);
  if (entry.style == kEqualIntervals && !entry.autoMinMax) {
    if (!minimumSet) return fail("Invalid minimum.", "Minimum");
    if (!maximumSet) return fail("Invalid maximum.", "Maximum");
    // Equal limits still make sense for exactly two open bins: with both at 5, one bin runs up to
    // 5 and the other from 5 on. An automatic count is -1 here and does not qualify.
    const bool degenerateAllowed = bins == 2 && entry.firstOpen && entry.lastOpen;
    if (minimum > maximum || (minimum == maximum && !degenerateAllowed)) return fail("Invalid min-max range.", "Maximum");
  }
  // The custom grid: n is the last row with a minimum; edges 1..n come from the minima, edge n + 1 is row n's
  // maximum.
  int32_t n = 0;
  for (std::size_t row = 0; row < entry.minima.size(); ++row)
    if (!IsBlank(entry.minima[row])) n = static_cast<int32_t>(row + 1);
  if (n == 0) n = 1;
  std::vector<double> edges;
  // Minima 0, 1, 2 with 5 as row 3's maximum give n = 3 and edges 0, 1, 2, 5. A blank row in
  // between keeps its place as kEmptyCell, so the check below can name its cell.
  for (int32_t row = 1; row <= n; ++row)
    edges.push_back(static_cast<std::size_t>(row) <= entry.minima.size() ? CellValue(entry.minima[static_cast<std::size_t>(row - 1)]) : kEmptyCell);
  edges.push_back(static_cast<std::size_t>(n) <= entry.maxima.size() ? CellValue(entry.maxima[static_cast<std::size_t>(n - 1)]) : kEmptyCell);
  if (entry.style == kCustomBins) {
    if (n < kMinBins) return fail("Specify at least " + std::to_string(kMinBins) + " bins.", "Custom");
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const bool last = i + 1 == edges.size();
      const int32_t row = last ? n : static_cast<int32_t>(i + 1);
      const int32_t column = last ? 3 : 1;
      // The markers are tested before the order because both are huge numbers: after an edge of 2,
      // either would pass as a larger value.
      if (edges[i] == kNotAvailable) return fail("Invalid Value.", "Custom", row, column);
      if (edges[i] == kEmptyCell) return fail("Missing Value.", "Custom", row, column);
      if (i > 0 && edges[i] <= edges[i - 1]) return fail("Value out of sequence.", "Custom", row, column);
    }
  }
  // Nothing is written to options before this point, so a failed check leaves them as they were.
  options.NumBins = bins;
  options.BinStyle = entry.style;
  options.AutoMinMax = entry.autoMinMax;
  options.FirstBinOpen = entry.firstOpen;
  options.LastBinOpen = entry.lastOpen;
  options.BinMinimum = minimumSet ? minimum : kNotAvailable;
  options.BinMaximum = maximumSet ? maximum : kNotAvailable;
  // The edges typed stay for a later choice of custom bins; a grid left empty holds none.
  const bool noEdges = std::ranges::all_of(edges, [](double edge) { return edge == kEmptyCell; });
  options.CustomBinEdges = noEdges ? std::vector<double>{} : edges;
  check.ok = true;
  return check;
}

}  // namespace vxkmodel
