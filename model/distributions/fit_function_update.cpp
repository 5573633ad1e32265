/*
 * Rewrites the text of a distribution function so that it matches the fit its VexaFit argument
 * points to. UpdateFitFunction splits the call with SplitCallArguments, splits the VexaFit
 * argument the same way, finds the tab and the fit, and then joins the fit's distribution, the
 * kept property functions and the original link. It changes no cell: the caller gets the new text
 * back. A separate pair of functions remembers the focused control before an update and restores
 * it afterwards.
 */
#include "fit_function_update.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cctype>
#include <cstdlib>

#include "error_codes.h"
#include "fit_tab.h"
#include "internationalization.h"

namespace vxkmodel {
namespace {

constexpr ErrorCode kNotLinkedToFit = -4409;
constexpr ErrorCode kFormulaNotParsed = -4507;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Ignores case and outer blanks, but the parenthesis must follow the name directly: " vexafit(1"
// matches VexaFit, "VexaFitX(1" does not.
bool IsCallOf(const std::string& argument, const char* name) {
  const std::string upper = Upper(Trimmed(argument));
  const std::string head = Upper(name) + "(";
  return upper.compare(0, head.size(), head) == 0;
}

// The statistic a tab's fits are ranked by for a wanted one: curves by RMS error, discrete data by
// chi-square, and the name order as asked.
int32_t ActualFitStat(FitTab& tab, int32_t preferred) {
  if (preferred == kByName) return kByName;
  if (tab.Results().InputDataType() != kSamples) return kRMSErr;
  if (tab.Results().IsDiscrete()) return kChiSq;
  return preferred;
}

}  // namespace

bool SplitCallArguments(const std::string& call, std::string& name, std::vector<std::string>& arguments,
                        char separator) {
  arguments.clear();
  const std::string text = Trimmed(call);
  const auto open = text.find('(');
  if (open == std::string::npos || text.back() != ')') return false;
  name = Trimmed(text.substr(0, open));
  const std::string inner = text.substr(open + 1, text.size() - open - 2);
  int depth = 0;
  bool quoted = false, apostrophe = false;
  std::string current;
  for (char c : inner) {
    // Each quote sign is ignored inside the other kind, so a separator or bracket within a quoted
    // text or sheet name does not split the call. A doubled quote toggles twice and leaves the
    // state unchanged.
    if (c == '"' && !apostrophe) quoted = !quoted;
    if (c == '\'' && !quoted) apostrophe = !apostrophe;
    if (!quoted && !apostrophe) {
      if (c == '(' || c == '{' || c == '[') ++depth;
      if (c == ')' || c == '}' || c == ']') --depth;
      // Rejects text that merely starts and ends like a call: "F(a)+G(b)" has the inner part
      // "a)+G(b", whose first ")" takes the depth to -1.
      if (depth < 0) return false;
      if (depth == 0 && c == separator) {
        arguments.push_back(Trimmed(current));
        current.clear();
        continue;
      }
    }
    current += c;
  }
  if (depth != 0 || quoted) return false;
  // "F()" gives no arguments, while "F(1,)" gives two, the second one empty.
  if (!Trimmed(current).empty() || !arguments.empty()) arguments.push_back(Trimmed(current));
  return !name.empty();
}

int32_t BestLabelToStatistic(const std::string& label) {
  static constexpr const char* kLabels[] = {"Best Chi-Sq", "Best K-S", "Best A-D", "Best RMSErr", "Name"};
  for (int32_t s = 0; s < kStatisticCount; ++s)
    if (label == kLabels[s]) return s;
  return -1;
}

ErrorCode UpdateFitFunction(const std::string& location, const std::string& functionText, int32_t projectID,
                            const std::function<FitTab*(int32_t tabID)>& findTab, const AskYesNoCancelFn& ask,
                            std::string& updated) {
  if (Trimmed(location).empty()) return errors::InvalidReference;
  const std::string text = Trimmed(!functionText.empty() && functionText[0] == '=' ? functionText.substr(1) : functionText);
  if (text.empty()) return errors::MissingArgument;
  // The add-in parses and writes the cell's formula in the user's syntax.
  const std::string& list = Separators().ListSeparator;
  // Splitting uses only the first character of the list separator, joining the whole of it plus a
  // blank: ";" splits at ';' and joins with "; ".
  const char separator = list.empty() ? ',' : list[0];
  const std::string joint = list + " ";
  std::string name;
  std::vector<std::string> arguments;
  if (!SplitCallArguments(text, name, arguments, separator)) return kFormulaNotParsed;
  // The property functions stay as they are; the distribution's own arguments, shift and truncation come
  // from the fit.
  std::vector<std::string> kept;
  std::string fitCall;
  std::size_t fitArgument = 0;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // The arguments arrive trimmed, so a prefix test is enough. Plain values such as 10 fail it
    // and are dropped, since the fit supplies new ones.
    const bool property = Upper(arguments[i]).rfind("VEXA", 0) == 0;
    if (IsCallOf(arguments[i], "VexaFit")) {
      fitCall = arguments[i];
      fitArgument = i;
    } else if (property && !IsCallOf(arguments[i], "VexaShift") && !IsCallOf(arguments[i], "VexaTruncate")) {
      kept.push_back(arguments[i]);
    }
  }
  std::string fitName;
  std::vector<std::string> link;
  if (fitCall.empty() || !SplitCallArguments(fitCall, fitName, link, separator) || link.size() < 3)
    return kNotLinkedToFit;
  // Set early so that the later returns of 0 without a new distribution, such as a No answer or no
  // usable fit, hand back the text unchanged.
  updated = text;
  char* end = nullptr;
  const long project = std::strtol(link[0].c_str(), &end, 10);
  FitTab* tab = nullptr;
  // The whole text must be a number, so "12a" is no match. A link to another project leaves the
  // tab null and leads to the same question as a missing tab.
  if (*end == '\0' && project == projectID) {
    const long tabID = std::strtol(link[1].c_str(), &end, 10);
    if (*end == '\0') tab = findTab(static_cast<int32_t>(tabID));
  }
  if (!tab) {
    switch (ask("The function " + text + " in " + location +
                " references a fit tab that does not exist.  Do you want to permanently remove this link?")) {
      case 0: {
        // The distribution stays as it is written, without its link.
        std::string unlinked = name + "(";
        // Joins everything except the link: "F(1, 2, VexaFit(...))" becomes "F(1, 2)".
        for (std::size_t i = 0; i < arguments.size(); ++i)
          if (i != fitArgument) unlinked += (unlinked.back() == '(' ? "" : joint) + arguments[i];
        updated = unlinked + ")";
        return 0;
      }
      case 1:
        return 0;
      default:
        return errors::Cancelled;
    }
  }
  std::string label = link[2];
  if (label.size() >= 2 && label.front() == '"' && label.back() == '"') label = label.substr(1, label.size() - 2);
  fitResult* fit = nullptr;
  const int32_t preferred = BestLabelToStatistic(label);
  if (preferred < 0) {
    // Takes the first valid fit of exactly this name; an invalid one is passed over.
    for (int i = 1; i <= tab->Results().Count() && !fit; ++i)
      if (tab->Results().Item(i)->Dist().Name == label && tab->Results().Item(i)->Valid()) fit = tab->Results().Item(i);
  } else {
    // The wanted statistic may be replaced: "Best A-D" on discrete data ranks by chi-square. If
    // the top fit is invalid, the next one is not tried.
    fit = tab->Results().RankedFit(1, ActualFitStat(*tab, preferred));
    if (fit && !fit->Valid()) fit = nullptr;
  }
  if (!fit) return 0;
  std::string distributionText;
  int written = 0;
  // The lines below rely on this text still lacking its closing parenthesis and on written
  // counting its arguments, which decides whether a separator comes first.
  if (const ErrorCode code = fit->Dist().GetAtVexaFunctionString(distributionText, true, true, &written); code != 0)
    return code;
  for (const std::string& argument : kept) distributionText += (written++ > 0 ? joint : "") + argument;
  distributionText += (written > 0 ? joint : "") + Trimmed(fitCall) + ")";
  updated = distributionText;
  return 0;
}

namespace {

QPointer<QWidget>& FocusBeforeFitUpdate() {
  static QPointer<QWidget> control;
  return control;
}

}  // namespace

void RememberFocusForFitUpdate() {
  QWidget* active = QApplication::activeWindow();
  FocusBeforeFitUpdate() = active ? QApplication::focusWidget() : nullptr;
}

void RestoreFocusAfterFitUpdate() {
  // The window is activated first because a control receives keyboard input only in the active
  // window.
  if (QWidget* control = FocusBeforeFitUpdate().data()) {
    control->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
  }
  FocusBeforeFitUpdate() = nullptr;
}

}  // namespace vxkmodel
