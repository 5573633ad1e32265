// The fixture of the tests of `vexa open` on a desktop of their own (vexa/ui/desktop.h): the programs run there on
// the X server, take the test's mouse and keys through it, and show their boxes as a user meets them (the probe
// only tells where a tool, a tab or a control lies on the screen). A missing desktop fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <vexa/ui/desktop.h>
#include <vexa/ui/testing.h>

#include "open_book_test.h"

namespace vexa::e2e {

class DesktopBookTest : public vxkrslts::testing::OpenBookTest {
 protected:
  static constexpr int kLimitMs = 120000;

  void SetUp() override {
    OpenBookTest::SetUp();
    desktop_.emplace(ScreenSize());
    ASSERT_EQ(desktop_->failure(), "") << "the desktop of the window tests";
    hostEnvironment_ = desktop_->environment();
    hostEnvironment_.insert("VEXA_UI_PROBE_BOXES", "user");
  }
  // The host is ended, not asked to exit: its programs' questions would wait for a user; they end with the desktop.
  void TearDown() override {
    excel_.reset();
    if (host_.state() != QProcess::NotRunning) {
      host_.kill();
      host_.waitForFinished();
    }
    OpenBookTest::TearDown();
  }

  // A copy of the example book in the test's folder.
  std::filesystem::path ExampleBook() {
    const auto book = environment_.windowsDirectory() / "business_model.xlsx";
    std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
    return book;
  }

