/*
 * Lays out a private system folder and the KESTRA.INI entries naming it and the temp folder, so
 * that useEngine, called before the add-in opens, decides which engine is found there.
 */
#include "addin_fixture.h"

#include <dlfcn.h>

#include <vexa/win/ini.h>

#include "engine_binding.h"
#include "exports.h"

namespace kestra::testing {

AddinTest::AddinTest() : systemFolder_(env_.windowsDirectory() / "system") {
  std::filesystem::create_directory(systemFolder_);
  std::filesystem::create_directory(env_.windowsDirectory() / "temp");
  vexa::win::writeProfileString("Directories", "System", systemFolder_.string(), env_.kestraIni());
  vexa::win::writeProfileString("DIRECTORIES", "TEMP", (env_.windowsDirectory() / "temp").string(), env_.kestraIni());
  for (const char* library : {"CorvMem.so", "DENSLIB32.so"})
    std::filesystem::create_symlink(env_.binDirectory() / library, systemFolder_ / library);
}

// Runs before the members are destroyed, so the close still has its fake host and folders.
AddinTest::~AddinTest() { xlAutoClose(); }

// Takes one engine per test: both variants link as VXKLIB32.so, and a second link of that name
// would throw.
void AddinTest::useEngine(FakeEngine engine) {
  if (engine == FakeEngine::None) return;
  const char* variant = engine == FakeEngine::Complete ? "complete" : "lacking";
  std::filesystem::create_symlink(std::filesystem::path(FAKE_ENGINE_DIR) / variant / "VXKLIB32.so",
                                  systemFolder_ / "VXKLIB32.so");
}

std::string AddinTest::engineLog() {
  // The reference taken here is kept, so the log outlives the add-in's unload of the engine.
  void* engine = dlopen((systemFolder_ / "VXKLIB32.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD finds only an engine already loaded; until then the log reads as empty.
  if (engine == nullptr) return "";
  auto log = reinterpret_cast<const char* (*)()>(dlsym(engine, "FakeEngineLog"));
  return log != nullptr ? log() : "";
}

}  // namespace kestra::testing
