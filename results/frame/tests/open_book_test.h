// The fixture of the process tests that open a book with `vexa open` (vexa/ui/open_book.h): the programs'
// folders and the windows' probe in the test's Windows folder; at the end the host is asked to exit through
// the add-in workbook, and ended when it does not.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/open_book.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "program_folders.h"

namespace vxkrslts::testing {

class OpenBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexa::ui::testing::application();
    InstallProgramFolders(environment_);
    probe_.emplace(environment_.windowsDirectory() / "probe");
  }
  void TearDown() override {
    try {
      if (excel_) vexa::automation::call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"});
    } catch (const vexa::automation::AutomationError&) {
    }
    excel_.reset();
    // Cleanup only: a host still running then is killed (the pop-up window tests leave one that does not end).
    if (host_.state() != QProcess::NotRunning && !host_.waitForFinished(20000)) host_.kill();
  }

  // `vexa open BOOK`, then the add-in workbook's `macro` unless none is given; false when the host did not get
  // that far (vexa::ui::testing::openBook).
  bool OpenBook(const std::filesystem::path& book, const std::string& macro = {}) {
    excel_ = vexa::ui::testing::openBook(host_, VEXA_PROGRAM, book, probe_->folder(), macro, {}, hostEnvironment_);
    return excel_ != nullptr;
  }

  // Does the probe's `steps` in whichever process shows their tools, again until done: a window may still be
  // coming up.
  bool ActUntilDone(const std::string& name, const std::string& steps, int limitMs = 60000) {
    int k = 0;
    return vexa::ui::testing::waitUntil(
        [&] { return probe_->act(name + "-" + std::to_string(++k), steps, limitMs) == "ok"; }, 2 * limitMs);
  }

  // Keeps the picture the probe made of the window `title` in its snapshot `name` (whose text is `snapshot`)
  // as the screenshot `as`.
  void Keep(const std::string& snapshot, const std::string& name, const std::string& title, const std::string& as) {
    std::istringstream lines(snapshot);
    int shown = 0;  // the picture's number is the window's place among the shown windows of the snapshot
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("window\t")) continue;
      ++shown;
      if (line == "window\t" + title) break;
    }
    Keep(name + "-" + std::to_string(shown) + ".png", as);
  }
  // Keeps the probe's picture `picture` as the screenshot `as`.
  void Keep(const std::string& picture, const std::string& as) {
    std::error_code error;
    std::filesystem::copy_file(probe_->folder() / picture, vexa::ui::testing::screenshotDirectory() / (as + ".png"),
                               std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << picture << ": " << error.message();
  }

  vexa::win::testing::TestEnvironment environment_;
  std::optional<vexa::ui::testing::ProbeClient> probe_;
  QProcess host_;
  // The environment `vexa open` starts in (a desktop's for the tests on one).
  QProcessEnvironment hostEnvironment_ = QProcessEnvironment::systemEnvironment();
  std::shared_ptr<vexa::automation::Dispatch> excel_;
};

}  // namespace vxkrslts::testing
