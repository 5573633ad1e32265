// A saved file replaces the old one only when complete: new files are private, replaced ones may keep their
// permissions, a failed or abandoned save leaves the old file and nothing else, leftovers of cut saves go; a
// link is written through, and what is not a regular file is left as it is.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vexa/win/replacing_file.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

namespace vexa::win {
namespace {

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

mode_t ModeOf(const std::filesystem::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode & 07777;
}

class ReplacingFileTest : public ::testing::Test {
 protected:
  testing::TestEnvironment env_;
  std::filesystem::path folder_ = env_.windowsDirectory() / "saves";
  std::filesystem::path target_ = folder_ / "model.dat";
  void SetUp() override {
    std::filesystem::create_directory(folder_);
    std::ofstream(target_) << "old";
    std::filesystem::permissions(target_, std::filesystem::perms(0640));
  }
};

TEST_F(ReplacingFileTest, ACommittedSaveReplacesTheFileWithItsPermissionsChosen) {
  const struct {
    ReplacingFile::Permissions permissions;
    mode_t mode;
  } cases[] = {{ReplacingFile::Permissions::Private, 0600},
               {ReplacingFile::Permissions::OfReplacedFile, 0640},
               {ReplacingFile::Permissions::OfUsersDocument, 0640}};
  for (const auto& c : cases) {
    std::filesystem::permissions(target_, std::filesystem::perms(0640));
    ReplacingFile file;
    ASSERT_TRUE(file.open(target_, c.permissions));
    ASSERT_TRUE(file.write("new "));
    std::fputs("content", file.stream());
    EXPECT_EQ(Read(target_), "old");  // nothing shows before the commit
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(Read(target_), "new content");
    EXPECT_EQ(ModeOf(target_), c.mode);
    EXPECT_EQ(FilesIn(folder_), 1u);
    std::ofstream(target_, std::ios::trunc) << "old";
  }
  // A new file is private.
  ASSERT_TRUE(replaceFileContent(folder_ / "new.dat", "x", ReplacingFile::Permissions::OfReplacedFile));
  EXPECT_EQ(ModeOf(folder_ / "new.dat"), 0600u);
  // A new document of the user's as the umask makes files.
  for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
    const mode_t before = ::umask(mask);
    const auto document = folder_ / ("document-" + std::to_string(mask) + ".xlsx");
    ASSERT_TRUE(replaceFileContent(document, "x", ReplacingFile::Permissions::OfUsersDocument));
    ::umask(before);
    EXPECT_EQ(ModeOf(document), 0666u & ~mask) << std::oct << mask;
  }
}

TEST_F(ReplacingFileTest, AnAbandonedOrFailedSaveLeavesTheOldFileAndNothingElse) {
  {
    ReplacingFile file;
    ASSERT_TRUE(file.open(target_));
    ASSERT_TRUE(file.write("half"));
  }
  EXPECT_EQ(Read(target_), "old");
  EXPECT_EQ(FilesIn(folder_), 1u);
  // A disk that is full after 1,000 bytes, in a child so that the limit stays there.
  testing::ChildProcess child([&](testing::ChildProcess::Channel&) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return replaceFileContent(target_, std::string(5000, 'x')) ? 1 : 0;
  });
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(Read(target_), "old");
  EXPECT_EQ(FilesIn(folder_), 1u);
}

TEST_F(ReplacingFileTest, TheNextSaveRemovesTheLeftoversOfSavesCutShort) {
  // A save killed before its commit leaves its temporary file; the next save of the same file takes it away.
  testing::ChildProcess killed([&](testing::ChildProcess::Channel& channel) {
    ReplacingFile file;
    if (!file.open(target_) || !file.write("cut")) return 1;
    channel.notifyParent();
    channel.awaitParent();
    return 0;
  });
  ASSERT_TRUE(killed.awaitChild());
  killed.kill(SIGKILL);
  killed.wait();
  EXPECT_EQ(FilesIn(folder_), 2u);
  ASSERT_TRUE(replaceFileContent(target_, "next"));
  EXPECT_EQ(Read(target_), "next");
  EXPECT_EQ(FilesIn(folder_), 1u);
}

TEST_F(ReplacingFileTest, ALinkIsWrittenThroughToItsTargetAndStays) {
  const std::filesystem::path link = folder_ / "link.dat", linkOfLink = folder_ / "link2.dat";
  std::filesystem::create_symlink("model.dat", link);
  std::filesystem::create_symlink(link, linkOfLink);
  for (const auto& [named, content] : {std::pair{link, "through"}, std::pair{linkOfLink, "twice"}}) {
    SCOPED_TRACE(named.string());
    ASSERT_TRUE(replaceFileContent(named, content, ReplacingFile::Permissions::OfReplacedFile,
                                   ReplacingFile::Links::WrittenThrough));
    EXPECT_TRUE(std::filesystem::is_symlink(named));
    EXPECT_EQ(Read(target_), content);
    EXPECT_EQ(ModeOf(target_), 0640u);
    EXPECT_EQ(FilesIn(folder_), 3u);
  }
}

