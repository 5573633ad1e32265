// Application.International(index): the 45 international items (xlCountryCode = 1 ... xlTimeLeadingZero
// = 45), separators from the host's international settings, the rest those of English (United States).
#pragma once

#include "vexa/automation/variant.h"
#include "vexa/host/address.h"

namespace vexa::excelserver {

// BadIndex outside 1 to 45.
automation::Variant internationalItem(const host::InternationalSettings& settings, int32_t index);

}  // namespace vexa::excelserver
