// The progress window's exports as the driver calls them, drawn by a view that the program installed.
#include <cstring>
#include <vector>

#include <vexa/win/key_state.h>

#include "../../tests/engine_fixture.h"
#include "vxk/progress.h"

namespace vxk::testing {
namespace {

class ProgressExports : public EngineTest {};

// Globals, because the engine owns and deletes the views; the test can still read what was drawn
// after a view is gone.
std::vector<ProgressDisplay> shown;
int viewsAlive = 0;

// Reports focus only for owner 42, so Esc counts only if the owner given to ZAZ4_CreateWindow
// reaches the view.
struct RecordingView : ProgressView {
  RecordingView() { ++viewsAlive; }
  ~RecordingView() override { --viewsAlive; }
  void show(const ProgressDisplay& display) override { shown.push_back(display); }
  bool takeCancelClick() override { return false; }
  bool hasFocusWithin(int32_t owner) override { return owner == 42; }
};

ProgressView* MakeRecordingView(int32_t, void*) { return new RecordingView; }

// Looks the export up by name in the loaded library and hides the global declaration behind a
// local of the same name, so the calls below read like direct ones.
#define BIND(name) auto name = engine().library.bind<decltype(::name)>(#name)

TEST_F(ProgressExports, TheDriversCallsDrawThroughTheInstalledView) {
  vexa::win::testing::ScopedKeyState keys;
  BIND(VXK4_Init);
  BIND(ZAZ4_SetViewFactory);
  BIND(ZAZ4_CreateWindow);
  BIND(ZAZ4_Update);
  BIND(ZAZ4_GetWindowText);
  BIND(ZAZ4_SetWindowText);
  BIND(ZAZ4_UpdatePercent);
  BIND(ZAZ4_DestroyWindow);
  BIND(ZAZ_Update);
  char title[32] = "x";
  EXPECT_EQ(ZAZ4_GetWindowText(0, title), 0);  // no window
  EXPECT_STREQ(title, "");
  EXPECT_EQ(ZAZ4_UpdatePercent(0, 5), 0);

  ASSERT_NE(VXK4_Init(0), 0);
  ZAZ4_SetViewFactory(&MakeRecordingView, nullptr);
  // ZAZ4_CreateWindow asks for the key once and drops the answer, which is why the first update
  // returns 0.
  keys.keys().press(vexa::win::Key::Escape);  // pressed before the window opened: not counted
  int32_t window = ZAZ4_CreateWindow(0, 42, 3, 100, 0);
  ASSERT_NE(window, 0);
  EXPECT_EQ(viewsAlive, 1);
  EXPECT_EQ(record(0)->progressWindow, window);
  EXPECT_EQ(ZAZ4_Update(0, 1, 50), 0);
  // (1 * 100 + 50) * 100 / 300 = 50, and simulation 1 is shown as "2" because the display counts
  // from 1.
  EXPECT_EQ(shown.back().percent, 50);
  EXPECT_EQ(shown.back().simulation, "2");
  EXPECT_EQ(ZAZ4_GetWindowText(0, title), 13);
  EXPECT_STREQ(title, "Simulating...");
  ZAZ4_SetWindowText(0, "Correlating...", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(shown.back().title, "Correlating...");
  EXPECT_EQ(ZAZ4_UpdatePercent(0, 70), 1);
  EXPECT_EQ(shown.back().percent, 70);
  keys.keys().press(vexa::win::Key::Escape);
  // The ZAZ_ form reaches the same window. Asking for Esc clears it, so the next update returns 0
  // again.
  EXPECT_EQ(ZAZ_Update(1, 51), 1);
  EXPECT_EQ(ZAZ4_Update(0, 1, 52), 0);

  // A wrong handle must leave the window open; the next call can then still close it.
  EXPECT_EQ(ZAZ4_DestroyWindow(0, window + 1), 0);
  EXPECT_EQ(ZAZ4_DestroyWindow(0, window), 1);
  EXPECT_EQ(viewsAlive, 0);
  EXPECT_EQ(record(0)->progressOwner, 0);
  // After the close an update means "go on" and does not touch a view.
  EXPECT_EQ(ZAZ4_Update(0, 1, 53), 0);
}

}  // namespace
}  // namespace vxk::testing
