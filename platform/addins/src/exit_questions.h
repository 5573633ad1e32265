// What the suite's Exit asks before it ends anything, as a spreadsheet asks before it discards changes: the
// model program about its changed project, then each workbook with unsaved changes (Save / Don't Save / Cancel).
#pragma once

#include "vexa/xll/application.h"

namespace vexa::addins {

// True when the session may end: every change saved or given up by the user; false for Cancel (nothing saved
// since stays saved, nothing is closed).
bool AskToSaveChanges(xll::Application& application);

}  // namespace vexa::addins
