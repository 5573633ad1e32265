// The results program's side of the kit's handshakes, in a process of its own:
//   kit_results_peer SYSTEM-FOLDER HANDLE MODE [ARGUMENT]
// It attaches to the engine instance and, in the modes that need one, opens its main window "VEXA".
//   answer N    sees the kit's start request, prepares, says ready; exits 0 when the run then starts with
//               N outputs, 3 when the kit cancels the start (word 9), 4 when the outputs differ
//   cancel      cancels the kit's start request
//   silent      has its window open and never answers (until killed)
//   prepare     sees the start request and prepares for ever; exits 0 when the kit gives up (word 9)
//   converge F  once the run is under way, asks for a convergence test every F iterations and answers each
//               request; exits with the number of requests answered when the run ends
// Exit code 1: a wait of its own ran out; 2: wrong arguments or no engine.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <vexa/win/library.h>
#include <vexa/win/window_registry.h>

#include "vxk/developer_kit.h"
#include "vxk/series_statistics.h"
#include "vxk/vxklib.h"

namespace {

constexpr int16_t kRead = -1;

bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  try {
    auto engine = vexa::win::Library::load(argv[1], "VXKLIB32.DLL");
    const auto handle = static_cast<int32_t>(std::stoul(argv[2], nullptr, 0));
    const std::string mode = argv[3];
    const int argument = argc > 4 ? std::stoi(argv[4]) : 0;
    if (engine.bind<decltype(VXK4_Init)>("VXK4_Init")(handle) == 0) return 2;
    const auto word = engine.bind<decltype(VDK_SimShouldStart)>("VDK_SimShouldStart");
    const auto running = engine.bind<decltype(VDK_IsSimRunning)>("VDK_IsSimRunning");
    const auto testState = engine.bind<decltype(VXK4_ConvergenceTestState)>("VXK4_ConvergenceTestState");
    const auto testFrequency = engine.bind<decltype(VXK4_ConvergenceTestFreq)>("VXK4_ConvergenceTestFreq");

    if (mode == "converge") {
      if (!Await([&] { return running() == 1; })) return 1;
      testFrequency(handle, 1, argument);
      int answered = 0;
      while (running() == 1) {
        if (testState(handle, 0, 0) == 1) {
          testState(handle, 1, 2);
          ++answered;
          Await([&] { return testState(handle, 0, 0) != 2 || running() == 0; });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return answered;
    }

    vexa::win::registerWindow("VexaResults", "VEXA");
    if (mode == "silent") {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      return 1;
    }
    if (!Await([&] { return word(kRead) == 2; })) return 1;
    if (mode == "cancel") {
      word(9);
      return 0;
    }
    word(10);
    if (mode == "prepare") return Await([&] { return word(kRead) == 9; }) ? 0 : 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    word(3);
    if (!Await([&] { return word(kRead) == 0 || word(kRead) == 9; })) return 1;
    if (word(kRead) == 9) return 3;
    return engine.bind<decltype(VDK_GetNumOutputs)>("VDK_GetNumOutputs")() == argument ? 0 : 4;
  } catch (const std::exception&) {
    return 2;
  }
}
