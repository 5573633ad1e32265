// The sampled form of a cell formula: while the engine samples during a simulation, every distribution
// call of a cell becomes a call of one of the engine's worksheet functions VexaSDS2 to VexaSDS7 or
// VexaSDSN, carrying an index marker (the character 1 and the input's number), the distribution code, the
// distribution's own arguments and, in fixed slots, the arguments of its property functions. The reverse
// turns sampled calls found in a cell back into the distribution calls the user wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxk/formula_parser.h"

namespace kestra {

// The DistributionCode of a function name without its "Vexa" prefix (compared without case): the kind, +1000
// for a Multi form, +2000 for AutoVary; -1 for a name that is no distribution.
int32_t DistributionCodeFromName(const std::string& name);

// The sampled formula of a cell (empty when it holds no distribution call). `calls` are the positions of the
// product functions of the parsed formula (class mask 0x3E00); the distribution calls get the ids
// firstInputId, firstInputId + 1, ... in the order they are rewritten. cellText ("'[Book]Sheet'!$A$1")
// names the cell whose references a correlation matrix's VexaCDS call is qualified with.
std::string MakeSampledFormula(const std::string& cellText, const std::string& formula, const ParsedFormula* parsed,
                               const std::vector<TokenPosition>& calls, int32_t firstInputId);

// Turns the sampled calls of the formula back into distribution calls; when the result differs and the call
// layer carries it whole, it is written into the cell and read back into `formula` and
// `changed` is set. 0, or 63 when a formula met on the way does not parse.
int16_t RestoreSampledFormula(const std::string& cellText, std::string& formula, bool& changed);

}  // namespace kestra
