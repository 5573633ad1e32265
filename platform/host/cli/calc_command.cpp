// vexa calc [--addin FILE ...] BOOK [REF ...] [--no-addins]: opens the host's add-in workbooks and add-ins (the
// installed ones unless --no-addins, then each --addin FILE), then a workbook; recalculates it and prints
// "Sheet!A1<TAB>value" lines. The add-ins close (xlAutoClose) at the end.
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include <string.h>

#include "vexa/addins/addin_workbooks.h"
#include "vexa/cli/command.h"
#include "vexa/cli/installed_addins.h"
#include "vexa/cli/run_interruption.h"
#include "vexa/host/calculation_interrupt.h"
#include "vexa/host/host.h"
#include "vexa/xll/application.h"

namespace vexa::cli {

namespace {

using namespace vexa::host;

void printCell(std::ostream& out, const Sheet& sheet, uint32_t row, uint16_t column) {
  out << sheetNameText(sheet.name()) << '!' << columnLetters(column) << row + 1 << '\t'
      << displayText(sheet.value(row, column)) << '\n';
}

}  // namespace

int runCalc(std::span<const std::string> given, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args;
  std::vector<std::filesystem::path> addins;
  bool withInstalled = true;
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--") {  // what follows is the book and references, even when it starts with a dash
      args.insert(args.end(), given.begin() + static_cast<std::ptrdiff_t>(i) + 1, given.end());
      break;
    }
    if (given[i] == "--no-addins")
      withInstalled = false;
    else if (given[i] == "--addin" && i + 1 < given.size())
      addins.emplace_back(given[++i]);
    else
      args.push_back(given[i]);
  }
  if (args.empty()) {
    err << "vexa calc: missing BOOK (usage: vexa calc [--addin FILE ...] BOOK [REF ...] [--no-addins])\n";
    return 2;
  }
  // A signal is acted on during the workbook's read (which it ends), after the load, during the calculation
  // (which it ends early) and the printing: the add-ins then close as at the end, and the engine they loaded lets
  // go of its named objects and temp file.
  Host host;  // before the interruption, whose handling reaches it until the interruption ends
  RunInterruption interruption;
  const auto interrupted = [&] {
    err << "vexa calc: interrupted (" << ::strsignal(interruption.signal()) << ")\n";
    return exitStatusOfSignal(interruption.signal());
  };
  interruption.onSignal([&host] { interruptCalculation(host); });
  // The add-ins register their functions before the workbook's formulas are read, as at Excel's start.
  std::unique_ptr<xll::Application> application;
  // Their closing unregisters the functions one by one: none of that is worth a recalculation of the book (after
  // an interruption, each as long as the one cut short).
  struct ManualAtTheEnd {
    Host& host;
    ~ManualAtTheEnd() { host.setCalculationMode(CalculationMode::Manual); }
  } manualAtTheEnd{host};
  std::vector<std::filesystem::path> installed =
      withInstalled ? installedAddins() : std::vector<std::filesystem::path>{};
  if (!installed.empty() || !addins.empty()) {
    application = std::make_unique<xll::Application>(host);
    addins::openAddinWorkbooks(*application);
  }
  // A broken installed add-in is reported and skipped, as Excel does; one named on the command line is an error.
  if (application) openInstalledAddins(*application, installed, "calc", err);
  Workbook* book = nullptr;
  try {
    for (const auto& addin : addins) application->openAddin(addin);
    book = &host.openWorkbook(args[0], [&interruption] { return interruption.signal() != 0; });
  } catch (const std::exception& e) {
    if (interruption.signal() != 0) return interrupted();
    err << "vexa calc: " << e.what() << '\n';
    return 1;
  }
  if (interruption.signal() != 0) return interrupted();
  if (book->sheets().empty()) {
    err << "vexa calc: " << args[0] << " has no sheets\n";
    return 1;
  }
  // Check every reference before printing anything.
  std::vector<RangeRef> ranges;
  CellAddress context{book->sheets().front()->id(), 0, 0};
  for (size_t i = 1; i < args.size(); ++i) {
    Value ref = host.parseReference(args[i], context);
    if (!ref.isReference()) {
      err << "vexa calc: invalid reference \"" << args[i] << "\"\n";
      return 1;
    }
    RangeRef range = ref.areas().front();
    // Whole rows and columns print only their used part.
    if (range.rows() == kRowCount || range.columns() == kColumnCount) {
      auto used = host.sheetById(range.sheet)->usedRange();
      if (!used) continue;
      range.row1 = std::max(range.row1, used->row1);
      range.row2 = std::min(range.row2, used->row2);
      range.column1 = std::max(range.column1, used->column1);
      range.column2 = std::min(range.column2, used->column2);
      if (range.row1 > range.row2 || range.column1 > range.column2) continue;
    }
    ranges.push_back(range);
  }
  host.calculateFull();
  if (interruption.signal() != 0) return interrupted();
  if (!host.circularReference().empty()) err << "vexa calc: " << host.circularReference() << '\n';
  if (args.size() == 1) {
    for (const Sheet* sheet : book->sheets())
      sheet->forEachCell([&](uint32_t row, uint16_t column, const Value&) {
        if (interruption.signal() == 0) printCell(out, *sheet, row, column);
      });
  } else {
    for (const RangeRef& range : ranges) {
      const Sheet& sheet = *host.sheetById(range.sheet);
      for (uint32_t r = range.row1; r <= range.row2 && interruption.signal() == 0; ++r)
        for (uint32_t c = range.column1; c <= range.column2; ++c) printCell(out, sheet, r, uint16_t(c));
    }
  }
  return interruption.signal() != 0 ? interrupted() : 0;
}

}  // namespace vexa::cli
