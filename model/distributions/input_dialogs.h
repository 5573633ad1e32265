// The commands that change a fit tab's data set or how it is read: the data options, generating data from a
// distribution and transforming a column. Each dialog's values are a plain entry, checked here (a failed
// check names its message and field and keeps the dialog open) and applied to the tab's data; the Qt forms
// only show and collect them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "error_codes.h"

namespace vxkmodel {

class Distribution;
class FitTabHost;
class InputData;

struct EntryCheck {
  bool ok = true;
  std::string message;  // shown when not ok; empty when a question was answered No
  std::string field;
};

// "Input Data Options".
struct InputDataOptionsEntry {
  bool linkToRange = false;
  std::string range;
  int32_t dataType = 0;
  bool normalize = true, counted = false, discrete = false;
  int32_t filterMode = 0;
  std::string filterMin, filterMax, filterStdDevs;
  bool autoRefit = false;
  bool saveAsDefault = false;

  // What the form enables and shows; a discrete choice that is no longer allowed becomes continuous.
  struct Layout {
    bool rangeEnabled, discreteEnabled, normalizeVisible, countedVisible;
  };
  Layout Enable();
};

InputDataOptionsEntry OptionsOf(InputData& data);
// The checks and questions of OK, in order.
EntryCheck CheckOptions(InputDataOptionsEntry& entry, InputData& data);
// Applies a checked entry: the link first (its failure returned at once), then the settings; saves them as
// the default when asked; the grid laid out again and the data marked changed.
ErrorCode ApplyOptions(const InputDataOptionsEntry& entry, InputData& data);

// A distribution as a form holds it: the family's name and the parameter texts.
struct DistributionEntry {
  std::string family;
  std::vector<std::string> parameters;
};
DistributionEntry EntryOf(Distribution& distribution);
// Reads the entry into the distribution: -4000 for an unknown family, the argument checks (-4502, -4503,
// -4504) with their messages and the 1-based parameter in `failedParameter`, -4500 for arguments the family
// cannot take.
ErrorCode ReadDistributionEntry(const DistributionEntry& entry, Distribution& distribution, std::string& message,
                                int* failedParameter = nullptr);

// "Generate Input Data".
struct GenerateEntry {
  std::string numPoints;
  bool fixedSeed = true;
  std::string seed;
  DistributionEntry distribution;
};
// The families the list offers for the data.
std::vector<std::string> GenerateFamilies(bool discrete);
GenerateEntry GenerateEntryOf(InputData& data);
EntryCheck CheckGenerate(GenerateEntry& entry);
// Applies a checked entry (asking before the grid's data are overwritten) and generates the data.
ErrorCode ApplyGenerate(const GenerateEntry& entry, InputData& data);

// "Transform Data": variable 0 X, 1 Y; operation 1 linear, 2 power, 3 logarithm, 4 exponential, 5 round.
struct TransformEntry {
  int32_t variable = 0;
  int32_t operation = 1;
  std::string a = "1", b = "0";
  bool aEnabled() const { return operation == 1 || operation == 2; }
  bool bEnabled() const { return operation == 1; }
};
// The five captions for the variable's name ("X", "Y" or "P").
std::array<std::string, 5> TransformCaptions(const std::string& variable);
EntryCheck CheckTransform(const TransformEntry& entry);
// -4407 for linked data, -4400 for an empty grid; asks before changing the data. A value the library leaves
// without a result stays as it was; a column the library refuses (the logarithm of 0) is reported and left
// whole.
ErrorCode TransformData(const TransformEntry& entry, InputData& data);

}  // namespace vxkmodel
