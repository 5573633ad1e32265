// The error boxes of broken trees and diagrams. A broken one is evaluated again on every recalculation (in a
// run, every iteration): its box comes once, and again only when its error changes or after it was evaluated.
#pragma once

#include <string>

namespace kestra {

// `slot` is a tree's number, or 200 + a diagram's number.
void ShowErrorOnce(const std::string& workbookName, int slot, const std::string& text, const char* caption);
void ForgetShownError(const std::string& workbookName, int slot);

}  // namespace kestra
