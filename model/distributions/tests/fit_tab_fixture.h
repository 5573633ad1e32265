// A fit tab outside the program: its data grid in a widget of the test, questions answered from a queue,
// status texts and window messages recorded; Esc is read from the panel's window as the model window reads it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include <vexa/ui/grid.h>

#include "fit_tab.h"
#include "fitting_fixture.h"
#include "messages.h"

namespace vxkmodel::testing {

// Stands in for the program around a fit tab, so that tests can run fits with no model window. The
// tab calls the host for its grid, questions, status texts and messages; the host records what it
// is told and answers from plain fields that a test sets beforehand. The fixture below builds a
// new tab on its own host for each test, so no records or queued answers carry over.
class TestTabHost : public FitTabHost {
 public:
  int32_t ProjectID() const override { return 123; }
  int32_t TabID() const override { return 456; }
  bool ScanExcelOnReFit() const override { return scanExcel; }
  int32_t UpdateVexaFitFunctions() const override { return 0; }
  // The panel is the grid's parent, so a grid never handed back is deleted with the panel; one
  // deleted in ReleaseDataGrid first leaves the panel's children.
  vexa::ui::Grid* TakeDataGrid() override { return new vexa::ui::Grid(&panel); }
  void ReleaseDataGrid(vexa::ui::Grid* grid) override { delete grid; }
  int PanelWidth() const override { return 200; }
  void SetDirt() override { ++dirtied; }
  void BroadcastWinMsg(int32_t message, bool) override { messages.push_back(message); }
  void StatusBar(bool right, const std::string& text) override {
    (right ? statusRight : statusLeft) = text;
    // Runs inside the caller's work, after the text is stored, so a test can act at a chosen stage
    // of a run.
    if (onStatus) onStatus(text);
  }
  bool UserPressedEscape() override { return vxkmodel::UserPressedEscape(panel); }
  bool AskQuestion(const std::string& text) override {
    questions.push_back(text);
    // With nothing queued the answer is yes: after answers = {false}, the first question gets no
    // and the second yes.
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int CancelNoYes(const std::string& text) override {
    questions.push_back(text);
    return 2;
  }
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  bool AskDiscreteBinsWarning(bool& dontShowAgain) override {
    ++binWarnings;
    dontShowAgain = tickDontShowAgain;
    return true;
  }
  void RunMacro(const std::string& name) override {
    macros.push_back(name);
    if (onMacro) onMacro(name);
  }
  LinkWorkbook* Workbook() override { return workbook; }
  // EndDialog leaves busy alone, so a test that sets it refuses every dialog until it clears it.
  bool BeginDialog() override { return !busy; }
  void EndDialog() override {}
  bool busy = false;

  QWidget panel;
  int dirtied = 0;
  std::vector<int32_t> messages;
  std::string statusLeft, statusRight;
  std::vector<std::string> questions;
  std::deque<bool> answers;
  std::vector<std::string> shown;
  int binWarnings = 0;
  bool tickDontShowAgain = false;
  std::vector<std::string> macros;
  LinkWorkbook* workbook = nullptr;
  bool scanExcel = false;
  std::function<void(const std::string&)> onMacro;
  std::function<void(const std::string&)> onStatus;
};

class FitTabTest : public FittingTest {
 protected:
  void SetUp() override {
    FittingTest::SetUp();
    tab_ = std::make_unique<FitTab>(host_);
    ASSERT_EQ(tab_->InitFromDisk({}), 0);
  }
  void TearDown() override {
    tab_.reset();
    FittingTest::TearDown();
  }
  InputData& input() { return tab_->Input(); }
  vexa::ui::Grid& grid() { return *tab_->Input().Spread(); }

  // Declared before tab_, so it is destroyed after the tab that was built on it.
  TestTabHost host_;
  std::unique_ptr<FitTab> tab_;
};

}  // namespace vxkmodel::testing
