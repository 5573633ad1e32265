/*
 * Creates the windows of a tab. Each function makes the window, runs its Init and passes the
 * status to Joined, which either adds the window to the tab or closes it and returns null. Callers
 * therefore have to test the pointer, but needn't report the error again.
 */
#include "new_windows.h"

#include "artist_window.h"
#include "define_distribution.h"
#include "distribution.h"
#include "fit_results_window.h"
#include "fit_summary.h"
#include "messages.h"
#include "project.h"

namespace vxkmodel {
namespace {

// Init has to run before this, so that a window whose Init failed is never added to the tab's
// list.
template <typename Window>
std::shared_ptr<Window> Joined(PTab& tab, std::shared_ptr<Window> window, ErrorCode status) {
  if (status != 0) {
    window->CloseWindow();
    ReportCode(status);
    return nullptr;
  }
  tab.windows().AddWindow(window, true);
  return window;
}

}  // namespace

std::shared_ptr<WinDistribution> NewDistributionWindow(PTab& tab, int32_t windowMode, const std::string& formula,
                                                       int selStart, ModelCell* cell) {
  auto window = std::make_shared<WinDistribution>(tab.Parent().Parent());
  const ErrorCode status = window->Init(&tab.windows(), windowMode, {}, formula, selStart, cell, "");
  return Joined(tab, window, status);
}

std::shared_ptr<WinFitResults> NewFitResultsWindow(PTab& tab) {
  auto window = std::make_shared<WinFitResults>();
  const ErrorCode status = window->Init(tab.windows(), {});
  return Joined(tab, window, status);
}

std::shared_ptr<WinFitSummary> NewFitSummaryWindow(PTab& tab) {
  auto window = std::make_shared<WinFitSummary>();
  const ErrorCode status = window->Init(tab.windows(), {});
  return Joined(tab, window, status);
}

std::shared_ptr<WinArtist> NewArtistWindow(PTab& tab) {
  Distribution* initial = nullptr;
  int32_t curveType = ArtistCurve::kDensity;
  // The front window supplies the starting curve: a selected fit or a shown distribution gives the
  // shape, another artist window only its curve type.
  if (ModelWindow* front = tab.windows().topWindow()) {
    if (auto* results = dynamic_cast<WinFitResults*>(front); results && results->SelectedResult())
      initial = &results->SelectedResult()->Dist();
    else if (auto* distribution = dynamic_cast<WinDistribution*>(front))
      initial = distribution->Curve(distribution->ActiveCurve()).Shown();
    else if (auto* artist = dynamic_cast<WinArtist*>(front))
      curveType = artist->curve().CurveType();
  }
  // Stands in when the front window offers no distribution. It must live until Init returns; Init
  // samples it into the curve and keeps no pointer to it.
  Distribution beta;
  if (!initial) {
    beta.Default(dist_id::Beta);
    initial = &beta;
  }
  auto window = std::make_shared<WinArtist>();
  const ErrorCode status = window->Init(tab.windows(), {}, initial, curveType);
  return Joined(tab, window, status);
}

}  // namespace vxkmodel
