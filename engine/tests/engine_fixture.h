// A private suite folder for each test: CorvMem.so and VXKLIB32.so from the build, a density library of
// the test's choice, and a KESTRA.INI naming the folder as [Directories] System.
#pragma once

#include <corvmem/corvmem.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <vexa/win/library.h>
#include <vexa/win/shared_memory.h>
#include <vexa/win/testing.h>

#include "instance_state.h"
#include "instance_table.h"
#include "vxk/vxklib.h"

namespace vxk::testing {

// The engine's exports as a loaded library.
struct EngineApi {
  explicit EngineApi(const std::filesystem::path& directory);

  template <auto& Export>
  auto* bind(const char* name) {
    return library.bind<std::remove_reference_t<decltype(Export)>>(name);
  }

  vexa::win::Library library;
  decltype(&::VXK4_Init) init;
  decltype(&::VXK4_Free) free;
  decltype(&::VXK4_GetHandle) getHandle;
  decltype(&::VXK4_GetErrorMessage) getErrorMessage;
  decltype(&::VXK4_GetLanguageId) getLanguageId;
  decltype(&::CurrentSim) currentSim;
  decltype(&::CurrentIter) currentIter;
  decltype(&::VXK4_FileTime) fileTime;
  decltype(&::VXK4_RenameFile) renameFile;
  decltype(&::VXK4_Key) key;
};

enum class DensityLibrary { Complete, WithoutWeibull, Missing };

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();

  // Fills the system folder; the density library as chosen (complete unless a test says otherwise).
  void prepareSystemFolder(DensityLibrary density = DensityLibrary::Complete, bool withCorvMem = true);
  // Loads the engine in this process (once).
  EngineApi& engine();
  // The record of a slot as every process sees it, or null when the slot is free.
  EngineInstanceState* record(int slot);
  CorvMemHandle slotEntry(int slot);

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::filesystem::path systemFolder_;
  std::filesystem::path tempFolder_;

 private:
  bool prepared_ = false;
  std::optional<EngineApi> engine_;
  std::optional<vexa::win::Library> corvMem_;
  std::optional<vexa::win::SharedSection<EngineSharedSection>> section_;
};

}  // namespace vxk::testing
