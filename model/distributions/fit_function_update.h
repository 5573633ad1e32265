// Fit functions in the workbook: a distribution function that carries "VexaFit(<project id>, <tab id>,
// "<fit>")" takes the distribution of that fit tab's chosen fit ("Best Chi-Sq", "Best K-S", "Best A-D",
// "Best RMSErr", or a fit's name). The new text keeps the function's other property functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"

namespace vxkmodel {

class FitTab;

// The top-level arguments of a call "Name(a, b, ...)" (quotes, braces and parentheses respected), separated
// by `separator`; false when the text is no call.
bool SplitCallArguments(const std::string& call, std::string& name, std::vector<std::string>& arguments,
                        char separator = ',');

// The statistic a fit label chooses: "Best Chi-Sq" 0 ... "Best RMSErr" 3, "Name" 4; -1 for a fit's name.
int32_t BestLabelToStatistic(const std::string& label);

// The user's answer to a question: 0 Yes, 1 No, 2 Cancel.
using AskYesNoCancelFn = std::function<int(const std::string& question)>;

// The new function text for the function (without its "=", in the user's syntax) of the cell at `location`; `findTab` gives the
// project's tab of an id (null when none). -4904 for an empty location, -4502 for an empty text, -4409 for
// a function without VexaFit, -4507 for one that does not parse. When the link names a tab that does not
// exist, the user is asked whether to remove it: Yes leaves the distribution unlinked, No the text as it is
// (0), Cancel gives -4003.
ErrorCode UpdateFitFunction(const std::string& location, const std::string& functionText, int32_t projectID,
                            const std::function<FitTab*(int32_t tabID)>& findTab, const AskYesNoCancelFn& ask,
                            std::string& updated);

// The control that had the focus when the workbook's fit functions were sent for updating, given back when
// the update has ended (nothing when it has gone).
void RememberFocusForFitUpdate();
void RestoreFocusAfterFitUpdate();

}  // namespace vxkmodel
