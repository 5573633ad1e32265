// Which graph windows a live update draws again and which it repaints from their picture: a window more than a
// third covered by a single graph window above it is repainted.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "live_graph_refresh.h"

namespace vxkrslts {
namespace {

struct CoveringCase {
  const char* what;
  std::vector<StackedGraph> stacked;  // bottom first
  std::vector<int32_t> covered;
};

TEST(CoveredGraphs, AWindowMoreThanAThirdUnderASingleWindowAboveIsRepaintedFromItsPicture) {
  const QRect lower(0, 0, 300, 100);
  const CoveringCase cases[] = {
      {"33 % is drawn", {{1, lower}, {2, QRect(201, 0, 99, 100)}}, {}},
      {"34 % is repainted", {{1, lower}, {2, QRect(198, 0, 102, 100)}}, {1}},
      {"the uppermost window is always drawn", {{1, QRect(198, 0, 102, 100)}, {2, lower}}, {1}},
      {"two windows of a quarter each are drawn",
       {{1, lower}, {2, QRect(0, 0, 75, 100)}, {3, QRect(225, 0, 75, 100)}},
       {}},
      {"a window below it covers nothing", {{1, lower}, {2, QRect(0, 100, 300, 100)}}, {}},
      {"a window side by side covers nothing", {{1, lower}, {2, QRect(300, 0, 300, 100)}}, {}},
      {"a window of no area is left alone", {{1, QRect(0, 0, 0, 0)}, {2, lower}}, {}},
  };
  for (const CoveringCase& c : cases) EXPECT_EQ(CoveredGraphs(c.stacked), c.covered) << c.what;
}

// Updates every 2 ms: graphs that draw in 1 ms are drawn once a frame; graphs that take 30 ms once the run has
// had 60 ms to itself, so that drawing takes a third of the run's time and never the whole of it.
TEST(LiveGraphPace, GraphsAreDrawnAtMostOnceAFrameAndForAThirdOfTheRunsTime) {
  using namespace std::chrono_literals;
  const struct {
    const char* what;
    std::chrono::milliseconds drawing;
    int drawnIn300Ms;
  } cases[] = {{"cheap graphs", 1ms, 8}, {"costly graphs", 30ms, 4}};
  for (const auto& c : cases) {
    LiveGraphPace pace;
    LiveGraphPace::Clock::time_point now{};
    const LiveGraphPace::Clock::time_point end = now + 300ms;
    int drawn = 0;
    while (now < end) {
      if (pace.due(now)) {
        pace.drawn(now, now + c.drawing);
        now += c.drawing;
        ++drawn;
      }
      now += 2ms;
    }
    EXPECT_EQ(drawn, c.drawnIn300Ms) << c.what;
  }
}

}  // namespace
}  // namespace vxkrslts