  // Where the shown thing lies on the screen (vexa::ui::testing::ProbeClient::place); an empty rectangle when no
  // program showed it in time. A program tells where it has put its window, which the window manager may not have
  // framed, moved or maximised yet: the answer counts once the window stands there on the screen (a pop-up stands
  // where the program put it).
  QRect Place(const std::string& what) {
    std::optional<vexa::ui::testing::ProbeClient::ShownPlace> shown;
    const auto onTheScreen = [&] {
      if (shown->window.isNull()) return true;
      for (const vexa::ui::testing::DesktopWindow& window : desktop_->windows())
        if (window.shown && window.client == shown->window) return true;
      return false;
    };
    vexa::ui::testing::waitUntil(
        [&] {
          shown = probe_->shownPlace("place-" + std::to_string(++places_), what, kLimitMs);
          return !shown || onTheScreen();
        },
        kLimitMs);
    return shown && onTheScreen() ? shown->thing : QRect();
  }
  // Clicks the middle of the shown thing as a user does; false when it is not shown.
  bool Click(const std::string& what) {
    const QRect at = Place(what);
    if (at.isEmpty()) return false;
    desktop_->click(at.center());
    return true;
  }
  // Clicks the tool of the window `title` once its program shows it enabled: a click on a greyed tool does
  // nothing, and the tools of a run come back only after its progress window went.
  bool ClickEnabled(const std::string& title, const std::string& tool) {
    const bool enabled = vexa::ui::testing::waitUntil(
        [&] {
          const auto snapshot = SnapshotOf(title);
          return snapshot && snapshot->find("\ntool\t" + tool + "\tenabled\t") != std::string::npos;
        },
        kLimitMs);
    return enabled && Click("tool\t" + tool);
  }
  // The probe's snapshot of the program that shows the window `title`; none while no such window is shown.
  std::optional<std::string> SnapshotOf(const std::string& title) {
    const auto window = desktop_->window(title);
    return window ? probe_->snapshot("of-" + std::to_string(++places_), window->pid, kLimitMs) : std::nullopt;
  }
  // The part of the window's client that no other shown window covers (in screen coordinates).
  QRegion Uncovered(const std::string& title) const {
    QRegion free;
    for (const vexa::ui::testing::DesktopWindow& window : desktop_->windows()) {
      if (!window.shown) continue;
      if (window.title == title)
        free = QRegion(window.client);
      else
        free -= QRegion(window.frame);
    }
    return free;
  }
  // The share of the pixels of the shown window's client area on the screen, where no other window covers it, that
  // differ from the window's own drawing now (the probe's picture of it); 1 when either is missing or their sizes
  // differ. The screen is grabbed just before the picture is taken and just after, and the closer grab counts: a
  // window that redraws often (a live run) may redraw in between. `shownText`, when given, takes the text of the probe's snapshot the picture
  // belongs to.
  double Unlike(const std::string& title, std::string* shownText = nullptr) {
    const auto window = desktop_->window(title);
    if (!window) return 1;
    const std::string name = "drawn-" + std::to_string(++places_);
    const QImage before = desktop_->grab().copy(window->client);
    const auto snapshot = probe_->snapshot(name, window->pid, kLimitMs);
    if (!snapshot) return 1;
    if (shownText) *shownText = *snapshot;
    std::istringstream lines(*snapshot);
    int shown = 0;  // the picture's number is the window's place among the shown windows of the snapshot
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("window\t")) continue;
      ++shown;
      if (line == "window\t" + window->title) break;
    }
    const QImage drawn(
        QString::fromStdString((probe_->folder() / (name + "-" + std::to_string(shown) + ".png")).string()));
    const QImage after = desktop_->grab().copy(window->client);
    const QRegion free = Uncovered(window->title).translated(-window->client.topLeft());
    auto unlike = [&](const QImage& screen) {
      return drawn.size() != screen.size() ? 1.0 : ShareUnlike(drawn, screen, free);
    };
    return std::min(unlike(before), unlike(after));
  }
  // The share of the pixels of `region` whose colours differ between two pictures of the same place; 1 for an
  // empty region.
  static double ShareUnlike(const QImage& one, const QImage& other, const QRegion& region) {
    long differ = 0, counted = 0;
    for (const QRect& part : region)
      for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x, ++counted)
          differ += (one.pixel(x, y) & 0xffffff) != (other.pixel(x, y) & 0xffffff);
    return counted == 0 ? 1.0 : static_cast<double>(differ) / counted;
  }
  // Clicks a point of the window that nothing covers, away from its edges, and waits until it is active.
  bool Activate(const std::string& title, int limitMs = kLimitMs) {
    const QRegion free = Uncovered(title);
    const auto largest = std::max_element(free.begin(), free.end(), [](const QRect& a, const QRect& b) {
      return a.width() * a.height() < b.width() * b.height();
    });
    if (largest == free.end()) return false;
    desktop_->click(largest->center());
    return IsActive(title, limitMs);
  }
  bool IsActive(const std::string& title, int limitMs = kLimitMs) const {
    return vexa::ui::testing::waitUntil(
        [&] {
          const auto window = desktop_->window(title);
          return window && window->id == desktop_->activeWindow();
        },
        limitMs);
  }
  // Types `text` into the edit (or editable combo box) `control` of the dialog `title` with the user's keys: clicks
  // it until it has the keyboard's focus, replaces what it holds, and waits until it shows the text. A click that
  // came before the dialog took it would leave the keys to whichever control had the focus.
  bool TypeInto(const std::string& title, const std::string& control, const std::string& text) {
    const auto focus = [&] {
      const auto snapshot = SnapshotOf(title);
      const auto at = snapshot ? snapshot->find("\nfocus\t") : std::string::npos;
      return at == std::string::npos ? std::string() : snapshot->substr(at + 7, snapshot->find('\n', at + 1) - at - 7);
    };
    if (!vexa::ui::testing::waitUntil(
            [&] { return IsActive(title) && Click("control\t" + control) && focus().starts_with(control + "\t"); },
            kLimitMs))
      return false;
    desktop_->key("ctrl+a");
    for (const char c : text) desktop_->key(std::string(1, c));
    return vexa::ui::testing::waitUntil([&] { return focus() == control + "\t" + text; }, kLimitMs);
  }
  // The shown windows (desktop's describe) and the texts of the message boxes among them: for a failing test's
  // message.
  std::string Describe() {
    std::string text = desktop_->describe();
    std::set<long> asked;
    for (const vexa::ui::testing::DesktopWindow& window : desktop_->windows()) {
      if (!window.shown || !asked.insert(window.pid).second) continue;
      const auto snapshot = probe_->snapshot("boxes-" + std::to_string(++places_), window.pid, kLimitMs);
      std::istringstream lines(snapshot.value_or(""));
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with("box\t")) text += "; a box says \"" + line.substr(4) + "\"";
    }
    return text;
  }
  // Keeps a grab of the screen as the screenshot `name`.
  void KeepScreen(const std::string& name) { EXPECT_FALSE(desktop_->grabToPng(name).empty()) << name; }

  virtual QSize ScreenSize() const { return {1280, 800}; }

  std::optional<vexa::ui::testing::Desktop> desktop_;
  int places_ = 0;
};

}  // namespace vexa::e2e
