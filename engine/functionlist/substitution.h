// The substitution run: rewrites the calls of the system's distribution and correlation functions in formula
// texts, inserting leading arguments that number the inputs (and removing them again), and registers the
// correlation functions it meets. Its prefixes and text buffer belong to the calling process: one run at a
// time per process.
#pragma once

#include <cstdint>
#include <string_view>

#include "instance_state.h"

namespace vxk::functionlist {

// Starts a run: clears the instance's counters and keeps up to 19 characters of each prefix.
void StartSubstitution(EngineInstanceState& state, std::string_view oldPrefix, std::string_view newPrefix);

// Rewrites one formula (modes of VXK4_ChangeString) and sets the instance's substitutionError. Returns this
// process's substitution buffer: the rewritten text, or the formula unchanged when the rewritten text
// would not fit (error 1; nothing counted or registered then).
const char* SubstituteFormula(EngineInstanceState& state, int32_t number, std::string_view formula, int16_t mode);

// The process's substitution buffer holding `text` cut to fit, for callers without an instance.
const char* FillSubstitutionBuffer(std::string_view text);

// Registers the input of the formula's first CORRMAT( call with its group: -1 when there is none.
int16_t RegisterCorrmatOfFormula(EngineInstanceState& state, std::string_view formula);

}  // namespace vxk::functionlist
