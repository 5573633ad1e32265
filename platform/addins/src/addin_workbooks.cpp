// The provided add-in workbooks. Each one is built by a function that adds its sheets, cells, names and
// macros; the macros that later work needs are added to these builders.
#include "vexa/addins/addin_workbooks.h"

#include <functional>
#include <stdexcept>

#include "chart_addin.h"
#include "fit_commands.h"
#include "model_commands.h"
#include "results_commands.h"

namespace vexa::addins {
namespace {

// The main product's add-in workbook: its command macros (VexaCommand_...) and its Pub module.
void buildVexa(xll::Application& application, host::Workbook& book) {
  host::Sheet& pub = book.addSheet("Pub", host::SheetKind::MacroSheet);
  defineResultsCommands(application, book);
  defineModelCommands(application, book);
  defineChartLoader(application, book);
  defineFitCommands(application, book, pub);
}

// The what-if add-in workbook: the macro cell Calc_Auto, which clean-up stops by writing "=RETURN()" into
// it, the cells Z1 to Z3 that receive a command macro's call for the front end, and the cells from AA1
// onwards that receive labels and precedents.
void buildSonder(xll::Application&, host::Workbook& book) {
  book.addSheet("SONDER", host::SheetKind::MacroSheet);
  book.defineName("Calc_Auto", "=SONDER!$A$1", "SONDER");
}

// The decision-tree add-in workbook: LinkedModel!DendMessage, told of a simulation's steps (1 set-up, 2
// clean-up, 3 before and 4 after each recalculation); its result is not used. The click and graph-options
// macros of ddPub, which the add-in's drawing proxies run, have no drawings to act on here.
void buildDend(xll::Application& application, host::Workbook& book) {
  book.addSheet("LinkedModel", host::SheetKind::MacroSheet);
  application.defineMacro(book, "LinkedModel!DendMessage",
                          [](xll::Application&, std::span<host::Value>) { return host::Value(true); });
  book.addSheet("ddPub", host::SheetKind::MacroSheet);
  for (const char* macro : {"ddPub!objClick2", "ddPub!graphOptions2"})
    application.defineMacro(book, macro, [](xll::Application&, std::span<host::Value>) { return host::Value(true); });
}

struct Provided {
  const char* name;
  void (*build)(xll::Application&, host::Workbook&);
};

constexpr Provided kProvided[] = {
    {"Vexa.xla", buildVexa},
    {"SONDER.XLA", buildSonder},
    {"DEND.XLA", buildDend},
    {kChartAddinName, buildChartAddin},
};

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::vector<std::string> addinWorkbookNames() {
  std::vector<std::string> names;
  for (const Provided& p : kProvided) names.emplace_back(p.name);
  return names;
}

host::Workbook& openAddinWorkbook(xll::Application& application, std::string_view name) {
  for (const Provided& p : kProvided) {
    if (!sameName(p.name, name)) continue;
    if (host::Workbook* open = application.host().workbook(p.name)) return *open;
    host::Workbook& book = application.addAddinWorkbook(p.name);
    p.build(application, book);
    return book;
  }
  throw std::invalid_argument("No add-in workbook named \"" + std::string(name) + "\"");
}

void openAddinWorkbooks(xll::Application& application) {
  for (const Provided& p : kProvided) openAddinWorkbook(application, p.name);
}

}  // namespace vexa::addins
