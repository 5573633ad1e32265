// The add-in's life in the spreadsheet: load and unload of the library, xlAutoOpen and xlAutoClose.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <vexa/win/atoms.h>
#include <vexa/win/message_box.h>

#include "accelerator_link.h"
#include "addin_state.h"
#include "call_excel.h"
#include "communication_messages.h"
#include "dend_trees.h"
#include "engine_binding.h"
#include "exports.h"
#include "host_automation.h"
#include "job_slave_publication.h"
#include "local_strings.h"
#include "registration.h"
#include "spreadsheet_calls.h"
#include "statistics_cache.h"
#include "value_conversion.h"
#include "vxk/formula_parser.h"
#include "vxk/lifecycle.h"
#include "vxk/vxklib.h"
#include "window_hooks.h"

namespace kestra {
namespace {

// The text is formatted into a fixed buffer, so snprintf cuts a longer one instead of running past
// the end.
std::string Caption(uint16_t id) {
  char caption[4200];
  std::snprintf(caption, sizeof caption, "KESTRA32.XLL - %s", LocalString(id));
  return caption;
}

// GET.WORKSPACE(37): the local special characters, handed to the engine.
void ReadInternationalCharacters() {
  AddinState& addin = Addin();
  XLOPER result{};
  CallExcel(xlfGetWorkspace, &result, 1, MakeTempInt(37));
  // Any other answer, a failed call included, leaves the characters as they were. At zero, the
  // formula search falls back to a comma and a point.
  if (TypeOf(result) == xltypeMulti && result.val.array.rows * result.val.array.columns == 45) {
    // Item numbers count from 1, the array from 0. Only the first character of an item is used,
    // and an empty text gives zero.
    auto item = [&](int number) {
      char text[256] = "";
      XloperToCString(&result.val.array.lparray[number - 1], text, sizeof text);
      return text[0];
    };
    addin.listSeparator = item(5);
    addin.decimalSeparator = item(3);
    addin.arrayOpenBrace = item(12);
    addin.arrayCloseBrace = item(13);
    addin.arrayRowSeparator = item(15);
    addin.arrayColumnSeparator = item(14);
    const char alternate = item(16);
    // An array separator equal to the decimal separator would make array constants ambiguous. With
    // a decimal comma and a comma as item 14, the column separator becomes item 16 instead.
    if (addin.arrayRowSeparator == addin.decimalSeparator) addin.arrayRowSeparator = alternate;
    if (addin.arrayColumnSeparator == addin.decimalSeparator) addin.arrayColumnSeparator = alternate;
    const int16_t characters[6] = {addin.listSeparator,   addin.decimalSeparator,  addin.arrayOpenBrace,
                                   addin.arrayCloseBrace, addin.arrayRowSeparator, addin.arrayColumnSeparator};
    // The engine takes the characters by position, so their order in the array matters.
    ENGINE(VXK4_SetExcelSpecialCharacters)(addin.engineHandle, 6, characters);
  }
  FreeXloper(&result);
}

// The atom records the outcome, as "KESTRA.XLL ok" does after a good start.
void FailStartUp(const std::string& message) {
  vexa::win::messageBox(message, Addin().errorCaption, vexa::win::MB_OK | vexa::win::MB_ICONSTOP);
  vexa::win::globalAddAtom("KESTRA.XLL failed");
}

}  // namespace

// The state is a local static, built on first use, because the library's load routine may ask for
// it before other static objects of the library exist.
AddinState& Addin() {
  static AddinState state;
  return state;
}

// Runs before xlAutoOpen and calls neither spreadsheet nor engine. The job number read here fixes
// worker mode, on which hooks and host connection later depend.
void AddinProcessAttach() {
  AddinState& addin = Addin();
  const JobSlaveNumbers numbers = ReadAddinJobSlaveBlock();
  addin.jobId = numbers.jobId;
  addin.slaveNumber = numbers.slaveNumber;
  addin.workerMode = addin.jobId != 0;
  ResetTempXlMemory();
  RegisterCommunicationMessages();
  addin.productIndex = 0;
  addin.openingWorkbook = 0;
  // A fixed seed makes the sequence of rand the same in each session.
  std::srand(2);
  addin.errorCaption = Caption(1);
  addin.warningCaption = Caption(2);
  addin.cancelText = LocalString(3);
  Constants();
}

void AddinProcessDetach() { FreeStatisticsCache(StatisticsCache()); }

}  // namespace kestra

