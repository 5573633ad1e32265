// A fit tab's choice of what a fit run tries: in estimate mode the families whose parameters are estimated
// from the data (with the kind of bound the data have on either side), in predefined mode up to 25
// distributions that the user defined completely. Kept with the tab ("DistsToFit.bff") and as the user's
// default for new tabs ("DistsToFit.def").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "distribution.h"
#include "error_codes.h"

namespace vxkmodel {

class RecordReader;
class RecordWriter;

inline constexpr int kMaxPredefinedDistributions = 25;

// Bound types: 0 unsure, 1 open, 2 bounded but unknown, 3 a fixed bound.
enum LimitType : int32_t { kLimitUnsure = 0, kLimitOpen = 1, kLimitBounded = 2, kLimitFixed = 3 };

bool IsFitAllowed(DistributionId id, bool discrete, int32_t lowerLimitType, int32_t upperLimitType);

class DistributionsToFit {
 public:
  DistributionsToFit();

  bool FindAptorixParameters = true;
  int32_t LowerLimitType = kLimitUnsure, UpperLimitType = kLimitUnsure;
  double LowerFixedLimit = 0, UpperFixedLimit = 1.0;

  bool DistIDIsSelected(DistributionId id) const;
  void SetDistIDIsSelected(DistributionId id, bool selected);
  int16_t NumPredefinedDistributions() const { return static_cast<int16_t>(predefined_.size()); }
  // 1-based; another index raises -4002.
  Distribution& PredefinedDistributions(int index);
  bool PredefinedDistributionIsSelected(int index) const;
  void SetPredefinedDistributionIsSelected(int index, bool selected);
  // A copy, not selected; -4405 raised at 25.
  void AddPredefinedDistribution(Distribution& theNewDist);
  void ClearPredefinedDistributions() { predefined_.clear(); }

  // What a run fits for data of that discreteness.
  int NumDistributionsThatWillBeFit(bool discreteData) const;

  // A tab's folder, or (empty) the defaults for a new tab: the user's "DistsToFit.def", else the built-in
  // ones.
  ErrorCode InitFromDisk(const std::filesystem::path& folder);
  ErrorCode SaveToDisk(const std::filesystem::path& folder) const;
  ErrorCode SaveAsDefault() const;
  void ApplyBuiltInDefaults();

  void Write(RecordWriter& file) const;
  ErrorCode Read(RecordReader& file);

 private:
  struct Predefined {
    std::unique_ptr<Distribution> dist;
    bool selected = false;
  };
  void CheckIndex(int index) const;

  std::array<bool, dist_id::Last + 1> selected_{};
  std::vector<Predefined> predefined_;
};

}  // namespace vxkmodel
