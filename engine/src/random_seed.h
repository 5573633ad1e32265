// A fresh nonzero seed for the engine's generator, from the high-resolution counter.
#pragma once

#include <cstdint>

namespace vxk {

int32_t RandomSeed();

}  // namespace vxk
