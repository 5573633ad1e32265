// The fitting link between fitted distributions in cells and the model program: FitLink tells the main
// add-in workbook when a fit's data change, VexaFindAndUpdateVexaFits lets the model program rewrite every
// fitted distribution, and KestraPutDataInRange writes data with the engine's markers into a range.
#include <strings.h>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <vexa/win/clock.h>
#include <vexa/win/message_box.h>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "fitting_link.h"
#include "sampled_formulas.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"
#include "vxk/correlation.h"
#include "vxk/formula_parser.h"
#include "vxk/lifecycle.h"
#include "vxk/value_markers.h"
#include "workbook_scan.h"

namespace kestra {
namespace {

// Size of the buffers for one text: a formula read back from a cell, or one cell value turned to
// text.
constexpr std::size_t kTextSize = 1100;
constexpr std::size_t kLongestFormula = 1024;
constexpr int16_t kManualCalculation = 3;
constexpr int16_t kCancelled = 44;
constexpr int16_t kWrongSize = 5;
constexpr uint32_t kDistributionToken = 512;
constexpr uint32_t kMessageFlags = vexa::win::MB_ICONHAND | vexa::win::MB_TASKMODAL | vexa::win::MB_SETFOREGROUND;
constexpr std::string_view kFit = "VexaFit";
// Exactly as long as kFit, so exchanging one for the other moves no position in the formula; the
// last letter differs, so a search for kFit does not find a marked name again.
constexpr std::string_view kFitMarked = "VexaFi_";

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from) {
  for (std::size_t at = from; at + what.size() <= text.size(); ++at)
    if (strncasecmp(text.data() + at, what.data(), what.size()) == 0) return at;
  return std::string::npos;
}

// State shared by the callback's runs within one scan; VexaFindAndUpdateVexaFits resets it before
// the scan. `manual` means calculation needs no more switching, because it was manual at the start
// or an earlier changed cell switched it.
struct UpdateCounters {
  long found = 0;
  long updated = 0;
  uint32_t lastProgress = 0;
  bool manual = false;
};
UpdateCounters counters;

// "s" when the product's workbook is open as an .xls file, "a" (the add-in workbook) otherwise.
char WorkbookKind(const char* word) {
  char kind = 'a';
  const std::string xls = std::string(word) + ".xls";
  // The result of the -1 call bounds the loop, each index is selected before its name is read, and
  // the -2 call comes last whether or not a match was found.
  const int32_t documents = DocumentListItem(-1, 0);
  for (int16_t i = 0; i < documents && kind == 'a'; ++i) {
    DocumentListItem(i, 0);
    if (strcasecmp(DocumentListName(0), xls.c_str()) == 0) kind = 's';
  }
  DocumentListItem(-2, 0);
  return kind;
}

void ShowStopMessage(const std::string& text) { vexa::win::messageBox(text, "KESTRA32.XLL", kMessageFlags); }

// Every occurrence of `from` (without regard to case) replaced by `to`.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so the loop ends even when `to` itself contains
  // `from`.
  for (std::size_t at = 0; (at = FindNoCase(text, from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// The distribution call that carries the occurrence at `at`: the last distribution token that starts at or
// before it. False when no call encloses it.
bool EnclosingCall(const ParsedFormula* parsed, std::size_t at, TokenPosition& call) {
  const int32_t count = ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, kDistributionToken, nullptr);
  std::vector<TokenPosition> positions(static_cast<std::size_t>(count > 0 ? count : 0));
  if (count > 0) ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, kDistributionToken, positions.data());
  bool found = false;
  for (const TokenPosition& p : positions)
    if (p.start >= 0 && static_cast<std::size_t>(p.start) <= at) {
      call = p;
      found = true;
    }
  // `end` is one past the call's last character: with start 1 and end 12 an occurrence at 11 lies
  // inside, one at 12 does not.
  return found && static_cast<std::size_t>(call.end) > at;
}

// Lets the model program rewrite the call through the main add-in workbook's macro; 0 or 44.
int16_t RefitCall(const std::string& cell, std::string& call) {
  std::string cellText = cell;
  // The macro gets no arguments: the cell and the call's text are left in the engine here, the
  // macro runs, and mode 1 fetches the text afterwards. These three steps must keep their order.
  ENGINE(VXK4_SetGetVexaFitCellData)(0, cellText.data(), call.data());
  char macro[64];
  std::snprintf(macro, sizeof macro, "[vexa.xl%c]Pub!UpdateVexaFit", WorkbookKind("VEXA"));
  XLOPER answer{};
  CallExcel(xlUDF, &answer, 1, MakeTempString(macro));
  const bool ok =
      (TypeOf(answer) == xltypeNum && answer.val.num == 0) || (TypeOf(answer) == xltypeInt && answer.val.w == 0);
  FreeXloper(&answer);
  if (!ok) {
    char text[160];
    std::snprintf(text, sizeof text, "Cannot call macro %s.", macro);
    ShowStopMessage(text);
    return kCancelled;
  }
  std::vector<char> back(kTextSize * 4, '\0');
  ENGINE(VXK4_SetGetVexaFitCellData)(1, nullptr, back.data());
  call = back.data();
  return 0;
}

}  // namespace

// Each pass refits one distribution call and marks the VexaFit names in it, so searching again
// from the start finds the next untouched one and the loop ends. The text is parsed anew each time
// because a rewritten call may have another length, which moves the positions after it. The cell
// is not written until all calls are done, and any failure leaves `changed` false.
int16_t UpdateFitFunctionsInCell(const std::string& cell, std::string& formula, bool& changed) {
  const int32_t handle = Addin().engineHandle;
  std::string work = formula;
  int16_t status = 0;
  for (std::size_t at; status == 0 && (at = FindNoCase(work, kFit, 0)) != std::string::npos;) {
    ParsedFormula* parsed = nullptr;
    status = ENGINE(VXK4_ParseExcelFormula)(handle, 1, work.c_str(), &parsed);
    if (status != 0) break;
    TokenPosition call{};
    if (!EnclosingCall(parsed, at, call)) {
      work.replace(at, kFitMarked.size(), kFitMarked);  // no call to refit: passed over
    } else {
      // For =VexaFit(A1) with a call from 1 to 12, the text handed over is the 11 characters
      // VexaFit(A1), the tail is empty and the = stays in front.
      const std::string tail = work.substr(static_cast<std::size_t>(call.end));
      std::string text =
          work.substr(static_cast<std::size_t>(call.start), static_cast<std::size_t>(call.end - call.start));
      status = RefitCall(cell, text);
      if (status == 0) {
        // Marks every VexaFit name in the returned text, since one left as it is would be sent to
        // the macro again.
        ReplaceAll(text, kFit, kFitMarked);
        work = work.substr(0, static_cast<std::size_t>(call.start)) + text + tail;
      }
    }
    ENGINE(VXK4_FreeParsedExcelFormula)(parsed);
  }
  // The markers go before the comparison: a cell whose fits came back unchanged is left as it stands.
  ReplaceAll(work, kFitMarked, kFit);
  // Letter case does not count as a difference, because marking and unmarking may change it:
  // VEXAFIT comes back as VexaFit.
  changed = status == 0 && strcasecmp(work.c_str(), formula.c_str()) != 0 && work.size() <= kLongestFormula;
  if (changed) {
    SetCellFormula(cell.c_str(), work.c_str());
    char readBack[kTextSize] = "";
    if (GetCellFormulaText(cell.c_str(), readBack, sizeof readBack)) formula = readBack;
  }
  if (status == 0 && work.size() > kLongestFormula) {
    char text[kTextSize + 128];
    std::snprintf(text, sizeof text, "The formula in cell %s, after updating the VexaFits, is too long to simulate.",
                  cell.c_str());
    ShowStopMessage(text);
    status = kCancelled;
  }
  return status;
}

// A sampled formula is restored first, so that the fits are sought in the restored text. A nonzero
// status from either step is returned at once, without a progress report.
int16_t UpdateFitCellCallback(const std::string& cell, std::string& formula) {
  ++counters.found;
  bool converted = false;
  int16_t status = RestoreSampledFormula(cell, formula, converted);
  bool changed = false;
  if (status == 0) status = UpdateFitFunctionsInCell(cell, formula, changed);
  if (changed && status == 0) {
    if (!counters.manual) SetCalculationMode(kManualCalculation);
    counters.manual = true;
    SetCellFormula(cell.c_str(), formula.c_str());
    ++counters.updated;
  }
  if (status != 0) return status;
  const uint32_t now = vexa::win::tickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 4294967000 to 704 it gives
  // 1000, and the report is due.
  if (now - counters.lastProgress >= 1000) {
    char text[160];
    std::snprintf(text, sizeof text, "%ld VexaFits found, %ld updated.  Press Esc to cancel.", counters.found,
                  counters.updated);
    ShowStatusMessage(text);
    counters.lastProgress = now;
    XLOPER pressed{};
    // FALSE also clears a pending Esc as it is read. The key is asked for only together with a
    // progress report, so about once a second at most.
    CallExcel(xlAbort, &pressed, 1, MakeTempBool(0));
    const bool cancelled = TypeOf(pressed) == xltypeBool && pressed.val.xbool != 0;
    FreeXloper(&pressed);
    if (cancelled) return kCancelled;
  }
  return 0;
}

}  // namespace kestra

