/*
 * Answers the spreadsheet's automation calls about fitting. A call arrives in invoke, whose member
 * table unpacks the arguments, runs the matching FitServer method and writes results back into the
 * caller's arguments, with the method's code or value as the answer. The questions about one fit
 * share the same path: LocateFitTab finds an idle project's fit tab, LocateFit finds a valid fit
 * in it, and the answer comes from that fit, or in some methods from the tab's raw data when the
 * fit name is empty. FitFromExcel creates or reuses a tab, links it to a range and runs the fit.
 * The methods keep no state of their own here; they work on the project that is open in the
 * program.
 */
#include "fit_server.h"

#include <QCoreApplication>

#include <vector>

#include <vexa/automation/member_table.h>

#include "application.h"
#include "bin_options.h"
#include "define_distribution.h"
#include "distribution.h"
#include "engine_link.h"
#include "fit_function_update.h"
#include "fit_results.h"
#include "fit_tab.h"
#include "fitting_library.h"
#include "input_data.h"
#include "messages.h"
#include "model_program.h"
#include "new_windows.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::automation::Arguments;
using vexa::automation::Variant;

// These codes reach the caller unchanged, next to those taken from errors::, so their values are
// part of the interface and must not be renumbered.
constexpr ErrorCode kInvalidPointer = -4011;
constexpr ErrorCode kNoProject = -4300;
constexpr ErrorCode kTabNotFound = -4302;
// LocateFit's answer for a fit that exists but did not succeed; GetFunction reports the same state
// as errors::InvalidDistribution instead.
constexpr ErrorCode kFitNotValid = -5001;
constexpr ErrorCode kInvalidFunctionFormat = -5000;

// Entries of the statistics record, in the order GetStats hands them out.
enum StatsEntry { kMean = 0, kVariance = 1, kSkewness = 2, kKurtosis = 3, kMode = 4, kStdDev = 7, kMin = 8, kMax = 9 };

}  // namespace

// The order of the checks decides which code wins: no project comes before busy, and busy before
// any look at the tabs. Callers must go by the code and not by the pointer, because a tab of the
// wrong kind is still left in tab when InvalidTabType is returned.
ErrorCode FitServer::LocateFitTab(const std::string& fitTabName, PTab*& tab) {
  tab = nullptr;
  Application* application = program_.application.get();
  Project* project = application ? application->project() : nullptr;
  if (!project) return kNoProject;
  if (application->BusyDoingSomething(true)) return errors::Busy;
  tab = project->Tabs().Item(fitTabName);
  if (!tab) return kTabNotFound;
  // Requiring a non-null fit() here is what lets LocateFit, GetFunction and GetNumValidFits use
  // tab->fit() without testing it again.
  if (tab->tabType() != kFitTab || !tab->fit()) return errors::InvalidTabType;
  return 0;
}

// Needs a tab that passed LocateFitTab, since tab.fit() is used untested. When the fit is found
// but not valid, fit points to it although the code is nonzero, so the code must be tested before
// the pointer is used.
ErrorCode FitServer::LocateFit(PTab& tab, const std::string& fitName, fitResult*& fit) {
  fit = tab.fit()->Results().Item(fitName);
  if (!fit) return errors::InvalidDistributionType;
  if (!fit->Valid()) return kFitNotValid;
  return 0;
}

ErrorCode FitServer::LocateTabAndFit(const std::string& fitTabName, const std::string& fitName, fitResult*& fit) {
  // Cleared here because a failed tab look-up returns before LocateFit assigns it.
  fit = nullptr;
  PTab* tab = nullptr;
  if (const ErrorCode code = LocateFitTab(fitTabName, tab)) return code;
  return LocateFit(*tab, fitName, fit);
}

// The library's inputs are plain integer handles, and 0 means that there is none. Turning that
// into a code here keeps GetStats, GetPercentile and GetTarget from passing a 0 handle to the
// library.
ErrorCode FitServer::TabInput(PTab& tab, int32_t& input) {
  input = tab.inputData()->fitInputPtr(true);
  return input == 0 ? kInvalidPointer : 0;
}

