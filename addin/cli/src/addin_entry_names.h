// The add-in's entry points that a simulation driven from the command line binds, in binding order: the
// order decides which name a failed bind reports. ADDIN_ENTRY(name) is applied to each; each is typed by its
// declaration in <kestra/whole_run.h>.
#pragma once

// clang-format off
#define ADDIN_ENTRIES(ADDIN_ENTRY)                                                                          \
  ADDIN_ENTRY(GetKestraInstanceId) ADDIN_ENTRY(SetupSim4) ADDIN_ENTRY(RunSim4) ADDIN_ENTRY(CleanupSim4)      \
  ADDIN_ENTRY(SetAcceleratorWorkers) ADDIN_ENTRY(WaitForAcceleratorWorkers)                                \
  ADDIN_ENTRY(VexaGetNumDataPoints) ADDIN_ENTRY(VexaGetInputNameAndAddressFromIndex)                       \
  ADDIN_ENTRY(VexaGetOutputNameAndAddressFromIndex) ADDIN_ENTRY(GetOutputStatisticsAndPercentiles)         \
  ADDIN_ENTRY(VexaGetOutputData) ADDIN_ENTRY(StartAcceleratorWorkers)
// clang-format on
