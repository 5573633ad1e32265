// The text of the distribution function that the Define Distribution window edits. The function is taken
// apart into its arguments, each by what it holds, both as the user wrote it in the formula and as the window's
// curve and properties would write it; written back, only the arguments whose meaning the user changed are
// replaced, removed or added, and everything else keeps the user's own text and spacing.
#pragma once

#include <string>
#include <vector>

namespace vxkmodel {

class Distribution;
class InputDefinition;

// What an argument of a distribution function holds, in the order the system writes them.
enum class ArgumentRole : int {
  Param1 = 1,
  Param2,
  Param3,
  Param4,
  Param5,
  SimTable,
  XTable,
  PTable,
  Shift,
  Truncate,
  Name,
  Lock,
  Collect,
  Correlation,
  Stress,
  Fit,
  Unknown
};

struct FunctionArgument {
  ArgumentRole role;
  std::string text;
};
using FunctionArguments = std::vector<FunctionArgument>;

// The arguments that a distribution and the properties of a definition write, each as its text, in order.
FunctionArguments ArgumentsOf(const Distribution& dist, const InputDefinition& properties, bool inCurrentUsersLocale);

// The whole distribution of a definition read from a formula: family, parameters, shift, truncation, tables
// (values, ranges or names, read on the distribution's worksheet) and simulation table.
void LoadDefinition(const InputDefinition& definition, Distribution& dist);

class WrittenFunction {
 public:
  // The distribution function that starts at StartPos (1-based) of a formula in the user's syntax; false (and
  // nothing read) when the formula does not parse or no such function starts there.
  bool Read(const std::string& formula, int startPos);
  bool valid() const { return valid_; }
  int distID() const { return distId_; }
  // The function as written, with the arguments whose text differs between `before` and `now` replaced in
  // place, those that `now` no longer has removed with their separator, and those it adds inserted after
  // `separator` at their place in the system's order.
  std::string Edited(const FunctionArguments& before, const FunctionArguments& now, const std::string& separator) const;

 private:
  struct Piece {
    ArgumentRole role;
    std::string gap;  // the text between the argument before and this one
    std::string text;
  };
  bool valid_ = false;
  int distId_ = 0;
  std::string head_, tail_;
  std::vector<Piece> pieces_;
};

}  // namespace vxkmodel
