/*
 * Runs the modal forms of a fit tab and applies what the user entered. RunForm shows a form
 * between the host's two bracket calls; on acceptance the entry goes to the data set, or the
 * project is marked changed where the form was given the bins or distributions themselves. The
 * forms and the file dialog have the data grid's window as parent, or none while there is no grid.
 */
#include "fit_tab_commands.h"

#include <vexa/ui/dialogs.h>
#include <vexa/ui/grid.h>

#include "bin_options_form.h"
#include "distributions_to_fit_form.h"
#include "error_codes.h"
#include "fit_tab.h"
#include "input_forms.h"
#include "messages.h"

namespace vxkmodel {
namespace {

// A modal form between the program's brackets: refused while busy, -4003 on Cancel.
template <typename Form>
ErrorCode RunForm(FitTab& tab, Form& form) {
  // A refusal leaves before the form is shown and without EndDialog, which pairs only with a
  // BeginDialog that succeeded.
  if (!tab.host().BeginDialog()) return errors::Busy;
  const int result = form.exec();
  tab.host().EndDialog();
  return result == QDialog::Accepted ? 0 : errors::Cancelled;
}

}  // namespace

ErrorCode ShowOptionsDialog(FitTab& tab) {
  InputData& data = tab.Input();
  if (!data.spreadShown()) return errors::WrongTabActive;
  FormInputDataOptions form(data, data.Spread() ? data.Spread()->window() : nullptr);
  if (const ErrorCode code = RunForm(tab, form); code != 0) return code;
  return ApplyOptions(form.entry(), data);
}

ErrorCode ShowGenerateDialog(FitTab& tab) {
  InputData& data = tab.Input();
  FormGenerate form(data, data.Spread() ? data.Spread()->window() : nullptr);
  if (const ErrorCode code = RunForm(tab, form); code != 0) return code;
  return ApplyGenerate(form.entry(), data);
}

ErrorCode ShowTransformDialog(FitTab& tab) {
  InputData& data = tab.Input();
  // The link is tested before emptiness, so a linked and empty data set reports the link.
  if (data.Link.Active) return errors::LinkedCell;
  if (data.IsBlank()) return errors::InvalidNumberOfDataPoints;
  FormTransformData form(data.dataType(), data.Spread() ? data.Spread()->window() : nullptr);
  if (RunForm(tab, form) != 0) return 0;
  return TransformData(form.entry(), data);
}

ErrorCode ShowBinOptionsDialog(FitTab& tab) {
  InputData& data = tab.Input();
  FormBinOptions form(tab.Bins(), tab.host(), data.Spread() ? data.Spread()->window() : nullptr);
  if (const ErrorCode code = RunForm(tab, form); code != 0) return code;
  tab.host().SetDirt();
  data.MarkDataChanged();  // the results no longer belong to these bins
  return form.saveAsDefault() ? tab.Bins().SaveDefaults() : 0;
}

ErrorCode ShowDistributionsToFitDialog(FitTab& tab) {
  InputData& data = tab.Input();
  FormDistributionsToFit form(tab.DistsToFit(), data.IsDiscrete(), data.Spread() ? data.Spread()->window() : nullptr);
  if (const ErrorCode code = RunForm(tab, form); code != 0) return code;
  // Unlike new bins, a new choice of distributions does not mark the data as changed.
  tab.host().SetDirt();
  // A failure to store the defaults is returned although the choice already holds for this tab.
  return form.saveAsDefault() ? tab.DistsToFit().SaveAsDefault() : 0;
}

ErrorCode ImportDataFromTextFile(FitTab& tab) {
  InputData& data = tab.Input();
  vexa::ui::FileDialogRequest request;
  request.title = "Import Data From Text File";
  request.filter = "Text files (*.txt;*.csv;*.prn)|*.txt;*.csv;*.prn|All files (*.*)|*.*";
  const auto chosen = AskForFile(data.Spread() ? data.Spread()->window() : nullptr, request);
  if (!chosen) return errors::Cancelled;
  return data.ImportDataFromTextFile(*chosen);
}

}  // namespace vxkmodel