// Walks the tabs by 1-based index and skips those of other kinds, so the count can be smaller than
// Tabs().Count(). Unlike the methods that go through LocateFitTab, it does not ask whether the
// program is busy.
int32_t FitServer::GetFitTabNames(std::string& tabNameString) {
  Project* project = program_.application ? program_.application->project() : nullptr;
  if (!project) return 0;
  std::string names;
  int32_t count = 0;
  for (int index = 1; index <= project->Tabs().Count(); ++index) {
    const PTab* tab = project->Tabs().Item(index);
    if (!tab || tab->tabType() != kFitTab) continue;
    // The separator goes before each name but the first, so there is none at the end: tabs Fit1
    // and Fit2 give 9 characters, with the NUL in fifth place, and a count of 2. The text must be
    // handled by its length, as a reader that stops at the first NUL would see only Fit1.
    if (count++ > 0) names += '\0';
    names += tab->Name();
  }
  tabNameString = names;
  return count;
}

// Without a project there are no tabs to clash with, so a fixed first name will do.
std::string FitServer::DefaultNewFitTabName() {
  Project* project = program_.application ? program_.application->project() : nullptr;
  return project ? project->Tabs().DefaultNewTabName(kFitTab) : "Fit1";
}

// Runs in a fixed order: make sure of a project, show the window, find or add the tab, link the
// range, apply the settings, read the data and fit. The early returns of 0 after the busy check
// leave without a fit, so a 0 does not tell the caller that one was made.
ErrorCode FitServer::FitFromExcel(const std::string& tabName, const std::string& dataRange, int16_t dataType,
                                  bool discrete, bool discreteDataInCountedFormat, bool normalizeDensityCurve,
                                  int32_t filterMode, double filterMin, double filterMax, double filterStdDevs,
                                  bool AutoRefit) {
  // A cell's window that this call brings no fit stops waiting for one: it would stay out of sight.
  struct EndWait {
    // Declared before anything else in the method, so it runs on each return, the early ones
    // included, and only after the fit and the possible deletion below. Both of those still see
    // the window as it was during the call.
    ~EndWait() {
      if (WinDistribution* window = WinDistribution::WaitingForNewFit()) window->AwaitNewFit(true);
    }
  } endWait;
  if (!program_.application) return -4005;
  Application& application = *program_.application;
  if (application.BusyDoingSomething(true)) return errors::Busy;
  // The result is dropped because the project is fetched again below, and a null there ends the
  // call.
  if (!application.project()) (void)application.NewProject(false);
  Project* project = application.project();
  if (!project) return 0;
  (void)application.ShowWindow();
  // Lets the events queued by showing the window be handled now, before the tab is looked up and
  // the fit occupies this thread.
  QCoreApplication::processEvents();
  PTab* tab = project->Tabs().Item(tabName);
  // A name that belongs to another kind of tab is left alone: nothing is linked, renamed or
  // fitted.
  if (tab && tab->tabType() != kFitTab) return 0;
  // Kept for the end of the method, where only a tab made by this call may be deleted after a
  // failure; one the user already had stays.
  const bool created = !tab;
  if (created) {
    if (project->Tabs().AddTab(kFitTab, &tab, true, 0, false) != 0) return 0;
    tab->SetName(tabName);
    // The spreadsheet waits in this call: a discrete fit must not stop at the bins' question.
    tab->fit()->Bins().ShowWarningWhenUsingEqualProbableBinsWithDiscreteData = false;
  }
  // A cell's window waiting for this fit stays in front: the fit comes back to it, not to the tab.
  if (!WinDistribution::WaitingForNewFit()) tab->Activate();
  InputData& data = *tab->inputData();
  // A link that fails skips the settings, the refresh and the run, and its code only matters for
  // the clean-up at the end.
  ErrorCode status = data.SetLink(dataRange);
  if (status == 0) {
    // A reference, so the assignments change the tab's own settings. They come before the refresh
    // and the run, which should see the new values and not those of an earlier fit in a reused
    // tab.
    InputDataSettings& settings = data.settings;
    settings.discrete = discrete;
    settings.discreteDataInCountedFormat = discreteDataInCountedFormat;
    settings.normalizeDensityCurve = normalizeDensityCurve;
    settings.filterMode = filterMode;
    settings.filterMin = filterMin;
    settings.filterMax = filterMax;
    settings.filterStdDevs = filterStdDevs;
    settings.AutoRefit = AutoRefit;
    data.setDataType(dataType);
    (void)data.RefreshLinkedData();
    // Over a cell's window the run shows its failure in a box (run mode 2); else the tab's windows do.
    status = tab->RunFit(PopupDistWindow() ? 2 : 3);
  }
  // A tab made for a cell's window that got no fit goes again, with its link in the workbook.
  if (status != 0 && created && PopupDistWindow()) (void)tab->Delete(false);
  // The status is not passed on: a range that cannot be linked, for example, gives a nonzero
  // status, no run, and still 0 here.
  return 0;
}

