// The add-in's own texts, by message id, in the language that KESTRA.INI [INTL] Language names.
#pragma once

#include <cstdint>

namespace kestra {

// 0 English, 1 French, 2 German, 3 Spanish; read from KESTRA.INI on every call, English by default.
int GetLanguageIndex();

// Loads text `id` of the configured language into the one shared 4098-byte buffer (LocalStringBuffer())
// and returns its length; 0 when there is no such text. A text not yet translated is given in English.
int LoadLocalString(uint16_t id);
const char* LocalStringBuffer();

// The text of `id` (the shared buffer; the next load overwrites it).
const char* LocalString(uint16_t id);

}  // namespace kestra
