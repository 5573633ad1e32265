/*
 * Runs the simulations by which an optimization tries its candidates, and decides when one can
 * stop early. VexaOptRunSetup loads the library and reads the target cell, VexaOptAddConstraint
 * appends constraints, VexaOptRun simulates one candidate, and VexaOptRunCleanup releases it all.
 * OptimizerIterationStep updates the records from their cells and answers whether the run can end,
 * while OptimizerHandOff lets a macro take control from time to time. They share the one LinkState
 * of Link() and two kept copies of the statistics cache.
 */
#include "optimizer_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <vexa/win/clock.h>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "hidden_statistics_sheet.h"
#include "optimizer_binding.h"
#include "run_state.h"
#include "spreadsheet_calls.h"
#include "statistics_cache.h"
#include "value_conversion.h"
#include "vxk/correlation.h"
#include "vxk/lifecycle.h"
#include "workbook_scan.h"

namespace kestra {
namespace {

// Marks "no value". It lies beyond kClamp, so a clamped total can never be mistaken for it.
constexpr double kNoValue = 1.1e308;
constexpr double kClamp = 1e300;
constexpr int32_t kHistoryLength = 1000;
constexpr int32_t kHistoryBlock = 25;
constexpr int16_t kStatusNoCell = 52;
constexpr int16_t kStatusNotLoaded = 53;
constexpr int16_t kTested = 0;
constexpr int16_t kPenalty = 1;
constexpr int16_t kEveryIteration = 0;
// VexaOptRun copies kViolated and kMet into its results as 0 and 1, so these numbers are part of
// the interface.
enum State : int16_t { kViolated = 0, kMet = 1, kUndecided = 2 };

// One block of 25 iterations of earlier candidates: their values and whether the record ended met.
struct HistorySlot {
  int32_t ring = 0;
  // A value waits here until the run ends, because only then is it known whether its record ended
  // met.
  bool pending = false;
  std::vector<double> values;
  std::vector<uint8_t> outcomes;
  double pendingValue = 0;
  // Fills up to 1000 entries, then overwrites the oldest: `ring` moves along while the vectors
  // grow and is back at 0 when they are full. Both vectors always change together, so one index
  // fits both.
  void store(double value, uint8_t outcome) {
    if (static_cast<int32_t>(values.size()) < kHistoryLength) {
      values.push_back(value);
      outcomes.push_back(outcome);
    } else {
      values[ring] = value;
      outcomes[ring] = outcome;
    }
    ring = (ring + 1) % kHistoryLength;
  }
};

// One watched cell, the target or a constraint, with its state in the current run and the history
// of earlier runs.
struct OptimizerRecord {
  XLOPER reference{};
  double value = kNoValue;
  std::vector<HistorySlot> history;
  int16_t kind = kTested;
  int16_t evaluation = 1;
  bool converged = false;
  int16_t state = kUndecided;
  double previous = kNoValue;
  bool hasValue = false;

