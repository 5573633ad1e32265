// The engine's string table: four language blocks (English, French, German, Spanish); a text with id n in
// the English block has id n + 1000 x language index in the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxk {

inline constexpr std::size_t kEngineStringBuffer = 257;
inline constexpr int kLanguageBlock = 1000;

enum EngineStringId : int {
  kStringError = 1,
  kStringWarning = 2,
  kStringCancel = 3,
  kStringFirstErrorCode = 100,
  kStringUnknownErrorCode = 168,
};

// The text of one id in the table, empty when the table has none.
std::string_view EngineStringText(int fullId);

// KESTRA.INI [INTL] Language: 0 English, 1 French, 2 German, 3 Spanish; read at every call.
int16_t LanguageIndex();

// The text of `id` in the configured language, cut to fit a buffer of `size` bytes (its zero included).
std::string LoadEngineString(int id, std::size_t size = kEngineStringBuffer);

// Copies `text` into `buffer` of `size` bytes, always zero-terminated.
void CopyText(std::string_view text, char* buffer, std::size_t size);

}  // namespace vxk
