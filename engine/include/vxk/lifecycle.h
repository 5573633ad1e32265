// The engine library VXKLIB32: runs, simulations and iterations; instance flags, handshakes and the
// string store; random numbers and the input random numbers of a run. Every export acts on the instance
// this process attached to last (its instance argument selects nothing); without one it refuses (status 1,
// or a neutral 0 for accessors).
#pragma once

#include <stdint.h>

#include "vxk/export.h"

#ifdef __cplusplus
namespace vxk {
// Left incomplete here, so code that sees only this header can hold and pass a pointer to the
// state but cannot create, copy or measure one.
struct RandomState;
}
using VxkRandomState = vxk::RandomState;
#else
// The C branch declares the tag at file scope, since C has no namespaces. The exports have C
// linkage, so the differing type does not change their symbol names.
typedef struct RandomState VxkRandomState;
#endif

// Sampling type and seed.
VXK_API int16_t VXK4_SetSamplingType(int32_t inst, uint16_t mode);
VXK_API int16_t VXK_SetSamplingType(int32_t inst, uint16_t mode);
VXK_API int16_t VXK4_GetSamplingType(int32_t inst);
VXK_API int16_t VXK_GetSamplingType(int32_t inst);
VXK_API int16_t VXK4_SetSeed(int32_t inst, int32_t seed, uint16_t fixed);
// The seed is 16 bits wide here and there is no fixed argument. A 32-bit seed of 70000 would
// arrive as 4464 (70000 - 65536), giving a different random sequence.
VXK_API int16_t VXK_SetSeed(int32_t inst, int16_t seed);

// Run, simulation and iteration brackets.
VXK_API int16_t VXK4_StartRun(int32_t inst, int32_t simulations, int32_t iterations, int32_t strata, int32_t outputs,
                              int16_t saveSamplesMode);
// Not a drop-in for the VXK4_ form: outputs comes before strata here and after it there. Both are
// integers, so swapped arguments compile silently. Simulations and outputs are also limited to
// 32767.
VXK_API int16_t VXK_StartRun(int32_t inst, int16_t simulations, int32_t iterations, int16_t outputs, int32_t strata,
                             int16_t ignored);
VXK_API int16_t VXK4_EndRun(int32_t inst);
VXK_API int16_t VXK_EndRun(int32_t inst);
VXK_API int16_t VXK4_StartSim(int32_t inst);
VXK_API int16_t VXK_StartSim(int32_t inst);
VXK_API int16_t VXK4_EndSim(int32_t inst);
VXK_API int16_t VXK_EndSim(int32_t inst);
VXK_API int16_t VXK4_StartIter(int32_t inst);
VXK_API int16_t VXK_StartIter(int32_t inst);
VXK_API int16_t VXK4_EndIter(int32_t inst);
VXK_API int16_t VXK_EndIter(int32_t inst);
VXK_API int16_t VXK4_StartRecalc(int32_t inst);
VXK_API int16_t VXK_StartRecalc(int32_t inst);
VXK_API int16_t VXK4_StartMacro(int32_t inst);
VXK_API int16_t VXK_StartMacro(int32_t inst);
VXK_API int16_t VXK4_EndMacro(int32_t inst);
VXK_API int16_t VXK_EndMacro(int32_t inst);
// Takes no instance and returns nothing, so the caller cannot tell a refused call from one that
// took effect.
VXK_API void VXK4_MacroRecalc(int16_t suspend);
VXK_API void VXK_MacroRecalc(int16_t suspend);

