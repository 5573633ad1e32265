// The model program's one table of distribution families: names and ids, the worksheet function of a family
// ("Vexa" and its name), the parameters each family takes with their display, and the characteristic scale
// that number display rounds against. It holds no state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vxkmodel {

class Distribution;

using DistributionId = int16_t;

namespace dist_id {
inline constexpr DistributionId SimTable = -1, TLognorm = -2, TNormal = -3, TExpon = -4, None = 0;
inline constexpr DistributionId Beta = 1, Binomial = 4, Discrete = 7, Erf = 9, Gamma = 13, Lognorm = 22,
                                Lognorm2 = 23, Normal = 25, Pert = 30, Poisson = 31, Triang = 34, Weibull = 37;
inline constexpr DistributionId First = 1, Last = 37;
}  // namespace dist_id

// Parameters 1..5 at indexes 0..4.
struct DistParamInfo {
  int16_t NumParams = 0;
  // A name that begins with "\" stands for a Greek letter ("\a" alpha, "\b" beta, ...).
  std::array<std::string, 5> ParamNames{};
  std::array<bool, 5> ParamIsInteger{};
  bool TakesShift = false;
  // 0 the value unrounded, 1 five significant digits, 2 five significant digits against the scale.
  std::array<int32_t, 5> ParamDisplayMode{};
  bool HasXTable = false;
  bool HasPTable = false;
};

// The family's name ("None" ... "Weibull", "SimTable", "TLognorm", "TNormal", "TExpon"); empty for an
// unknown id.
std::string DistNameFromID(DistributionId id, bool upperCase = false);
// The id of a family name, or of a worksheet function's text ("VexaNormal(10, 1)") when `isFunctionName`;
// 0 for anything else.
DistributionId DistIDFromName(const std::string& text, bool isFunctionName);
// Fills the record for ids 0..37 and -1 and returns true; false for any other id (the arrays and flags
// cleared, NumParams left as it was).
bool GetParamInfo(DistributionId id, DistParamInfo& info);
// The scale the family's numbers are rounded against.
double CharacteristicScale(Distribution& distribution);
// 2 for Discrete and DUniform, 3 for the integer-valued families, 1 for the others.
int DistKind(DistributionId id);
// The parameter name as shown: a Greek letter for a name that begins with "\", the name itself otherwise.
std::string ParamDisplayName(const std::string& name);

}  // namespace vxkmodel
