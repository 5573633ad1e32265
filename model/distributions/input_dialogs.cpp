/*
 * Turns dialog entries into changes of a fit tab's input data, for three commands that share one
 * pattern. A reading function fills a plain entry from the data, a check function validates the
 * texts and asks the user where something would be lost, and an apply function writes the entry
 * back. The apply steps parse the same texts again without validating most of them, so the
 * matching check has to pass first. Checks may rewrite the entry (a resolved range address, a
 * replacement seed), so the checked entry itself is the one to apply. Distributions travel as a
 * family name plus parameter texts, and one reader serves both checking and applying.
 */
#include "input_dialogs.h"

#include <cmath>

#include <vexa/ui/grid.h>

#include "catalogue.h"
#include "error_codes.h"
#include "distribution.h"
#include "distributions_to_fit.h"
#include "fit_tab.h"
#include "fitting_library.h"
#include "input_data.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

constexpr int32_t kFewestGeneratedPoints = 3;
// The largest int32_t, so a seed that passes the check fits the cast in ApplyGenerate.
constexpr int32_t kLargestSeed = 2147483647;

// An unset value becomes an empty text, so its box shows blank rather than the marker number.
std::string ValueText(double value) { return value == kNotAvailable ? std::string() : DoubleToText(value, NumberFormat::GeneralNumber); }

// A whole number in [low, high]; false for another text.
bool WholeInRange(const std::string& text, double low, double high, double& value) {
  return TextToDouble(text, value) && !IsSpecialValue(value) && std::floor(value) == value && value >= low && value <= high;
}

// The value is read only after TextToDouble has succeeded, since until then it is uninitialised.
bool Numeric(const std::string& text) {
  double value;
  return TextToDouble(text, value) && !IsSpecialValue(value);
}

}  // namespace

// ---- options ----

InputDataOptionsEntry::Layout InputDataOptionsEntry::Enable() {
  // Besides computing the layout this changes the entry: choosing a curve type clears `discrete`,
  // and the form must read that back into its buttons.
  Layout layout{};
  layout.rangeEnabled = linkToRange;
  layout.discreteEnabled = dataType == kSamples;
  if (!layout.discreteEnabled) discrete = false;
  layout.normalizeVisible = dataType == kDensityCurve;
  layout.countedVisible = dataType == kSamples && discrete;
  return layout;
}

// The range address is looked up in the workbook on each call; a link whose range cannot be found
// shows as #REF! instead of failing.
InputDataOptionsEntry OptionsOf(InputData& data) {
  InputDataOptionsEntry entry;
  const InputDataSettings& s = data.settings;
  entry.linkToRange = data.Link.Active;
  if (data.Link.Active) {
    FitTabHost& host = data.Parent().host();
    LinkWorkbook::Range range;
    entry.range = fit_links::FindLinkedRange(host.Workbook(), data.Link, {host.ProjectID(), host.TabID()}, range) == 0
                      ? range.address
                      : "#REF!";
  }
  entry.dataType = s.dataType;
  entry.normalize = s.normalizeDensityCurve;
  entry.counted = s.discreteDataInCountedFormat;
  entry.discrete = s.discrete;
  entry.filterMode = s.filterMode;
  entry.filterMin = ValueText(s.filterMin);
  entry.filterMax = ValueText(s.filterMax);
  entry.filterStdDevs = ValueText(s.filterStdDevs);
  entry.autoRefit = s.AutoRefit;
  return entry;
}