// One-word flags: see each export's set rule.
VXK_API int16_t VXK4_BusyFlag(int32_t inst, int16_t value);
VXK_API int16_t VXK_BusyFlag(int16_t value);
// The stop request is a handshake word: setting it also signals the event in
// vxk/handshake_event.h, which ends a wait early. Both set and value are int16_t, so exchanging
// them compiles without complaint.
VXK_API int16_t VXK4_StopSimulation(int32_t inst, int16_t set, int16_t value);
VXK_API int16_t VXK_StopSimulation(int16_t set, int16_t value);
VXK_API int16_t VXK4_StartMacroFlag(int32_t inst, int16_t set, int16_t value);
VXK_API int16_t VXK_StartMacroFlag(int16_t set, int16_t value);
VXK_API int16_t VXK4_ConvgTestDone(int32_t inst, int16_t set, int16_t value);
VXK_API int16_t VXK_ConvgTestDone(int16_t set, int16_t value);
VXK_API int16_t VXK4_AddinLoaded(int32_t inst, int16_t set, int16_t value);
VXK_API int16_t VXK_AddinLoaded(int16_t set, int16_t value);
VXK_API int16_t VXK4_ScreenUpdateFlag(int32_t inst, int16_t set, int16_t value);
VXK_API int16_t VXK_ScreenUpdateFlag(int16_t set, int16_t value);
VXK_API int16_t VXK4_123SaveOutputFlag(int32_t inst, uint16_t value);
VXK_API int16_t VXK_123SaveOutputFlag(uint16_t value);
VXK_API int16_t VXK4_SetSampleDuringSimulationMode(int32_t inst, int16_t mode);
VXK_API int16_t VXK_SetSampleDuringSimulationMode(int16_t mode);
VXK_API int16_t VXK4_SetVexaOptimizerRunning(int32_t inst, int16_t value);
VXK_API int16_t VXK_SetVexaOptimizerRunning(int16_t value);
VXK_API int16_t VXK4_SetVexaAcceleratorRunning(int32_t inst, int16_t value);
VXK_API int16_t VXK_SetVexaAcceleratorRunning(int16_t value);
VXK_API int16_t VXK4_SetVexa4Running(int32_t inst, int16_t value);
VXK_API void VXK4_SetSimRunning(int32_t inst, int16_t flag);
VXK_API void VXK_SetSimRunning(int16_t flag);
VXK_API void VXK4_SetNumInputs(int32_t inst, int32_t n);
// The count is 16 bits wide: 40000 would arrive as -25536. VXK4_SetNumInputs takes the full 32
// bits.
VXK_API void VXK_SetNumAtFunc(int32_t inst, int16_t n);
VXK_API int32_t VXK4_GetNumInputs(int32_t inst);
VXK_API int16_t VXK_GetNumAtFunc(int32_t inst);
VXK_API int16_t VXK4_GetSimStats(int32_t inst, int32_t* simulation, int32_t* iteration);
// The simulation number is written through a 16-bit pointer here and a 32-bit one in the VXK4_
// form. Casting an int16_t variable's address for that form would let it overwrite the two bytes
// that follow.
VXK_API int16_t VXK_GetSimStats(int32_t inst, int16_t* simulation, int32_t* iteration);
VXK_API int16_t VXK4_SetSimStats(int32_t inst, int32_t simulation, int32_t iteration);
VXK_API int16_t VXK_SetSimStats(int32_t inst, int16_t simulation, int32_t iteration);
VXK_API int16_t VXK4_ExcelWindowsChangedHwnd(int32_t inst, int16_t mode, int32_t* hwnd);
// The count comes back through the pointer, which leaves the return value free for the status.
VXK_API int16_t VXK4_GetNumInputsWithSavedSamples(int32_t inst, int32_t* n);

// Handshakes: the real-time update state (0 none, 1 up to date, 2 paused, 3 update requested).
VXK_API int16_t VXK4_RealTimeResultsState(int32_t inst, int16_t value);
// The interval is a 32-bit word, unlike the 16-bit state, so its result should not be kept in an
// int16_t.
VXK_API int32_t VXK4_RealTimeResultsFreq(int32_t inst, int32_t value);

