/*
 * Loads a text file whole and turns its lines into pairs of fields. In ReadImportFile a line must
 * pass the checks for length, NUL bytes, line count and cancelling before ValidUtf8 decides on its
 * conversion and Fields splits it. A refusal or a cancel leaves no rows behind, while a file with
 * too many lines still returns 0, with cutShort set.
 */
#include "text_import.h"

#include <cerrno>
#include <sstream>
#include <system_error>

#include <vexa/win/regular_file.h>
#include <vexa/win/windows1252.h>

#include "error_codes.h"

namespace vxkmodel {
namespace {

constexpr ErrorCode kInvalidFileFormat = -4205;

// The lead byte gives the length of a character, and each byte after it must have the form
// 10xxxxxx. In Windows-1252 an "é" is the byte 0xE9, which announces three bytes here, so a plain
// letter after it makes the line fail.
bool ValidUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = byte < 0x80         ? 1
                               : (byte >> 5) == 6  ? 2
                               : (byte >> 4) == 14 ? 3
                               : (byte >> 3) == 30 ? 4
                                                   : 0;
    // Must come before the loop below, which reads up to length bytes from here.
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    at += length;
  }
  return true;
}

// The fields of a line: TAB, ";" and the list separator all separate.
std::array<std::string, 2> Fields(std::string line, const std::string& listSeparator) {
  // std::getline cuts at the line feed, so a file with CR LF endings leaves the CR.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::array<std::string, 2> fields;
  std::size_t field = 0;
  // Ends at the second separator: "a;b;c" gives "a" and "b", and "a;;b" gives "a" and an empty
  // field. An empty list separator is passed over, since it would match at every position.
  for (std::size_t at = 0; at < line.size() && field < 2;) {
    if (line[at] == '\t' || line[at] == ';') {
      ++field;
      ++at;
    } else if (!listSeparator.empty() && line.compare(at, listSeparator.size(), listSeparator) == 0) {
      ++field;
      at += listSeparator.size();
    } else {
      if (field < 2) fields[field] += line[at];
      ++at;
    }
  }
  return fields;
}

}  // namespace

ErrorCode ReadImportFile(const std::filesystem::path& path, int columns, const std::string& listSeparator,
                         ImportedText& out, const std::function<bool(int32_t line)>& progress) {
  out = ImportedText{};
  const std::string name = path.filename().string();
  std::istringstream in;
  try {
    in.str(vexa::win::readRegularFile(path, kLargestImportFile));
  } catch (const std::system_error& error) {
    // Only a file over the size limit gets its own message; the shift by 20 turns the limit from
    // bytes into 64 MB.
    if (error.code().value() == EFBIG) {
      out.refusal = "The file " + name + " is larger than " + std::to_string(kLargestImportFile >> 20) +
                    " MB and cannot be imported.";
      return kInvalidFileFormat;
    }
    out.refusal = "Could not open file " + name + ".";
    return errors::CouldNotOpenFile;
  }
  std::string line;
  for (int32_t number = 1; std::getline(in, line); ++number) {
    if (line.size() > kLongestImportLine) {
      out.rows.clear();
      out.refusal = "Line " + std::to_string(number) + " of the file " + name + " is longer than " +
                    std::to_string(kLongestImportLine) + " characters; the file cannot be imported.";
      return kInvalidFileFormat;
    }
    if (line.find('\0') != std::string::npos) {
      out.rows.clear();
      out.refusal = "The file " + name + " is not a text file (line " + std::to_string(number) + ").";
      return kInvalidFileFormat;
    }
    // Tested once a further line has been read, so a file of exactly kMostImportLines lines is not
    // marked as cut short.
    if (number > kMostImportLines) {
      out.cutShort = true;
      break;
    }
    if (number % 100 == 0 && progress && !progress(number)) {
      out.rows.clear();
      return errors::Cancelled;
    }
    // Decided line by line, so one file may mix both encodings.
    if (!ValidUtf8(line)) line = vexa::win::windows1252ToUtf8(line);
    std::array<std::string, 2> fields = Fields(line, listSeparator);
    if (columns < 2) fields[1].clear();
    out.rows.push_back(std::move(fields));
  }
  return 0;
}

}  // namespace vxkmodel
