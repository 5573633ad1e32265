/*
 * Prepares the current graph's chart data and, on request, has a macro in the spreadsheet build
 * the chart from it. A loader macro runs first and answers a workbook name, which must match the
 * expected add-in before its createChart is called. The graph type decides which loader is used
 * and whether the host window is activated before or after the macros.
 */
#include "spreadsheet_chart.h"

#include <strings.h>

#include <array>
#include <exception>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "error_reporter.h"
#include "host_link.h"
#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

using vexa::automation::Variant;
namespace automation = vexa::automation;

// The lengths must match as well as the letters, whatever their case: "CorvGraph.XLA" passes,
// "corvgraph.xlam" does not.
bool IsChartAddin(const std::string& name) {
  return name.size() == kChartAddinWorkbook.size() &&
         strncasecmp(name.data(), kChartAddinWorkbook.data(), name.size()) == 0;
}

// Runs the loader, then "createChart" of the workbook it names with the eleven members of the data set.
bool RunChartAddin(const HostInfo& host, const std::string& loader, const ChartDataSet& data) {
  try {
    if (!host.application) return false;
    const Variant loaded = automation::call(*host.application, "Run", {loader});
    // An answer that is not a string becomes an empty name, which fails the check below.
    const std::string name = loaded.type() == automation::VariantType::String ? loaded.toString() : std::string();
    // Only the chart add-in's macro is run: a loader that answers another workbook's name is ignored.
    if (!IsChartAddin(name)) return false;
    // The arrays come first, then the start row and start column, at positions 9 and 10. The call
    // below lists the members one by one, so a change of kArrays must be matched there.
    std::array<Variant, ChartDataSet::kArrays + 2> members;
    for (std::size_t k = 0; k < ChartDataSet::kArrays; ++k) members[k] = data.arrays[k];
    members[ChartDataSet::kArrays] = Variant(data.startRow);
    members[ChartDataSet::kArrays + 1] = Variant(data.startColumn);
    using automation::byRef;
    automation::call(*host.application, "Run",
                     {name + "!createChart", byRef(members[0]), byRef(members[1]), byRef(members[2]),
                      byRef(members[3]), byRef(members[4]), byRef(members[5]), byRef(members[6]), byRef(members[7]),
                      byRef(members[8]), byRef(members[9]), byRef(members[10])});
    return true;
  } catch (const std::exception&) {
    return false;  // the spreadsheet's failures are not reported
  }
}

}  // namespace

bool ChartSingleGraphInSpreadsheet(ResultsProgram& p, bool callAddin) {
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
  GraphWindows& graphs = p.graphWindows();
  const std::string refusal = graphs.prepareChartData();
  // An empty refusal means the data set is ready; without callAddin this alone decides the result.
  bool built = refusal.empty();
  if (!built) {
    vexa::win::messageBox(refusal, p.ProgramTitle, vexa::win::MB_ICONEXCLAMATION | vexa::win::MB_SYSTEMMODAL);
  } else if (callAddin) {
    const int16_t type = graphs.definitions().current().graphType;
    if (type <= graphs::kCumulativeDescending) {
      ActivateHostWindow(p.host);
      // The loader of the suite's add-in workbook only.
      built = IsSuiteAddinWorkbook(p.host.addinWorkbookName) &&
              RunChartAddin(p.host, p.host.addinWorkbookName + "!loadCorvGraphAddin", graphs.chartData());
    } else {
      built = RunChartAddin(p.host, "loadCorvGraphAddin", graphs.chartData());
      // The window is looked up again after the macros, whether or not the chart was built, and
      // before it is activated.
      p.host.lastFound = FindExcelWindow();
      ActivateHostWindow(p.host);
    }
  }
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  return built;
}

}  // namespace vxkrslts