using namespace kestra;

// The library's load and unload stand for the DLL entry's process attach and detach.
__attribute__((constructor)) static void KestraAttach() { AddinProcessAttach(); }
__attribute__((destructor)) static void KestraDetach() { AddinProcessDetach(); }

int xlAutoOpen() {
  AddinState& addin = Addin();
  char libraryPath[kEngineTextBuffer] = "";
  char functionName[kEngineTextBuffer] = "";
  // The numbers are published for this process's engine alone: the engine loads of several worker
  // spreadsheets starting together overlap wholly, its libraries loaded before it.
  LoadEngineLibraryNeeds();
  LoadPublication publication(PublicationTarget::Engine);
  // When publishing fails, the load is skipped and its code falls through to the general message
  // below.
  int16_t code = publication.Begin({addin.jobId, addin.slaveNumber});
  if (code == 0) code = LoadEngineLibrary(libraryPath, functionName);
  publication.End();

  if (code != 0) {
    char message[4200];
    if (code == kEngineNotLoadable) {
      std::snprintf(message, sizeof message, LocalString(15), libraryPath);
    } else if (code == kEngineEntryMissing) {
      std::snprintf(message, sizeof message, LocalString(14), functionName, libraryPath);
    } else {
      std::snprintf(message, sizeof message, LocalString(15), "VXKLIB32.DLL");
    }
    FailStartUp(message);
    // Set after a failed start too: without it xlAutoClose would return at once and skip its
    // clean-up.
    addin.addinOpened = true;
    return 1;
  }

  RegisterAddinFunctions();
  int32_t handle = 0;
  // Zero means there is no handle yet, so one is made and given its sampling type and seed. An
  // existing handle is kept with its settings.
  if (ENGINE(VXK4_GetHandle)(&handle) == 0) {
    handle = ENGINE(VXK4_Init)(-1);
    ENGINE(VXK4_SetSamplingType)(handle, 1);
    ENGINE(VXK4_SetSeed)(handle, 1, 1);
  }
  addin.engineHandle = handle;
  ENGINE(VXK4_AddinLoaded)(handle, 1, 1);
  ReadInternationalCharacters();
  if (!addin.workerMode) InstallHooks();
  vexa::win::globalAddAtom("KESTRA.XLL ok");
  addin.excelVersion = GetExcelVersion();
  // The user's setting is read first, so that the exact value can be put back once a worker has
  // connected to its host.
  const int16_t screenUpdating = GetScreenUpdating();
  SetScreenUpdating(0);
  if (addin.workerMode) ConnectHostExcel();
  SetScreenUpdating(screenUpdating);
  addin.addinOpened = true;
  return 1;
}

// Undoes xlAutoOpen, engine calls before the unload, since the engine's entries are gone after it.
// A second close finds addinOpened false and does nothing.
int xlAutoClose() {
  AddinState& addin = Addin();
  if (!addin.addinOpened) return 1;
  // The threads that end the last run's worker hosts run this library's code.
  if (Accelerator()) Accelerator()->WaitForWorkerHosts();
  FreeDendWorkbookTrees();
  // After a failed start nothing was registered, hooked or attached, and no engine slot may be called.
  if (EngineBound()) {
    UnregisterAddinFunctions();
    if (!addin.workerMode) RemoveHooks();
    ENGINE(VXK4_Free)(addin.engineHandle);
  }
  UnloadEngineLibrary();
  addin.engineHandle = 0;
  addin.addinOpened = false;
  return 1;
}

int xlAutoAdd() { return 1; }
int xlAutoRemove() { return 1; }