// Stops at the first failure. Nothing in the data is changed here, so a No at a late question
// leaves the tab as it was even after earlier Yes answers.
EntryCheck CheckOptions(InputDataOptionsEntry& entry, InputData& data) {
  FitTabHost& host = data.Parent().host();
  const bool twoColumnsOfData = data.NumDataColumns() == 2 && !data.IsBlank();
  // Counted format matters only for discrete samples. With `counted` still set but `discrete` off,
  // the data need one column and the second would be lost, hence the question.
  const bool oneColumn = entry.dataType == kSamples && !(entry.discrete && entry.counted);
  if (!entry.linkToRange && twoColumnsOfData && oneColumn &&
      !host.AskQuestion("These changes will remove second column of data in the input grid.  Proceed?"))
    return {false, "", ""};
  double low = kNotAvailable, high = kNotAvailable, k = kNotAvailable;
  if (entry.filterMode == kFilterRange) {
    if (!TextToDouble(entry.filterMin, low)) return {false, "Invalid Filter Minimum.", "Xmin"};
    if (!TextToDouble(entry.filterMax, high)) return {false, "Invalid Filter Maximum.", "Xmax"};
    // Equal bounds are refused too: a minimum of 5 with a maximum of 5 fails here.
    if (high <= low) return {false, "Maximum must be greater than minimum.", "Xmax"};
  }
  if (entry.filterMode == kFilterStdDevs) {
    if (!TextToDouble(entry.filterStdDevs, k)) return {false, "Invalid value", "StdDevs"};
    if (k <= 0) return {false, "Number of standard deviations must be greater than zero.", "StdDevs"};
  }
  LinkWorkbook* workbook = host.Workbook();
  if (entry.linkToRange) {
    // The first open workbook that resolves the text wins. Without a workbook `named` stays empty
    // and the range is reported as invalid.
    std::optional<LinkWorkbook::Range> named;
    if (workbook)
      for (const std::string& book : workbook->Workbooks())
        if ((named = workbook->Resolve(book, "", entry.range))) break;
    if (!named) return {false, "Invalid Linked Range.", "Range"};
    LinkWorkbook::Range current;
    // Compares resolved addresses, not typed text, so another spelling of the range already linked
    // raises no question.
    const bool same = data.Link.Active &&
                      fit_links::FindLinkedRange(workbook, data.Link, {host.ProjectID(), host.TabID()}, current) == 0 &&
                      current.address == named->address;
    if (!same && !host.AskQuestion("Are you sure you want to change the Excel link?")) return {false, "", ""};
    // Stores the resolved address because ApplyOptions compares it with the current link's address
    // to decide whether to relink.
    entry.range = named->address;
  } else if (data.Link.Active && !host.AskQuestion("Are you sure you want to remove the link with Excel?")) {
    return {false, "", ""};
  }
  if (entry.saveAsDefault) {
    if (!host.AskQuestion("Are you sure you want to save the input data options as the default for all new fit tabs?"))
      return {false, "", ""};
    if (entry.linkToRange) host.ShowMessage("Note: The link to the Excel Range will not be saved in the default file.");
  }
  return {};
}

ErrorCode ApplyOptions(const InputDataOptionsEntry& entry, InputData& data) {
  // An empty range stands for no link from here on.
  const std::string newRange = entry.linkToRange ? entry.range : std::string();
  FitTabHost& host = data.Parent().host();
  LinkWorkbook::Range current;
  const std::string oldRange =
      data.Link.Active && fit_links::FindLinkedRange(host.Workbook(), data.Link, {host.ProjectID(), host.TabID()}, current) == 0
          ? current.address
          : std::string();
  // The second condition covers a link whose range can no longer be found: oldRange is then empty
  // as well, the two texts match, and without it the request to remove the link would be ignored.
  // Returning on failure comes before any setting is written.
  if (newRange != oldRange || (newRange.empty() && data.Link.Active))
    if (const ErrorCode code = data.SetLink(newRange); code != 0) return code;
  InputDataSettings& s = data.settings;
  s.dataType = entry.dataType;
  s.normalizeDensityCurve = entry.normalize;
  s.discreteDataInCountedFormat = entry.counted;
  s.discrete = entry.discrete && entry.dataType == kSamples;
  s.filterMode = entry.filterMode;
  TextToDouble(entry.filterMin, s.filterMin);
  TextToDouble(entry.filterMax, s.filterMax);
  TextToDouble(entry.filterStdDevs, s.filterStdDevs);
  s.AutoRefit = entry.autoRefit;
  // The result is held back so that the grid is laid out and the data marked changed even when
  // saving the defaults fails; the new settings stay applied in that case.
  const ErrorCode result = entry.saveAsDefault ? data.SaveDefaults() : 0;
  data.ConfigureSpread();
  data.MarkDataChanged();
  return result;
}

// ---- distributions in forms ----

