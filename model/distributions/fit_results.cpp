/*
 * Runs a tab's fits through the fitting library, ranks them by five statistics and stores them on
 * disk. RunFit refreshes linked data, clears the old results, builds the input set and calls
 * FitOne for each chosen distribution; FitOne keeps the fit and places it in the rankings with
 * InsertRanked. The fits are owned by fits_, while the rankings hold plain pointers into them and
 * have to be emptied or rebuilt along with it. validFitCount_ must already count a valid fit
 * before that fit is ranked. Library handles are freed by hand, and an input set may be shared
 * with the tab's input data.
 */
#include "fit_results.h"

#include <algorithm>
#include <cctype>

#include "binary_record.h"
#include "error_codes.h"
#include "fit_function_update.h"
#include "fit_tab.h"
#include "fitting_library.h"
#include "internationalization.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

const FittingLibrary& Lib() { return Tailrix(); }

// Where each statistic's rank is kept: the ranks are stored as Chi-Sq, A-D, K-S, RMS Err, Name.
constexpr int kRankSlot[kStatisticCount] = {0, 2, 1, 3, 4};
// The order in which a new fit goes into the rankings.
constexpr int32_t kRankingOrder[kStatisticCount] = {kChiSq, kAD, kKS, kRMSErr, kByName};
// More fits than a run can make (37 families, or 25 predefined distributions) mean a damaged file.
constexpr int16_t kMostFits = 64;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  // Names of different length compare unequal, since the ranges must match in length as well.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

std::string Plain(double value) { return DoubleToText(value, NumberFormat::GeneralNumber); }

}  // namespace

std::string FitStatisticToText(int32_t statistic, bool longForm) {
  static constexpr const char* kLong[] = {"Chi-Squared", "Kolmogorov-Smirnov", "Anderson-Darling",
                                          "Root-Mean-Square Error", "Alphabetical Order"};
  static constexpr const char* kShort[] = {"Chi-Sq", "K-S", "A-D", "RMS Err", "Name"};
  if (statistic < 0 || statistic >= kStatisticCount) return {};
  return longForm ? kLong[statistic] : kShort[statistic];
}

// ---- fitResult ----

fitResult::fitResult() : distribution_(std::make_unique<Distribution>()) {}

fitResult::~fitResult() {
  // A fit is shared and can outlive the tab's results, so the library may already be unbound here;
  // the handle is then left alone.
  if (handle_ && Lib().bound) Lib().ResultFree(handle_);
}

bool fitResult::Valid() const { return Lib().ResultIsValid(handle_) != 0; }

double fitResult::testValue(int32_t whichStatistic) const {
  // kByName has no test value and gives kNotAvailable, which InsertRanked relies on to keep that
  // ranking in the order of fitting.
  if (whichStatistic < 0 || whichStatistic > kRMSErr) return kNotAvailable;
  double value = kNotAvailable;
  if (Lib().ResultGetTestValue(handle_, static_cast<int16_t>(whichStatistic), &value) != 0) return kNotAvailable;
  return value;
}

double fitResult::criticalValue(int32_t whichStatistic, double alphaOrIndex, bool paramIsIndex) const {
  if (whichStatistic < 0 || whichStatistic > kAD) return kNotAvailable;
  double value = kNotAvailable;
  // The library counts the levels from 0, so index 1 is passed as 0; a significance level goes
  // through unchanged. The status is not looked at: `value` starts as kNotAvailable and keeps that
  // unless the library writes to it.
  Lib().ResultGetCriticalValue(handle_, static_cast<int16_t>(whichStatistic), paramIsIndex ? alphaOrIndex - 1 : alphaOrIndex,
                               paramIsIndex ? 1 : 0, &value);
  return value;
}