// Both IDs must match before the event is passed on. The project is compared first, because a tab
// ID says nothing about a different project that happens to be open now. A tab without input data
// has nothing to refresh, and the answer is still 0.
ErrorCode FitServer::Recalc(int32_t projID, int32_t tabID, int32_t LinkCounter, double CRCValue) {
  Project* project = program_.application ? program_.application->project() : nullptr;
  if (!project) return kNoProject;
  if (projID != project->UniqueID()) return errors::ProjectIdNotFound;
  PTab* tab = project->Tabs().LocateByGuid(tabID);
  if (!tab) return kTabNotFound;
  if (InputData* data = tab->inputData()) data->RecalcEvent(LinkCounter, CRCValue);
  return 0;
}

// Fetches the cell's location and function text from the engine, lets UpdateFitFunction work out
// the new text and hands that back through the same entry. It also runs without a project: the
// project ID is then 0 and the tab look-up finds nothing.
ErrorCode FitServer::UpdateVexaFit() {
  Project* project = program_.application ? program_.application->project() : nullptr;
  constexpr int32_t kNeverUpdate = 2;
  if (project && project->UpdateVexaFitFunctions() == kNeverUpdate) return 0;
  // The engine entry may be absent, so it is tested before the call.
  const auto exchange = Engine().SetGetVexaFitCellData;
  if (!exchange) return errors::EngineError;
  // The engine's texts hold at most 1031 characters.
  std::vector<char> location(1100, '\0'), function(1100, '\0');
  // A first argument of 1 fetches into the two buffers; the call with 0 further down hands the new
  // text over and needs no location.
  exchange(1, location.data(), function.data());
  std::string updated;
  // Gives UpdateFitFunction access to fits by tab ID without exposing the project. An unknown ID
  // and a tab of another kind both come back as null.
  const auto findTab = [project](int32_t tabID) -> FitTab* {
    PTab* tab = project ? project->Tabs().LocateByGuid(tabID) : nullptr;
    return tab && tab->tabType() == kFitTab ? tab->fit() : nullptr;
  };
  const auto ask = [](const std::string& question) { return AskYesNoCancel(question); };
  if (const ErrorCode code = UpdateFitFunction(location.data(), function.data(), project ? project->UniqueID() : 0,
                                               findTab, ask, updated))
    return code;
  // Reached only when the update succeeded; after an error code the method has already returned
  // and the engine is handed nothing.
  exchange(0, nullptr, updated.data());
  return 0;
}

ErrorCode FitServer::UpdateVexaFitCompleted() {
  RestoreFocusAfterFitUpdate();
  return 0;
}

// Going through LocateFitTab means that only fit tabs can be deleted this way, and not while the
// program is busy.
ErrorCode FitServer::DeleteTab(const std::string& fitTabName) {
  PTab* tab = nullptr;
  if (const ErrorCode code = LocateFitTab(fitTabName, tab)) return code;
  return tab->Delete(false);
}

ErrorCode FitServer::GetNumValidFits(const std::string& fitTabName, int16_t& numValidFits) {
  // Set before the look-up because invoke writes the count back whatever the code is.
  numValidFits = 0;
  PTab* tab = nullptr;
  if (const ErrorCode code = LocateFitTab(fitTabName, tab)) return code;
  numValidFits = tab->fit()->Results().ValidFitCount();
  return 0;
}