  // Prepares for the next run and keeps the reference and the history. A penalty counts as
  // converged from the start, so it does not hold up a run that waits for all constraints.
  void reset() {
    converged = kind == kPenalty;
    value = previous = kNoValue;
    state = kUndecided;
    hasValue = false;
  }
};

struct LinkState {
  OptimizerRecord target;
  std::vector<OptimizerRecord> constraints;
  GxPopulationHandle population = 0;
  int16_t goal = GX_MINIMIZE;
  double closest = 0;
  double best = kNoValue;
  int16_t mode = 0;
  int32_t maximum = 0;
  int32_t budget = 0;
  int32_t lastBudget = 0;
  // -1 means that no run has been counted yet, and NextBudget then begins with its starting value.
  int32_t lastUsed = -1;
  int32_t runCounter = -1;
  double tolerance = 0;
  double decision = 0.95;
  bool setUp = false;
  bool genivoOpen = false;
  uint32_t handOffTime = 0;
  bool handedOff = false;
};

LinkState& Link() {
  static LinkState state;
  return state;
}

GrowableArray& SavedStatisticsCache() {
  static GrowableArray cache{};
  return cache;
}

GrowableArray& BestStatisticsCache() {
  static GrowableArray cache{};
  return cache;
}

// The target is freed before the copy, so the two must not be the same array.
void CopyCache(GrowableArray& target, const GrowableArray& source) {
  FreeStatisticsCache(target);
  CopyStatisticsCache(target, source);
}

int32_t EngineHandle() { return Addin().engineHandle; }

// Type 0 means that nothing is held. The record is zeroed after the release, so releasing it twice
// does no harm.
void ReleaseReference(OptimizerRecord& record) {
  if (record.reference.xltype != 0) FreeXloper(&record.reference);
  record.reference = {};
}

// Turns the text into a reference and coerces that to xltypeRef, the form that names its sheet, so
// the cell can be read whichever sheet is active. On success the record owns the coerced reference
// until ReleaseReference; on failure its reference stays as it was.
int16_t ParseOptimizerRecord(OptimizerRecord& record, const char* text, int16_t kind, int16_t evaluation) {
  record.kind = kind;
  record.evaluation = evaluation;
  record.reset();
  XLOPER reference{};
  CallExcel(xlfTextref, &reference, 2, MakeTempString(text ? text : ""), MakeTempBool(1));
  XLOPER coerced{};
  const bool ok = CallExcel(xlCoerce, &coerced, 2, &reference, MakeTempInt(xltypeRef)) == xlretSuccess &&
                  (coerced.xltype & ~(xlbitXLFree | xlbitDLLFree)) == xltypeRef;
  FreeXloper(&reference);
  if (!ok) {
    FreeXloper(&coerced);
    return kStatusNoCell;
  }
  record.reference = coerced;
  return 0;
}

double Clamp(double x) { return std::clamp(x, -kClamp, kClamp); }

// A constraint takes the cell's number as it is. The target is turned into its distance from the
// best result, so that for both a value of 0 or less means met. Constraints have to be updated
// first, because the target adds the penalties found in them.
void UpdateRecordValue(OptimizerRecord& record, bool isTarget) {
  LinkState& link = Link();
  XLOPER number{};
  // A cell without a number gives kNoValue, but hasValue keeps telling whether an earlier
  // iteration of the run had one.
  if (CallExcel(xlCoerce, &number, 2, &record.reference, MakeTempInt(xltypeNum)) != xlretSuccess ||
      (number.xltype & ~(xlbitXLFree | xlbitDLLFree)) != xltypeNum) {
    FreeXloper(&number);
    record.value = kNoValue;
    return;
  }
  const double x = number.val.num;
  FreeXloper(&number);
  record.hasValue = true;
  if (!isTarget) {
    record.value = x;
    return;
  }
  // A penalty without a value weighs 1e300. Clamping each term and the sum keeps the total finite.
  double penalty = 0;
  for (const OptimizerRecord& constraint : link.constraints)
    if (constraint.kind == kPenalty)
      penalty = Clamp(penalty + Clamp(constraint.value == kNoValue ? kClamp : constraint.value));
  // The penalty has to worsen the result, so its sign follows the goal: it is subtracted when
  // maximizing, and for the closest goal when x already lies below the wanted value.
  if (link.goal == GX_MAXIMIZE || (link.goal == GX_CLOSEST && x < link.closest)) penalty = -penalty;
  const double total = Clamp(x + penalty);
  // Minimizing with best 100, a total of 90 gives -10, an improvement; maximizing, it gives 10.
  // For closest to 50 with best 53, a total of 49 gives 1 - 3 = -2. Without a best the total
  // itself is kept.
  if (link.best == kNoValue)
    record.value = total;
  else if (link.goal == GX_MINIMIZE)
    record.value = total - link.best;
  else if (link.goal == GX_MAXIMIZE)
    record.value = link.best - total;
  else
    record.value = std::fabs(total - link.closest) - std::fabs(link.best - link.closest);
}

// Compares the value with that of the previous check, relative to the larger of the two. With
// tolerance 0.01, going from 100 to 100.5 gives about 0.005 and converges. The first check has
// nothing to compare and converges only a record that never had a value. Once set, `converged`
// holds until reset().
void CheckRecordConvergence(OptimizerRecord& record) {
  if (record.previous == kNoValue) {
    if (!record.hasValue) record.converged = true;
    record.previous = record.value;
    return;
  }
  const double d = std::fabs(record.previous - record.value);
  const double m = std::max(std::fabs(record.previous), std::fabs(record.value));
  if (d == 0 || (m != 0 && d / m < Link().tolerance)) record.converged = true;
  record.previous = record.value;
}

// The share of earlier candidates near this value that ended met decides the record early.
void Predict(OptimizerRecord& record, const HistorySlot& slot) {
  // Ten equal bins span the stored values: from 0 to 50 the width is 5, and 12 falls into bin 2.
  // Values outside go to the end bins. The slot must not be empty, as the extremes are
  // dereferenced; StepRecord checks that.
  const auto [low, high] = std::minmax_element(slot.values.begin(), slot.values.end());
  double width = (*high - *low) * 0.1;
  // All stored values are equal; a width of 0 would divide by zero.
  if (width == 0) width = 1;
  auto bin = [&](double x) { return static_cast<int>(std::clamp((x - *low) / width, 0.0, 9.0)); };
  int count[10] = {}, met[10] = {};
  for (std::size_t i = 0; i < slot.values.size(); ++i) {
    ++count[bin(slot.values[i])];
    met[bin(slot.values[i])] += slot.outcomes[i] == 1;
  }
  const int b = bin(record.value);
  double f = count[b] > 0 ? static_cast<double>(met[b]) / count[b] : 0.5;
  // Pulls the share towards 0.5, the more so the fewer candidates the bin holds. With 5 of 5 met
  // it is 0.9, with 20 of 20 it is 0.975, so at a decision level of 0.95 only the second decides.
  // An empty bin stays at 0.5.
  f += (0.5 - f) / std::max(count[b], 1);
  const double q = Link().decision;
  if (f <= 1 - q)
    record.state = kViolated;
  else if (f >= q)
    record.state = kMet;
}

// Brings one record up to iteration c, counted from 0: value, convergence if due, state, and in
// mode 2 the history at the end of a 25-iteration block.
void StepRecord(OptimizerRecord& record, bool isTarget, int32_t c, bool every100, bool every25) {
  LinkState& link = Link();
  UpdateRecordValue(record, isTarget);
  if (every100 && record.kind == kTested) CheckRecordConvergence(record);
  // A cell that has shown no number in the whole run counts as met; one that had a number and lost
  // it does not.
  bool ok = (record.value != kNoValue && record.value <= 0) || (record.value == kNoValue && !record.hasValue);
  // Without a best result there is nothing to fall short of, so the target passes.
  if (isTarget && link.best == kNoValue) ok = true;
  record.state = record.converged ? (ok ? kMet : kViolated) : kUndecided;
  // Such a constraint is violated by a single iteration and does not wait for convergence.
  if (record.evaluation == kEveryIteration && !ok) record.state = kViolated;
  if (link.mode == 2 && record.kind == kTested && every25 && record.value != kNoValue) {
    // Iteration 24 closes block 0 and iteration 49 block 1, so a value is compared only with those
    // other candidates had after the same number of iterations.
    const std::size_t s = static_cast<std::size_t>(c / kHistoryBlock);
    if (record.history.size() <= s) record.history.resize(s + 1);
    HistorySlot& slot = record.history[s];
    // Prediction is only for records still open: not converged, not already failed in an
    // iteration, and for the target only when there is a best to compare with.
    if (!record.converged && (record.evaluation == 1 || record.state != kViolated) &&
        (!isTarget || link.best != kNoValue) && !slot.values.empty())
      Predict(record, slot);
    // Parked after the prediction, so a candidate has no vote on itself; VexaOptRun files it after
    // the run.
    slot.pendingValue = record.value;
    slot.pending = true;
  }
}

// Turns the stop setting into a relative tolerance on a logarithmic scale: 1 gives 1e-9, 10 gives
// 1e-5, 50.5 about 0.0032, and 100 gives 1e6, which any two values pass.
double ConvergenceTolerance(double p) {
  double e;
  if (p <= 10)
    e = 4 * (p - 1) / 9 - 9;
  else if (p <= 90)
    e = 5 * (p - 10) / 81 - 5;
  else
    e = 6 * (p - 91) / 9;
  return std::pow(10.0, e);
}

// Falls from 1 at setting 1 through 0.95 at 50.5 to 0.5 at 100, so a higher setting lets Predict
// decide on weaker evidence.
double DecisionProbability(double p) {
  const double l = std::log2(0.95);
  const double v = p <= 50.5 ? (p - 1) / 49.5 * l : l - (p - 50.5) / 49.5 * (1 + l);
  return std::pow(2.0, v);
}

// Follows the length of the last counted run: after a budget of 500, a run of 300 iterations gives
// 450 and one of 800 gives 550. The first is 500 at most, and an exact hit keeps the budget. Mode
// 0 takes the given count unchanged.
int32_t NextBudget(int32_t iterations) {
  LinkState& link = Link();
  if (link.mode == 0) return iterations;
  int32_t budget = link.budget;
  if (link.lastUsed == -1)
    budget = std::min(link.maximum, 500);
  else if (link.lastUsed < link.lastBudget)
    budget = link.lastBudget * 9 / 10;
  else if (link.lastUsed > link.lastBudget)
    budget = std::max(link.lastBudget * 11 / 10, link.lastBudget + 1);
  return std::clamp(budget, 1, link.maximum);
}

void GiveControl() {
  LinkState& link = Link();
  char macro[64];
  std::snprintf(macro, sizeof macro, "[%s]VexaOpt!VexaOptGiveVBAControl",
                link.genivoOpen ? "genivo.xls" : "vexaopt.xla");
  // The iteration counts from 0, hence the 1; the cap keeps a finished run from reporting one more
  // than the maximum.
  const int32_t reached = std::min(link.maximum, Run().driverIteration + 1);
  XLOPER answer{};
  CallExcel(xlUDF, &answer, 2, MakeTempString(macro), MakeTempNumber(reached));
  const int16_t code = XloperToShort(&answer);
  FreeXloper(&answer);
  // Taken after the macro returns, so the time spent in it does not count towards the next
  // hand-off.
  link.handOffTime = vexa::win::tickCount();
  link.handedOff = true;
  if (code != 0) Run().userStopRequested = true;
}

}  // namespace

// Phase 1 starts the clock for a run, -1 ends it, and any other value hands over when more than
// 1000 ticks have passed. True means that the run is to stop at the user's wish.
bool OptimizerHandOff(int phase) {
  LinkState& link = Link();
  if (phase == 1) {
    link.genivoOpen = GetDocumentType("GENIVO.XLS") > 0;
    link.handOffTime = vexa::win::tickCount();
    link.handedOff = false;
    return false;
  }
  if (phase == -1) {
    // The closing report comes only after an earlier one, so a run too short for a hand-off does
    // not call the macro at all.
    if (link.handedOff) GiveControl();
    return false;
  }
  if (vexa::win::tickCount() - link.handOffTime <= 1000) return false;
  GiveControl();
  return Run().userStopRequested;
}

// True ends the run. Modes 1 and 2 check for convergence after every 100 iterations; mode 2 can
// also decide by prediction after every 25.
bool OptimizerIterationStep() {
  LinkState& link = Link();
  const int32_t c = Run().driverIteration;
  const bool every100 = link.mode >= 1 && (c + 1) % 100 == 0;
  const bool every25 = (c + 1) % kHistoryBlock == 0;
  // Constraints go first, because the target's value includes the penalties just read.
  for (OptimizerRecord& constraint : link.constraints) StepRecord(constraint, false, c, every100, every25);
  StepRecord(link.target, true, c, every100, every25);
  // Holds in all modes and at any iteration, not just at the checkpoints below.
  for (const OptimizerRecord& constraint : link.constraints)
    if (constraint.kind == kTested && constraint.evaluation == kEveryIteration && constraint.state == kViolated)
      return true;
  if (!every100 && !(link.mode == 2 && every25)) return false;
  if (link.mode == 0) return false;
  if (link.mode == 1) {
    // Mode 1 does not stop for a violated state; it waits until the target and all constraints
    // have converged.
    bool all = link.target.converged;
    for (const OptimizerRecord& constraint : link.constraints) all &= constraint.converged;
    return all;
  }
  // Mode 2 ends at once when a tested constraint or the target is violated. Otherwise no tested
  // constraint may be undecided and the target must really have converged: a target merely
  // predicted as met goes on, as its value is still moving.
  bool undecided = false;
  for (const OptimizerRecord& constraint : link.constraints) {
    if (constraint.kind != kTested) continue;
    if (constraint.state == kViolated) return true;
    undecided |= constraint.state == kUndecided;
  }
  if (link.target.state == kViolated) return true;
  return link.target.converged && !undecided;
}

}  // namespace kestra

