// The catalogue of distributions as the model program's formulas name them: identifiers 1 to 37 (the fitting
// library's, alphabetical), the simulation table -1 and the old truncated forms -2 to -4, with the number of
// parameters of each and the tables that follow them.
#pragma once

#include <string>
#include <string_view>

namespace vxkmodel {

inline constexpr int kNormalDistribution = 25;
inline constexpr int kSimTable = -1;

struct DistParamInfo {
  int parameterCount = 0;
  bool xTable = false;
  bool pTable = false;
};

namespace PDF {
// The identifier of a name: with isFunctionName the text is a function call ("VexaNormal(10,2)") and the name
// between the prefix and "(" counts; 0 for any text that names no distribution.
int DistIDFromName(std::string_view text, bool isFunctionName);
// False for identifiers other than 0 to 37 and -1.
bool GetParamInfo(int id, DistParamInfo& info);
// The catalogue's spelling ("Normal", "BetaGeneral"), empty for an unknown identifier.
std::string Name(int id);
}  // namespace PDF

}  // namespace vxkmodel