// Gives a p-value as a number, or as bounds when the library only knows a bracket. A bracket of 0
// to 0.005 becomes "p < 0.005", 0.25 to 1 becomes "p > 0.25", and 0.05 to 0.1 becomes "0.05 <= p
// <= 0.1". The short format drops the "p" from the one-sided and exact forms only. A bracket of 0
// to 1 says nothing and gives an empty text.
std::string fitResult::PValueString(int32_t whichStatistic, bool shortFormat) const {
  if (whichStatistic < 0 || whichStatistic > kAD) return {};
  int16_t bracket = 0;
  double low = kNotAvailable, high = kNotAvailable;
  if (Lib().ResultGetPValueInfo(handle_, static_cast<int16_t>(whichStatistic), &bracket, &low, &high) != 0 ||
      testValue(whichStatistic) == kNotAvailable)
    return "N/A";
  if (!bracket) return (shortFormat ? "" : "p = ") + DoubleToText(low);
  if (low == 0 && high < 1) return (shortFormat ? "< " : "p < ") + Plain(high);
  if (high == 1 && low > 0) return (shortFormat ? "> " : "p > ") + Plain(low);
  if (low > 0 && low < 1) return Plain(low) + " <= p <= " + Plain(high);
  return {};
}

int16_t fitResult::Rank(int32_t whichStatistic) const {
  if (whichStatistic < 0 || whichStatistic >= kStatisticCount) return 0;
  // Ranks are stored in file order, so K-S, selector 1, is read from slot 2 and A-D, selector 2,
  // from slot 1.
  return ranks_[static_cast<std::size_t>(kRankSlot[whichStatistic])];
}

void fitResult::SetRank(int32_t whichStatistic, int16_t rank) {
  if (whichStatistic >= 0 && whichStatistic < kStatisticCount) ranks_[static_cast<std::size_t>(kRankSlot[whichStatistic])] = rank;
}

int16_t fitResult::ChiSqNumBins() const {
  int16_t bins = 0;
  Lib().ResultGetChiSqNumBins(handle_, &bins);
  return bins;
}

int16_t fitResult::ChiSqDegreesOfFreedom() const {
  int16_t degrees = 0;
  Lib().ResultGetChiSqDegreesOfFreedom(handle_, &degrees);
  return degrees;
}

ErrorCode fitResult::GetChiSqBinInfo(int whichBin, double& binMin, double& binMax, double& actual,
                                     double& theoretical) const {
  // Bins are 1-based for callers and 0-based in the library: bin 1 is passed as 0.
  return Lib().ResultGetChiSqBinInfo(handle_, static_cast<int16_t>(whichBin - 1), &binMin, &binMax, &actual, &theoretical);
}

std::string fitResult::FunctionString() const {
  return Valid() ? distribution_->FunctionString(true) : distribution_->FunctionString(false) + " - No Fit";
}

ErrorCode fitResult::Fit(int32_t inputHandle, Distribution& dist, bool estimate) {
  // The object can be fitted again, so the earlier result is freed first; zeroing the handle keeps
  // the destructor from freeing it twice if the library returns none.
  if (handle_) Lib().ResultFree(handle_);
  handle_ = 0;
  ErrorCode status = Lib().FitDistribution(inputHandle, estimate ? 1 : 0, dist.LibraryHandle(), &handle_);
  // The library's own cancel code is turned into the program's, so callers need to test for only
  // one.
  if (status == errors::FitCancelled) status = errors::Cancelled;
  int32_t fitted = 0;
  // The fitted parameters are copied into this object's own distribution, so `dist` can be reused
  // for the next fit. Without a fitted distribution only the family is set, which still lets a
  // failed fit show what was tried.
  if (handle_ && Lib().ResultGetDistPtr(handle_, &fitted) == 0 && fitted) Lib().DistCopy(distribution_->LibraryHandle(), fitted);
  else Lib().DistSetID(distribution_->LibraryHandle(), dist.distID());
  distribution_->Name = dist.Name;
  // The parameters were changed through the library handle, so statistics worked out before no
  // longer hold.
  distribution_->MarkStatsStale();
  return status;
}

ErrorCode fitResult::SaveToDisk(const std::filesystem::path& folder) const {
  if (const ErrorCode code = Lib().ResultWriteToFile((folder / "ResultInfo.flb").c_str(), handle_); code != 0) return code;
  RecordWriter file;
  if (const ErrorCode code = distribution_->WriteToFile(file); code != 0) return code;
  // The ranks follow the distribution in storage order, not selector order; LoadFromDisk has to
  // read them back the same way.
  for (int16_t rank : ranks_) file.I16(rank);
  return file.Save(folder / "FitResult.bff") ? 0 : errors::WriteError;
}

