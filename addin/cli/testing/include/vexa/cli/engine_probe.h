// For whole-system tests: the engine library that the suite's add-in runs its simulations in, loaded by
// name beside it, to steer the engine and read its results store directly. The program vexa never uses it;
// it reaches the engine only through the add-in.
#pragma once

#include <cstdint>
#include <vector>

#include <vexa/win/library.h>

namespace vexa::cli::testing {

class EngineProbe {
 public:
  // Loads VXKLIB32 from KESTRA.INI [Directories] System; `instance` is the add-in's (GetKestraInstanceId).
  explicit EngineProbe(int32_t instance);

  const win::Library& library() const { return library_; }
  int32_t handle() const { return instance_; }

  // The stored values of an output (kind 1) or kept input samples (kind 0), as floats.
  std::vector<float> storedValues(int32_t kind, int32_t simulation, int32_t index, int32_t iterations) const;

 private:
  win::Library library_;
  int32_t instance_;
};

}  // namespace vexa::cli::testing