using namespace kestra;

int32_t VexaOptRunSetup(uint32_t population, const char* targetText) {
  LinkState& link = Link();
  link.population = population;
  link.setUp = true;
  auto fail = [&](int32_t code) {
    link.setUp = false;
    return code;
  };
  // Comes first, since the GX calls below need bound slots.
  if (LoadOptimizerLibrary(nullptr, 1, 0) != 0) return fail(kStatusNotLoaded);
  link.goal = GX(GxPopGetMinMaxClosest)(population, &link.closest);
  if (link.goal < 0) return fail(1);
  GX(GxPopSetDuplicateOrganismsMode)(population, 0);
  // Parsing overwrites the reference without freeing it, so one left from an earlier set-up is
  // released here.
  ReleaseReference(link.target);
  if (int16_t code = ParseOptimizerRecord(link.target, targetText, kTested, 1)) return fail(code);
  // Kept so that the clean-up can put back the statistics from before the optimization.
  CopyCache(SavedStatisticsCache(), StatisticsCache());
  ENGINE(VXK4_SetVexaOptimizerRunning)(EngineHandle(), 1);
  SetScanForSetup(true);
  // A failure from here on leaves the library loaded and the engine's optimizer flag set;
  // VexaOptRunCleanup undoes both.
  int16_t status = VexaFindFuncs();
  SetScanForSetup(false);
  if (status == 0) status = VexaStringSubst(3);
  link.setUp = false;
  link.lastUsed = -1;
  link.runCounter = -1;
  return status;
}

