// The properties dialogs and the About box as a user fills them: the checks of their OK buttons, what they
// hand back, and what they look like. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <vexa/ui/testing.h>

#include "application.h"
#include "program_fixture.h"
#include "properties_dialogs.h"

namespace vxkmodel {
namespace {

// The check works on plain field values without opening a dialog, and returns either nothing or a
// message with the name of the control it concerns.
TEST(PropertiesChecksTest, TheOutputDialogRefusesWhatCannotBeWritten) {
  struct Case {
    OutputPropertiesFields fields;
    const char* message;  // empty: accepted
    const char* control;
  };
  // Each refused row is valid up to the field it tests. The first row shows that the position is
  // not looked at while the output is no member of a range; the last, that blanks around the
  // number and a fraction are accepted. 2147483648 is one more than a 32-bit index can hold.
  const Case cases[] = {
      {{"Profit", false, "", "x"}, "", ""},
      {{"", false, "", ""}, "Enter a name for this output.", "ComboName"},
      {{"Profit", true, "", "1"}, "Enter the name of the range this output is a member of.", "TextRangeName"},
      {{"Profit", true, "Totals", "two"}, "Invalid range position..", "TextRangeIndex"},
      {{"Profit", true, "Totals", "-1"}, "Range position must be between 0 and 2147483647.", "TextRangeIndex"},
      {{"Profit", true, "Totals", "2147483648"}, "Range position must be between 0 and 2147483647.",
       "TextRangeIndex"},
      {{"Profit", true, "Totals", " 2.5 "}, "", ""},
  };
  for (const Case& c : cases) {
    const auto problem = CheckOutputProperties(c.fields);
    // No problem counts as an empty message, which is how the accepted rows are written.
    EXPECT_EQ(problem ? problem->message : "", c.message);
    EXPECT_EQ(problem ? problem->control : "", c.control);
  }
  EXPECT_EQ(CheckInputProperties({"", false, false})->message, "Specify a name for this input.");
  EXPECT_FALSE(CheckInputProperties({"Sales", false, false}).has_value());
}

// ShowDialog does not return until its dialog is closed, so each test queues its answer first and
// only then opens the dialog.
class DialogsTest : public testing::ProgramTest {
 protected:
  // Fills the next modal dialog, takes its picture and presses the button.
  static void Answer(const std::string& screenshot, std::function<void(QDialog&)> fill, const char* button) {
    // The timer fires inside the dialog's own event loop. The arguments are captured by value
    // because Answer has returned by then and its parameters are gone.
    QTimer::singleShot(50, [=] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      fill(*dialog);
      vexa::ui::testing::settle();
      // An empty name means no picture. The picture is taken before the button is pressed, while
      // the dialog is still open and filled.
      if (!screenshot.empty()) {
        EXPECT_FALSE(vexa::ui::testing::grabToPng(*dialog, screenshot).empty());
      }
      // The click ends the modal loop and so lets the waiting ShowDialog return to the test.
      dialog->findChild<QPushButton*>(button)->click();
    });
  }
};

TEST_F(DialogsTest, TheOutputDialogHandsBackTheRangeWithItsPositionRounded) {
  Application& application = initialised();
  // A tab as the name stands for the default cell name; the dialog shows it as a list item and
  // turns that item back into the tab.
  std::string name = "\t", range;
  int32_t index = 0;
  Answer("vxkmodel_output_properties_range",
         [](QDialog& dialog) {
           EXPECT_EQ(dialog.findChild<QComboBox*>("ComboName")->currentText(), "Use Default Cell Name");
           EXPECT_FALSE(dialog.findChild<QLineEdit*>("TextRangeName")->isEnabled());
           dialog.findChild<QCheckBox*>("CheckMemberOfRange")->setChecked(true);
           EXPECT_TRUE(dialog.findChild<QLineEdit*>("TextRangeName")->isEnabled());
           dialog.findChild<QLineEdit*>("TextRangeName")->setText("Totals");
           // Comes back as 2, not as the 3 that rounding halves up would give.
           dialog.findChild<QLineEdit*>("TextRangeIndex")->setText("2.5");
         },
         "CommandOK");
  EXPECT_EQ(FormOutputProperties::ShowDialog(application, name, range, index, nullptr), 0);
  EXPECT_EQ(name, "\t") << "the list item stands for no name of its own";
  EXPECT_EQ(range, "Totals");
  EXPECT_EQ(index, 2);
  // The dialog must leave the application idle, or the next one would be refused as busy.
  EXPECT_EQ(application.ExecutionMode(), kIdle);

  // Only the name is edited before Cancel, so an unchanged name shows that the edit was dropped.
  Answer("", [](QDialog& dialog) { dialog.findChild<QComboBox*>("ComboName")->setEditText("X"); }, "CommandCancel");
  EXPECT_EQ(FormOutputProperties::ShowDialog(application, name, range, index, nullptr), errors::Cancelled);
  EXPECT_EQ(name, "\t") << "a cancelled dialog changes nothing";

  // No answer is queued here: a busy application has to refuse before a dialog opens, otherwise
  // the test would wait on it.
  application.SetExecutionMode(kSimulating);
  EXPECT_EQ(FormOutputProperties::ShowDialog(application, name, range, index, nullptr), errors::Busy);
  application.SetExecutionMode(kIdle);
}

TEST_F(DialogsTest, TheInputDialogKeepsAnEmptyNameOpenAndTheAboutBoxShowsTheVersion) {
  Application& application = initialised();
  std::string name = "Sales";
  // The two flags start out different, and only `collect` is ticked below, so `locked` must come
  // back as it went in.
  bool collect = false, locked = true;
  // An empty name is refused with a message; the dialog stays until the name is given.
  Answer("",
         [](QDialog& dialog) {
           dialog.findChild<QComboBox*>("ComboName")->setEditText("");
           // This first OK is refused and leaves the dialog open, so the lines after it still have
           // a dialog to fill; Answer then presses OK a second time.
           dialog.findChild<QPushButton*>("CommandOK")->click();
           dialog.findChild<QComboBox*>("ComboName")->setEditText("Units");
           dialog.findChild<QCheckBox*>("CheckCollect")->setChecked(true);
         },
         "CommandOK");
  EXPECT_EQ(FormInputProperties::ShowDialog(application, name, collect, locked, nullptr), 0);
  // Exactly one message proves that the second OK passed the check.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown().front().text, "Specify a name for this input.");
  EXPECT_EQ(name, "Units");
  EXPECT_TRUE(collect);
  EXPECT_TRUE(locked);

  Answer("vxkmodel_about",
         [](QDialog& dialog) {
           EXPECT_EQ(dialog.windowTitle(), "About VEXA");
           EXPECT_EQ(dialog.findChild<QLabel*>("LabelVersion")->text(), "Version 4.0.0");
         },
         "CommandOK");
  EXPECT_EQ(FormAbout::ShowDialog(application), 0);
}

}  // namespace
}  // namespace vxkmodel
