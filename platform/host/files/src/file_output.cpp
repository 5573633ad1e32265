#include "file_output.h"

#include <cerrno>
#include <string>

#include <vexa/win/replacing_file.h>

#include "bad_file.h"

namespace vexa::files {

void replaceFile(const std::filesystem::path& target, std::string_view bytes) {
  // A new workbook is made as the user makes files; a replaced one keeps the permissions it had, and a link the
  // user keeps to it stays.
  if (!vexa::win::replaceFileContent(target, bytes, vexa::win::ReplacingFile::Permissions::OfUsersDocument,
                                     vexa::win::ReplacingFile::Links::WrittenThrough)) {
    const int error = errno;
    throw BadFile("cannot save " + target.string() + " (" + vexa::win::replaceFailureReason(target, error) + ")");
  }
}

}  // namespace vexa::files
