// The engine library loaded from a private suite folder (with the real density library), attached
// through the kit, and a results program played by a peer process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "vxk/developer_kit.h"

namespace vxk::testing {

// Binds the export of the same name from the loaded engine.
#define KIT(name) engine().library.bind<decltype(::name)>(#name)

// How long the kit waits for the results program in these tests, in milliseconds.
inline constexpr int kTestWaitMs = 300;

class KitTest : public EngineTest {
 protected:
  KitTest();
  ~KitTest() override;

  EngineInstanceState& state() { return *record(0); }

  // Settings of a run: sampling type, seed, simulations, iterations.
  void settings(int16_t samplingType, int16_t seed, int16_t simulations, int32_t iterations);
  // Starts the results program's part in another process; its exit code once it ends.
  void startPeer(const std::vector<std::string>& arguments);
  int peerExitCode();
  // Ends a peer that still runs.
  void stopPeer();
  // Waits until the peer's window "VEXA" is open.
  void awaitPeerWindow();

  uint32_t handle_ = 0;
  pid_t peer_ = 0;
};

}  // namespace vxk::testing