int16_t VexaOptAddConstraint(const char* referenceText, int32_t kind, int32_t evaluation) {
  OptimizerRecord record;
  if (int16_t code =
          ParseOptimizerRecord(record, referenceText, static_cast<int16_t>(kind), static_cast<int16_t>(evaluation)))
    return code;
  // The record has no destructor, so this copy takes over the reference, and the clean-up frees it
  // from the list.
  Link().constraints.push_back(record);
  return 0;
}

int16_t VexaOptRun(int32_t iterations, int32_t macroTiming, char* macroNames, int32_t samplingType, int16_t seed,
                   int16_t mode, double stopSetting, double* results, int32_t* iterationsRun) {
  LinkState& link = Link();
  ++link.runCounter;
  OptimizerHandOff(1);
  // Outside mode 0 the number is only a ceiling, and OptimizerIterationStep is what ends the run.
  link.maximum = mode == 0 ? iterations : 1000000;
  link.target.reset();
  for (OptimizerRecord& constraint : link.constraints) constraint.reset();
  link.mode = mode;
  // About one mode 2 run in ten goes the mode 1 way: it lasts until convergence, without
  // prediction and without adding to the history.
  if (mode == 2 && std::rand() % 10 == 0) link.mode = 1;
  // 0 selects the middle setting, a tolerance of about 0.0032 and a decision level of 0.95.
  const double p = stopSetting == 0 ? 50.5 : stopSetting;
  if (link.mode >= 1) link.tolerance = ConvergenceTolerance(p);
  if (link.mode == 2) link.decision = DecisionProbability(p);
  double best = 0;
  int16_t flag = -1;
  // Without a set-up there is no library to ask.
  const bool read = OptimizerBound() && GX(GxOrgGetResult)(link.population, 1, &best, nullptr, nullptr, &flag) == 0;
  link.best = read && flag == 0 ? best : kNoValue;
  link.budget = NextBudget(iterations);
  ENGINE(VXK4_FreeDepcMemory)(EngineHandle(), 1);
  // A seed of 0 or less is replaced by one from the engine; a negative one is also reported
  // separately.
  const int32_t runSeed = seed >= 1 ? seed : ENGINE(VXK4_RandomSeed)();
  const int16_t negativeSeed = seed < 0 ? 1 : 0;
  int16_t status = RunWholeSimulation(1, link.maximum, static_cast<int16_t>(macroTiming), macroNames, 0, 0, 0, runSeed,
                                      negativeSeed, static_cast<int16_t>(samplingType), 0, 1);
  std::vector<OptimizerRecord*> records;
  for (OptimizerRecord& constraint : link.constraints) records.push_back(&constraint);
  // The target goes last, so i matches the order in which constraints were added, and the target
  // gets no entry in results.
  records.push_back(&link.target);
  for (std::size_t i = 0; i < records.size(); ++i) {
    OptimizerRecord& record = *records[i];
    for (HistorySlot& slot : record.history) {
      if (!slot.pending) continue;
      // Only a converged record has a final outcome worth learning from; a value from a run cut
      // short is dropped.
      if (record.kind == kTested && record.converged) slot.store(slot.pendingValue, record.state == kMet);
      slot.pending = false;
    }
    if (i + 1 == records.size() || !results) continue;
    // A penalty returns its value, a tested constraint 1 or 0. One still undecided is judged by
    // its last value.
    if (record.kind == kPenalty)
      results[i] = record.value;
    else if (record.state == kUndecided)
      results[i] = record.value <= 0 ? 1 : 0;
    else
      results[i] = record.state;
  }
  const int32_t counter = Run().driverIteration;
  // A full run leaves the counter at `iterations`, while a stopped one leaves it on the 0-based
  // iteration it was in: stopped at 99 means 100 were run.
  const int32_t run = counter + (counter == iterations ? 0 : 1);
  if (status == 0 || status == kStatusCancelled) {
    // A run stopped by the user says nothing about the length needed, so lastUsed and lastBudget
    // stay untouched.
    if (Run().userStopRequested) {
      status = kStatusCancelled;
    } else {
      link.lastUsed = run;
      link.lastBudget = link.budget;
    }
    if (iterationsRun) *iterationsRun = run;
  }
  OptimizerHandOff(-1);
  return status;
}

