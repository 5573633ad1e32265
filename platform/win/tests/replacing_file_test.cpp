// A saved file replaces the old one only when complete: new files are private, replaced ones may keep their
// permissions, a failed or abandoned save leaves the old file and nothing else, leftovers of cut saves go.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
}  // namespace vexa::win
