/*
 * Holds two separate choices, catalogue families flagged by id and complete distributions owned as
 * copies, and FindAptorixParameters decides which of them a run counts. The library decides
 * whether a family suits the data's discreteness and bounds. Write and Read handle the same fields
 * in the same order, so a change to one needs the same change in the other.
 */
#include "distributions_to_fit.h"

#include "binary_record.h"
#include "error_codes.h"
#include "fitting_library.h"
#include "internationalization.h"

namespace vxkmodel {
namespace {

constexpr const char* kTabFile = "DistsToFit.bff";
constexpr const char* kDefaultsFile = "DistsToFit.def";
// Not chosen by default: ChiSq, Erf, Erlang, HyperGeo, Lognorm, Pareto2, Rayleigh, Student.
constexpr DistributionId kNotByDefault[] = {5, 9, 10, 17, 22, 27, 32, 33};

}  // namespace

// The library answers 0 for an allowed combination.
bool IsFitAllowed(DistributionId id, bool discrete, int32_t lowerLimitType, int32_t upperLimitType) {
  return Tailrix().FitDistAllowed(id, discrete ? 1 : 0, static_cast<int16_t>(lowerLimitType),
                                  static_cast<int16_t>(upperLimitType)) == 0;
}

DistributionsToFit::DistributionsToFit() { ApplyBuiltInDefaults(); }

void DistributionsToFit::ApplyBuiltInDefaults() {
  FindAptorixParameters = true;
  LowerLimitType = UpperLimitType = kLimitUnsure;
  LowerFixedLimit = 0;
  UpperFixedLimit = 1.0;
  predefined_.clear();
  selected_.fill(false);
  // All families are switched on first and the exceptions off after, so a family added to the
  // catalogue's range is chosen by default unless listed above.
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id) selected_[static_cast<std::size_t>(id)] = true;
  for (DistributionId id : kNotByDefault) selected_[static_cast<std::size_t>(id)] = false;
}

// The range is tested before the array is touched, so an unknown id is simply not selected.
bool DistributionsToFit::DistIDIsSelected(DistributionId id) const {
  return id >= dist_id::First && id <= dist_id::Last && selected_[static_cast<std::size_t>(id)];
}

// Ids outside the catalogue are ignored, which also lets Read skip unknown ids in a record.
void DistributionsToFit::SetDistIDIsSelected(DistributionId id, bool selected) {
  if (id >= dist_id::First && id <= dist_id::Last) selected_[static_cast<std::size_t>(id)] = selected;
}

void DistributionsToFit::CheckIndex(int index) const {
  if (index < 1 || index > NumPredefinedDistributions()) RaiseCode(errors::IndexOutOfRange);
}

Distribution& DistributionsToFit::PredefinedDistributions(int index) {
  CheckIndex(index);
  return *predefined_[static_cast<std::size_t>(index - 1)].dist;
}

bool DistributionsToFit::PredefinedDistributionIsSelected(int index) const {
  CheckIndex(index);
  return predefined_[static_cast<std::size_t>(index - 1)].selected;
}

void DistributionsToFit::SetPredefinedDistributionIsSelected(int index, bool selected) {
  CheckIndex(index);
  predefined_[static_cast<std::size_t>(index - 1)].selected = selected;
}

void DistributionsToFit::AddPredefinedDistribution(Distribution& theNewDist) {
  if (NumPredefinedDistributions() >= kMaxPredefinedDistributions) RaiseCode(errors::TooManyPredefined);
  // A Distribution cannot be copied or moved as an object, so it is held by pointer; its address
  // also stays the same when the list grows. Copy passes on table values but no references, which
  // WriteToFile would refuse.
  auto copy = std::make_unique<Distribution>();
  theNewDist.Copy(*copy);
  predefined_.push_back({std::move(copy), false});
}

int DistributionsToFit::NumDistributionsThatWillBeFit(bool discreteData) const {
  int count = 0;
  if (FindAptorixParameters) {
    for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id)
      if (DistIDIsSelected(id) && IsFitAllowed(id, discreteData, LowerLimitType, UpperLimitType)) ++count;
    return count;
  }
  // Predefined distributions need only match the data's discreteness; the bound types play no part
  // in this mode.
  for (const Predefined& p : predefined_)
    if (p.selected && p.dist->IsDiscrete() == discreteData) ++count;
  return count;
}

void DistributionsToFit::Write(RecordWriter& file) const {
  file.I32(LowerLimitType);
  file.F64(LowerFixedLimit);
  file.I32(UpperLimitType);
  file.F64(UpperFixedLimit);
  file.Bool(FindAptorixParameters);
  // Collected first because the count is written ahead of the ids.
  std::vector<int16_t> ids;
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id)
    if (DistIDIsSelected(id)) ids.push_back(id);
  file.I16(static_cast<int16_t>(ids.size()));
  for (int16_t id : ids) file.I16(id);
  file.I16(NumPredefinedDistributions());
  for (const Predefined& p : predefined_) {
    file.Bool(p.selected);
    p.dist->WriteToFile(file);
  }
}

// Fields are overwritten as they are read, so after an error the object holds a mixture of old and
// new settings.
ErrorCode DistributionsToFit::Read(RecordReader& file) {
  LowerLimitType = file.I32();
  LowerFixedLimit = file.FiniteF64();
  UpperLimitType = file.I32();
  UpperFixedLimit = file.FiniteF64();
  FindAptorixParameters = file.Bool();
  selected_.fill(false);
  const int16_t count = file.I16();
  for (int16_t i = 0; i < count && !file.failed(); ++i) SetDistIDIsSelected(file.I16(), true);
  predefined_.clear();
  const int16_t predefined = file.I16();
  // A count above 25 is refused before anything is allocated; a negative one reads no entries.
  if (predefined > kMaxPredefinedDistributions) return errors::ReadError;
  for (int16_t i = 0; i < predefined && !file.failed(); ++i) {
    // The selected flag stands ahead of its distribution in the record, so it must be read before
    // ReadFromFile.
    Predefined p{std::make_unique<Distribution>(), file.Bool()};
    // The record holds no decimal separator, so it is read as written under the present one:
    // argument texts are kept and table texts are not converted.
    if (const ErrorCode code = p.dist->ReadFromFile(file, Separators().DecimalSeparator); code != 0) return code;
    predefined_.push_back(std::move(p));
  }
  return file.failed() ? errors::ReadError : 0;
}

ErrorCode DistributionsToFit::InitFromDisk(const std::filesystem::path& folder) {
  return ReadSettingsRecord(*this, folder, kTabFile, kDefaultsFile);
}

ErrorCode DistributionsToFit::SaveToDisk(const std::filesystem::path& folder) const {
  return SaveSettingsRecord(*this, folder / kTabFile);
}

// Writes the same record as SaveToDisk, but to the user's defaults, where InitFromDisk looks when
// given an empty folder.
ErrorCode DistributionsToFit::SaveAsDefault() const {
  return SaveSettingsRecord(*this, DefaultsPath(kDefaultsFile));
}

}  // namespace vxkmodel