// Texts: the string store (mode 1 store, 0 copy out, 2 length), the function value, the cell-contents queue.
VXK_API int32_t VXK4_SaveString(int32_t inst, int16_t mode, char* text);
// No buffer size is passed, so copying out cannot be bounded by the callee. Ask for the length
// with mode 2 first, provide room for the text and its terminator, then call with mode 0. The
// pointer is not const because mode 0 writes through it.
VXK_API int32_t VXK_SaveString(int16_t mode, char* text);
VXK_API void VXK4_SetFunctionValue(int32_t inst, const char* text);
VXK_API void VXK_SetFunctionValue(const char* text);
// Unlike the string store, this call is told the buffer's length, which must not exceed the room
// really there.
VXK_API int32_t VXK4_GetFunctionValue(int32_t inst, char* buffer, int32_t length);
VXK_API int32_t VXK_GetFunctionValue(char* buffer, int32_t length);
VXK_API int16_t VXK4_GetCellContents(int32_t inst, int16_t mode, char* text);
VXK_API int16_t VXK_GetCellContents(int16_t mode, char* text);
VXK_API int16_t VXK4_123OutCellErr(int32_t inst, uint16_t mode, char* text);
VXK_API int16_t VXK_123OutCellErr(uint16_t mode, char* text);
VXK_API int16_t VXK4_CorrmatMessage(int32_t inst, int16_t mode, char* text);
VXK_API int16_t VXK_CorrmatMessage(int16_t mode, char* text);
VXK_API int16_t VXK4_123FileName(int16_t mode, char* buffer);
VXK_API int16_t VXK_123FileName(int16_t mode, char* buffer);
VXK_API int16_t VXK4_SetGetVexaFitCellData(int16_t mode, char* text1, char* text2);
VXK_API int16_t VXK4_GetTempFileName(int32_t inst, char* buffer);
// Differs from VXK4_GetTempFileName in more than width: it takes no instance and fills in two
// texts, so one cannot replace the other by renaming the call.
VXK_API int16_t VXK_GetTempFileNames(char* name, char* second);
VXK_API void VXK4_Set123hWnd(int32_t hwnd);
VXK_API void VXK_Set123hWnd(int32_t hwnd);
VXK_API int16_t VXK4_GetMode(void);
VXK_API int16_t VXK_GetMode(void);
VXK_API int16_t VXK4_Check123Pause(int16_t value);
VXK_API int16_t VXK_Check123Pause(int16_t value);
VXK_API void VXK4_SavePoint(int16_t mode, int32_t* a, int32_t* b, int32_t* c);
VXK_API void VXK_SavePoint(int16_t mode, int32_t* a, int32_t* b, int32_t* c);

// Simulation settings: mode 0 stores the non-null values, any other mode reads them.
VXK_API int16_t VXK4_SetGetSimulationParameters(int32_t inst, int16_t mode, int32_t* simulations, int32_t* simulation,
                                                int32_t* iterations, int32_t* iteration, int32_t* strata);
VXK_API int16_t VXK4_SetGetSimulationSamplingType(int32_t inst, int16_t mode, int32_t* type);
// With mode 0 a null pointer leaves its value unchanged, so a seed can be stored with a null
// fixed. Both are 32-bit here, although VXK4_SetSeed takes fixed as 16 bits.
VXK_API int16_t VXK4_SetGetSimulationSeed(int32_t inst, int16_t mode, int32_t* seed, int32_t* fixed);
VXK_API int16_t VXK4_SetGetSimulationSaveInputSamplesMode(int32_t inst, int16_t mode, int32_t* value);
VXK_API int16_t VXK4_SetGetSimulationTimesInVbFormat(int32_t inst, int16_t mode, double* start, double* end);

// Random numbers: the generator (each caller owns its state), a fresh seed, the input random numbers of
// the run by overall iteration number (from included, to excluded).
VXK_API double VXK4_Rand(VxkRandomState* state);
// The state is the caller's and is passed by a non-const pointer, so callers with separate states
// do not disturb each other's sequences. Threads sharing one state must take turns.
VXK_API double VXK_Rand(VxkRandomState* state);
VXK_API int32_t VXK4_RandomSeed(void);
// Returns 32 bits even in this older form, so hand the result to VXK4_SetSeed; VXK_SetSeed would
// cut it to 16.
VXK_API int32_t VXK_RandomSeed(void);
VXK_API int16_t VXK4_GenerateInputRandomNumbers(int32_t inst, int32_t upTo);
// A range of 100 to 150 covers iterations 100 through 149, and the next piece starts at 150, so
// adjoining pieces neither overlap nor leave a gap. The buffer holds floats and its size is not
// passed.
VXK_API int16_t VXK4_GetInputRandomNumbers(int32_t inst, int32_t from, int32_t to, float* buffer);
VXK_API int16_t VXK4_PutInputRandomNumbers(int32_t inst, int32_t from, int32_t to, const float* buffer);
// Returns no status. In a run spread over workers, let a range go only once its piece is done,
// since a piece still running may need its numbers.
VXK_API void VXK4_FreeInputRandomNumbers(int32_t inst, int32_t from, int32_t to);
