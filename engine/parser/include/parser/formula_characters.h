// The two formula character sets of an engine instance and their character classes.
#pragma once

#include <cstdint>

#include "vxk/formula_parser.h"

namespace vxk::parser {

// Writes the English characters , . { } , ; and marks the classes for recomputation (instance start-up).
void WriteEnglishFormulaCharacters(FormulaCharacterSet& set);

// Takes the low bytes of the first six characters as list separator, decimal separator, array open, array
// close and the two array separators; fewer than six characters change nothing.
void WriteLocalFormulaCharacters(FormulaCharacterSet& set, int16_t count, const int16_t* characters);

// Computes the character classes once per set.
void EnsureCharacterClasses(FormulaCharacterSet& set);

inline uint16_t CharacterClasses(const FormulaCharacterSet& set, char c) {
  return set.classes[static_cast<unsigned char>(c)];
}

// Points the exports at the character sets of the instance this process attached to; null pointers detach.
// Until then the exports use a process-local pair set up like a fresh instance.
void AttachFormulaCharacterSets(FormulaCharacterSet* english, FormulaCharacterSet* local);

// The attached English or local set.
FormulaCharacterSet& AttachedFormulaCharacterSet(bool local);

// The set the exports parse with. A local set whose characters were never written cannot parse anything
// sensibly, so the English set stands in for it.
FormulaCharacterSet& ParsingCharacterSet(bool useLocal);

}  // namespace vxk::parser
