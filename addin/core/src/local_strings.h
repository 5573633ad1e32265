// The add-in's own texts, by message id, in the language that KESTRA.INI [INTL] Language names.
#pragma once

#include <cstdint>

namespace kestra {

// 0 English, 1 French, 2 German, 3 Spanish; read from KESTRA.INI on every call (but see LanguageHeld),
// English by default.
int GetLanguageIndex();

// While one lives, the language is read from KESTRA.INI once, for a run of texts that are looked up
// together (the function registrations ask for one per row).
class LanguageHeld {
 public:
  LanguageHeld();
  ~LanguageHeld();
  LanguageHeld(const LanguageHeld&) = delete;
  LanguageHeld& operator=(const LanguageHeld&) = delete;

 private:
  int outer_;
};

// Loads text `id` of the configured language into the one shared 4098-byte buffer (LocalStringBuffer())
// and returns its length; 0 when there is no such text. A text not yet translated is given in English.
int LoadLocalString(uint16_t id);
const char* LocalStringBuffer();

// The text of `id` (the shared buffer; the next load overwrites it).
const char* LocalString(uint16_t id);

}  // namespace kestra