void VexaOptNewBestJustFound() { CopyCache(BestStatisticsCache(), StatisticsCache()); }

void VexaOptRestoreVexaInfoFunctionValues(int16_t which) {
  CopyCache(StatisticsCache(), which == 0 ? SavedStatisticsCache() : BestStatisticsCache());
}

int16_t VexaOptRunCleanup(int16_t which) {
  LinkState& link = Link();
  // 0 brings back the statistics from before the optimization, 1 those of the best candidate;
  // other values keep the current ones. This precedes the writing, so the hidden sheets get the
  // chosen set.
  if (which == 0 || which == 1) VexaOptRestoreVexaInfoFunctionValues(which);
  WriteStatisticsToHiddenSheets(StatisticsCache());
  DataSourceMode() = kSourceHiddenSheetOnly;
  // References are freed before the list is cleared, as the records do not free them themselves.
  for (OptimizerRecord& constraint : link.constraints) ReleaseReference(constraint);
  ReleaseReference(link.target);
  link.constraints.clear();
  // The target record outlives the optimization, so its history is emptied here; that of the
  // constraints went with them.
  link.target.history.clear();
  link.runCounter = -1;
  // The status is returned only at the end, so the engine flag, its memory and the library are
  // dealt with even when this fails.
  const int16_t status = VexaStringSubst(4);
  ENGINE(VXK4_SetVexaOptimizerRunning)(EngineHandle(), 0);
  ENGINE(VXK4_FreeDepcMemory)(EngineHandle(), 0);
  UnloadOptimizerLibrary();
  return status;
}
