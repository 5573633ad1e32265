/*
 * Creates a tab's windows and keeps the single Define Distribution pop-up. Each maker that takes a
 * PTab constructs its window, runs Init and hands both to Joined, which either adds the window to
 * the tab or closes it and reports the code. The pop-up joins no tab list: the shared pointer
 * inside Popup() holds it, and the functions that open, find, close and release it all go through
 * that pointer.
 */
#include "new_windows.h"

#include "artist_window.h"
#include "define_distribution.h"
#include "distribution.h"
#include "fit_results_window.h"
#include "fit_summary.h"
#include "messages.h"
#include "model.h"
#include "number_text.h"
#include "project.h"

namespace vxkmodel {
namespace {

// A window whose Init failed is closed here and the caller gets null, so the tab's list never
// receives one that did not initialise.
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

// Returned by reference so that callers can replace or reset the pointer itself. It may still hold
// a closed window, which is why PopupDistWindow also asks Closed().
std::shared_ptr<WinDistribution>& Popup() {
  static std::shared_ptr<WinDistribution> window;
  return window;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

WinDistribution* PopupDistWindow() { return Popup() && !Popup()->Closed() ? Popup().get() : nullptr; }

void ClosePopupDistWindow() {
  if (Popup()) Popup()->CloseWindow();
  Popup().reset();
}

// Compared by identity, so a call for an older window leaves a newer pop-up in place.
void PopupDistWindowClosed(const WinDistribution& window) {
  if (Popup().get() == &window) Popup().reset();
}

ErrorCode PopupDistributionWindow(Project& project, const std::string& cellReference, const std::string& cellFormula) {
  if (const ModelCell* cell = project.model().GetCellObject(cellReference); cell && cell->BeingEditedInOpenWindow()) {
    ShowMessage("This cell is already being edited in the VEXA-Model application.");
    return 0;
  }
  if (WinDistribution* open = PopupDistWindow()) open->CloseWindow();
  std::string formula = Trimmed(cellFormula);
  // The leading "=" comes off for the number test, so "=5" counts as a number just as "5" does; it
  // is put back before Init.
  if (formula.size() > 1 && formula.front() == '=') formula.erase(0, 1);
  double number = 0;
  const bool numeric = TextToDouble(formula, number) && !IsSpecialValue(number);
  if (formula.empty() || numeric) {
    Distribution normal;
    normal.Default(dist_id::Normal);
    normal.SetArgText(1, numeric ? formula : "0");
    normal.SetArgText(2, "1");
    normal.GetAtVexaFunctionString(formula, true);
  }
  formula = "=" + formula;
  auto window = std::make_shared<WinDistribution>(project);
  Popup() = window;
  if (const ErrorCode code = window->Init(nullptr, 0, {}, formula, 0, nullptr, cellReference); code != 0) {
    window->CloseWindow();
    ShowMessage("Error opening popup window: " + MessageForCode(code));
  }
  return 0;
}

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
  // An artist in front passes on its curve type alone; a front window without a selected or shown
  // distribution leaves initial null and so leads to the Beta.
  if (ModelWindow* front = tab.windows().topWindow()) {
    if (auto* results = dynamic_cast<WinFitResults*>(front); results && results->SelectedResult())
      initial = &results->SelectedResult()->Dist();
    else if (auto* distribution = dynamic_cast<WinDistribution*>(front))
      initial = distribution->Curve(distribution->ActiveCurve()).Shown();
    else if (auto* artist = dynamic_cast<WinArtist*>(front))
      curveType = artist->curve().CurveType();
  }
  // Declared outside the if because initial may point at it until Init has run.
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
