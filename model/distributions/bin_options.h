// How the chi-square test of a fit tab groups sampled data into bins: equal probabilities, equal intervals
// (a count, a range taken from the data or given, open ends) or custom edges. Kept with the tab
// ("BinOptions.bff") and as the user's default ("BinOptions.def"); handed to the fitting library before
// each fit of sampled data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"

namespace vxkmodel {

class RecordReader;
class RecordWriter;

enum BinStyle : int32_t { kEqualProbabilities = 0, kEqualIntervals = 1, kCustomBins = 2 };
inline constexpr int16_t kAutomaticBins = -1;
inline constexpr int kMinBins = 2, kMaxBins = 1000;

class BinOptions {
 public:
  int32_t BinStyle = kEqualProbabilities;
  bool ShowWarningWhenUsingEqualProbableBinsWithDiscreteData = true;
  int16_t NumBins = kAutomaticBins;
  bool AutoMinMax = true;
  double BinMinimum = 0, BinMaximum = 1.0;
  bool FirstBinOpen = false, LastBinOpen = false;
  std::vector<double> CustomBinEdges;

  // What the discrete-data warning answers: false for Cancel; `dontShowAgain` ticked clears the warning.
  using DiscreteWarning = std::function<bool(bool& dontShowAgain)>;

  // Defines the bins on the library's input set. Discrete data with equal-probability bins ask first
  // (-4003 on Cancel). The library's status is returned, a failure too.
  ErrorCode DefineChiSqBins(int32_t inputHandle, bool discreteData, const DiscreteWarning& warn);

  ErrorCode InitFromDisk(const std::filesystem::path& folder);
  ErrorCode SaveToDisk(const std::filesystem::path& folder) const;
  ErrorCode SaveDefaults() const;
  void ApplyBuiltInDefaults() { *this = BinOptions{}; }
  void Write(RecordWriter& file) const;
  ErrorCode Read(RecordReader& file);
};

// The dialog's texts and choices, checked before anything is stored.
struct BinOptionsEntry {
  std::string numBins = "auto";
  int32_t style = kEqualProbabilities;
  bool autoMinMax = true, firstOpen = false, lastOpen = false;
  std::string minimum, maximum;
  // The custom grid: row i's minimum (edge i) and, for the last row used, its maximum.
  std::vector<std::string> minima;
  std::vector<std::string> maxima;
};

struct BinOptionsCheck {
  bool ok = false;
  std::string message;        // shown when not ok
  std::string field;          // "NumBins", "Minimum", "Maximum" or "Custom"
  int32_t row = 0, column = 0;  // the custom grid's offending cell
};

// Validates the entry and, when it is good, stores it into `options` (the bin-count box is read only when it
// is enabled, i.e. not for custom bins).
BinOptionsCheck ApplyBinOptionsEntry(const BinOptionsEntry& entry, BinOptions& options);

}  // namespace vxkmodel
