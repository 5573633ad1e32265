// The iteration loop of a run: for each iteration of a piece the user's macros, the engine's start and
// end of the iteration around a recalculation, the output collection, the handshakes with the results
// program (real-time redraw, convergence test) and the stop conditions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <vexa/win/clock.h>
#include <vexa/win/environment.h>
#include <vexa/win/key_state.h>
#include <vexa/win/message_box.h>
#include <vexa/win/named_event.h>

#include "accelerator_link.h"
#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "leading_convergence.h"
#include "local_strings.h"
#include "optimizer_link.h"
#include "output_collection.h"
#include "run_state.h"
#include "spreadsheet_calls.h"
#include "vxk/handshake_event.h"
#include "vxk/held_by_question.h"
#include "vxk/lifecycle.h"
#include "vxk/progress.h"
#include "vxk/series_statistics.h"

namespace kestra {
namespace {

using vexa::win::messageBox;
using vexa::win::tickCount;

// The longest the run stands still for one answer; after that it goes on without it.
constexpr uint32_t kHandshakeWaitMs = 10000;
// Least time between two halt questions, so that a refused halt is not asked about again at once.
constexpr uint32_t kHaltQuestionPauseMs = 1000;
constexpr uint32_t kStopAtomCheckMs = 500;
constexpr uint32_t kRealTimeReadEveryMs = 50;  // the results program answers on a 50 ms timer
// A wait for the results program's answer ends when the engine's handshake event says a word changed; it looks
// at the words again after this long anyway, in case a word changed without the event.
constexpr uint32_t kLookAgainMs = 10;
constexpr uint32_t kMessageBoxFlags = vexa::win::MB_TASKMODAL | vexa::win::MB_SETFOREGROUND;
// The convergence word's values: the run writes Requested, waits for Done, and puts Idle back
// itself.
constexpr int16_t kConvergenceIdle = 0;
constexpr int16_t kConvergenceRequested = 1;
constexpr int16_t kConvergenceDone = 2;
// The real-time word's values: the run writes Requested and waits for Redrawn. Paused makes the
// run ask for an update even when none is due by the frequency.
constexpr int16_t kRealTimeRedrawn = 1;
constexpr int16_t kRealTimePaused = 2;
constexpr int16_t kRealTimeRequested = 3;
// Passed in place of a new value, it reads a word without changing it.
constexpr int16_t kRead = -1;

int32_t Handle() { return Addin().engineHandle; }

// The engine's handshake event of this process's namespace; null when it cannot be opened.
vexa::win::NamedEvent* HandshakeEvent() {
  // One event for each namespace name, kept for the life of the process. A failed opening leaves a
  // null entry, so the next call tries again.
  static std::map<std::string, std::unique_ptr<vexa::win::NamedEvent>> events;
  auto& event = events[vexa::win::namespaceName()];
  if (!event) {
    try {
      event = std::make_unique<vexa::win::NamedEvent>(vxk::kHandshakeEventName);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return event.get();
}

// Waits until `answered` holds or 10 s have passed since `asked`: asleep until a handshake word changes.
template <typename Answered>
void AwaitAnswer(uint32_t asked, Answered answered) {
  vexa::win::NamedEvent* event = HandshakeEvent();
  for (;;) {
    // The count must be taken before the words are looked at. A change that falls between the look
    // and the wait then makes the count differ, and waitPast does not sleep through it.
    const uint32_t seen = event ? event->count() : 0;
    if (answered()) return;
    const uint32_t waited = tickCount() - asked;
    if (waited >= kHandshakeWaitMs) return;
    // The last wait is shortened to the time left: after 9995 ms it is 5 ms, not 10.
    const std::chrono::milliseconds wait(std::min(kHandshakeWaitMs - waited, kLookAgainMs));
    if (event)
      event->waitPast(seen, wait);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// While a question of the run is up the run stands.
vxk::HeldByQuestion<int16_t (*)(int16_t)> HoldRunForQuestion() {
  // The hold lasts as long as the returned object, so a caller must keep it in a variable while
  // its message box is up.
  return vxk::HeldByQuestion<int16_t (*)(int16_t)>(
      [](int16_t word) -> int16_t { return ENGINE(VXK4_RealTimeResultsState)(Handle(), word); });
}

// The name for a timing bit: the first of a list of CR-ended names for bit 1, the second for bit 2 ...
std::string MacroNameFor(int16_t timingBit, const std::string& names) {
  // A text without a CR is one name for every timing. Otherwise the bit is shifted down to 1,
  // passing one name per shift: bit 4 in "A\rB\rC\r" passes A and B and gives C. A list that is
  // too short gives an empty name.
  if (names.find('\r') == std::string::npos) return names;
  std::size_t start = 0;
  for (int bit = timingBit; bit > 1; bit >>= 1) {
    const std::size_t end = names.find('\r', start);
    if (end == std::string::npos) return {};
    start = end + 1;
  }
  const std::size_t end = names.find('\r', start);
  return names.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The output that first held an unusable value is shown and the user is asked whether to go on reporting.
void AskAboutOutputError() {
  RunState& run = Run();
  SetScreenUpdating(1);
  const OutputErrorReport& report = OutputError();
  XLOPER range{};
  // The report holds the address as text. It is evaluated first and then coerced to a full
  // reference, which brings the sheet id needed for the jump.
  CallExcel(xlfEvaluate, &range, 1, MakeTempString(report.text.c_str()));
  XLOPER reference{};
  if (CallExcel(xlCoerce, &reference, 2, &range, MakeTempInt(xltypeRef)) == xlretSuccess &&
      TypeOf(reference) == xltypeRef) {
    XLREF& area = reference.val.mref.lpmref->reftbl[0];
    const int columns = area.colLast - area.colFirst + 1;
    XLMREF cell;
    cell.count = 1;
    // The index counts the range's cells row by row. In B2:D5, three columns wide, index 4 is one
    // row down (4 / 3) and one column right (4 % 3): C3.
    cell.reftbl[0].rwFirst = cell.reftbl[0].rwLast = static_cast<uint16_t>(area.rwFirst + report.index / columns);
    cell.reftbl[0].colFirst = cell.reftbl[0].colLast = static_cast<uint8_t>(area.colFirst + report.index % columns);
    XLOPER target{};
    target.xltype = xltypeRef;
    target.val.mref.lpmref = &cell;
    target.val.mref.idSheet = reference.val.mref.idSheet;
    CallExcel(xlcFormulaGoto, nullptr, 1, &target);
  }
  FreeXloper(&reference);
  FreeXloper(&range);
  // The lambda's scope ends the hold as soon as the box is answered, before the answer is acted
  // on.
  const int answer = [] {
    const auto held = HoldRunForQuestion();
    return messageBox(LocalString(10), Addin().warningCaption, vexa::win::MB_YESNOCANCEL | kMessageBoxFlags);
  }();
  // Cancel ends the run and No stops further questions; Yes changes nothing, so the next unusable
  // value asks again.
  if (answer == vexa::win::IDCANCEL) run.userStopRequested = true;
  if (answer == vexa::win::IDNO) run.pauseOnError = 0;
  SetScreenUpdating(run.updateDisplay);
}

// Output values of the iteration into the engine; the status, after showing a failure (the message is
// made only then: this runs every iteration).
int16_t SaveIterationOutputs() {
  const RunState& run = Run();
  const char* step = "VXK4_SaveOutputRanges";
  int16_t status = run.vexa4Running ? CollectOutputsByBlock() : CollectOutputsByAddress();
  if (status == 0) {
    step = "SaveCellRefFunctionTargets";
    // Tried only after the output ranges succeeded, so `step` names the part that failed. In
    // worker mode no box appears and the status alone tells.
    status = CollectCellRefTargets();
  }
  if (status != 0 && !Addin().workerMode) {
    char text[64];
    std::snprintf(text, sizeof text, "%s rc: %d", step, status);
    messageBox(text, Addin().errorCaption, vexa::win::MB_ICONHAND | kMessageBoxFlags);
  }
  return status;
}

// The convergence test every N iterations.
void ConvergenceHandshake(int32_t convergenceFrequency, int32_t iterationsInPiece) {
  RunState& run = Run();
  if (!run.schedule || convergenceFrequency <= 0) return;
  // A run spread over workers is tested at each count due that its leading iterations have reached, whoever
  // ran them, up to this iteration.
  const int32_t own = run.numIterations * run.driverSimulation + run.driverIteration + 1;
  const bool due = run.accelerated
                       ? NextConvergenceTest(run.lastConvergenceCount, convergenceFrequency, run.numIterations) <= own
                       : (run.driverIteration + 1) % convergenceFrequency == 0;
  if (!due) return;
  int32_t leading = run.schedule->CountLeadingDoneIterations();
  // The schedule does not yet count the piece being run. When everything before the piece is done,
  // the piece's own iterations are added: a piece from 200 with 49 counted and one just finished
  // gives 250.
  if (leading == run.pieceFirst) leading = run.pieceFirst + iterationsInPiece + 1;
  if (run.accelerated) {
    TestLeadingIterations(std::min(leading, own), convergenceFrequency);
  } else if (leading > run.lastConvergenceCount) {
    RequestConvergenceTest(leading);
  }
}

}  // namespace

void RequestConvergenceTest(int32_t leading) {
  RunState& run = Run();
  // The count goes in before the request, so that whoever sees the request finds the count that
  // belongs to it.
  ENGINE(VXK4_SetNumLeadingItersDone)(Handle(), leading);
  ENGINE(VXK4_ConvergenceTestState)(Handle(), 1, kConvergenceRequested);
  AwaitAnswer(tickCount(), [&] {
    if (ENGINE(VXK4_ConvergenceTestState)(Handle(), 0, 0) == kConvergenceDone) return true;
    // A redraw that falls due during the wait is still requested. The condition may run many
    // times, so RequestRealTimeUpdate itself has to refuse a second request for the same
    // iteration.
    RequestRealTimeUpdate(run.driverIteration, tickCount());
    return false;
  });
  // Done also after a wait without an answer; the count then passes for tested and is not
  // requested again.
  ENGINE(VXK4_ConvergenceTestState)(Handle(), 1, kConvergenceIdle);
  run.lastConvergenceCount = leading;
}

int16_t RunUserMacro(int16_t timingBit, const std::string& names) {
  const std::string name = MacroNameFor(timingBit, names);
  int16_t status = ENGINE(VXK4_StartMacro)(Handle());
  if (status == 0) {
    XLOPER reference{};
    // The name is read as an R1C1 reference first and as an A1 reference second. If neither fits,
    // it is run by its name below, as a macro with a defined name is.
    CallExcel(xlfTextref, &reference, 1, MakeTempString(name.c_str()));
    if (TypeOf(reference) == xltypeErr) {
      FreeXloper(&reference);
      CallExcel(xlfTextref, &reference, 2, MakeTempString(name.c_str()), MakeTempBool(1));
    }
    XLOPER result{};
    if (TypeOf(reference) == xltypeRef || TypeOf(reference) == xltypeSRef) {
      CallExcel(xlcRun, &result, 1, &reference);
    } else if (CallExcel(xlcRun, &result, 1, MakeTempString(name.c_str())) != xlretSuccess ||
               TypeOf(result) == xltypeErr) {
      status = kStatusBadMacro;
    }
    FreeXloper(&result);
    FreeXloper(&reference);
    // Closes what VXK4_StartMacro opened; skipped when the macro could not be run.
    if (status == 0) status = ENGINE(VXK4_EndMacro)(Handle());
  }
  // A macro may have changed how Esc is treated, so interruption is switched off again after each
  // one, on failure too.
  CallExcel(xlfCancelKey, nullptr, 1, MakeTempBool(0));
  return status;
}

// Held while SendTreeMessage has the sampling type switched. The mutex is not recursive: code
// called from that message on the same thread must not take it.
std::mutex& SamplingTypeLock() {
  static std::mutex lock;
  return lock;
}

void SendTreeMessage(int16_t code) {
  if (!Run().treeMessagesDue) return;
  std::lock_guard held(SamplingTypeLock());
  const int16_t sampling = ENGINE(VXK4_GetSamplingType)(Handle());
  // Latin hypercube gives way to Monte Carlo for the length of the message only. The lock covers
  // the change and the return, so others who take it do not see the type in between.
  if (sampling == kSamplingLatinHypercube) ENGINE(VXK4_SetSamplingType)(Handle(), kSamplingMonteCarlo);
  // The macro's name is built once, not in the temporary pool for each of the two messages an iteration.
  static LastingText dendMessage("=[DEND.XLA]LinkedModel!DendMessage");
  static LastingText templateMessage("=[NEWDD.XLS]LinkedModel!DendMessage");
  XLOPER result{};
  CallExcel(xlUDF, &result, 2, (Run().treeTemplateOpen ? templateMessage : dendMessage).value(), MakeTempInt(code));
  FreeXloper(&result);
  ENGINE(VXK4_SetSamplingType)(Handle(), static_cast<uint16_t>(sampling));
}

void RequestRealTimeUpdate(int32_t iteration, uint32_t now) {
  RunState& run = Run();
  auto dueAt = [&](int32_t frequency) {
    // With a frequency of 10, iterations 9, 19 and 29 are due. The last test keeps an iteration
    // from being asked for twice, which the waiting loop of RequestConvergenceTest would otherwise
    // do.
    return frequency > 0 && (iteration + 1) % frequency == 0 && iteration != run.lastRealTimeRequestIteration;
  };
  // The frequency and the state sit behind the engine's named mutexes and change only when the user acts in
  // the results program: they are read when an update falls due by the frequency last read, and otherwise
  // every 50 ms, not every iteration.
  if (run.realTimeRead && !dueAt(run.realTimeFrequency) && now - run.realTimeReadAt < kRealTimeReadEveryMs) return;
  const int32_t frequency = ENGINE(VXK4_RealTimeResultsFreq)(Handle(), kRead);
  const int16_t state = ENGINE(VXK4_RealTimeResultsState)(Handle(), kRead);
  run.realTimeRead = true;
  run.realTimeFrequency = frequency;
  run.realTimeReadAt = now;
  // Judged again, as the frequency just read may differ from the one remembered.
  const bool due = dueAt(frequency);
  if (state != kRealTimePaused && !due) return;
  ENGINE(VXK4_RealTimeResultsState)(Handle(), kRealTimeRequested);
  AwaitAnswer(tickCount(), [&] {
    // A frequency turned to 0 also ends the wait, for then no redraw is to be expected.
    return ENGINE(VXK4_RealTimeResultsState)(Handle(), kRead) == kRealTimeRedrawn ||
           ENGINE(VXK4_RealTimeResultsFreq)(Handle(), kRead) <= 0;
  });
  run.lastRealTimeRequestIteration = iteration;
}

void PollProgressWindow(int32_t iterationsSoFar, uint32_t now) {
  RunState& run = Run();
  if (run.driverProgressWindow == 0 || now - run.lastHaltQuestion <= kHaltQuestionPauseMs) return;
  // The count starts at 1, hence the subtraction: with 1000 per simulation, 1000 is simulation 0,
  // iteration 1000, and 1001 is simulation 1, iteration 1.
  const int32_t simulation = (iterationsSoFar - 1) / run.numIterations;
  const int32_t iteration = (iterationsSoFar - 1) % run.numIterations + 1;
  // Zero means that nothing was asked for in the window; any other answer brings up the question,
  // with No as the default button.
  if (ENGINE(ZAZ4_Update)(Handle(), simulation, iteration) == 0) return;
  const char* question = LocalString(run.samplingType == kSamplingWhatIf ? 12 : 11);
  const auto held = HoldRunForQuestion();
  const int answer =
      messageBox(question, Addin().cancelText,
                 vexa::win::MB_YESNO | vexa::win::MB_ICONQUESTION | vexa::win::MB_DEFBUTTON2 | kMessageBoxFlags);
  if (answer == vexa::win::IDYES) run.userStopRequested = true;
  run.lastHaltQuestion = now;
}

}  // namespace kestra

using namespace kestra;

// Runs the iterations from `first` up to but not including `end`, counted across simulations: with
// 1000 per simulation, 1500 to 2500 is the second half of simulation 1 and the first half of
// simulation 2. Failures and stops leave the loops by break, so that the closing steps after them
// still run.
int16_t RunPieceOfSim(int32_t first, int32_t end) {
  RunState& run = Run();
  const int32_t handle = Handle();
  run.pieceFirst = run.pieceRunEnd = first;
  run.pieceEnd = end;
  run.realTimeRead = false;
  int16_t status = 0;
  int32_t iterationsInPiece = 0;
  bool displayTemporarilyOn = false;
  const int32_t total = run.numIterations * run.numSimulations;
  // Also guards the divisions below against a zero iteration count.
  if (run.numIterations <= 0 || first >= end) return 0;
  const int32_t firstSimulation = first / run.numIterations;
  const int32_t lastSimulation = (end - 1) / run.numIterations;
  const bool watchesScreen = !run.optimizerRun && !Addin().workerMode;
  AcceleratorLink* const accelerator = Accelerator();
  const bool worker = Addin().workerMode && accelerator;
  bool pieceDoneElsewhere = false;
  bool haltAtomSeen = false;
  uint32_t lastStopCheck = 0;
  uint32_t longestRecalcMs = 0;

  if (worker) {
    // A failure here may return directly, because sampling mode is not yet on and nothing has to
    // be undone.
    status = accelerator->TakePieceInputs(first, end);
    if (status != 0) return status;
  }
  // From here on no return may be added before the end, where the mode is switched off again.
  ENGINE(VXK4_SetSampleDuringSimulationMode)(handle, 1);
  ENGINE(VXK4_SetSimStats)(handle, firstSimulation, first % run.numIterations);
  auto stopAsked = [&] {
    return pieceDoneElsewhere || haltAtomSeen || run.userStopRequested || run.engineStopFlag != 0;
  };

  for (run.driverSimulation = firstSimulation; run.driverSimulation <= lastSimulation && status == 0;
       ++run.driverSimulation) {
    run.driverIteration = run.driverSimulation == firstSimulation ? first % run.numIterations : 0;
    // A piece that begins in the middle of a simulation skips the start: that belongs to the piece
    // holding iteration 0.
    if (run.driverIteration == 0) {
      if (run.macroTiming & kMacroBeforeSimulation) status = RunUserMacro(kMacroBeforeSimulation, run.macroNames);
      if (status == 0) status = ENGINE(VXK4_StartSim)(handle);
      if (status != 0) break;
    }
    for (; run.driverIteration < run.numIterations &&
           run.numIterations * run.driverSimulation + run.driverIteration < end;
         ++run.driverIteration) {
      // In a what-if run the multi-way runs come last: with 120 runs, 20 of them multi-way, the
      // window's texts change at iteration 100.
      if (run.samplingType == kSamplingWhatIf && run.driverProgressWindow != 0 &&
          run.driverIteration == run.varyRunCount - run.multiWayRunCount) {
        const std::string caption = LocalString(21), first = LocalString(39), second = LocalString(40);
        ENGINE(ZAZ4_SetWindowText)(handle, caption.c_str(), first.c_str(), second.c_str(), nullptr, nullptr);
      }
      if (run.macroTiming & kMacroBeforeRecalc) {
        status = RunUserMacro(kMacroBeforeRecalc, run.macroNames);
        if (status != 0) break;
      }
      status = ENGINE(VXK4_StartIter)(handle);
      if (status != 0) break;
      // Message 3 goes out between the engine's start and the recalculation, message 4 after the
      // engine's end, with treeCallAfterRecalc set only for that call.
      SendTreeMessage(3);
      const uint32_t recalcStart = worker ? tickCount() : 0;  // only a worker reports its longest recalculation
      if (CallExcel(xlcCalculateNow, nullptr, 0) != xlretSuccess) {
        status = kStatusCancelled;
        break;
      }
      if (worker) longestRecalcMs = std::max(longestRecalcMs, tickCount() - recalcStart);
      status = ENGINE(VXK4_EndIter)(handle);
      if (status != 0) break;
      run.treeCallAfterRecalc = true;
      SendTreeMessage(4);
      run.treeCallAfterRecalc = false;
      if (run.macroTiming & kMacroAfterRecalc) {
        status = RunUserMacro(kMacroAfterRecalc, run.macroNames);
        if (status != 0) break;
      }
      if (!run.optimizerRun) {
        status = SaveIterationOutputs();
        if (status != 0) break;
        if (OutputError().flag && run.pauseOnError) AskAboutOutputError();
      } else {
        // The optimizer link decides instead: the front end may stop the run, or its outcome is known.
        if (OptimizerHandOff(0)) run.userStopRequested = true;
        // Leaves before the iteration is counted, so pieceRunEnd does not include it.
        if (run.userStopRequested || OptimizerIterationStep()) break;
      }
      // One past the last finished iteration, so it stays right whichever way the loop is left.
      run.pieceRunEnd = run.numIterations * run.driverSimulation + run.driverIteration + 1;
      if (run.accelerated && accelerator)
        accelerator->CountOwnIterations(run.iterationsCompleted + iterationsInPiece + 1);
      const uint32_t now = tickCount();
      if (!Addin().workerMode) {
        // The schedule's count and this piece's are added; the cap keeps the window from showing
        // more than the total.
        const int32_t done = run.schedule ? run.schedule->IterationsDone() : 0;
        PollProgressWindow(std::min(done + iterationsInPiece + 1, total), now);
      }
      int32_t convergenceFrequency = 0;
      if (watchesScreen) {
        if (vexa::win::keyPressedSinceLastAsked(vexa::win::Key::NumLock)) {
          run.updateDisplay = run.updateDisplay ? 0 : 1;
          SetScreenUpdating(run.updateDisplay);
        }
        // A request for one look at the sheet: the flag is cleared, the screen stays on through
        // the handshakes below, and is then turned off again.
        if (ENGINE(VXK4_ScreenUpdateFlag)(handle, 0, 0) == 1) {
          ENGINE(VXK4_ScreenUpdateFlag)(handle, 1, 0);
          if (!GetScreenUpdating()) {
            SetScreenUpdating(1);
            displayTemporarilyOn = true;
          }
        }
        convergenceFrequency = ENGINE(VXK4_ConvergenceTestFreq)(handle, 0, 0);
      }
      ConvergenceHandshake(convergenceFrequency, iterationsInPiece);
      RequestRealTimeUpdate(run.driverIteration, now);
      if (displayTemporarilyOn) {
        SetScreenUpdating(0);
        displayTemporarilyOn = false;
      }
      // Read after the handshakes, so a stop set during them takes effect in this same iteration.
      if (watchesScreen) run.engineStopFlag = ENGINE(VXK4_StopSimulation)(handle, 0, 0);
      // Looked at only every half second, not in each iteration.
      if (worker && tickCount() - lastStopCheck > kStopAtomCheckMs) {
        lastStopCheck = tickCount();
        haltAtomSeen = accelerator->StopRequested();
      }
      if (run.accelerated && run.schedule && run.schedule->IsPieceDone(run.pieceFirst)) pieceDoneElsewhere = true;
      // Leaves before the iteration number moves on, so a stop in the last iteration does not pass
      // for a finished simulation below.
      if (stopAsked()) break;
      ++iterationsInPiece;
    }
    if (status != 0) break;
    // Only a simulation run through to its last iteration is ended and gets its macro; a piece
    // that ends earlier leaves that to the piece holding the rest.
    if (run.driverIteration == run.numIterations) {
      status = ENGINE(VXK4_EndSim)(handle);
      if (status == 0 && (run.macroTiming & kMacroAfterSimulation))
        status = RunUserMacro(kMacroAfterSimulation, run.macroNames);
    }
    if (stopAsked() || run.driverIteration < run.numIterations) break;
  }

  // Stands before the status is turned into a cancellation, so a worker told to stop still writes
  // the results it has.
  if (worker && status == 0) status = accelerator->WritePieceResults(first, end, longestRecalcMs);
  // A piece finished elsewhere or a stop from the engine leaves the status at 0: for the caller
  // these are no failures, and an engine stop shows in runStopped.
  if (haltAtomSeen || run.userStopRequested) status = kStatusCancelled;
  if (run.userStopRequested || run.engineStopFlag != 0) run.runStopped = true;
  ENGINE(VXK4_SetSampleDuringSimulationMode)(handle, 0);
  return status;
}
