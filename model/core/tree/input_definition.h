// One distribution function of a cell formula taken apart: the distribution with its argument texts, the
// property functions inside it (name, collect, lock, correlation, stress, fit link), and the text built back
// from them. A definition never writes a cell; its caller puts the text into the formula.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error_codes.h"
#include "sheet_context.h"
#include "vxk_lib.h"

namespace vxkmodel {

class FormulaParse;
class PTab;
class Project;

enum CurveSourceType : int32_t { kSourceDistribution = 0, kSourceFitLink = 2 };

class InputDefinition {
 public:
  // The defaults: a Normal distribution with the catalogue's arguments, no properties.
  InputDefinition();

  // Fills the definition from the distribution function that starts at StartPos (1-based) of the text. With a
  // parse of the same text given, that parse is used. 0, -4500, -4501 or -4507; a failure leaves the
  // definition as far as it got.
  ErrorCode ParseVexaFormula(const std::string& funcStr, int StartPos, bool useCurrentUsersLocale,
                             const FormulaParse* parse = nullptr);
  // The function text without a leading "=". Unchanged since the parse, it is the parsed text itself.
  ErrorCode GetAtVexaFunctionString(std::string& funcStr, bool inCurrentUsersLocale) const;
  // The property functions (name, lock, collect, correlation, stress, fit link), each after a separator, as
  // the function text ends with them.
  std::string PropertyArguments(bool inCurrentUsersLocale) const;
  // The same functions one by one, in that order; a correlation is named Corrmat whatever its function.
  struct PropertyArgument {
    PropertyKind kind;
    std::string text;
  };
  std::vector<PropertyArgument> PropertyItems(bool inCurrentUsersLocale) const;

  void SetExcelEvaluationContext(SheetContext context) { context_ = std::move(context); }
  // The project whose fit tabs a fit link names; none leaves links without a tab.
  void SetProject(const Project* project) { project_ = project; }

  int distID() const { return distId_; }
  // The parameter texts (1..n) as written; empty for a missing one.
  const std::vector<std::string>& ArgTexts() const { return args_; }
  // The other argument texts as written: the shift (empty without one), the truncation's limits, the X and P
  // tables and the simulation table.
  const std::string& ShiftText() const { return shift_; }
  bool Truncated() const { return truncated_; }
  const std::string& TruncationText(bool upper) const { return upper ? truncateHigh_ : truncateLow_; }
  const std::string& TableText(bool pTable) const { return pTable ? pTable_ : xTable_; }
  const std::string& SimTableText() const { return simTable_; }

  int32_t SourceType = kSourceDistribution;
  // The VexaName argument: the no-value marker, a text, or "=" and a reference or expression.
  std::string Name;
  bool Collect = false;
  bool Locked = false;
  std::string CorrelationString;
  // The whole argument holding a VexaStress call: kept and written back after the correlation.
  std::string StressString;
  PTab* ReferencedTab = nullptr;
  int32_t PreferredFitStat = 0;
  std::string FitResultName;

  // Name with a reference or expression evaluated; "?" when that fails; empty for a lone "=".
  std::string ResolvedName() const;
  int32_t ActualFitStat() const;

 private:
  struct Written {
    int distId;
    std::vector<std::string> args;
    std::string xTable, pTable, simTable, shift, truncateLow, truncateHigh;
    bool truncated;
    int32_t sourceType;
    std::string name;
    bool collect, locked;
    std::string correlation, stress;
    const PTab* tab;
    int32_t fitStat;
    std::string fitName;
    bool operator==(const Written&) const = default;
  };
  Written State() const;
  void ResolveFitLink(const std::string& projectId, const std::string& tabId, const std::string& fit);

  int distId_ = 0;
  std::vector<std::string> args_;
  std::string xTable_, pTable_, simTable_, shift_, truncateLow_, truncateHigh_;
  bool truncated_ = false;
  SheetContext context_;
  const Project* project_ = nullptr;
  // The function text as parsed, the syntax it was parsed in and the state it gave.
  std::string parsedText_;
  bool parsedLocal_ = false;
  Written parsedState_{};
  bool parsed_ = false;
};

// "Best Chi-Sq", "Best K-S", "Best A-D", "Best RMSErr", "Name" for 0 to 4.
std::string BestLabel(int32_t statistic);

}  // namespace vxkmodel
