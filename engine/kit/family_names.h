// The family names that a labelled function's text shows, by distribution kind.
#pragma once

#include <cstdint>
#include <string_view>

namespace vxk::kit {

// "Beta" ... "Tpareto2" for kinds 0 to 40, the correlation and what-if kinds by name, else "Unknown".
std::string_view FamilyName(uint8_t kind);

}  // namespace vxk::kit
