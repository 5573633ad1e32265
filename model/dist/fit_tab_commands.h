// The commands of a fit tab that open its forms, and the pop-up menu of its data grid that offers them with
// the fit run: each returns the command's status (-4009 while the program is busy, -4003 cancelled).
#pragma once

#include "error_codes.h"

namespace vxkmodel {

class FitTab;

ErrorCode ShowOptionsDialog(FitTab& tab);
ErrorCode ShowGenerateDialog(FitTab& tab);
ErrorCode ShowTransformDialog(FitTab& tab);
ErrorCode ShowBinOptionsDialog(FitTab& tab);
// "Specify Distributions To Fit"; with "Save as Default" the choice also becomes the default of new tabs.
ErrorCode ShowDistributionsToFitDialog(FitTab& tab);
// The file is chosen in the program's open dialog.
ErrorCode ImportDataFromTextFile(FitTab& tab);
// Right-clicking the tab's grid shows the menu "Run Fit", "Input Data Options...", "Generate Input
// Data...", "Transform Data...", "Import Data From Text File...", "Sort Data", "Chi-Sq Binning Options...", "Distributions to Fit...".
void InstallGridMenu(FitTab& tab);

}  // namespace vxkmodel
