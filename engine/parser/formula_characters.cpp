/*
 * Holds the separator characters of formulas and a table that tells, for each of the 256 byte
 * values, where in a name it may stand. A writer fills in the separators, and
 * EnsureCharacterClasses builds the table, which has to happen before the classes are read. A
 * process-wide pair of pointers says which English and local sets are in use, and
 * ParsingCharacterSet picks one of the two.
 */
#include "parser/formula_characters.h"

#include <atomic>
#include <cstring>

namespace vxk::parser {
namespace {

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool OneOf(int c, const char* chars) { return c != 0 && std::strchr(chars, c) != nullptr; }

// A barred bit goes along with a permission instead of replacing it: a space gets both
// CharSheetContinue and CharUnquotedSheetContinueBarred, so it can stand in a quoted sheet name
// but ends an unquoted one.
uint16_t ClassesOf(int c) {
  if (c < 32 || c == 127) return 0;
  uint16_t bits = 0;
  if (ContinuesFormulaName(static_cast<char>(c))) bits |= CharNameContinue;
  if (StartsFormulaName(static_cast<char>(c))) bits |= CharNameStart;
  // Each byte of a multi-byte UTF-8 character is 128 or more, so such characters pass in sheet and
  // book names byte by byte, quoted or not.
  if (c >= 128) return bits | CharSheetContinue | CharSheetStart | CharBookName;
  const bool alnum = IsLetter(c) || IsDigit(c);
  const bool sheetContinue = !OneOf(c, "'*/:?\\");
  const bool sheetStart = sheetContinue && c != '[';
  if (sheetContinue) bits |= CharSheetContinue;
  if (sheetStart) bits |= CharSheetStart;
  if (c == '[' || (sheetContinue && !alnum)) bits |= CharUnquotedSheetContinueBarred;
  if (IsDigit(c) || (sheetStart && !alnum)) bits |= CharUnquotedSheetStartBarred;
  const bool book = !OneOf(c, "\"*/:<>?[\\]|");
  if (book) bits |= CharBookName;
  if (book && !alnum && c != '_' && c != '.') bits |= CharUnquotedBookBarred;
  return bits;
}

// Used while no instance is attached: English characters, local characters unset, as in a fresh instance.
struct DetachedSets {
  FormulaCharacterSet english{};
  FormulaCharacterSet local{};
  DetachedSets() { WriteEnglishFormulaCharacters(english); }
};

// The parser's only process-wide state: which instance's character sets the exports use.
struct AttachedSets {
  // The two pointers start out aimed into this same object, so a copy of it would still point at
  // the original's sets.
  DetachedSets detached;
  FormulaCharacterSet* english = &detached.english;
  FormulaCharacterSet* local = &detached.local;
};

AttachedSets& Attached() {
  static AttachedSets sets;
  return sets;
}

}  // namespace

void WriteEnglishFormulaCharacters(FormulaCharacterSet& set) {
  set.listSeparator = ',';
  set.decimalSeparator = '.';
  set.arrayOpen = '{';
  set.arrayClose = '}';
  set.arrayColumnSeparator = ',';
  set.arrayRowSeparator = ';';
  // Clearing the flag makes the next EnsureCharacterClasses fill the table again.
  set.classesBuilt = 0;
}

void WriteLocalFormulaCharacters(FormulaCharacterSet& set, int16_t count, const int16_t* characters) {
  if (count < 6 || characters == nullptr) return;
  char* fields[] = {&set.listSeparator, &set.decimalSeparator,     &set.arrayOpen,
                    &set.arrayClose,    &set.arrayColumnSeparator, &set.arrayRowSeparator};
  for (int i = 0; i < 6; ++i) *fields[i] = static_cast<char>(characters[i] & 0xFF);
}

void EnsureCharacterClasses(FormulaCharacterSet& set) {
  // The set may be shared by several processes without a lock: they all write the same classes, and the
  // flag is published only after them.
  std::atomic_ref<uint8_t> built(set.classesBuilt);
  if (built.load(std::memory_order_acquire)) return;
  for (int c = 0; c < 256; ++c) set.classes[c] = ClassesOf(c);
  built.store(1, std::memory_order_release);
}

void AttachFormulaCharacterSets(FormulaCharacterSet* english, FormulaCharacterSet* local) {
  AttachedSets& sets = Attached();
  sets.english = english ? english : &sets.detached.english;
  sets.local = local ? local : &sets.detached.local;
}

FormulaCharacterSet& AttachedFormulaCharacterSet(bool local) {
  AttachedSets& sets = Attached();
  return local ? *sets.local : *sets.english;
}

FormulaCharacterSet& ParsingCharacterSet(bool useLocal) {
  FormulaCharacterSet& local = AttachedFormulaCharacterSet(true);
  // A zero list separator marks local characters that were not set; the English set then serves
  // instead.
  return useLocal && local.listSeparator != 0 ? local : AttachedFormulaCharacterSet(false);
}

}  // namespace vxk::parser
