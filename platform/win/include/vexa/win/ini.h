// Private profile (INI) files with the Windows rules: sections and keys found without regard to case,
// values trimmed of blanks and of one pair of enclosing quotes, defaults for what is missing, integers read
// like Windows reads them, and writes that create the file and the section. A write replaces the file
// atomically (temporary file + rename), keeping every other line as it was. Texts are bytes as in the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

// A file name without a folder ("KESTRA.INI") names a file in the Windows directory; there, as in any
// folder, an existing file whose name differs only in case is taken.
VEXA_WIN_API std::filesystem::path profilePath(const std::filesystem::path& file);

// The value of `key` in `section`, or `defaultValue` (trailing blanks removed) when the file, the section
// or the key is missing.
VEXA_WIN_API std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                          const std::filesystem::path& file);

// The value read as an integer: blanks, then an optional sign, then digits in base 10, or with the
// prefix 0x hexadecimal, 0o octal, 0b binary, up to the first other character (none: 0; beyond 32 bits:
// wrapped). `defaultValue` when the key is missing or its value is empty.
VEXA_WIN_API int32_t getProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                                   const std::filesystem::path& file);

// Sets `key` in `section` to `value`, creating the file (and the Windows directory for a bare file name),
// the section and the key as needed. False when the file cannot be written; the old file is then intact.
VEXA_WIN_API bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                                     const std::filesystem::path& file);

// How Windows reads an integer from text (the rule of getProfileInt, without the default).
VEXA_WIN_API int32_t parseWindowsInteger(std::string_view text);

}  // namespace vexa::win
