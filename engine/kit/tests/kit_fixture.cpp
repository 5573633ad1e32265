/*
 * Attaches an engine for a test and keeps track of one peer process. The constructor fills the
 * system folder, writes the short results-program wait to the ini file and attaches; startPeer
 * passes the handle received there to the peer, so both work on one instance. The destructor ends
 * a leftover peer before it frees the kit.
 */
#include "kit_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <vexa/win/ini.h>
#include <vexa/win/window_registry.h>

extern char** environ;

namespace vxk::testing {

KitTest::KitTest() {
  prepareSystemFolder(DensityLibrary::Missing);
  std::filesystem::create_symlink(env_.binDirectory() / "DENSLIB32.so", systemFolder_ / "DENSLIB32.so");
  vexa::win::writeProfileString("VEXA DEFAULTS", "ResultsProgramWait", std::to_string(kTestWaitMs), env_.kestraIni());
  KIT(VDK_Init)(&handle_);
}

KitTest::~KitTest() {
  stopPeer();
  KIT(VDK_Free)();
}

void KitTest::stopPeer() {
  if (peer_ == 0) return;
  kill(peer_, SIGKILL);
  // Collects the killed process, so that no zombie stays behind, and clears peer_.
  peerExitCode();
}

void KitTest::settings(int16_t samplingType, int16_t seed, int16_t simulations, int32_t iterations) {
  int16_t collect = 1;
  KIT(VDK_Settings)(1, &samplingType, &seed, &simulations, &iterations, &collect);
}

void KitTest::startPeer(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {KIT_RESULTS_PEER, systemFolder_.string(), std::to_string(handle_)};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, which must stay unchanged until the spawn.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&peer_, KIT_RESULTS_PEER, nullptr, nullptr, argv.data(), environ), 0);
}

int KitTest::peerExitCode() {
  int status = 0;
  waitpid(peer_, &status, 0);
  // Zero means no peer, so a later stopPeer cannot signal a process id that is in use again.
  peer_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KitTest::awaitPeerWindow() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (vexa::win::findWindow(std::nullopt, "VEXA") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(vexa::win::findWindow(std::nullopt, "VEXA"), 0u);
}

}  // namespace vxk::testing