ErrorCode fitResult::LoadFromDisk(const std::filesystem::path& folder) {
  if (handle_) Lib().ResultFree(handle_);
  handle_ = 0;
  if (const ErrorCode code = Lib().ResultReadFromFile((folder / "ResultInfo.flb").c_str(), &handle_); code != 0) return code;
  RecordReader file = RecordReader::Open(folder / "FitResult.bff");
  if (!file.opened()) return errors::CouldNotOpenFile;
  if (const ErrorCode code = distribution_->ReadFromFile(file, Separators().DecimalSeparator); code != 0) return code;
  for (int16_t& rank : ranks_) rank = file.I16();
  return file.failed() ? errors::ReadError : 0;
}

// ---- FitResults ----

FitResults::FitResults(FitTab& parent) : parent_(parent) {}

// The fits free their own results, but the input set is not freed here: that is left to Terminate,
// ClearResults or SetFitInput.
FitResults::~FitResults() = default;

fitResult* FitResults::Item(int index) const {
  if (index < 1 || index > Count()) return nullptr;
  return fits_[static_cast<std::size_t>(index - 1)].get();
}

fitResult* FitResults::Item(const std::string& name) const {
  for (const auto& fit : fits_)
    if (SameIgnoringCase(fit->Dist().Name, name)) return fit.get();
  return nullptr;
}

fitResult* FitResults::RankedFit(int rankIndex, int32_t whichStatistic) const {
  if (whichStatistic < 0 || whichStatistic >= kStatisticCount || rankIndex < 1 || rankIndex > Count()) return nullptr;
  const auto& ranking = rankings_[static_cast<std::size_t>(whichStatistic)];
  // Count() covers the fits, not this ranking, so the ranking's own size is checked too.
  return static_cast<std::size_t>(rankIndex) <= ranking.size() ? ranking[static_cast<std::size_t>(rankIndex - 1)] : nullptr;
}

std::vector<fitResult*>& FitResults::Ranking(int32_t whichStatistic) { return rankings_[static_cast<std::size_t>(whichStatistic)]; }

int32_t FitResults::InputDataType() const {
  // Once a run has an input set, the answer comes from the data that was fitted; the tab's input
  // may have been edited since.
  return fitInputPtr_ ? Lib().InputGetDataType(fitInputPtr_) : parent_.Input().dataType();
}

bool FitResults::IsDiscrete() const {
  return fitInputPtr_ ? Lib().InputIsDiscrete(fitInputPtr_) > 0 : parent_.Input().IsDiscrete();
}

// Puts a fit into one ranking, with valid fits in front and invalid ones at the end in the order
// they came. The caller must already have counted a valid fit in validFitCount_, as the count less
// one gives the length of the valid part to search. For values 0.2 and 0.5 a new 0.3 stops at
// place 1 and goes between them.
void FitResults::InsertRanked(fitResult& fit, int32_t whichStatistic) {
  std::vector<fitResult*>& ranking = Ranking(whichStatistic);
  if (!fit.Valid()) {
    ranking.push_back(&fit);
    return;
  }
  const double v = fit.testValue(whichStatistic);
  // Among the fits that were valid before this one; values ascending, a fit without a value after those
  // with one, and the earlier fit first on equal values.
  const std::size_t previouslyValid = std::min<std::size_t>(static_cast<std::size_t>(std::max(validFitCount_ - 1, 0)), ranking.size());
  std::size_t place = 0;
  for (; place < previouslyValid; ++place) {
    const double w = ranking[place]->testValue(whichStatistic);
    // On kByName both values are kNotAvailable, so neither test holds and the fit goes after the
    // other valid ones.
    if ((w != kNotAvailable && v < w) || (w == kNotAvailable && v != kNotAvailable)) break;
  }
  ranking.insert(ranking.begin() + static_cast<std::ptrdiff_t>(place), &fit);
}