// A text argument is looked up as a fit's name and RankBy is then ignored; other types are
// converted to a number and taken as a rank. So the number 1 asks for the first fit by RankBy,
// while the text "1" asks for a fit called 1.
ErrorCode FitServer::GetFunction(const std::string& fitTabName, int16_t RankBy, const Variant& rankOrName,
                                 int16_t functionFormat, std::string& theFunction) {
  theFunction.clear();
  PTab* tab = nullptr;
  if (const ErrorCode code = LocateFitTab(fitTabName, tab)) return code;
  FitResults& results = tab->fit()->Results();
  fitResult* fit = rankOrName.type() == vexa::automation::VariantType::String
                       ? results.Item(rankOrName.toString())
                       : results.RankedFit(rankOrName.toInt16(), RankBy);
  if (!fit) return errors::InvalidDistributionType;
  if (!fit->Valid()) return errors::InvalidDistribution;
  // Only format 0 can fail after the fit is found, as building the worksheet function returns a
  // code of its own; formats 1 and 2 just copy text.
  switch (functionFormat) {
    case 0: return fit->Dist().GetAtVexaFunctionString(theFunction, true);
    case 1: theFunction = fit->Dist().FunctionString(true); return 0;
    case 2: theFunction = fit->Dist().Name; return 0;
    default: return kInvalidFunctionFormat;
  }
}

// The data count is wanted in both cases, so the tab's input must exist even when a named fit is
// asked for. After a failure stats may be partly filled, for example with numData alone.
ErrorCode FitServer::GetStats(const std::string& fitTabName, const std::string& fitName, Stats& stats) {
  PTab* tab = nullptr;
  if (const ErrorCode code = LocateFitTab(fitTabName, tab)) return code;
  int32_t input = 0;
  if (const ErrorCode code = TabInput(*tab, input)) return code;
  const int32_t numData = Tailrix().InputGetNumDataPoints(input, 0);
  // A count that failed is the library's (negative) code, not a success with nothing filled in.
  if (numData < 0) return static_cast<ErrorCode>(numData);
  stats.numData = numData;
  stats.numErrs = 0;
  // Zeroed first, then filled from one of two sources: the named fit's distribution or the
  // library's statistics of the data.
  DistStatsRecord record{};
  if (!fitName.empty()) {
    fitResult* fit = nullptr;
    if (const ErrorCode code = LocateFit(*tab, fitName, fit)) return code;
    record = fit->Dist().Stats();
  } else if (const ErrorCode code = Tailrix().InputGetStats(input, &record)) {
    return code;
  }
  // The enum values are indexes into the record and not consecutive: the standard deviation sits
  // at 7, not directly after the mode at 4.
  const auto value = [&](StatsEntry entry) { return record.entries[entry].value; };
  stats.min = value(kMin);
  stats.max = value(kMax);
  stats.Mean = value(kMean);
  stats.sd = value(kStdDev);
  stats.var = value(kVariance);
  stats.Skewness = value(kSkewness);
  stats.Kurtosis = value(kKurtosis);
  stats.mode = value(kMode);
  return 0;
}

// Only the look-ups produce a nonzero code. After them p goes to the library or the distribution
// as given, and what comes back is stored in x with code 0.
ErrorCode FitServer::GetPercentile(const std::string& fitTabName, const std::string& fitName, double p, double& x) {
  PTab* tab = nullptr;
  if (const ErrorCode code = LocateFitTab(fitTabName, tab)) return code;
  if (fitName.empty()) {
    int32_t input = 0;
    if (const ErrorCode code = TabInput(*tab, input)) return code;
    x = Tailrix().InputPtoX(input, p);
    return 0;
  }
  fitResult* fit = nullptr;
  if (const ErrorCode code = LocateFit(*tab, fitName, fit)) return code;
  x = fit->Dist().PToX(p);
  return 0;
}

// The reverse of GetPercentile, from a value to its probability, with the same choice between data
// and fit.
ErrorCode FitServer::GetTarget(const std::string& fitTabName, const std::string& fitName, double x, double& p) {
  PTab* tab = nullptr;
  if (const ErrorCode code = LocateFitTab(fitTabName, tab)) return code;
  if (fitName.empty()) {
    int32_t input = 0;
    if (const ErrorCode code = TabInput(*tab, input)) return code;
    p = Tailrix().InputXtoP(input, x, 0);
    return 0;
  }
  fitResult* fit = nullptr;
  if (const ErrorCode code = LocateFit(*tab, fitName, fit)) return code;
  p = fit->Dist().XToP(x);
  return 0;
}

