// The engine entry points the results program binds. RESULTS_ENGINE_ENTRY(name) is applied to each.
#pragma once

// clang-format off
#define RESULTS_ENGINE_ENTRIES(RESULTS_ENGINE_ENTRY)                                                        \
  RESULTS_ENGINE_ENTRY(VXK4_Init)                                                                          \
  RESULTS_ENGINE_ENTRY(VXK_Free)                                                                           \
  RESULTS_ENGINE_ENTRY(VXK4_GetNumInputsAndOutputs)                                                        \
  RESULTS_ENGINE_ENTRY(VXK4_GetOrderedOutputInfo)                                                          \
  RESULTS_ENGINE_ENTRY(VXK4_GetOrderedInputInfo)                                                           \
  RESULTS_ENGINE_ENTRY(VXK4_SetGetCellWithInputOrOutput)                                                   \
  RESULTS_ENGINE_ENTRY(VXK4_SetGetWorkbookWithInputOrOutput)                                               \
  RESULTS_ENGINE_ENTRY(VXK4_SetGetSheetWithInputOrOutput)                                                  \
  RESULTS_ENGINE_ENTRY(VXK4_SetGetSimulationSaveInputSamplesMode)                                          \
  RESULTS_ENGINE_ENTRY(VXK4_SetGetSimulationParameters)                                                    \
  RESULTS_ENGINE_ENTRY(VXK4_GetSimStats)                                                                   \
  RESULTS_ENGINE_ENTRY(VXK_ConvergenceTestState)                                                           \
  RESULTS_ENGINE_ENTRY(VXK_ConvergenceTestFreq)                                                            \
  RESULTS_ENGINE_ENTRY(VXK4_BusyFlag)                                                                      \
  RESULTS_ENGINE_ENTRY(VXK4_RealTimeResultsFreq)                                                           \
  RESULTS_ENGINE_ENTRY(VXK4_RealTimeResultsState)                                                          \
  RESULTS_ENGINE_ENTRY(VXK4_StopSimulation)                                                                \
  RESULTS_ENGINE_ENTRY(VXK_SaveReview)                                                                     \
  RESULTS_ENGINE_ENTRY(VXK_LoadReview)                                                                     \
  RESULTS_ENGINE_ENTRY(VXK4_CalcAllInputOrOutputStatistics)                                                \
  RESULTS_ENGINE_ENTRY(VXK4_CalcAllInputOrOutputStatisticsNoMoments)                                       \
  RESULTS_ENGINE_ENTRY(VXK4_CalcInputOrOutputTarget)                                                       \
  RESULTS_ENGINE_ENTRY(VXK4_GetStringInputOrOutputData)                                                    \
  RESULTS_ENGINE_ENTRY(VXK4_GetDoubleInputOrOutputData)                                                    \
  RESULTS_ENGINE_ENTRY(VXK4_SetFilter)                                                                     \
  RESULTS_ENGINE_ENTRY(VXK4_EnableFilters)                                                                 \
  RESULTS_ENGINE_ENTRY(VXK4_TestConvergence)                                                               \
  RESULTS_ENGINE_ENTRY(VXK4_ConvgTestDone)                                                                 \
  RESULTS_ENGINE_ENTRY(VXK4_SensitivitiesGetNumInputsUsed)                                                 \
  RESULTS_ENGINE_ENTRY(VXK4_StepwiseRegression2)                                                           \
  RESULTS_ENGINE_ENTRY(VXK4_CalcInputOrOutputToInputsCorrCoeffs)                                           \
  RESULTS_ENGINE_ENTRY(VXK4_FindSignif)                                                                    \
  RESULTS_ENGINE_ENTRY(VXK_SetVaryDefaults)                                                                \
  RESULTS_ENGINE_ENTRY(VXK_VaryMultiGroupSize)                                                             \
  RESULTS_ENGINE_ENTRY(VXK_SetClipboardWriter)
// clang-format on
