// A graph window of the results program under the file dialogs of its File menu, on a desktop: what the dialog
// leaves in sight of the graph stays painted as it was, wherever the user moves the dialog.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QRegion>

#include <filesystem>
#include <string>

#include <vexa/ui/testing.h>

#include "desktop_book_test.h"
#include "open_and_simulate.h"

namespace vexa::e2e {
namespace {

using vexa::ui::testing::DesktopWindow;
using vexa::ui::testing::waitUntil;

constexpr char kResultsTitle[] = "VEXA - Results";
// How long a repaint may take after the screen changed.
constexpr int kPaintMs = 20000;

class GraphDialogsDesktopTest : public DesktopBookTest {
 protected:
  void SetUp() override {
    DesktopBookTest::SetUp();
    // The file dialogs too are the user's, shown and answered by the keys and the mouse.
    hostEnvironment_.insert("VEXA_UI_PROBE_BOXES", "all");
  }

  // A run of the example book, then Graph › Graph Now of its first output: the graph window's chart on the screen.
  QRect OpenGraph() {
    if (!OpenBook(ExampleBook()) || !desktop_->waitForWindow(kResultsTitle, kLimitMs) ||
        !Click("tool\tID_VexaSimulate") ||
        vxkrslts::testing::EndedRunStatus(*excel_, kLimitMs) != vexa::automation::Variant(0.0) ||
        !IsActive(kResultsTitle))
      return {};
    desktop_->key("alt+g");
    desktop_->key("Return");
    return Place("control\tGraph_Control");
  }

  // The share of the chart's pixels in sight (no other window over them) that differ from `before`. The frame the
  // chart draws round itself while it has the focus is left out: a dialog takes the focus.
  double Unpainted(const QImage& before, const QRect& chart) const {
    return ShareUnlike(before, desktop_->grab(), Uncovered(kResultsTitle) & QRegion(chart.adjusted(4, 4, -4, -4)));
  }

  // The graph in sight looks as it did before the dialog, within the time a repaint may take.
  void ExpectPainted(const QImage& before, const QRect& chart, const std::string& name) {
    double unpainted = 1;
    EXPECT_TRUE(waitUntil([&] { return (unpainted = Unpainted(before, chart)) < 0.01; }, kPaintMs))
        << name << ": " << unpainted * 100 << " % of the graph in sight is not painted as before";
    KeepScreen(name);
  }

  // The file of that name in the test's Windows folder or below it; empty when there is none.
  std::filesystem::path FindFile(const std::string& name) const {
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(environment_.windowsDirectory(), error), end;
    // The programs write files of their own there meanwhile: one that goes while it is listed ends no search.
    for (; !error && entry != end; entry.increment(error))
      if (entry->path().filename() == name) return entry->path();
    return {};
  }

  // The middle of the window's title bar.
  static QPoint TitleBar(const DesktopWindow& window) {
    return {window.frame.center().x(), (window.frame.top() + window.client.top()) / 2};
  }
  // Drags the window by its title bar until the bar's middle stands at `to` (again while the window manager has not
  // taken a drag: a drag taken late is not done twice, as each starts where the bar stands), and waits until the
  // manager has ended the move: while it holds the keyboard, it takes the user's Escape to cancel the move.
  bool Move(const std::string& title, QPoint to) {
    return waitUntil(
        [&] {
          const auto window = desktop_->window(title);
          if (!window) return false;
          if ((TitleBar(*window) - to).manhattanLength() <= 2) return true;
          desktop_->drag(TitleBar(*window), to);
          return waitUntil(
              [&] {
                const auto moved = desktop_->window(title);
                return moved && (TitleBar(*moved) - to).manhattanLength() <= 2;
              },
              2000);
        },
        kLimitMs) &&
           desktop_->waitUntilInputFree(kLimitMs);
  }
};

// File › Print… and File › Save As… of the active graph window, each opened by the menu's keys as a user opens it:
// while the dialog stands where it opens, after the user drags it off the graph, back over it and away to another
// side, once it is cancelled, and after it is opened again and answered with a file name (the file is written), the
// graph's bars, delimiters and mean label in sight are painted as before.
TEST_F(GraphDialogsDesktopTest, TheGraphStaysPaintedUnderItsFileDialogs) {
  struct DialogCase {
    const char* name;
    const char* key;  // the File menu's entry
    const char* title;
    const char* typed;  // the file name typed in the dialog; none keeps the name it proposes
    const char* file;   // the file then written, in the dialog's folder
  };
  const DialogCase kDialogs[] = {
      {"print", "p", "VEXA - Results - Print Output Graph - Cell B14", nullptr, "Output Graph - Cell B14.pdf"},
      {"save-as", "a", "Save VEXA - Results Graph", "graph.png", "graph.png"},
  };
  const QRect chart = OpenGraph();
  ASSERT_FALSE(chart.isEmpty()) << desktop_->describe();
  const auto open = [&](const DialogCase& dialog) {
    // The graph drawn: the screen shows what the results window draws.
    double unlike = 1;
    EXPECT_TRUE(waitUntil([&] { return (unlike = Unlike(kResultsTitle)) < 0.002; }, kPaintMs))
        << unlike * 100 << " % of the results window differs on the screen";
    const QImage before = desktop_->grab();
    desktop_->key("alt+f");
    desktop_->key(dialog.key);
    EXPECT_TRUE(desktop_->waitForWindow(dialog.title, kLimitMs)) << desktop_->describe();
    // The keys that follow go to the active window.
    EXPECT_TRUE(IsActive(dialog.title)) << desktop_->describe();
    return before;
  };
  const auto closed = [&](const DialogCase& dialog) {
    return waitUntil([&] { return !desktop_->window(dialog.title); }, kLimitMs);
  };
  for (const DialogCase& dialog : kDialogs) {
    SCOPED_TRACE(dialog.name);
    QImage before = open(dialog);
    ExpectPainted(before, chart, std::string("graph-under-") + dialog.name);
    // Off the graph to its lower right, back over it, and away to its lower left.
    const auto shown = desktop_->window(dialog.title);
    ASSERT_TRUE(shown) << desktop_->describe();
    const QPoint opened = TitleBar(*shown);
    int moves = 0;
    for (const QPoint by : {QPoint(400, 350), QPoint(0, 0), QPoint(-300, 400)}) {
      ASSERT_TRUE(Move(dialog.title, opened + by)) << desktop_->describe();
      ExpectPainted(before, chart, "graph-under-" + std::string(dialog.name) + "-moved-" + std::to_string(++moves));
    }
    desktop_->key("Escape");
    ASSERT_TRUE(closed(dialog)) << desktop_->describe();
    ExpectPainted(before, chart, std::string("graph-after-cancel-") + dialog.name);

    before = open(dialog);
    if (dialog.typed) {
      desktop_->key("ctrl+a");
      for (const char c : std::string(dialog.typed)) desktop_->key(c == '.' ? "period" : std::string(1, c));
    }
    desktop_->key("Return");
    ASSERT_TRUE(closed(dialog)) << desktop_->describe();
    EXPECT_TRUE(waitUntil([&] { return !FindFile(dialog.file).empty(); }, kLimitMs)) << dialog.file << " not written";
    ExpectPainted(before, chart, std::string("graph-after-ok-") + dialog.name);
  }
}

}  // namespace
}  // namespace vexa::e2e

