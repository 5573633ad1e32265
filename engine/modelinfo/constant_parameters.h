// Which inputs of a model give their distribution the same parameters at every iteration of a run: those
// whose call, as its cell's formula writes it, has only numbers, texts and operators for arguments (no
// reference, name or other function), apart from the property functions that name, collect, shift or
// truncate the input with such arguments. Every process of a run reads the same formulas, so each decides
// alike.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "instance_state.h"

namespace vxk::modelinfo {

// Whether the call text ("VexaGamma(2,0.5,VexaName(\"Cost\"))") has constant arguments as above.
bool ConstantCall(std::string_view call);

// By input number, whether the input of `set` has a constant call; empty when the set cannot be read.
std::vector<bool> ConstantCallInputs(EngineInstanceState& state, int set);

}  // namespace vxk::modelinfo
