// Files given by name are read only when they are regular files within their format's size: a FIFO with no
// writer, a device or a folder is refused at once instead of holding the reader or filling its memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include <vexa/win/regular_file.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

namespace vexa::win {
namespace {

class RegularFileTest : public ::testing::Test {
 protected:
  testing::TestEnvironment env_;
  std::filesystem::path folder_ = createPrivateFolder(env_.windowsDirectory(), "files");
  std::filesystem::path file_ = folder_ / "data.bin";
  std::filesystem::path fifo_ = folder_ / "pipe";
  void SetUp() override {
    std::ofstream(file_, std::ios::binary) << "twelve bytes";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
};

TEST_F(RegularFileTest, OnlyRegularFilesWithinTheLimitOpen) {
  const struct {
    std::filesystem::path path;
    std::uintmax_t limit;
    int error;  // 0: opened
  } cases[] = {
      {file_, 12, 0},         {file_, 11, EFBIG},
      {fifo_, 100, EINVAL},   {"/dev/zero", 100, EINVAL},
      {folder_, 100, EINVAL}, {folder_ / "missing", 100, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    errno = 0;
    const int fd = openRegularFile(c.path, c.limit);
    if (c.error == 0) {
      ASSERT_GE(fd, 0);
      char text[16] = {};
      EXPECT_EQ(read(fd, text, sizeof text), 12);  // blocking reads as usual
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
    }
  }
}

TEST_F(RegularFileTest, ReadingGivesTheContentOrSaysWhyNot) {
  EXPECT_EQ(readRegularFile(file_, 12), "twelve bytes");
  const struct {
    std::filesystem::path path;
    std::string message;
  } refusals[] = {
      {fifo_, fifo_.string() + " is not a regular file"},
      {"/dev/zero", "/dev/zero is not a regular file"},
      {file_, file_.string() + " is larger than 5 bytes"},
      {folder_ / "missing", (folder_ / "missing").string() + ": No such file or directory"},
  };
  for (const auto& c : refusals) {
    try {
      readRegularFile(c.path, 5 + (c.path == file_ ? 0 : 100));
      ADD_FAILURE() << c.path << " was read";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.what(), c.message);  // said once
    }
  }
  std::FILE* stream = openRegularStream(fifo_, 100);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
}  // namespace vexa::win