// One whichStatistic selects the test value, the P-value text and the rank together, so the three
// belong to the same test.
ErrorCode FitServer::GetTestResults(const std::string& fitTabName, const std::string& fitName,
                                    int16_t whichStatistic, double& testValue, std::string& PValueString,
                                    int16_t& Rank) {
  fitResult* fit = nullptr;
  if (const ErrorCode code = LocateTabAndFit(fitTabName, fitName, fit)) return code;
  testValue = fit->testValue(whichStatistic);
  PValueString = fit->PValueString(whichStatistic, true);
  Rank = fit->Rank(whichStatistic);
  return 0;
}

ErrorCode FitServer::GetChiSqBinCount(const std::string& fitTabName, const std::string& fitName, int16_t& numBins) {
  fitResult* fit = nullptr;
  if (const ErrorCode code = LocateTabAndFit(fitTabName, fitName, fit)) return code;
  numBins = fit->ChiSqNumBins();
  return 0;
}

ErrorCode FitServer::GetChiSqBinInfo(const std::string& fitTabName, const std::string& fitName, int16_t whichBin,
                                     double& binMin, double& binMax, double& actual, double& theoretical) {
  fitResult* fit = nullptr;
  if (const ErrorCode code = LocateTabAndFit(fitTabName, fitName, fit)) return code;
  // The bin number is not checked here; the fit's own code for it is the answer.
  return fit->GetChiSqBinInfo(whichBin, binMin, binMax, actual, theoretical);
}

ErrorCode FitServer::GetCriticalValue(const std::string& fitTabName, const std::string& fitName,
                                      int16_t whichStatistic, double alpha, double& cValue) {
  fitResult* fit = nullptr;
  if (const ErrorCode code = LocateTabAndFit(fitTabName, fitName, fit)) return code;
  // The library works on its own handle of the fit's result, and its code is returned directly.
  return Tailrix().ResultGetCriticalValue(fit->fitResultPtr(), whichStatistic, alpha, 0, &cValue);
}

