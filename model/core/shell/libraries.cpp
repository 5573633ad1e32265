/*
 * Loads and releases the native libraries the program binds at run time, and keeps the function
 * pointers taken from them. Each library sits in an optional that is filled only once its entries
 * are bound, so a Load that failed part way can be called again and carries on from the first
 * empty one. The last step of Load registers functions that fetch error texts through two of the
 * bound pointers, so Free has to withdraw them before it unloads anything they call.
 */
#include "libraries.h"

#include <algorithm>
#include <cstring>

#include "fitting_library.h"
#include "messages.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

// What the fitting library's text routine needs at least, beyond the program's own buffer.
constexpr std::size_t kFitErrorBuffer = 256;

}  // namespace

// The directory is written only on success; on failure the caller's value stays as it was.
ErrorCode ReadSystemDirectory(std::filesystem::path& directory, bool showError) {
  std::string value;
  if (ReadIniString("KESTRA.INI", "DIRECTORIES", "SYSTEM", value, true) && std::filesystem::path(value).is_absolute()) {
    directory = value;
    return 0;
  }
  if (showError) ShowMessage("Could not read location of the KESTRA\\SYSTEM directory from the Kestra.ini file.");
  return errors::NoSystemDirectory;
}

// The handle is written only by the call that loads the engine. A later failure leaves the engine
// loaded and the handle in use, so the caller keeps it for the next Load or for Free.
ErrorCode Libraries::Load(int32_t& engineHandle) {
  std::filesystem::path system;
  if (const ErrorCode code = ReadSystemDirectory(system, false); code != 0) return code;
  // A library loaded by an earlier, failed call stays as it is: loading the engine again would take a
  // second instance and lose the first.
  try {
    if (!density_) density_ = vexa::win::Library::load(system, "DENSLIB32.DLL");
  } catch (const vexa::win::LibraryError&) {
    return errors::DensityLibraryNotLoaded;
  }
  if (!engine_) {
    try {
      vexa::win::Library engine = vexa::win::Library::load(system, "VXKLIB32.DLL");
      init_ = engine.bind<InitEntry>("VXK4_Init");
      free_ = engine.bind<FreeEntry>("VXK4_Free");
      engineEntries_.Bind(engine);
      // Moved into the member only after every bind has succeeded, since a filled optional makes
      // the next Load skip the engine.
      engine_ = std::move(engine);
    } catch (const vexa::win::LibraryError&) {
      // Binds made before the exception would otherwise outlast the local library they point into.
      init_ = nullptr;
      free_ = nullptr;
      engineEntries_ = {};
      return errors::EngineNotLoaded;
    }
    engineHandle = EngineInit(0);
  }
  try {
    if (!fitting_) {
      vexa::win::Library fitting = vexa::win::Library::load(system, "TAILRIX.DLL");
      fitError_ = fitting.bind<FitErrorEntry>("FitError");
      BindFittingLibrary(fitting);
      fitting_ = std::move(fitting);
    }
  } catch (const vexa::win::LibraryError&) {
    return errors::FittingLibraryNotLoaded;
  }
  try {
    if (!compound_) {
      vexa::win::Library compound = vexa::win::Library::load(system, "CORVCOMPF.DLL");
      compoundError_ = compound.bind<CorvCompFErrorEntry>("CorvCompFError");
      compoundEntries_.Bind(compound);
      compound_ = std::move(compound);
    }
  } catch (const vexa::win::LibraryError&) {
    compoundEntries_ = {};
    return errors::CompoundLibraryNotLoaded;
  }
  // Copies of the pointers, so the registered functions don't depend on this object's address.
  auto* fitError = fitError_;
  auto* compoundError = compoundError_;
  SetForeignErrorTexts(
      [fitError](ErrorCode code, char* buffer, int32_t capacity) {
        char own[kFitErrorBuffer] = {};
        // The routine is given no capacity, so it writes to a local buffer first. With a capacity
        // of 50, a returned 80 copies 50 bytes and a returned -1 copies none.
        const int32_t length = std::clamp<int32_t>(fitError(code, own), 0, capacity);
        std::memcpy(buffer, own, static_cast<std::size_t>(length));
        return length;
      },
      [compoundError](ErrorCode code, char* buffer, int32_t capacity) { return compoundError(code, buffer, capacity); });
  return 0;
}

ErrorCode Libraries::Free(int32_t& engineHandle) {
  if (engine_) {
    // Needs free_ and a loaded engine, so it comes before both are cleared.
    EngineFree(engineHandle);
    engineHandle = 0;
    init_ = nullptr;
    free_ = nullptr;
    engineEntries_ = {};
    engine_.reset();
  }
  SetForeignErrorTexts({}, {});
  density_.reset();
  UnbindFittingLibrary();
  fitting_.reset();
  compound_.reset();
  compoundEntries_ = {};
  fitError_ = nullptr;
  compoundError_ = nullptr;
  return 0;
}

int32_t Libraries::EngineInit(int32_t instanceId) const { return init_ ? init_(instanceId) : 0; }

void Libraries::EngineFree(int32_t handle) const {
  if (free_) free_(handle);
}

}  // namespace vxkmodel
