// The commands of a fit tab that open its forms: each returns the command's status (-4009 while the program is
// busy, -4003 cancelled).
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

}  // namespace vxkmodel