ErrorCode FitResults::FitOne(Distribution& dist, bool estimate) {
  FitTabHost& host = parent_.host();
  // A press seen here returns before a fit is created, so nothing is added for this distribution.
  if (host.UserPressedEscape()) return errors::Cancelled;
  host.StatusBar(false, "Fitting " + (estimate ? DistNameFromID(dist.distID()) : dist.Name) + "...");
  auto fit = std::make_shared<fitResult>();
  const ErrorCode status = fit->Fit(fitInputPtr_, dist, estimate);
  // The reference stays good after the move, which hands over ownership but leaves the fit where
  // it is.
  fitResult& added = *fit;
  fits_.push_back(std::move(fit));
  // Has to come before the ranking below, since InsertRanked takes this fit as already counted.
  if (added.Valid()) ++validFitCount_;
  for (int32_t statistic : kRankingOrder) InsertRanked(added, statistic);
  return status;
}

void FitResults::ClearResults() {
  errorMessage_.clear();
  validFitCount_ = 0;
  // The rankings point into fits_, so they are emptied before the fits are released.
  for (auto& ranking : rankings_) ranking.clear();
  while (!fits_.empty()) fits_.pop_back();
  SetFitInput(0);
}

// Replaces the input set and frees the old one, unless it is the same handle or the one the tab's
// input still holds; freeing that would leave the input data with a dead handle.
void FitResults::SetFitInput(int32_t handle) {
  if (fitInputPtr_ != 0 && fitInputPtr_ != handle && fitInputPtr_ != parent_.Input().fitInputPtr(false))
    Lib().InputFree(fitInputPtr_);
  fitInputPtr_ = handle;
}

void FitResults::SetCurrent(bool flag) {
  // Windows are told only about a real change, so repeated calls send no further messages.
  if (flag == current_) return;
  current_ = flag;
  parent_.host().BroadcastWinMsg(1, flag);
}

