// A developer's-kit program for the tests of developer's-kit mode: it attaches to a new engine instance through
// the kit, opens the results program as its server ("VexaResults.Server": init, setInstanceID, DeveloperKitMode)
// and runs one simulation of its own model, which the results program follows and shows:
//   kit_model_program LIBRARY-FOLDER SIMULATIONS ITERATIONS
// Outputs "Sum" = Demand + 2 Noise and "Pair" (two cells: Demand and Noise x 10) of the labelled functions
// "Demand" = Normal(10, 2) and "Noise" = Uniform(0, 1). Exit code: the status of VDK_StartRun (0: the run went
// through), 2 for wrong arguments, 3 when the results program could not be opened, 4 for a failed iteration.
#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include <vexa/automation/objects.h>
#include <vexa/win/library.h>

#include "vxk/developer_kit.h"

#define KIT(name) engine.bind<decltype(::name)>(#name)

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc < 4) return 2;
  try {
    const auto engine = vexa::win::Library::load(argv[1], "VXKLIB32.DLL");
    uint32_t handle = 0;
    KIT(VDK_Init)(&handle);
    int16_t sampling = 3, seed = 17, simulations = static_cast<int16_t>(std::stoi(argv[2])), collect = 1;
    int32_t iterations = std::stoi(argv[3]);
    KIT(VDK_Settings)(1, &sampling, &seed, &simulations, &iterations, &collect);
    KIT(VDK_MaxLabelledFunctions)(10);
    double sum = 0, pair[2] = {};
    KIT(VDK_DefineOutput)("Sum", nullptr, &sum, 1);
    KIT(VDK_DefineOutput)("Pair", nullptr, pair, 2);

    std::shared_ptr<vexa::automation::Dispatch> results;
    try {
      results = vexa::automation::createObject("VexaResults.Server");
      vexa::automation::call(*results, "init");
      vexa::automation::call(*results, "setInstanceID", {static_cast<int32_t>(handle)});
      vexa::automation::put(*results, "DeveloperKitMode", vexa::automation::Variant(true));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 3;
    }

    const int16_t started = KIT(VDK_StartRun)(0);
    if (started != 0) return started;
    int status = 0;
    for (int16_t s = 0; s < simulations && status == 0; ++s) {
      KIT(VDK_StartSim)();
      for (int32_t i = 0; i < iterations; ++i) {
        KIT(VDK_StartIter)();
        const double demand = KIT(VDK_Normal)(10, 2, "Demand");
        const double noise = KIT(VDK_Uniform)(0, 1, "Noise");
        sum = demand + 2 * noise;
        pair[0] = demand;
        pair[1] = noise * 10;
        // A model takes its time: the results program follows the run as it goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (KIT(VDK_EndIter)() != 0) {
          status = 4;
          break;
        }
      }
      KIT(VDK_EndSim)();
    }
    KIT(VDK_EndRun)();
    results.reset();
    return status;
  } catch (const std::exception&) {
    return 2;
  }
}
