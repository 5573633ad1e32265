// The windows a tab's list opens: a free-standing or cell's Define Distribution window, the Fit Results and
// Fit Summary windows of a fit tab, and the Distribution Artist. Each joins the tab's list in front and is
// shown when its tab is the active one; null (with the code shown) when it could not be made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "error_codes.h"

namespace vxkmodel {

class Distribution;
class ModelCell;
class Project;
class PTab;
class WinArtist;
class WinDistribution;
class WinFitResults;
class WinFitSummary;

std::shared_ptr<WinDistribution> NewDistributionWindow(PTab& tab, int32_t windowMode, const std::string& formula = {},
                                                       int selStart = -2, ModelCell* cell = nullptr);
std::shared_ptr<WinFitResults> NewFitResultsWindow(PTab& tab);
std::shared_ptr<WinFitSummary> NewFitSummaryWindow(PTab& tab);
// The artist takes the distribution and curve type of the tab's front window (its selected fit for a Fit
// Results window), else a Beta distribution as a density.
std::shared_ptr<WinArtist> NewArtistWindow(PTab& tab);

// The one Define Distribution window over a spreadsheet cell (window mode 0): "" and a number become a
// Normal distribution, any other formula is edited as it stands. A cell the model edits in an open window is
// refused with a message. 0, also when the window could not open (its message is shown then).
ErrorCode PopupDistributionWindow(Project& project, const std::string& cellReference, const std::string& cellFormula);
// The open pop-up window, or null.
WinDistribution* PopupDistWindow();
// Closes the pop-up window with its project.
void ClosePopupDistWindow();
// Lets go of the pop-up window once it has closed, so that its form leaves the model window's area.
void PopupDistWindowClosed(const WinDistribution& window);

}  // namespace vxkmodel
