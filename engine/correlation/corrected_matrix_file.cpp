/*
 * Adds a matrix to a text file by rebuilding the whole file: the old content is read into memory,
 * the new record's text is joined to its end, and the sum is handed to replaceFileContent in one
 * call. Old content that cannot be opened, or is not a regular file of the effective user, counts
 * as empty, so the new record then stands alone. An exception on the way becomes a false result.
 */
#include "corrected_matrix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include <functionlist/number_text.h>
#include <vexa/win/replacing_file.h>

namespace vxk::correlation {
namespace {

std::string RecordText(const std::string& name, int32_t n, std::span<const double> matrix, char decimalSeparator) {
  std::string text;
  if (!name.empty()) text += name + "\n";
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      // The matrix is stored row by row: with n = 3, row 1 and column 2 is element 5.
      text += vxk::functionlist::FormatNumberText(matrix[static_cast<std::size_t>(i) * n + j], decimalSeparator);
      text += j + 1 < n ? '\t' : '\n';
    }
  return text;
}

// The records already in the file: only from a regular file of this user, never through a link.
std::string ExistingRecords(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat info {};
  // The checks use the open descriptor, so they apply to the very file that is read, even if the
  // path is renamed meanwhile.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

bool AppendCorrectedMatrix(const std::string& path, const std::string& name, int32_t n,
                           std::span<const double> matrix, char decimalSeparator) {
  try {
    return vexa::win::replaceFileContent(path, ExistingRecords(path) + RecordText(name, n, matrix, decimalSeparator));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vxk::correlation
