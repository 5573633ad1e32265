// The "Delimiter Defaults" dialog: the left and right delimiter percentages that every new distribution graph
// starts with, kept in the display defaults. The entries are checked before anything is stored.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace vxkrslts {

class NumberTexts;
struct ResultsProgram;

// Why two delimiter entries cannot be the defaults: the message, and whether the right list is at fault.
struct DelimiterDefaultsRefusal {
  std::string message;
  bool right = false;
};
// Both entries numbers of 0 to 100 by the locale's rules, the left below the right; else the first rule
// that fails.
std::optional<DelimiterDefaultsRefusal> ValidateDelimiterDefaults(const std::string& left, const std::string& right,
                                                                  const NumberTexts& texts);

// Shows the dialog over `owner` without blocking it; OK stores valid entries in the display defaults (the
// defaults file is written at the next save of the defaults).
void ShowDelimiterDefaultsDialog(ResultsProgram& program, QWidget* owner);

}  // namespace vxkrslts