// A document with other hard links keeps them: every name shows the new content, which is the same file still.
// A suite's own file is replaced by a file of its own, so that a name linked into its folder cannot steer a
// save into another file.
TEST_F(ReplacingFileTest, ADocumentOfSeveralNamesIsWrittenInPlace) {
  const std::filesystem::path other = folder_ / "other.dat";
  std::filesystem::create_hard_link(target_, other);
  struct stat before {};
  ASSERT_EQ(::stat(target_.c_str(), &before), 0);
  ASSERT_TRUE(replaceFileContent(target_, "new content", ReplacingFile::Permissions::OfUsersDocument,
                                 ReplacingFile::Links::WrittenThrough));
  struct stat after {};
  ASSERT_EQ(::stat(target_.c_str(), &after), 0);
  EXPECT_EQ(Read(target_), "new content");
  EXPECT_EQ(Read(other), "new content");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ModeOf(target_), 0640u);
  EXPECT_EQ(FilesIn(folder_), 2u);
  // Shorter content leaves nothing of the longer one.
  ASSERT_TRUE(replaceFileContent(other, "x", ReplacingFile::Permissions::OfUsersDocument,
                                 ReplacingFile::Links::WrittenThrough));
  EXPECT_EQ(Read(target_), "x");

  ASSERT_TRUE(replaceFileContent(target_, "own", ReplacingFile::Permissions::Private));
  EXPECT_EQ(Read(target_), "own");
  EXPECT_EQ(Read(other), "x");
}

// A save by root over another user's document leaves the file that user's, renamed or written in place; the
// suite's own files are root's.
TEST_F(ReplacingFileTest, ADocumentRootSavesKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  constexpr uid_t kUser = 4321;
  constexpr gid_t kGroup = 4322;
  const std::filesystem::path linked = folder_ / "linked.dat";
  std::ofstream(linked) << "old";
  std::filesystem::create_hard_link(linked, folder_ / "linked2.dat");
  const struct {
    std::filesystem::path file;
    ReplacingFile::Links links;
    uid_t owner;
  } cases[] = {{target_, ReplacingFile::Links::WrittenThrough, kUser},
               {linked, ReplacingFile::Links::WrittenThrough, kUser},
               {target_, ReplacingFile::Links::Replaced, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    ASSERT_EQ(::chown(c.file.c_str(), kUser, kGroup), 0);
    ::chmod(c.file.c_str(), 0640);
    ASSERT_TRUE(replaceFileContent(c.file, "root's", ReplacingFile::Permissions::OfUsersDocument, c.links));
    struct stat saved {};
    ASSERT_EQ(::stat(c.file.c_str(), &saved), 0);
    EXPECT_EQ(Read(c.file), "root's");
    EXPECT_EQ(saved.st_uid, c.owner);
    EXPECT_EQ(saved.st_gid, c.owner == 0 ? 0 : kGroup);
    EXPECT_EQ(saved.st_mode & 07777, 0640u);
  }
}

// Saves of one file at once by many processes each end with a whole file and no leftover: a save's new file is
// never taken for what a save cut short left.
TEST_F(ReplacingFileTest, ConcurrentSavesOfOneFileAllSucceed) {
  std::vector<std::unique_ptr<testing::ChildProcess>> savers;
  for (int i = 0; i < 48; ++i)
    savers.push_back(std::make_unique<testing::ChildProcess>([&, i](testing::ChildProcess::Channel&) {
      for (int round = 0; round < 20; ++round)
        if (!replaceFileContent(target_, std::string(1000, static_cast<char>('a' + i % 26)),
                                ReplacingFile::Permissions::OfUsersDocument, ReplacingFile::Links::WrittenThrough))
          return 100 + errno;  // the exit code tells the error
      return 0;
    }));
  for (auto& saver : savers) EXPECT_EQ(saver->wait(), 0);
  EXPECT_EQ(Read(target_).size(), 1000u);
  EXPECT_EQ(FilesIn(folder_), 1u);
}

// A FIFO, a device, a folder and a link to nothing or to a device stay what they were, and the save says why.
TEST_F(ReplacingFileTest, WhatIsNotARegularFileIsRefused) {
  const std::filesystem::path fifo = folder_ / "fifo.dat", device = folder_ / "full.dat",
                              folder = folder_ / "folder.dat", dangling = folder_ / "dangling.dat",
                              toDevice = folder_ / "to_device.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A node of the character device /dev/full is; where nodes cannot be made, /dev/full itself.
  const std::filesystem::path fullDevice =
      ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0 ? device : std::filesystem::path("/dev/full");
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink("missing.dat", dangling);
  std::filesystem::create_symlink(fullDevice, toDevice);
  const std::size_t files = FilesIn(folder_);
  const std::string notRegular = "not a regular file";
  const struct {
    std::filesystem::path named;
    int error;
    std::string reason;
  } cases[] = {{fifo, EINVAL, notRegular},
               {fullDevice, EINVAL, notRegular},
               {folder, EINVAL, notRegular},
               {dangling, ENOENT, "a link to " + (folder_ / "missing.dat").string() + ", which does not exist"},
               {toDevice, EINVAL, notRegular}};
  for (const auto& [named, expectedError, reason] : cases) {
    SCOPED_TRACE(named.string());
    struct stat before {};
    ASSERT_EQ(::lstat(named.c_str(), &before), 0);
    errno = 0;
    EXPECT_FALSE(replaceFileContent(named, "new", ReplacingFile::Permissions::Private,
                                    ReplacingFile::Links::WrittenThrough));
    const int error = errno;
    EXPECT_EQ(error, expectedError);
    EXPECT_EQ(replaceFailureReason(named, error), reason);
    struct stat after {};
    ASSERT_EQ(::lstat(named.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing.dat"));
  EXPECT_EQ(FilesIn(folder_), files);
}

}  // namespace
}  // namespace vexa::win
