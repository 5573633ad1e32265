// The four libraries the model program binds by name, loaded by full path from the suite's library folder
// (KESTRA.INI [DIRECTORIES] SYSTEM) in a fixed order: the density library, the engine (whose own instance the
// program takes at once), the fitting library and the compound-file library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <vexa/win/library.h>

#include "compound_library.h"
#include "engine_link.h"
#include "error_codes.h"

namespace vxkmodel {

// The library folder; -4107 when KESTRA.INI names none, or names one that is not an absolute path (a relative
// one would load code from wherever the program happens to run). With showError the user is told first.
ErrorCode ReadSystemDirectory(std::filesystem::path& directory, bool showError);

class Libraries {
 public:
  // Loads what is not loaded yet, in order; the first failure is returned (-4101 to -4104, -4107) and what
  // loaded before stays loaded. A library that lacks an entry the program binds counts as not loaded. `engineHandle` becomes the engine's own instance right after the engine loads.
  ErrorCode Load(int32_t& engineHandle);
  // Frees the engine instance and the engine, then the other three. Always 0.
  ErrorCode Free(int32_t& engineHandle);

  bool EngineLoaded() const { return engine_.has_value(); }
  // The engine's formula and model-description entries; all null while the engine is not loaded.
  const EngineEntries& engineEntries() const { return engineEntries_; }
  // The compound-file library's entries; all null while it is not loaded.
  const CompoundEntries& compoundEntries() const { return compoundEntries_; }
  // The engine's instance calls; 0 while the engine is not loaded.
  int32_t EngineInit(int32_t instanceId) const;
  void EngineFree(int32_t handle) const;

 private:
  std::optional<vexa::win::Library> density_, engine_, fitting_, compound_;
  using InitEntry = int32_t(int32_t);
  using FreeEntry = int16_t(int32_t);
  using FitErrorEntry = int16_t(int16_t, char*);
  using CorvCompFErrorEntry = int32_t(int16_t, char*, int32_t);
  EngineEntries engineEntries_;
  CompoundEntries compoundEntries_;
  InitEntry* init_ = nullptr;
  FreeEntry* free_ = nullptr;
  FitErrorEntry* fitError_ = nullptr;
  CorvCompFErrorEntry* compoundError_ = nullptr;
};

}  // namespace vxkmodel
