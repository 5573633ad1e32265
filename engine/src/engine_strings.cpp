/*
 * Picks engine texts by the language the INI file names and cuts them to fit a caller's buffer;
 * each lookup reads the setting anew.
 */
#include "engine_strings.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <cstring>

#include <vexa/win/ini.h>

#include "engine_library.h"

namespace vxk {

int16_t LanguageIndex() {
  std::string language = vexa::win::getProfileString("INTL", "Language", "english", kIniFile);
  if (language.size() > 32) language.resize(32);
  constexpr std::array kLanguages = {"english", "french", "german", "spanish"};
  for (std::size_t i = 0; i < kLanguages.size(); ++i)
    if (strcasecmp(language.c_str(), kLanguages[i]) == 0) return static_cast<int16_t>(i);
  return 0;
}

std::string LoadEngineString(int id, std::size_t size) {
  // Text 2 in German (index 2) has id 2 + 1000 x 2 = 2002.
  std::string_view text = EngineStringText(id + kLanguageBlock * LanguageIndex());
  if (size == 0) return {};
  return std::string(text.substr(0, size - 1));
}

void CopyText(std::string_view text, char* buffer, std::size_t size) {
  if (size == 0) return;
  // One byte is reserved for the closing zero: a 10-byte text in an 8-byte buffer keeps at most 7.
  std::size_t length = std::min(text.size(), size - 1);
  // A cut text ends on a whole UTF-8 character.
  if (length < text.size())
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace vxk
