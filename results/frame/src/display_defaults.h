// The display defaults file VXKRSLTS.DEF: the defaults of new graphs and the three scenario texts, read
// once at initialisation and written when the user saves a graph's settings as the defaults. The file has
// no header and no version; its 48 fields follow one another little-endian, texts NUL-terminated.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vxkrslts/result_records.h"

namespace vxkrslts {

inline constexpr char kDisplayDefaultsFile[] = "VXKRSLTS.DEF";

// The 48 fields in file order.
std::string EncodeDisplayDefaults(const DisplayDefaults& defaults);

// Reads the fields that the bytes hold into `defaults` (a short file leaves the rest as they were) and
// repairs what is out of range; a file without a first scenario text gives the built-in defaults of
// everything but the tick, band and sensitivity settings and the titles.
void DecodeDisplayDefaults(std::string_view bytes, DisplayDefaults& defaults);

// Reads the file into `defaults`, creating an empty one when there is none.
void LoadDisplayDefaults(const std::filesystem::path& file, DisplayDefaults& defaults);

// Writes the file in place of the old one; false (the old file intact) when it cannot be written.
bool WriteDisplayDefaults(const std::filesystem::path& file, const DisplayDefaults& defaults);

}  // namespace vxkrslts
