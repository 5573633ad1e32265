// The exported functions of CorvCompF: argument checks, and every failure turned into the library's code.
#include "vexa/compound/corvcompf.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "folder_tree.h"
#include "vexa/compound/compound_file.h"

namespace {

using namespace vexa::compound;

// Gives each kind of library error its public result code. A kind without a case of its own
// becomes an internal error, so a failure cannot pass for success.
int16_t codeFor(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return CORVCOMPF_FILE_NOT_FOUND;
    case ErrorKind::Io: return CORVCOMPF_CANNOT_OPEN_FILE;
    case ErrorKind::NotCompound: return CORVCOMPF_NOT_COMPOUND;
    case ErrorKind::Damaged: return CORVCOMPF_DAMAGED;
    case ErrorKind::InvalidName: return CORVCOMPF_NAME_NOT_STORABLE;
    case ErrorKind::TooLarge: return CORVCOMPF_CANNOT_WRITE_FILE;
    default: return CORVCOMPF_INTERNAL_ERROR;
  }
}

// Refuses both a null pointer and an empty string; the pointer is tested first, so null is not
// dereferenced.
bool validPath(const char* path) { return path && *path; }

// Runs an operation; no exception crosses the library's border.
template <class Operation>
int16_t guarded(Operation operation) {
  // FolderTreeError already carries a result code and is passed on as it is, while CompoundError
  // carries a kind that codeFor translates. Lack of memory has its own code, and whatever else is
  // thrown ends as an internal error.
  try {
    operation();
    return CORVCOMPF_OK;
  } catch (const FolderTreeError& error) {
    return error.code;
  } catch (const CompoundError& error) {
    return codeFor(error.kind());
  } catch (const std::bad_alloc&) {
    return CORVCOMPF_OUT_OF_MEMORY;
  } catch (...) {
    return CORVCOMPF_INTERNAL_ERROR;
  }
}

// The views point at string literals, so they stay valid after the return. CORVCOMPF_OK and
// unknown codes have no text and give an empty view, which CorvCompFError treats as nothing to
// copy.
std::string_view textFor(int16_t code) {
  switch (code) {
    case CORVCOMPF_INVALID_ARGUMENT: return "Invalid argument";
    case CORVCOMPF_FILE_NOT_FOUND: return "The file does not exist";
    case CORVCOMPF_CANNOT_OPEN_FILE: return "Could not open the file";
    case CORVCOMPF_NOT_COMPOUND: return "The file is not a compound file";
    case CORVCOMPF_DAMAGED: return "The compound file is damaged";
    case CORVCOMPF_CANNOT_WRITE_FILE: return "Could not write the compound file";
    case CORVCOMPF_FOLDER_NOT_FOUND: return "The folder does not exist";
    case CORVCOMPF_CANNOT_READ_FOLDER: return "Could not read the folder";
    case CORVCOMPF_CANNOT_WRITE_FOLDER: return "Could not create the folder or a file in it";
    case CORVCOMPF_NAME_NOT_STORABLE:
      return "A file name in the folder cannot be stored in a compound file (too long, a forbidden character, "
             "or the same name in other letter case)";
    case CORVCOMPF_SPECIAL_FILE: return "The folder holds a link or special file, which cannot be packed";
    case CORVCOMPF_UNSAFE_NAME: return "The compound file holds a name that is not a plain file name";
    case CORVCOMPF_CANNOT_DELETE_FOLDER: return "Could not delete the folder";
    case CORVCOMPF_OUT_OF_MEMORY: return "Not enough memory";
    case CORVCOMPF_TOO_DEEP: return "The folders are nested too deeply";
    case CORVCOMPF_INTERNAL_ERROR: return "Internal error of the compound-file library";
    default: return {};
  }
}

}  // namespace

CORVCOMPF_API int16_t DirectoryToCompoundFile(const char* folder, const char* file) {
  if (!validPath(folder) || !validPath(file)) return CORVCOMPF_INVALID_ARGUMENT;
  // The arguments are passed on inside the lambda, so an exception from converting them is caught
  // as well.
  return guarded([&] { packFolder(folder, file); });
}

CORVCOMPF_API int16_t CompoundFileToDirectory(const char* file, const char* folder) {
  if (!validPath(file) || !validPath(folder)) return CORVCOMPF_INVALID_ARGUMENT;
  return guarded([&] { unpackFile(file, folder); });
}

CORVCOMPF_API int16_t FileIsCompound(const char* file, int16_t* isCompound) {
  // Tested before the result is written: an invalid argument leaves the caller's variable alone,
  // while any later failure leaves it at 0.
  if (!validPath(file) || !isCompound) return CORVCOMPF_INVALID_ARGUMENT;
  *isCompound = 0;
  return guarded([&] { *isCompound = isCompoundFile(file) ? 1 : 0; });
}

CORVCOMPF_API int16_t CompoundFileHasVxkLibData(const char* file, int16_t* hasData) {
  if (!validPath(file) || !hasData) return CORVCOMPF_INVALID_ARGUMENT;
  *hasData = 0;
  return guarded([&] {
    // Only an entry of type stream counts; a folder of the same name leaves the answer at 0. If
    // opening the file throws, the caller gets an error code and not merely a "no".
    auto entry = CompoundFile::open(file).root().find(CORVCOMPF_REVIEW_STREAM);
    *hasData = entry && entry->type == EntryType::Stream ? 1 : 0;
  });
}

CORVCOMPF_API int16_t KillDirectory(const char* folder) {
  if (!validPath(folder)) return CORVCOMPF_INVALID_ARGUMENT;
  return guarded([&] { deleteFolder(folder); });
}

// Copies the text for a code into the caller's buffer, shortened if need be, and returns its
// length without the closing zero.
CORVCOMPF_API int32_t CorvCompFError(int16_t code, char* buffer, int32_t bufferLength) {
  std::string_view text = textFor(code);
  // The length is tested before the cast below, where a negative value would turn into a huge
  // size. On this path the buffer is not written, not even with a closing zero.
  if (text.empty() || !buffer || bufferLength <= 0) return 0;
  // One byte is kept for the closing zero: a buffer of 10 takes at most 9 characters, and a buffer
  // of 1 gets an empty string and a result of 0.
  std::size_t length = std::min(text.size(), static_cast<std::size_t>(bufferLength) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int32_t>(length);
}
