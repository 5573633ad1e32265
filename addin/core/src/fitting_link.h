// The fitting link's per-cell update, which VexaFindAndUpdateVexaFits runs on every cell using VexaFit.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

// Lets the model program rewrite each fitted distribution of the cell's formula; when the formula then
// differs, writes it into the cell and reads it back into `formula`. 0, 44 (failed macro, too long a
// formula) or the parser's code.
int16_t UpdateFitFunctionsInCell(const std::string& cell, std::string& formula, bool& changed);

}  // namespace kestra