using namespace kestra;

KESTRA_API const char* FitLink(XLOPER* data, int32_t projectId, int32_t tabId, int32_t linkCounter, XLOPER* selector) {
  // Static, because the caller reads the returned pointer after the function has ended; the next
  // call overwrites it.
  static char link[64];
  const bool suite = selector && TypeOf(*selector) != xltypeMissing && TypeOf(*selector) != xltypeNil;
  const char* word = suite ? "KESTRA" : "VEXA";
  uint32_t checksum = 0;
  char text[kTextSize];
  auto crc = [](const std::string& s) {
    return ENGINE(VXK4_CRC32)(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
  };
  if (data && TypeOf(*data) == xltypeMulti) {
    const std::size_t n = static_cast<std::size_t>(data->val.array.rows) * data->val.array.columns;
    for (std::size_t i = 0; i < n; ++i) {
      char prefix[16];
      // Chains the cells: the checksum so far, as eight hexadecimal digits, goes before each
      // cell's text, starting with 00000000, so the order of the cells counts as well as their
      // values. A single value outside an array is taken without this prefix.
      std::snprintf(prefix, sizeof prefix, "%8.8" PRIX32, checksum);
      XloperToText(&data->val.array.lparray[i], text, sizeof text);
      checksum = crc(std::string(prefix) + text);
    }
  } else {
    text[0] = '\0';
    if (data) XloperToText(data, text, sizeof text);
    checksum = crc(text);
  }
  char macro[64];
  std::snprintf(macro, sizeof macro, suite ? "[Kestra.xl%c]Pub!FitLinkAX" : "[Vexa.xl%c]Pub!FitLink2",
                WorkbookKind(word));
  XLOPER answer{};
  // A double holds every 32-bit checksum exactly. The answer is freed unread: the link text is
  // returned whether or not the macro ran.
  CallExcel(xlUDF, &answer, 5, MakeTempString(macro), MakeTempNumber(projectId), MakeTempNumber(tabId),
            MakeTempNumber(linkCounter), MakeTempNumber(static_cast<double>(checksum)));
  FreeXloper(&answer);
  std::snprintf(link, sizeof link, "_%ld_%ld_%ld", static_cast<long>(projectId), static_cast<long>(tabId),
                static_cast<long>(linkCounter));
  return link;
}

KESTRA_API int16_t VexaFindAndUpdateVexaFits() {
  const int16_t mode = GetCalculationMode();
  const int16_t screen = GetScreenUpdating();
  SetScreenUpdating(0);
  counters = UpdateCounters{};
  // When calculation is already manual the callback never sets it. Both settings were read before
  // anything changes them, and they are put back whatever the scan returned.
  counters.manual = mode == kManualCalculation;
  const int16_t status = ScanFormulasContaining("VexaFit", UpdateFitCellCallback);
  SetScreenUpdating(screen);
  if (GetCalculationMode() != mode) SetCalculationMode(mode);
  ShowStatusMessage(nullptr);
  return status;
}

KESTRA_API int16_t KestraPutDataInRange(const char* rangeText, int32_t count, const double* values) {
  XLOPER reference{}, areas{};
  // TRUE reads the text as A1 style. The coercion then gives the reference type that carries its
  // sheet and the list of areas read below; text that names no range ends with 0 and nothing
  // written.
  CallExcel(xlfTextref, &reference, 2, MakeTempString(rangeText ? rangeText : ""), MakeTempBool(1));
  CallExcel(xlCoerce, &areas, 2, &reference, MakeTempInt(xltypeRef));
  FreeXloper(&reference);
  if (TypeOf(areas) != xltypeRef || !areas.val.mref.lpmref || areas.val.mref.lpmref->count < 1) {
    FreeXloper(&areas);
    return 0;
  }
  const XLREF& area = areas.val.mref.lpmref->reftbl[0];
  const int32_t rows = area.rwLast - area.rwFirst + 1;
  const int32_t columns = area.colLast - area.colFirst + 1;
  int16_t status = 0;
  // The area has at least one cell, so a count of zero or less is refused here too, before it
  // could size the vector.
  if (rows * columns != count || (count > 0 && !values)) {
    status = kWrongSize;
  } else {
    // The host's strings start with their length: octal 5 for Error, octal 10, which is 8, for
    // Filtered.
    static const char kError[] = "\005Error";
    static const char kFiltered[] = "\010Filtered";
    std::vector<XLOPER> cells(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      XLOPER& cell = cells[static_cast<std::size_t>(i)];
      if (ENGINE(VXK4_DoubleIsError)(values[i])) {
        cell.xltype = xltypeStr;
        cell.val.str = const_cast<char*>(kError);
      } else if (ENGINE(VXK4_DoubleIsFiltered)(values[i])) {
        cell.xltype = xltypeStr;
        cell.val.str = const_cast<char*>(kFiltered);
      } else {
        cell.xltype = xltypeNum;
        cell.val.num = values[i];
      }
    }
    // Values go in row by row: with 4 columns, index 5 lands in the second row, second column. The
    // array only points into `cells`, which must live until xlSet returns and frees its own
    // memory.
    XLOPER array{};
    array.xltype = xltypeMulti;
    array.val.array.rows = static_cast<decltype(array.val.array.rows)>(rows);
    array.val.array.columns = static_cast<decltype(array.val.array.columns)>(columns);
    array.val.array.lparray = cells.data();
    XLOPER answer{};
    CallExcel(xlSet, &answer, 2, &areas, &array);
    FreeXloper(&answer);
  }
  FreeXloper(&areas);
  return status;
}
