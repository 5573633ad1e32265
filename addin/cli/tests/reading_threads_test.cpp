// The threads that read a run's statistics: every call made once, side by side, however many calls against
// threads; calls bounded in number run at most that many at once, always on the same threads; a failure is the lowest
// call's, after all have returned; threads made before the caller's priority was lowered keep the priority they were
// made with. A thread the system refuses ends the start: those started before it end, and the error says which.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <vexa/win/testing.h>

#include "reading_threads.h"

namespace {

using vexa::cli::ReadingThreads;

TEST(StatisticsReadingThreads, EveryCallIsMadeOnceWhateverTheCountOfCallsAndThreads) {
  for (const std::size_t threads : {1u, 3u, 8u}) {
    ReadingThreads readers(threads);
    ASSERT_EQ(readers.size(), threads);
    for (const std::size_t n : {0u, 1u, 2u, 3u, 17u, 100u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " calls");
      std::vector<std::atomic<int>> calls(n);
      readers.forEach(n, [&](std::size_t i) { ++calls[i]; });
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    }
  }
  EXPECT_GE(ReadingThreads().size(), 1u);
}

// n calls, each waiting until all n have started: this returns only if they run at once.
void ExpectCallsRunAtOnce(ReadingThreads& readers, int n) {
  std::atomic<int> waiting{0};
  readers.forEach(static_cast<std::size_t>(n), [&](std::size_t) {
    ++waiting;
    while (waiting.load() < n) std::this_thread::yield();
  });
  EXPECT_EQ(waiting.load(), n);
}

TEST(StatisticsReadingThreads, CallsRunSideBySide) {
  ReadingThreads readers(4);
  ExpectCallsRunAtOnce(readers, 4);
}

TEST(StatisticsReadingThreads, BoundedCallsRunAtMostThatManyAtOnceOnAsManyThreads) {
  ReadingThreads readers(6);
  for (const std::size_t most : {1u, 2u, 5u}) {
    SCOPED_TRACE(std::to_string(most) + " at once");
    std::atomic<std::size_t> running{0}, mostRunning{0};
    std::vector<std::atomic<int>> calls(40);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    readers.forEach(
        calls.size(),
        [&](std::size_t i) {
          {
            std::lock_guard lock(mutex);
            mostRunning = std::max(mostRunning.load(), ++running);
            threads.insert(std::this_thread::get_id());
          }
          std::this_thread::yield();
          ++calls[i];
          --running;
        },
        most);
    EXPECT_LE(mostRunning.load(), most);
    EXPECT_LE(threads.size(), most);
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].load(), 1) << i;
  }
  // Unbounded again: every thread may take calls.
  ExpectCallsRunAtOnce(readers, 6);
}

TEST(StatisticsReadingThreads, TheLowestFailingCallIsReportedAfterEveryCallReturned) {
  ReadingThreads readers(3);
  std::atomic<int> returned{0};
  try {
    readers.forEach(20, [&](std::size_t i) {
      ++returned;
      if (i == 7 || i == 12 || i == 19) throw std::runtime_error("call " + std::to_string(i));
    });
    FAIL() << "no failure reported";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "call 7");
  }
  EXPECT_EQ(returned.load(), 20);
  std::atomic<int> again{0};
  readers.forEach(5, [&](std::size_t) { ++again; });  // the threads serve on
  EXPECT_EQ(again.load(), 5);
}

TEST(StatisticsReadingThreads, AThreadTheSystemRefusesEndsTheThreadsStartedBeforeItAndSaysWhich) {
  for (const int refused : {1, 3}) {
    SCOPED_TRACE("start " + std::to_string(refused) + " refused");
    int starts = 0;
    const vexa::win::testing::RefusedThreadStarts refusal([&](const std::string&) { return ++starts == refused; });
    try {
      ReadingThreads readers(4);
      ADD_FAILURE() << "the threads started";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again);
      EXPECT_EQ(std::string(error.what()).find("cannot start the thread that reads the run's results"), 0u)
          << error.what();
    }
  }
}

TEST(StatisticsReadingThreads, ThreadsMadeBeforeTheCallerLoweredItsPriorityKeepTheirs) {
  std::thread([] {
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ReadingThreads readers(2);
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), before + 5), 0);
    std::vector<int> seen(2);
    readers.forEach(2, [&](std::size_t i) { seen[i] = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
    EXPECT_EQ(seen, std::vector<int>(2, before));
  }).join();
}

}  // namespace
