/*
 * Builds a separate system and temp folder for each test and loads the engine from there. The
 * constructor writes both paths to the ini file; the system folder is then filled with links to
 * the built libraries, by the test or by the first engine() call. Slots are read directly from the
 * engine's shared section, so tests can check its records without going through its exports.
 */
#include "engine_fixture.h"

#include <vexa/win/ini.h>

namespace vxk::testing {

// The library member is declared first and so is loaded before the bind calls that use it.
EngineApi::EngineApi(const std::filesystem::path& directory)
    : library(vexa::win::Library::load(directory, "VXKLIB32.DLL")),
      init(bind<::VXK4_Init>("VXK4_Init")),
      free(bind<::VXK4_Free>("VXK4_Free")),
      getHandle(bind<::VXK4_GetHandle>("VXK4_GetHandle")),
      getErrorMessage(bind<::VXK4_GetErrorMessage>("VXK4_GetErrorMessage")),
      getLanguageId(bind<::VXK4_GetLanguageId>("VXK4_GetLanguageId")),
      currentSim(bind<::CurrentSim>("CurrentSim")),
      currentIter(bind<::CurrentIter>("CurrentIter")),
      fileTime(bind<::VXK4_FileTime>("VXK4_FileTime")),
      renameFile(bind<::VXK4_RenameFile>("VXK4_RenameFile")),
      key(bind<::VXK4_Key>("VXK4_Key")) {}

EngineTest::EngineTest()
    : systemFolder_(env_.windowsDirectory() / "system"), tempFolder_(env_.windowsDirectory() / "temp") {
  std::filesystem::create_directory(systemFolder_);
  std::filesystem::create_directory(tempFolder_);
  vexa::win::writeProfileString("Directories", "System", systemFolder_.string(), env_.kestraIni());
  vexa::win::writeProfileString("DIRECTORIES", "TEMP", tempFolder_.string(), env_.kestraIni());
}

// Call this at most once, and before engine() if the defaults don't suit: create_symlink throws
// when the link already exists.
void EngineTest::prepareSystemFolder(DensityLibrary density, bool withCorvMem) {
  prepared_ = true;
  std::filesystem::create_symlink(env_.binDirectory() / "VXKLIB32.so", systemFolder_ / "VXKLIB32.so");
  if (withCorvMem) std::filesystem::create_symlink(env_.binDirectory() / "CorvMem.so", systemFolder_ / "CorvMem.so");
  if (density != DensityLibrary::Missing) {
    const char* variant = density == DensityLibrary::Complete ? "complete" : "without_weibull";
    std::filesystem::create_symlink(std::filesystem::path(FAKE_DENSITY_DIR) / variant / "DENSLIB32.so",
                                    systemFolder_ / "DENSLIB32.so");
  }
}

EngineApi& EngineTest::engine() {
  if (!prepared_) prepareSystemFolder();
  // Loading waits until first use, so a test can still choose its libraries.
  if (!engine_) engine_.emplace(systemFolder_);
  return *engine_;
}

CorvMemHandle EngineTest::slotEntry(int slot) {
  if (!section_) section_.emplace("VXKLIB32.VxkLibSh");
  return (*section_)->instanceTable[slot];
}

// The table holds a handle, not an address, so it is locked through CorvMem loaded from the same
// folder; the folder must be filled before an occupied slot is read.
EngineInstanceState* EngineTest::record(int slot) {
  CorvMemHandle entry = slotEntry(slot);
  if (!entry) return nullptr;
  if (!corvMem_) corvMem_ = vexa::win::Library::load(systemFolder_, "CorvMem.DLL");
  auto lock = corvMem_->bind<decltype(::CorvMemLock)>("CorvMemLock");
  return static_cast<EngineInstanceState*>(lock(entry));
}

}  // namespace vxk::testing
