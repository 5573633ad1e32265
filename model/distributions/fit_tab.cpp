/*
 * Builds a fit tab from its distributions, bins, results and data set, and passes loading, saving,
 * running and closing on to them. The first part to fail ends a load or save with its code, and
 * the parts after it are not reached.
 */
#include "fit_tab.h"


namespace vxkmodel {

FitTab::FitTab(FitTabHost& host)
    : host_(host), results_(std::make_unique<FitResults>(*this)), input_(std::make_unique<InputData>(*this)) {}

FitTab::~FitTab() { Terminate(); }

ErrorCode FitTab::InitFromDisk(const std::filesystem::path& folder) {
  if (const ErrorCode code = dists_.InitFromDisk(folder); code != 0) return code;
  if (const ErrorCode code = bins_.InitFromDisk(folder); code != 0) return code;
  // An empty folder is passed on empty, since joining it would name a relative "FitResults"
  // folder.
  if (const ErrorCode code = results_->InitFromDisk(folder.empty() ? folder : folder / "FitResults"); code != 0) return code;
  return input_->InitFromDisk(folder);
}

ErrorCode FitTab::SaveToDisk(const std::filesystem::path& folder) {
  if (const ErrorCode code = dists_.SaveToDisk(folder); code != 0) return code;
  if (const ErrorCode code = bins_.SaveToDisk(folder); code != 0) return code;
  if (const ErrorCode code = input_->SaveToDisk(folder); code != 0) return code;
  return results_->SaveToDisk(folder / "FitResults");
}

ErrorCode FitTabHost::RunFit(FitTab& tab, int32_t runMode) { return tab.RunFit(runMode); }

ErrorCode FitTab::RunFit(int32_t runMode) {
  const ErrorCode status = results_->RunFit(runMode);
  // The tab is marked changed even after a failed or cancelled run.
  host_.SetDirt();
  return status;
}

void FitTab::Terminate() {
  if (input_) input_->Terminate();
  if (results_) results_->Terminate();
}

}  // namespace vxkmodel
