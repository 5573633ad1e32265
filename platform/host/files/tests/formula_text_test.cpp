#include <gtest/gtest.h>
#include "formula_text.h"
TEST(FormulaText, Placeholder) { EXPECT_EQ(vexa::files::shiftFormula("A1", 1, 1), "B2"); }
