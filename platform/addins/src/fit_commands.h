// The main add-in workbook's fitting macros, which pass what the add-in's fitting link tells them on to the
// model program's fit server: a linked range recalculated (FitLink2), one fit function to bring up to date
// (UpdateVexaFit), and the update of every fit function of the open workbooks that the model program asks
// for after a fit (FindAndUpdateVexaFitFunctions_Async); and a new fit of cells the user chooses, asked for by
// a distribution window (VexaModelEvent_NewFit_Async) or by the user (VexaCommand_NewFit).
#pragma once

#include "vexa/host/workbook.h"
#include "vexa/xll/application.h"

namespace vexa::addins {

// FitLink2 also keeps the last link it was told of (project id, fit tab id, link counter, data checksum) in
// Pub!A1:D1.
void defineFitCommands(xll::Application& application, host::Workbook& book, host::Sheet& pub);

}  // namespace vexa::addins