DistributionEntry EntryOf(Distribution& distribution) {
  DistributionEntry entry;
  entry.family = DistNameFromID(distribution.distID());
  DistParamInfo info;
  if (GetParamInfo(distribution.distID(), info)) {
    // The flag is raised only while the argument texts are read and then put back, so the caller's
    // distribution keeps its own setting.
    const bool rounding = distribution.DebugNoRounding;
    distribution.DebugNoRounding = true;
    for (int i = 1; i <= info.NumParams; ++i) entry.parameters.push_back(distribution.GetArgText(i));
    distribution.DebugNoRounding = rounding;
  }
  return entry;
}

ErrorCode ReadDistributionEntry(const DistributionEntry& entry, Distribution& distribution, std::string& message,
                                int* failedParameter) {
  message.clear();
  const DistributionId id = DistIDFromName(entry.family, false);
  DistParamInfo info;
  if (!GetParamInfo(id, info) || id == dist_id::None) return errors::UnknownError;
  // The target is reset to the family's defaults before any argument is checked, so a failure
  // further on leaves it partly filled. Pass a scratch object when the old contents matter.
  distribution.Default(id);
  for (int i = 1; i <= info.NumParams; ++i) {
    // Missing texts count as empty: with one text for a family of two parameters, the second is
    // checked as "".
    const std::string text = static_cast<std::size_t>(i) <= entry.parameters.size() ? entry.parameters[static_cast<std::size_t>(i - 1)] : "";
    distribution.SetArgText(i, text);
    const ErrorCode code = Distribution::CheckArgValue(text, distribution.Args(i), info.ParamIsInteger[static_cast<std::size_t>(i - 1)]);
    if (code != 0) {
      if (failedParameter) *failedParameter = i;
      message = code == errors::ArgumentNotIntegral ? "This parameter must be an integer."
                : code == errors::InvalidArgument   ? "Invalid parameter."
                                                    : "Missing parameter.";
      return code;
    }
  }
  // Arguments that pass one by one can still be refused as a combination.
  if (!distribution.Valid()) {
    message = "Invalid distribution.";
    return errors::InvalidDistribution;
  }
  return 0;
}

// ---- generate ----

std::vector<std::string> GenerateFamilies(bool discrete) {
  std::vector<std::string> names;
  // Both limits are passed as kLimitUnsure, so between calls only the id and `discrete` vary.
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id)
    if (IsFitAllowed(id, discrete, kLimitUnsure, kLimitUnsure)) names.push_back(DistNameFromID(id));
  return names;
}

GenerateEntry GenerateEntryOf(InputData& data) {
  Distribution& dist = *data.GenerateDistribution;
  // `dist` refers to the data's own distribution, so a mismatch with the data's domain replaces it
  // as soon as the entry is read, before anything is confirmed.
  if (dist.IsDiscrete() != data.IsDiscrete()) dist.Default(data.IsDiscrete() ? dist_id::Binomial : dist_id::Normal);
  GenerateEntry entry;
  entry.numPoints = std::to_string(data.GenerateNumPoints);
  entry.fixedSeed = data.GenerateUseFixedSeed;
  entry.seed = std::to_string(data.GenerateFixedSeed);
  entry.distribution = EntryOf(dist);
  return entry;
}

EntryCheck CheckGenerate(GenerateEntry& entry) {
  double value;
  // Separates text that is no number from a number that does not fit: "abc" stops here, while "2"
  // and "3.5" get the message with the limits.
  if (!TextToDouble(entry.numPoints, value) || IsSpecialValue(value)) return {false, "Invalid Number of Points", "Points"};
  if (!WholeInRange(entry.numPoints, kFewestGeneratedPoints, kMaxDataRows, value))
    return {false,
            "Number of Points must be an integer between " + std::to_string(kFewestGeneratedPoints) + " and " +
                std::to_string(kMaxDataRows) + ".",
            "Points"};
  // With a fixed seed, "x" gives Invalid Seed and "0" gives the range message. With a random seed
  // neither blocks the dialog.
  if (!WholeInRange(entry.seed, 1, kLargestSeed, value)) {
    if (!entry.fixedSeed) {
      entry.seed = "1";  // not used for a random seed
    } else if (!Numeric(entry.seed)) {
      return {false, "Invalid Seed.", "Seed"};
    } else {
      return {false, "Seed must be an integer between 1 and " + std::to_string(kLargestSeed) + ".", "Seed"};
    }
  }
  // Read into a scratch distribution so that a failed check leaves the data's own one untouched.
  Distribution scratch;
  std::string message;
  if (ReadDistributionEntry(entry.distribution, scratch, message) != 0) return {false, message, "Distribution"};
  return {};
}

