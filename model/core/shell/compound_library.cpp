#include "compound_library.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <vexa/win/library.h>
#include <vexa/win/regular_file.h>
#include <vexa/win/replacing_file.h>

namespace vxkmodel {
namespace {

const CompoundEntries kUnbound;
const CompoundEntries* boundEntries = &kUnbound;

// The seal: this mark, then the SHA-256 of every byte before the mark.
constexpr std::string_view kSealMark = "VexaSeal";
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kSealSize = kSealMark.size() + kDigestSize;
// Project files hold the engine's review data of a run; beyond this size a file is not one of ours.
constexpr std::uintmax_t kLargestSealedFile = std::uintmax_t(2) << 30;

}  // namespace

void CompoundEntries::Bind(const vexa::win::Library& library) {
  DirectoryToCompoundFile = library.bind<std::remove_pointer_t<DirectoryToCompoundFileFn>>("DirectoryToCompoundFile");
  CompoundFileToDirectory = library.bind<std::remove_pointer_t<CompoundFileToDirectoryFn>>("CompoundFileToDirectory");
  FileIsCompound = library.bind<std::remove_pointer_t<FileIsCompoundFn>>("FileIsCompound");
  CompoundFileHasVxkLibData =
      library.bind<std::remove_pointer_t<CompoundFileHasVxkLibDataFn>>("CompoundFileHasVxkLibData");
  KillDirectory = library.bind<std::remove_pointer_t<KillDirectoryFn>>("KillDirectory");
}

const CompoundEntries& Compound() { return *boundEntries; }

void SetCompound(const CompoundEntries* entries) { boundEntries = entries ? entries : &kUnbound; }

ErrorCode SealInto(const std::filesystem::path& compound, const std::filesystem::path& target) {
  std::string bytes;
  try {
    bytes = vexa::win::readRegularFile(compound, kLargestSealedFile - kSealSize);
  } catch (const std::system_error& error) {
    return error.code().value() == EFBIG ? errors::InvalidFileFormat : errors::CouldNotOpenFile;
  }
  const QByteArray digest =
      QCryptographicHash::hash(QByteArrayView(bytes.data(), bytes.size()), QCryptographicHash::Sha256);
  bytes += kSealMark;
  bytes.append(digest.constData(), static_cast<std::size_t>(digest.size()));
  return vexa::win::replaceFileContent(target, bytes) ? 0 : errors::WriteError;
}

ErrorCode ReadSealed(const std::filesystem::path& file, std::string& content) {
  try {
    content = vexa::win::readRegularFile(file, kLargestSealedFile);
  } catch (const std::system_error& error) {
    return error.code().value() == EFBIG ? errors::InvalidFileFormat : errors::CouldNotOpenFile;
  }
  if (content.size() < kSealSize) return errors::InvalidFileFormat;
  return CheckSeal(content) ? 0 : errors::InvalidFileFormat;
}

bool CheckSeal(std::string& bytes) {
  if (bytes.size() < kSealSize) return false;
  const std::size_t length = bytes.size() - kSealSize;
  const QByteArray digest = QCryptographicHash::hash(QByteArrayView(bytes.data(), length), QCryptographicHash::Sha256);
  const bool sealed = bytes.compare(length, kSealMark.size(), kSealMark) == 0 &&
                      std::memcmp(bytes.data() + length + kSealMark.size(), digest.constData(), kDigestSize) == 0;
  bytes.resize(length);
  return sealed;
}

ErrorCode UnsealedCopy(const std::filesystem::path& file, const std::filesystem::path& copy) {
  std::string content;
  if (const ErrorCode code = ReadSealed(file, content); code != 0) return code;
  return vexa::win::replaceFileContent(copy, content) ? 0 : errors::CouldNotCreateFile;
}

void KillDirectory(const std::filesystem::path& folder) {
  if (Compound().KillDirectory) {
    (void)Compound().KillDirectory(folder.c_str());
    return;
  }
  // remove_all removes links themselves, never what they point to.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace vxkmodel