Variant FitServer::invoke(std::string_view member, vexa::automation::CallKind kind,
                          std::span<vexa::automation::Argument> args) {
  using S = FitServer;
  // Built on the first call and shared by all FitServer objects. That is why the entries receive
  // the server as a parameter and capture nothing: the table can outlive the object that first
  // used it.
  static const auto table =
      vexa::automation::MemberTable<S>()
          .method("GetFitTabNames",
                  [](S& s, Arguments& a) {
                    // The caller's text is read first so that, without a project, the same text is
                    // written back unchanged.
                    std::string names = a.out(0).toString();
                    const int32_t count = s.GetFitTabNames(names);
                    a.out(0) = Variant(names);
                    return Variant(count);
                  })
          .property("DefaultNewFitTabName", [](S& s, Arguments&) { return Variant(s.DefaultNewFitTabName()); })
          .method("FitFromExcel",
                  [](S& s, Arguments& a) {
                    // Positions count from 0, so 11 arguments are read as 0 to 10.
                    a.expectCount(11);
                    const auto range = a.object(1);
                    // Stays empty when no range object was passed, and SetLink then decides what
                    // an empty address means. Otherwise Excel's Address is asked for relative rows
                    // and columns, A1 style (1) and the external form, which names workbook and
                    // sheet, as in [Book1]Sheet1!A1:A10.
                    std::string address;
                    if (range)
                      address = vexa::automation::call(*range, "Address", {false, false, int32_t(1), true}).toString();
                    return Variant(s.FitFromExcel(a.text(0), address, a.int16(2), a.boolean(3), a.boolean(4),
                                                  a.boolean(5), a.int32(6), a.number(7), a.number(8), a.number(9),
                                                  a.boolean(10)));
                  })
          .method("Recalc",
                  [](S& s, Arguments& a) {
                    return Variant(s.Recalc(a.int32(0), a.int32(1), a.int32(2), a.number(3)));
                  })
          .method("DlgClosed",
                  [](S&, Arguments&) {
                    // Ends the wait in the same way as FitFromExcel does, for a dialog that closes
                    // without a fit having been asked for.
                    if (WinDistribution* window = WinDistribution::WaitingForNewFit()) window->AwaitNewFit(true);
                    return Variant(int16_t(0));
                  })
          .method("UpdateVexaFit", [](S& s, Arguments&) { return Variant(s.UpdateVexaFit()); })
          .method("UpdateVexaFitCompleted", [](S& s, Arguments&) { return Variant(s.UpdateVexaFitCompleted()); })
          .method("DeleteTab", [](S& s, Arguments& a) { return Variant(s.DeleteTab(a.text(0))); })
          .method("GetNumValidFits",
                  [](S& s, Arguments& a) {
                    int16_t count = 0;
                    const ErrorCode code = s.GetNumValidFits(a.text(0), count);
                    a.out(1) = Variant(count);
                    return Variant(code);
                  })
          .method("GetFunction",
                  [](S& s, Arguments& a) {
                    a.expectCount(5);
                    std::string function;
                    // The third argument is passed on as a Variant, not converted, because
                    // GetFunction tells a name from a rank by its type.
                    const ErrorCode code = s.GetFunction(a.text(0), a.int16(1), a.required(2), a.int16(3), function);
                    // Written even after a failure; the text is empty when the tab or the fit was
                    // not found.
                    a.out(4) = Variant(function);
                    return Variant(code);
                  })
          .method("GetStats",
                  [](S& s, Arguments& a) {
                    a.expectCount(12);
                    Stats stats;
                    const ErrorCode code = s.GetStats(a.text(0), a.text(1), stats);
                    // Leaves before any output is written, so the caller's variables keep their
                    // values after a failure.
                    if (code != 0) return Variant(code);
                    a.out(2) = Variant(stats.numData);
                    a.out(3) = Variant(stats.numErrs);
                    // The order is the caller's argument order: min lands in argument 4 (4 + 0)
                    // and mode in argument 11 (4 + 7), the last of the 12. Reordering this list
                    // would silently swap results.
                    const double values[] = {stats.min, stats.max,      stats.Mean,     stats.sd,
                                             stats.var, stats.Skewness, stats.Kurtosis, stats.mode};
                    for (std::size_t i = 0; i < std::size(values); ++i) a.out(4 + i) = Variant(values[i]);
                    return Variant(code);
                  })
          .method("GetPercentile",
                  [](S& s, Arguments& a) {
                    double x = 0;
                    const ErrorCode code = s.GetPercentile(a.text(0), a.text(1), a.number(2), x);
                    // The output is stored only on success, so a failed call does not overwrite
                    // the caller's value with 0.
                    if (code == 0) a.out(3) = Variant(x);
                    return Variant(code);
                  })
          .method("GetTarget",
                  [](S& s, Arguments& a) {
                    double p = 0;
                    const ErrorCode code = s.GetTarget(a.text(0), a.text(1), a.number(2), p);
                    if (code == 0) a.out(3) = Variant(p);
                    return Variant(code);
                  })
          .method("GetTestResults",
                  [](S& s, Arguments& a) {
                    a.expectCount(6);
                    double value = 0;
                    std::string pValue;
                    int16_t rank = 0;
                    const ErrorCode code = s.GetTestResults(a.text(0), a.text(1), a.int16(2), value, pValue, rank);
                    // The three outputs are written together or not at all.
                    if (code == 0) {
                      a.out(3) = Variant(value);
                      a.out(4) = Variant(pValue);
                      a.out(5) = Variant(rank);
                    }
                    return Variant(code);
                  })
          .method("GetChiSqBinCount",
                  [](S& s, Arguments& a) {
                    int16_t bins = 0;
                    const ErrorCode code = s.GetChiSqBinCount(a.text(0), a.text(1), bins);
                    if (code == 0) a.out(2) = Variant(bins);
                    return Variant(code);
                  })
          .method("GetChiSqBinInfo",
                  [](S& s, Arguments& a) {
                    a.expectCount(7);
                    double low = 0, high = 0, actual = 0, theoretical = 0;
                    const ErrorCode code =
                        s.GetChiSqBinInfo(a.text(0), a.text(1), a.int16(2), low, high, actual, theoretical);
                    // As with the other queries, the bin's four numbers go out only with code 0.
                    if (code == 0) {
                      a.out(3) = Variant(low);
                      a.out(4) = Variant(high);
                      a.out(5) = Variant(actual);
                      a.out(6) = Variant(theoretical);
                    }
                    return Variant(code);
                  })
          .method("GetCriticalValue", [](S& s, Arguments& a) {
            double value = 0;
            const ErrorCode code = s.GetCriticalValue(a.text(0), a.text(1), a.int16(2), a.number(3), value);
            if (code == 0) a.out(4) = Variant(value);
            return Variant(code);
          });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vxkmodel
