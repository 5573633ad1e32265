// The results program's side of the convergence handshake in a process of its own:
//   convergence_peer SYSTEM-FOLDER HANDLE OUTPUTS OUT-FILE
// attaches to the engine instance, runs the convergence test when the simulating process asks for it,
// writes the 7 floats per output (each starting as 12345) to OUT-FILE and answers that the test is done.
// Exit code: 0 done, 2 wrong arguments or no engine, 3 the file cannot be written.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <vexa/win/library.h>

#include "vxk/series_statistics.h"
#include "vxk/vxklib.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  try {
    auto engine = vexa::win::Library::load(argv[1], "VXKLIB32.DLL");
    const auto handle = static_cast<int32_t>(std::stoul(argv[2], nullptr, 0));
    const auto outputs = static_cast<std::size_t>(std::stoul(argv[3]));
    if (engine.bind<decltype(VXK4_Init)>("VXK4_Init")(handle) == 0) return 2;
    std::vector<float> out(7 * outputs, 12345.0f);
    engine.bind<decltype(VXK4_TestConvergence)>("VXK4_TestConvergence")(handle, out.data());
    {
      std::ofstream file(argv[4], std::ios::binary);
      file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
      if (!file) return 3;
    }
    engine.bind<decltype(VXK4_ConvergenceTestState)>("VXK4_ConvergenceTestState")(handle, 1, 2);
    engine.bind<decltype(VXK4_Free)>("VXK4_Free")(handle);
    return 0;
  } catch (const std::exception&) {
    return 2;
  }
}
