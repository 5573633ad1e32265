// The main add-in workbook's command macros that drive the results program: the asynchronous start of a
// simulation that the results program's Simulate tool runs, the state of the last such run, and the other
// commands of the results program's toolbar (new, open, save, settings, the lists and windows, exit).
#pragma once

#include "vexa/host/workbook.h"
#include "vexa/xll/application.h"

namespace vexa::addins {

// Adds "VexaCommand_AsyncStartSimulation" (and its other name "VexaCommand_StartSimulation"),
// "VexaSimulationStatus", "VexaCommand_ShowResultsWindow", "VexaCommand_Exit" and the other "VexaCommand_" macros to
// the workbook. The results of a workbook are kept in the file of the same name with the extension ".vxr": New clears
// them, Open loads that file, Save and SaveAs (to the file named by their argument, when given) write it. The settings
// commands and ShowExcelWindow bring the spreadsheet to the front (the run settings are the workbook's fixed ones);
// ListOutputsAndInputs selects the active workbook's input and output cells and has the model program, where it is
// installed, list them. Exit ends the model program too.
void defineResultsCommands(xll::Application& application, host::Workbook& book);

}  // namespace vexa::addins