ErrorCode FitResults::RunFit(int32_t runMode) {
  FitTabHost& host = parent_.host();
  InputData& input = parent_.Input();
  DistributionsToFit& dists = parent_.DistsToFit();
  // A value being typed into the data is part of what is fitted.
  input.EndCellEdit();
  host.UserPressedEscape();  // an earlier press does not cancel this run
  ErrorCode status = 0;
  // Common ending of a run. It reads `status` by reference, so callers set that first. A cancel
  // leaves no error message, other failures do, and only mode 2 also shows it in a message box.
  // The results count as current even after a failure, since they belong to the latest run.
  auto finish = [&]() {
    host.StatusBar(false, "Updating Fit Results...");
    host.StatusBar(true, "");
    SetCurrent(true);
    if (status != 0 && status != errors::Cancelled) {
      errorMessage_ = MessageForCode(status);
      if (runMode == 2) host.ShowMessage(errorMessage_);
    }
    host.BroadcastWinMsg(2, true);
    host.ShowFitResults();
    host.StatusBar(false, status == errors::Cancelled ? "Fit Cancelled." : "Ready");
    if (status == 0 && input.SamplesAreWholeNumbers())
      host.StatusBar(true, "The data are all whole numbers: choose \"Discrete (Integral Domain)\" in Input Data "
                           "Options to fit discrete distributions");
    return status;
  };
  if (input.Link.Active) {
    LinkWorkbook::Range range;
    const ErrorCode check = fit_links::FindLinkedRange(host.Workbook(), input.Link, {host.ProjectID(), host.TabID()}, range);
    bool refresh = true;
    // Only mode 0 asks the user about a lost link; the other modes end with the error.
    if (check != 0 && runMode != 0) {
      status = check;
      return finish();
    }
    if (check != 0) {
      switch (host.CancelNoYes("This data set is linked to an Excel range which is either not open, or has been "
                               "deleted.  Do you want to permanently remove this link?")) {
        case 0:
          // Returns without finish(): the earlier results stay, and no window is told of a new
          // run.
          return errors::Cancelled;
        case 1:
          // The link is kept, and the fit uses the values already in the grid.
          refresh = false;
          break;
        default:
          input.SetLink("");
      }
    }
    // Active is tested again because removing the link above may have changed it.
    if (refresh && input.Link.Active && (runMode == 0 || runMode == 2 || runMode == 3)) input.RefreshLinkedData();
  }
  // The last point at which a cancel keeps the earlier results; after ClearResults they are gone.
  if (host.UserPressedEscape()) {
    status = errors::Cancelled;
    return finish();
  }
  ClearResults();
  // The discrete setting counts only for sample data; other data types are fitted as continuous.
  const bool discrete = input.settings.discrete && input.dataType() == kSamples;
  if (dists.NumDistributionsThatWillBeFit(discrete) == 0) {
    status = errors::NothingToFit;
    return finish();
  }
  host.StatusBar(false, "Fitting - Analyzing Input Data...");
  host.StatusBar(true, "Press ESC to Cancel");
  input.MarkDataChanged();
  const int32_t handle = input.fitInputPtr(true);
  SetFitInput(handle);
  if (handle == 0) {
    status = input.BuildStatus();
    // No input set and no reported reason is taken as too little data, so the run cannot end as a
    // success without fits.
    if (status == 0) status = errors::InsufficientData;
    return finish();
  }
  if (host.UserPressedEscape()) {
    status = errors::Cancelled;
    return finish();
  }
  // Limits are given to the library only when parameters are estimated for continuous data;
  // predefined distributions bring their own parameters.
  if (dists.FindAptorixParameters && !discrete) {
    status = Lib().InputSetBounds(handle, static_cast<int16_t>(dists.LowerLimitType), dists.LowerFixedLimit,
                                  static_cast<int16_t>(dists.UpperLimitType), dists.UpperFixedLimit);
    if (status != 0) return finish();
  }
  if (input.dataType() == kSamples) {
    status = parent_.Bins().DefineChiSqBins(handle, discrete, [&host](bool& dontShowAgain) {
      return host.AskDiscreteBinsWarning(dontShowAgain);
    });
    if (status != 0) return finish();
  }
  if (dists.FindAptorixParameters) {
    Distribution working;
    for (DistributionId id = dist_id::First; id <= dist_id::Last && status != errors::Cancelled; ++id) {
      if (!IsFitAllowed(id, discrete, dists.LowerLimitType, dists.UpperLimitType) || !dists.DistIDIsSelected(id)) continue;
      working.Default(id);
      working.Name = DistNameFromID(id);
      // Only a cancel ends the loop. Another error stays with its own fit, which is kept as
      // invalid or valid as the library reports, and the next family is tried.
      if (FitOne(working, true) == errors::Cancelled) status = errors::Cancelled;
    }
  } else {
    for (int i = 1; i <= dists.NumPredefinedDistributions() && status != errors::Cancelled; ++i) {
      Distribution& predefined = dists.PredefinedDistributions(i);
      // A predefined distribution is skipped when it is discrete and the data is not, or the other
      // way round.
      if (!dists.PredefinedDistributionIsSelected(i) || predefined.IsDiscrete() != discrete) continue;
      if (FitOne(predefined, false) == errors::Cancelled) status = errors::Cancelled;
    }
  }
  // Ranks are written back once the fits are done, because a later insertion can move earlier fits
  // down. This also covers the fits made before a cancel.
  for (int32_t statistic = 0; statistic < kStatisticCount; ++statistic) {
    const auto& ranking = rankings_[static_cast<std::size_t>(statistic)];
    for (std::size_t i = 0; i < ranking.size(); ++i) ranking[i]->SetRank(statistic, static_cast<int16_t>(i + 1));
  }
  if (status == 0 && host.ScanExcelOnReFit() && host.UpdateVexaFitFunctions() == 0) {
    RememberFocusForFitUpdate();
    host.RunMacro("FindAndUpdateVexaFitFunctions_Async");
  }
  return finish();
}

// Replays the insertions of a run: the count restarts at 0 and rises before each valid fit is
// placed, as InsertRanked needs. Going through fits_ in order keeps the earlier fit first on equal
// values.
void FitResults::Rerank() {
  validFitCount_ = 0;
  for (auto& ranking : rankings_) ranking.clear();
  for (const auto& fit : fits_) {
    if (fit->Valid()) ++validFitCount_;
    for (int32_t statistic : kRankingOrder) InsertRanked(*fit, statistic);
  }
  for (int32_t statistic = 0; statistic < kStatisticCount; ++statistic) {
    const auto& ranking = rankings_[static_cast<std::size_t>(statistic)];
    for (std::size_t i = 0; i < ranking.size(); ++i) ranking[i]->SetRank(statistic, static_cast<int16_t>(i + 1));
  }
}

ErrorCode FitResults::InitFromDisk(const std::filesystem::path& folder) {
  current_ = true;
  return folder.empty() ? 0 : LoadFromDisk(folder);
}

