// Another process of the suite that attaches to an engine instance and moves one value through the
// results store:
//   results_store_peer SYSTEM-FOLDER HANDLE put KIND SIM INDEX ITERATION VALUE
//   results_store_peer SYSTEM-FOLDER HANDLE get KIND SIM INDEX ITERATION EXPECTED
//   results_store_peer SYSTEM-FOLDER HANDLE put-iteration KIND SIM INDEX ITERATION VALUE
// (put-iteration: VALUE and VALUE + 1 into series INDEX and INDEX + 1 with one call)
// Exit code: 0 done (get: the value read is the one expected), 1 a different value, 2 wrong arguments or
// no engine, 10 + the store's status otherwise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vexa/win/library.h>

#include "vxk/results_store.h"
#include "vxk/vxklib.h"

int main(int argc, char** argv) {
  if (argc != 9) return 2;
  try {
    auto engine = vexa::win::Library::load(argv[1], "VXKLIB32.DLL");
    const auto handle = static_cast<int32_t>(std::stoul(argv[2], nullptr, 0));
    if (engine.bind<decltype(VXK4_Init)>("VXK4_Init")(handle) == 0) return 2;
    const std::string operation = argv[3];
    const int32_t kind = std::atoi(argv[4]), sim = std::atoi(argv[5]), index = std::atoi(argv[6]),
                  iteration = std::atoi(argv[7]);
    float value = std::strtof(argv[8], nullptr);
    int16_t status;
    float read = 0;
    if (operation == "put-iteration") {
      const float values[] = {value, value + 1};
      status = engine.bind<decltype(VXK4_PutFloatIterationData)>("VXK4_PutFloatIterationData")(handle, kind, sim, index,
                                                                                               2, iteration, values);
    } else if (operation == "put")
      status = engine.bind<decltype(VXK4_PutFloatInputOrOutputData)>("VXK4_PutFloatInputOrOutputData")(
          handle, kind, sim, index, iteration, iteration, &value);
    else
      status = engine.bind<decltype(VXK4_GetFloatInputOrOutputData)>("VXK4_GetFloatInputOrOutputData")(
          handle, kind, sim, index, iteration, iteration, &read, 0);
    engine.bind<decltype(VXK4_Free)>("VXK4_Free")(handle);
    if (status != 0) return 10 + status;
    return operation == "get" && read != value ? 1 : 0;
  } catch (const std::exception&) {
    return 2;
  }
}
