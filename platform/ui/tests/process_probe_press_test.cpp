// The probe's "press" step on check boxes and option buttons laid over several columns of a form: wider than their
// box and label, they take a click only there, as a user's click on the box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QRadioButton>

#include <cstdlib>
#include <string>

#include <vexa/ui/probe_client.h>
#include <vexa/ui/process_probe.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

namespace {

TEST(ProcessProbePressTest, PressTogglesAButtonWiderThanItsBoxAndLabel) {
  vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  const auto folder = environment.windowsDirectory() / "probe";
  ::setenv("VEXA_UI_PROBE", folder.c_str(), 1);
  ASSERT_TRUE(vexa::ui::startProcessProbe());
  const vexa::ui::testing::ProbeClient probe(folder);

  QDialog form;
  auto* grid = new QGridLayout(&form);
  for (int column = 0; column < 4; ++column) grid->setColumnMinimumWidth(column, 150);
  auto* check = new QCheckBox("Mean", &form);
  check->setObjectName("CheckMean");
  auto* first = new QRadioButton("New", &form);
  first->setObjectName("OptionNew");
  auto* second = new QRadioButton("Active", &form);
  second->setObjectName("OptionActive");
  first->setChecked(true);
  grid->addWidget(check, 0, 0, 1, 4);
  grid->addWidget(first, 1, 0, 1, 4);
  grid->addWidget(second, 2, 0, 1, 4);
  form.show();
  ASSERT_GT(check->width(), 500);

  ASSERT_EQ(probe.act("tick", "press\tCheckMean\npress\tOptionActive\n", 60000), "ok");
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(second->isChecked());
  EXPECT_FALSE(first->isChecked());
  ASSERT_EQ(probe.act("untick", "press\tCheckMean\n", 60000), "ok");
  EXPECT_FALSE(check->isChecked());
}

}  // namespace