ErrorCode FitResults::LoadFromDisk(const std::filesystem::path& folder) {
  // Expects an object without results: a handle held before is overwritten, not freed, and loaded
  // fits are added behind those already present.
  fitInputPtr_ = 0;
  const std::filesystem::path input = folder / "iInfo.flb";
  std::error_code error;
  // SaveToDisk writes this file only when there is an input set, so its absence is not an error.
  if (std::filesystem::exists(input, error)) {
    if (const ErrorCode code = Lib().InputReadFromFile(input.c_str(), &fitInputPtr_); code != 0) return code;
  }
  RecordReader file = RecordReader::Open(folder / "FitResults.bff");
  if (!file.opened()) return errors::CouldNotOpenFile;
  const int16_t count = file.I16();
  file.I16();  // the valid fits are counted again from the fits themselves
  current_ = file.Bool();
  // Checked before any result folder is opened, so an excessive count is not followed.
  if (file.failed() || count > kMostFits) return errors::ReadError;
  for (int16_t i = 1; i <= count; ++i) {
    auto fit = std::make_shared<fitResult>();
    if (const ErrorCode code = fit->LoadFromDisk(folder / ("Result" + std::to_string(i))); code != 0) return code;
    fits_.push_back(std::move(fit));
  }
  validFitCount_ = static_cast<int16_t>(std::ranges::count_if(fits_, [](const auto& fit) { return fit->Valid(); }));
  // Each fit goes to its stored rank, when the stored ranks of every statistic are 1..count once each; a
  // damaged file is ranked again rather than trusted with places outside the rankings.
  bool ranksSound = true;
  for (int32_t statistic = 0; statistic < kStatisticCount && ranksSound; ++statistic) {
    std::vector<fitResult*> ranking(fits_.size(), nullptr);
    for (const auto& fit : fits_) {
      const int16_t rank = fit->Rank(statistic);
      // A filled slot means a rank used twice: for three fits, ranks 1, 3, 3 fail on the last one.
      // When no fit fails, the slots are all filled and no null pointer is left in the ranking.
      if (rank < 1 || rank > count || ranking[static_cast<std::size_t>(rank - 1)]) {
        ranksSound = false;
        break;
      }
      ranking[static_cast<std::size_t>(rank - 1)] = fit.get();
    }
    rankings_[static_cast<std::size_t>(statistic)] = std::move(ranking);
  }
  // Rankings already stored for earlier statistics are dropped here too, as Rerank clears them
  // before it starts.
  if (!ranksSound) Rerank();
  return 0;
}

ErrorCode FitResults::SaveToDisk(const std::filesystem::path& folder) const {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (fitInputPtr_ != 0) {
    if (const ErrorCode code = Lib().InputWriteToFile((folder / "iInfo.flb").c_str(), fitInputPtr_); code != 0) return code;
  }
  RecordWriter file;
  file.I16(Count());
  // The loader skips this value, but it holds its place in the record and has to be written.
  file.I16(validFitCount_);
  file.Bool(current_);
  if (!file.Save(folder / "FitResults.bff")) return errors::WriteError;
  // Folder names count from 1, so Result1 holds fits_[0]; the loader restores the order of fitting
  // from these numbers.
  for (int16_t i = 1; i <= Count(); ++i) {
    const std::filesystem::path sub = folder / ("Result" + std::to_string(i));
    std::filesystem::create_directories(sub, error);
    if (error) return errors::WriteError;
    if (const ErrorCode code = fits_[static_cast<std::size_t>(i - 1)]->SaveToDisk(sub); code != 0) return code;
  }
  return 0;
}

void FitResults::Terminate() {
  // Without a bound library the handles can no longer be freed, so nothing is touched; this has to
  // be called while the library is still bound.
  if (!Lib().bound) return;
  errorMessage_.clear();
  validFitCount_ = 0;
  for (auto& ranking : rankings_) ranking.clear();
  fits_.clear();
  // As in SetFitInput, a set that the tab's input still holds is left for the input to free.
  if (fitInputPtr_ != 0 && fitInputPtr_ != parent_.Input().fitInputPtr(false)) Lib().InputFree(fitInputPtr_);
  fitInputPtr_ = 0;
}

}  // namespace vxkmodel
