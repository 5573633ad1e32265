// The main add-in workbook's command macros that drive the results program: the asynchronous start of a
// simulation that the results program's Simulate tool runs, and the state of the last such run.
#pragma once

#include "vexa/host/workbook.h"
#include "vexa/xll/application.h"

namespace vexa::addins {

// Adds "VexaCommand_AsyncStartSimulation", "VexaSimulationStatus", "VexaShowResultsWindow"
// and "VexaCommand_Exit" to the workbook.
void defineResultsCommands(xll::Application& application, host::Workbook& book);

}  // namespace vexa::addins
