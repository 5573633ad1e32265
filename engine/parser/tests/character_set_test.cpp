/*
 * Checks the table that tells the parser which bytes may appear in names, sheet names and book
 * names, and the special characters that depend on the host's language. A set starts zeroed, gets
 * its separators written, and then has its classes computed on demand, with classesBuilt marking
 * that this is done. The tests follow that order and compare single table entries with flag
 * combinations.
 */
#include <gtest/gtest.h>

#include "parser_test_support.h"

namespace vxk::parser {
namespace {

TEST(FormulaCharacterSet, EnglishCharactersAndClassesComputedOnce) {
  FormulaCharacterSet set{};
  WriteEnglishFormulaCharacters(set);
  // Reads six neighbouring char members as one string, so they must stay adjacent and in this
  // order, starting at listSeparator.
  EXPECT_EQ(std::string(&set.listSeparator, 6), ",.{},;");
  EXPECT_EQ(set.classesBuilt, 0);
  EnsureCharacterClasses(set);
  EXPECT_EQ(set.classesBuilt, 1);
  // Recomputing would give 'A' its letter flags back, so the zero surviving the second call proves
  // the early return.
  set.classes['A'] = 0;  // a computed set is not computed again
  EnsureCharacterClasses(set);
  EXPECT_EQ(set.classes['A'], 0);
}

TEST(FormulaCharacterSet, ClassesFollowTheCharacterTable) {
  FormulaCharacterSet set = testing::EnglishSet();
  EnsureCharacterClasses(set);
  struct Case {
    unsigned char c;
    uint16_t classes;
  };
  // The two values above 127 are bytes of a UTF-8 sequence and get the same classes as 'A', which
  // lets names in any script pass byte by byte.
  const Case cases[] = {
      {'A', CharNameContinue | CharNameStart | CharSheetContinue | CharSheetStart | CharBookName},
      {'7', CharNameContinue | CharSheetContinue | CharSheetStart | CharUnquotedSheetStartBarred | CharBookName},
      {'_', CharNameContinue | CharNameStart | CharSheetContinue | CharSheetStart | CharUnquotedSheetContinueBarred |
                CharUnquotedSheetStartBarred | CharBookName},
      {'.', CharNameContinue | CharSheetContinue | CharSheetStart | CharUnquotedSheetContinueBarred |
                CharUnquotedSheetStartBarred | CharBookName},
      {' ', CharSheetContinue | CharSheetStart | CharUnquotedSheetContinueBarred | CharUnquotedSheetStartBarred |
                CharBookName | CharUnquotedBookBarred},
      {'[', CharSheetContinue | CharUnquotedSheetContinueBarred},
      {'\'', CharBookName | CharUnquotedBookBarred},
      {'\\', CharNameContinue},
      {'?', CharNameContinue},
      {':', 0},
      {'"', CharSheetContinue | CharSheetStart | CharUnquotedSheetContinueBarred | CharUnquotedSheetStartBarred},
      {'\t', 0},
      {127, 0},
      {0xC3, CharNameContinue | CharNameStart | CharSheetContinue | CharSheetStart | CharBookName},
      {0xB6, CharNameContinue | CharNameStart | CharSheetContinue | CharSheetStart | CharBookName},
  };
  for (const Case& c : cases) EXPECT_EQ(set.classes[c.c], c.classes) << "character " << int(c.c);
}

TEST(FormulaCharacterSet, LocalCharactersTakeLowBytesOfSixItems) {
  FormulaCharacterSet set{};
  // One item short of the six needed, so the zeroed set must stay as it was.
  const int16_t five[] = {';', ',', '{', '}', '.'};
  WriteLocalFormulaCharacters(set, 5, five);
  EXPECT_EQ(set.listSeparator, 0);
  // 0x13B has the low byte 0x3B, which is ';', so the high byte is dropped.
  const int16_t six[] = {0x13B, ',', '{', '}', '\\', ';'};
  WriteLocalFormulaCharacters(set, 6, six);
  EXPECT_EQ(std::string(&set.listSeparator, 6), ";,{}\\;");
}

}  // namespace
}  // namespace vxk::parser
