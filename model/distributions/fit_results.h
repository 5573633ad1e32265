// The fits of a fit tab's last run: each a fitted distribution with the fitting library's goodness-of-fit
// result, and five rankings of all fits (chi-square, Anderson-Darling, Kolmogorov-Smirnov, RMS error and
// the order of fitting). Kept in the tab's folder "FitResults": FitResults.bff, the input set iInfo.flb, and
// per fit a folder Result<i> with ResultInfo.flb and FitResult.bff (its distribution and its five ranks).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "distribution.h"
#include "error_codes.h"

namespace vxkmodel {

class FitResults;
class FitTab;

// The fit statistic selector: 0..3 are the library's tests.
enum FitStatistic : int32_t { kChiSq = 0, kKS = 1, kAD = 2, kRMSErr = 3, kByName = 4 };
inline constexpr int kStatisticCount = 5;

// "Chi-Squared"/"Chi-Sq" ... "Alphabetical Order"/"Name".
std::string FitStatisticToText(int32_t statistic, bool longForm);

// Shared: a window's graph keeps the fit it draws until it is given another, also across a new run.
class fitResult : public std::enable_shared_from_this<fitResult> {
 public:
  fitResult();
  ~fitResult();
  fitResult(const fitResult&) = delete;
  fitResult& operator=(const fitResult&) = delete;

  Distribution& Dist() { return *distribution_; }
  bool Valid() const;
  double testValue(int32_t whichStatistic) const;
  // `alphaOrIndex` a significance level, or with `paramIsIndex` a 1-based index into the ten levels.
  double criticalValue(int32_t whichStatistic, double alphaOrIndex, bool paramIsIndex = false) const;
  std::string PValueString(int32_t whichStatistic, bool shortFormat = false) const;
  // 0 for a statistic outside 0..4.
  int16_t Rank(int32_t whichStatistic) const;
  void SetRank(int32_t whichStatistic, int16_t rank);
  int16_t ChiSqNumBins() const;
  int16_t ChiSqDegreesOfFreedom() const;
  // 1-based bin.
  ErrorCode GetChiSqBinInfo(int whichBin, double& binMin, double& binMax, double& actual, double& theoretical) const;
  std::string FunctionString() const;
  int32_t fitResultPtr() const { return handle_; }

  // Fits `dist` to the input (its parameters estimated when `estimate`); a result is kept also on failure.
  ErrorCode Fit(int32_t inputHandle, Distribution& dist, bool estimate);
  ErrorCode SaveToDisk(const std::filesystem::path& folder) const;
  ErrorCode LoadFromDisk(const std::filesystem::path& folder);

 private:
  std::unique_ptr<Distribution> distribution_;
  int32_t handle_ = 0;
  // Kept in the order Chi-Sq, A-D, K-S, RMS Err, Name.
  std::array<int16_t, kStatisticCount> ranks_{};
};

class FitResults {
 public:
  explicit FitResults(FitTab& parent);
  ~FitResults();

  int16_t Count() const { return static_cast<int16_t>(fits_.size()); }
  // 1-based position in the order of fitting; null outside.
  fitResult* Item(int index) const;
  // The first fit whose distribution has that name, without regard to case.
  fitResult* Item(const std::string& name) const;
  fitResult* RankedFit(int rankIndex, int32_t whichStatistic) const;
  int16_t ValidFitCount() const { return validFitCount_; }
  bool Current() const { return current_; }
  const std::string& ErrorMessage() const { return errorMessage_; }
  int32_t InputDataType() const;
  bool IsDiscrete() const;

  ErrorCode RunFit(int32_t runMode);
  ErrorCode FitOne(Distribution& dist, bool estimate);
  void InsertRanked(fitResult& fit, int32_t whichStatistic);
  void ClearResults();
  void SetFitInput(int32_t handle);
  void SetCurrent(bool flag);
  int32_t fitInputPtr() const { return fitInputPtr_; }
  ErrorCode InitFromDisk(const std::filesystem::path& folder);
  ErrorCode SaveToDisk(const std::filesystem::path& folder) const;
  void Terminate();

 private:
  ErrorCode LoadFromDisk(const std::filesystem::path& folder);
  // Ranks every fit again in the order of fitting (a file whose ranks do not make up 1..count).
  void Rerank();
  std::vector<fitResult*>& Ranking(int32_t whichStatistic);

  FitTab& parent_;
  std::vector<std::shared_ptr<fitResult>> fits_;
  // Indexed by statistic 0..4.
  std::array<std::vector<fitResult*>, kStatisticCount> rankings_;
  int16_t validFitCount_ = 0;
  bool current_ = true;
  std::string errorMessage_;
  int32_t fitInputPtr_ = 0;
};

}  // namespace vxkmodel
