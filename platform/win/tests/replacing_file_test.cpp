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
#include <string>
#include <utility>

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
  for (const std::filesystem::path& named : {fifo, fullDevice, folder, dangling, toDevice}) {
    SCOPED_TRACE(named.string());
    struct stat before {};
    ASSERT_EQ(::lstat(named.c_str(), &before), 0);
    errno = 0;
    EXPECT_FALSE(replaceFileContent(named, "new", ReplacingFile::Permissions::Private,
                                    ReplacingFile::Links::WrittenThrough));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(replaceFailureReason(errno), "not a regular file");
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
