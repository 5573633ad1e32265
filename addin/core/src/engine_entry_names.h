// The engine entry points the add-in binds, in binding order: the order decides which name a failed bind
// reports. ENGINE_ENTRY(name) is applied to each.
#pragma once

// clang-format off
#define ENGINE_ENTRIES(ENGINE_ENTRY)                                                                       \
  ENGINE_ENTRY(VXK4_Init) ENGINE_ENTRY(VXK4_Free) ENGINE_ENTRY(VXK4_GetSamplingType) ENGINE_ENTRY(VXK4_SetSeed) \
  ENGINE_ENTRY(VXK4_StartRun) ENGINE_ENTRY(VXK4_EndRun) ENGINE_ENTRY(VXK4_StartSim) ENGINE_ENTRY(VXK4_EndSim)   \
  ENGINE_ENTRY(VXK4_StartIter) ENGINE_ENTRY(VXK4_EndIter)                                                  \
  ENGINE_ENTRY(VXK4_StartRecalc) ENGINE_ENTRY(VXK4_EndRecalc) ENGINE_ENTRY(VXK4_StartMacro)                \
  ENGINE_ENTRY(VXK4_EndMacro) ENGINE_ENTRY(VXK4_StartOutput) ENGINE_ENTRY(VXK4_EndOutput)                  \
  ENGINE_ENTRY(VXK4_OutputRange) ENGINE_ENTRY(VXK4_SaveReview) ENGINE_ENTRY(VXK4_LoadReview)               \
  ENGINE_ENTRY(VXK4_InitChangeString)                                                                      \
  ENGINE_ENTRY(VXK4_ChangeString) ENGINE_ENTRY(VXK4_ChangeStringVB) ENGINE_ENTRY(VXK4_GetStringError)      \
  ENGINE_ENTRY(VXK4_EndChangeString) ENGINE_ENTRY(VXK4_GetNumSubstitutedFunctions)                         \
  ENGINE_ENTRY(VXK4_HaveCorrelationFunctions) ENGINE_ENTRY(VXK4_RegisterCorrmat) ENGINE_ENTRY(VXK4_FuncList) \
  ENGINE_ENTRY(VXK4_GetNumVexaCollect) ENGINE_ENTRY(VXK4_GetFuncStr)                                       \
  ENGINE_ENTRY(VXK4_SaveStringsForClipboard) ENGINE_ENTRY(VXK4_GetNumStatsPoints) ENGINE_ENTRY(VXK4_FileTime) \
  ENGINE_ENTRY(VXK4_Key) ENGINE_ENTRY(VXK4_RenameFile) ENGINE_ENTRY(VXK4_GetMode) ENGINE_ENTRY(VXK4_SetNumInputs) \
  ENGINE_ENTRY(VXK4_GetNumInputs) ENGINE_ENTRY(VXK4_Set123hWnd) ENGINE_ENTRY(VXK4_SensitivitiesGetNumInputsUsed) \
  ENGINE_ENTRY(VXK4_StepwiseRegression2) ENGINE_ENTRY(VXK4_StepwiseRegression) ENGINE_ENTRY(VXK4_FindSignif) \
  ENGINE_ENTRY(VXK4_Check123Pause) ENGINE_ENTRY(VXK4_123FileName) ENGINE_ENTRY(VXK4_ExcelWindowsChangedHwnd) \
  ENGINE_ENTRY(VXK4_SetSimRunning) ENGINE_ENTRY(VXK4_SetSampleDuringSimulationMode)                        \
  ENGINE_ENTRY(VXK4_TestConvergence) ENGINE_ENTRY(VXK4_GetNumLockState)                                    \
  ENGINE_ENTRY(VXK4_SetNumLockState) ENGINE_ENTRY(VXK4_StopSimulation) ENGINE_ENTRY(VXK4_ConvgTestDone)    \
  ENGINE_ENTRY(VXK4_AddinLoaded) ENGINE_ENTRY(VXK4_SetVaryDefaults) ENGINE_ENTRY(VXK4_GetVaryDefaults)     \
  ENGINE_ENTRY(VXK4_SetVaryMultis) ENGINE_ENTRY(VXK4_GetVaryMultis) ENGINE_ENTRY(VXK4_VaryMultiGroupSize)   \
  ENGINE_ENTRY(VXK4_InitVaryMultiTable)                                                                    \
  ENGINE_ENTRY(VXK4_IncVaryMultiTable) ENGINE_ENTRY(VXK4_GetUsedVaryMultis) ENGINE_ENTRY(VXK4_MakeVaryCountList) \
  ENGINE_ENTRY(VXK4_SetVaryCountListEntry) ENGINE_ENTRY(VXK4_GetVaryCountListEntry)                        \
  ENGINE_ENTRY(VXK4_GetVaryCountList) ENGINE_ENTRY(VXK4_SaveString) ENGINE_ENTRY(VXK4_CorrmatMessage)      \
  ENGINE_ENTRY(VXK4_BusyFlag) ENGINE_ENTRY(VXK4_RealTimeResultsState)                                      \
  ENGINE_ENTRY(VXK4_RealTimeResultsFreq) ENGINE_ENTRY(VXK4_IsMultiFunc) ENGINE_ENTRY(VXK4_SplitExcelRef)   \
  ENGINE_ENTRY(VXK4_FindExcelRef) ENGINE_ENTRY(VXK4_ConvergenceTestFreq) ENGINE_ENTRY(VXK4_ConvergenceTestState) \
  ENGINE_ENTRY(VXK4_GetErrorMessage) ENGINE_ENTRY(VXK4_ScreenUpdateFlag) ENGINE_ENTRY(VXK4_SetSamplePdfFlag) \
  ENGINE_ENTRY(VXK4_SavePoint)                                                                             \
  ENGINE_ENTRY(VXK4_GetLanguageId) ENGINE_ENTRY(VXK4_SetVexaOptimizerRunning)                              \
  ENGINE_ENTRY(VXK4_SetVexaAcceleratorRunning) ENGINE_ENTRY(VXK4_SetVexa4Running) ENGINE_ENTRY(VXK4_FreeDepcMemory) \
  ENGINE_ENTRY(VXK4_GetTempFileName) ENGINE_ENTRY(VXK4_GetHandle) ENGINE_ENTRY(VXK4_SetPdfParms)           \
  ENGINE_ENTRY(VXK4_SetSamplingType) ENGINE_ENTRY(VXK4_GetDoubleInputOrOutputData)                         \
  ENGINE_ENTRY(VXK4_GetFloatInputOrOutputData) ENGINE_ENTRY(VXK4_PutFloatInputOrOutputData)                \
  ENGINE_ENTRY(VXK4_PutFloatIterationData)                                                                 \
  ENGINE_ENTRY(VXK4_GetStringInputOrOutputData) ENGINE_ENTRY(VXK4_CalcInputOrOutputStatistics)             \
  ENGINE_ENTRY(VXK4_CalcAllInputOrOutputStatistics) ENGINE_ENTRY(VXK4_CalcInputOrOutputMode)               \
  ENGINE_ENTRY(VXK4_CalcInputOrOutputTarget) ENGINE_ENTRY(VXK4_CalcInputOrOutputGraphPoints)               \
  ENGINE_ENTRY(VXK4_CalcFloatArrayStats) ENGINE_ENTRY(VXK4_CalcDoubleArrayStats)                           \
  ENGINE_ENTRY(VXK4_CalcInputOrOutputToInputsCorrCoeffs) ENGINE_ENTRY(VXK4_CalcFloatArrayMode)             \
  ENGINE_ENTRY(VXK4_CalcDoubleArrayMode) ENGINE_ENTRY(VXK4_CalcFloatArrayTarget)                           \
  ENGINE_ENTRY(VXK4_CalcDoubleArrayTarget) ENGINE_ENTRY(VXK4_TestFloatArrayConvergence)                    \
  ENGINE_ENTRY(VXK4_TestDoubleArrayConvergence) ENGINE_ENTRY(VXK4_GetSimStats) ENGINE_ENTRY(VXK4_SetSimStats) \
  ENGINE_ENTRY(VXK4_SetNumLeadingItersDone)                                                                \
  ENGINE_ENTRY(ZAZ4_CreateWindow) ENGINE_ENTRY(ZAZ4_DestroyWindow) ENGINE_ENTRY(ZAZ4_Update)               \
  ENGINE_ENTRY(ZAZ4_SetWindowText) ENGINE_ENTRY(ZAZ4_GetWindowText) ENGINE_ENTRY(ZAZ4_UpdatePercent)       \
  ENGINE_ENTRY(VXK4_ParseExcelFormula) ENGINE_ENTRY(VXK4_FreeParsedExcelFormula)                           \
  ENGINE_ENTRY(VXK4_GetParsedExcelFormulaAsString) ENGINE_ENTRY(VXK4_GetParsedExcelFormulaTokenPositions)  \
  ENGINE_ENTRY(VXK4_GetParsedExcelFormulaFunctionArgumentPositions)                                        \
  ENGINE_ENTRY(VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions)                                     \
  ENGINE_ENTRY(VXK4_ReformatSpecialFunctionFormula) ENGINE_ENTRY(VXK4_ReformatSpecialFunctionFormulaToOldStyle) \
  ENGINE_ENTRY(VXK4_SetExcelSpecialCharacters) ENGINE_ENTRY(VXK4_SetGetNumWorkbooksWithInputOrOutput)      \
  ENGINE_ENTRY(VXK4_SetGetWorkbookWithInputOrOutput) ENGINE_ENTRY(VXK4_SetGetSheetWithInputOrOutput)       \
  ENGINE_ENTRY(VXK4_SetGetCellWithInputOrOutput) ENGINE_ENTRY(VXK4_SetGetInputInfo)                        \
  ENGINE_ENTRY(VXK4_SetGetOutputInfo) ENGINE_ENTRY(VXK4_GetNumInputsAndOutputs)                            \
  ENGINE_ENTRY(VXK4_GetNumInputsWithVexaCollect) ENGINE_ENTRY(VXK4_GetOrderedInputInfo)                    \
  ENGINE_ENTRY(VXK4_GetOrderedOutputInfo) ENGINE_ENTRY(VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress) \
  ENGINE_ENTRY(VXK4_FreeInputAndOutputInfo) ENGINE_ENTRY(VXK4_SetGetStreamOrBlobInputOutputInfo)           \
  ENGINE_ENTRY(VXK4_SetGetNumVexaResultsGraphFunctions) ENGINE_ENTRY(VXK4_SetGetVexaResultsGraphFunction)  \
  ENGINE_ENTRY(VXK4_FreeVexaResultsGraphFunctionsInfo) ENGINE_ENTRY(VXK4_SetGetNumCellRefFunctionTargets)  \
  ENGINE_ENTRY(VXK4_SetGetCellRefFunctionTarget) ENGINE_ENTRY(VXK4_FreeCellRefFunctionTargetsInfo)         \
  ENGINE_ENTRY(VXK4_SetGetStreamOrBlobCellRefFunctionTargetsInfo) ENGINE_ENTRY(VXK4_Rand)                  \
  ENGINE_ENTRY(VXK4_RandomSeed) ENGINE_ENTRY(VXK4_GenerateInputRandomNumbers)                              \
  ENGINE_ENTRY(VXK4_GetInputRandomNumbers) ENGINE_ENTRY(VXK4_PutInputRandomNumbers)                        \
  ENGINE_ENTRY(VXK4_FreeInputRandomNumbers) ENGINE_ENTRY(VXK4_InitializeCorrelations)                      \
  ENGINE_ENTRY(VXK4_AddCorrelationMatrix) ENGINE_ENTRY(VXK4_FreeCorrelations)                              \
  ENGINE_ENTRY(VXK4_CheckCorrelationMatrix) ENGINE_ENTRY(VXK4_GetCorrelatedRandomNumbers)                  \
  ENGINE_ENTRY(VXK4_SetGetSimulationTimesInVbFormat) ENGINE_ENTRY(VXK4_SetGetSimulationParameters)         \
  ENGINE_ENTRY(VXK4_SetGetSimulationSamplingType) ENGINE_ENTRY(VXK4_SetGetSimulationSeed)                  \
  ENGINE_ENTRY(VXK4_SetGetSimulationSaveInputSamplesMode) ENGINE_ENTRY(VXK4_GetNumInputsWithSavedSamples)  \
  ENGINE_ENTRY(VXK4_SetCurrentSimName) ENGINE_ENTRY(VXK4_GetSimName) ENGINE_ENTRY(VXK4_EnableFilters)      \
  ENGINE_ENTRY(VXK4_SetFilter) ENGINE_ENTRY(CurrentSim) ENGINE_ENTRY(CurrentIter)                          \
  ENGINE_ENTRY(SampleDuringSimulation2) ENGINE_ENTRY(SampleDuringSimulation3)                              \
  ENGINE_ENTRY(SampleDuringSimulation4) ENGINE_ENTRY(SampleDuringSimulation5)                              \
  ENGINE_ENTRY(SampleDuringSimulation6) ENGINE_ENTRY(SampleDuringSimulation7)                              \
  ENGINE_ENTRY(SampleDuringSimulationN) ENGINE_ENTRY(VXK4_SetGetVexaFitCellData) ENGINE_ENTRY(VXK4_GetCellContents) \
  ENGINE_ENTRY(VXK4_EvalSpline) ENGINE_ENTRY(VXK4_FitSpline) ENGINE_ENTRY(VXK4_MacroRecalc)                \
  ENGINE_ENTRY(VXK4_SetFunctionValue) ENGINE_ENTRY(VXK4_GetFunctionValue) ENGINE_ENTRY(VXK4_CopyMemory)    \
  ENGINE_ENTRY(VXK4_SetRangeHasBlanks) ENGINE_ENTRY(VXK4_StartMacroFlag) ENGINE_ENTRY(VXK4_123SaveOutputFlag) \
  ENGINE_ENTRY(VXK4_123OutCellErr) ENGINE_ENTRY(VXK4_CRC32) ENGINE_ENTRY(VXK4_DoubleIsError)               \
  ENGINE_ENTRY(VXK4_FloatIsError)                                                                          \
  ENGINE_ENTRY(VXK4_DoubleIsFiltered) ENGINE_ENTRY(VXK4_FloatIsFiltered) ENGINE_ENTRY(Beta_3)              \
  ENGINE_ENTRY(BetaGeneral_3) ENGINE_ENTRY(BetaSubj_3) ENGINE_ENTRY(Binomial_3) ENGINE_ENTRY(Chisq_3)      \
  ENGINE_ENTRY(Cumul_3) ENGINE_ENTRY(Discrete_3) ENGINE_ENTRY(Duniform_3)                                  \
  ENGINE_ENTRY(Erf_3) ENGINE_ENTRY(Erlang_3) ENGINE_ENTRY(Expon_3) ENGINE_ENTRY(Gamma_3) ENGINE_ENTRY(General_3) \
  ENGINE_ENTRY(Geomet_3) ENGINE_ENTRY(Extvalue_3) ENGINE_ENTRY(Histogrm_3) ENGINE_ENTRY(Hypergeo_3)        \
  ENGINE_ENTRY(IntUniform_3)                                                                               \
  ENGINE_ENTRY(Invgauss_3) ENGINE_ENTRY(Logistic_3) ENGINE_ENTRY(Loglogistic_3) ENGINE_ENTRY(Lognorm_3)    \
  ENGINE_ENTRY(Lognorm2_3) ENGINE_ENTRY(Negbin_3) ENGINE_ENTRY(Normal_3) ENGINE_ENTRY(Pareto_3)            \
  ENGINE_ENTRY(Pareto2_3) ENGINE_ENTRY(Pearson5_3)                                                         \
  ENGINE_ENTRY(Pearson6_3) ENGINE_ENTRY(Pert_3) ENGINE_ENTRY(Poisson_3) ENGINE_ENTRY(Rayleigh_3)           \
  ENGINE_ENTRY(Simtable_3) ENGINE_ENTRY(Student_3) ENGINE_ENTRY(Texpon_3) ENGINE_ENTRY(Tlognorm_3)         \
  ENGINE_ENTRY(Tnormal_3) ENGINE_ENTRY(Tpareto2_3)                                                         \
  ENGINE_ENTRY(Triang_3) ENGINE_ENTRY(Trigen_3) ENGINE_ENTRY(Uniform_3) ENGINE_ENTRY(Weibull_3)            \
  ENGINE_ENTRY(Indep_3) ENGINE_ENTRY(Dep_3) ENGINE_ENTRY(Indepc_3) ENGINE_ENTRY(Depc_3) ENGINE_ENTRY(Corrmat_3) \
  ENGINE_ENTRY(Vary_3) ENGINE_ENTRY(VaryTable_3)
// clang-format on