ErrorCode ApplyGenerate(const GenerateEntry& entry, InputData& data) {
  // Asked before anything is stored, so a No leaves the generator settings unchanged too.
  if (!data.IsBlank() && !data.Parent().host().AskQuestion("This action will overwrite the data in the input grid.  Proceed?"))
    return errors::Cancelled;
  double points = 0, seed = 1;
  TextToDouble(entry.numPoints, points);
  TextToDouble(entry.seed, seed);
  // The casts rely on CheckGenerate having held both numbers to whole values within its limits.
  data.GenerateNumPoints = static_cast<int32_t>(points);
  data.GenerateUseFixedSeed = entry.fixedSeed;
  data.GenerateFixedSeed = static_cast<int32_t>(seed);
  std::string message;
  if (ReadDistributionEntry(entry.distribution, *data.GenerateDistribution, message) != 0) return errors::UnknownError;
  // A seed of 0 is passed for random sampling. Fixed seeds start at 1, so the two cases cannot be
  // confused.
  data.GenerateData(data.GenerateDistribution.get(), data.GenerateNumPoints, entry.fixedSeed ? data.GenerateFixedSeed : 0);
  return 0;
}

// ---- transform ----

std::array<std::string, 5> TransformCaptions(const std::string& v) {
  // The order follows the operation numbers: operation 1 is at index 0, operation 5 at index 4.
  return {"Linear : " + v + " --> A * " + v + " + B", "Power : " + v + " --> " + v + "^A",
          "Logarithmic : " + v + " --> ln(" + v + ")", "Exponential : " + v + " --> exp(" + v + ")",
          "Round : " + v + " --> Nearest Integer To " + v};
}

EntryCheck CheckTransform(const TransformEntry& entry) {
  // Only parameters the operation uses are checked, so leftover text in A does not block a
  // logarithm.
  if (entry.aEnabled() && !Numeric(entry.a)) return {false, "Invalid A Parameter.", "A"};
  if (entry.bEnabled() && !Numeric(entry.b)) return {false, "Invalid B Parameter.", "B"};
  return {};
}

// Computes every result first, then asks, then writes, so neither a library failure nor a No can
// leave the column half transformed.
ErrorCode TransformData(const TransformEntry& entry, InputData& data) {
  if (data.Link.Active) return errors::LinkedCell;
  const int32_t rows = data.DataRowCount();
  if (rows == 0) return errors::InvalidNumberOfDataPoints;
  // Samples use column 1 even if the entry names the second variable.
  const int32_t column = entry.variable == 1 && data.dataType() != kSamples ? 2 : 1;
  std::string text;
  // Each row ends with a line break, the last included: 1, 2 and 3 become "1\r\n2\r\n3\r\n".
  for (int32_t row = 1; row <= rows; ++row) text += data.Spread()->text(column, row) + "\r\n";
  double a = 1, b = 0;
  if (entry.aEnabled()) TextToDouble(entry.a, a);
  if (entry.bEnabled()) TextToDouble(entry.b, b);
  // Prefilled with kNotAvailable so that rows the library gives no result for are recognised and
  // skipped when writing.
  std::vector<double> results(static_cast<std::size_t>(rows), kNotAvailable);
  const ErrorCode status = Tailrix().InputSpreadTransform(text.c_str(), rows, static_cast<int16_t>(entry.operation), a, b,
                                                          results.data());
  if (status != 0) return status;  // the command reports it
  if (!data.Parent().host().AskQuestion("Are you sure you want to transform the input data?")) return errors::Cancelled;
  data.Spread()->setRedraw(false);
  // Grid rows count from 1 and the results from 0, hence row - 1.
  for (int32_t row = 1; row <= rows; ++row)
    if (const double value = results[static_cast<std::size_t>(row - 1)]; value != kNotAvailable)
      data.Spread()->setText(column, row, DoubleToText(value, NumberFormat::GeneralNumber));
  data.Spread()->setRedraw(true);
  data.MarkDataChanged();
  return 0;
}

}  // namespace vxkmodel
