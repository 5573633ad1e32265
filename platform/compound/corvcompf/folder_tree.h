// Folder trees and compound files: packing, unpacking and deleting, with the library's result codes.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::compound {

// A failure carrying one of the library's codes (CorvCompFCode).
struct FolderTreeError {
  int16_t code;
};

// Throw FolderTreeError (or CompoundError, std::bad_alloc from below).
void packFolder(const std::string& folder, const std::string& file);
void unpackFile(const std::string& file, const std::string& folder);
void deleteFolder(const std::string& folder);

}  // namespace vexa::compound
