// The job counter, the Owner file, the purge and the names allowed within a job folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <vexa/win/testing.h>

#include "communication_directory.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

// How many descriptors of this process have the file `path` open.
int TimesOpen(const std::string& path) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
    count += fs::read_symlink(entry.path(), error) == path;
  return count;
}

struct Folder {
  vexa::win::testing::TestEnvironment environment;
  std::string dir = environment.windowsDirectory().string() + "/";
};

TEST(CommunicationDirectory, TheCounterStartsAtOneAndWrapsAfterTheLastJobNumber) {
  Folder folder;
  EXPECT_EQ(NextJobNumber(folder.dir), 1);
  EXPECT_EQ(NextJobNumber(folder.dir), 2);
  std::ofstream(folder.dir + "JOB.ID") << "49999999\n";
  EXPECT_EQ(NextJobNumber(folder.dir), 1);
  EXPECT_EQ(NextJobNumber("/nonexistent-folder/"), 0);
  EXPECT_EQ(JobDirectoryPath("/c/", 50000001, true), "/c/50000001.JOB/");
  EXPECT_EQ(JobDirectoryPath("/c/", 7, false), "/c/00000007.JOB");
}

// The counter goes only from a folder without jobs; one removed while a master waits for its lock is made again
// rather than advanced where nobody sees it.
TEST(CommunicationDirectory, TheCounterGoesFromAFolderWithoutJobsAndIsMadeAgain) {
  Folder folder;
  const std::string counter = folder.dir + "JOB.ID";
  int32_t job = 0;
  ASSERT_EQ(CreateJobFolder(folder.dir, true, true, &job), 0);
  ASSERT_EQ(job, kLocalJobBase + 1);
  RemoveIdleJobCounter(folder.dir);
  EXPECT_TRUE(fs::exists(counter)) << "a job folder is left";
  MarkJobDeleted(folder.dir, job);
  PurgeDeletedJobs(folder.dir);
  RemoveIdleJobCounter(folder.dir);
  EXPECT_FALSE(fs::exists(counter));

  EXPECT_EQ(NextJobNumber(folder.dir), 1);
  const int held = open(counter.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  auto next = std::async(std::launch::async, [&] { return NextJobNumber(folder.dir); });
  // Removed under the lock, as RemoveIdleJobCounter does, once the other master has the counter open.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (TimesOpen(counter) < 2 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(TimesOpen(counter), 2);
  ASSERT_EQ(unlink(counter.c_str()), 0);
  close(held);
  EXPECT_EQ(next.get(), 1);
  EXPECT_TRUE(fs::exists(counter));
}

TEST(CommunicationDirectory, AnOwnerFileThatCannotBeWrittenIsAFailure) {
  Folder folder;
  // No job folder: the file cannot be made, and the job must not count as published.
  EXPECT_FALSE(WriteOwnerFile(folder.dir, 3));
  fs::create_directory(JobDirectoryPath(folder.dir, 3, false));
  ASSERT_TRUE(WriteOwnerFile(folder.dir, 3));
  std::ifstream owner(JobDirectoryPath(folder.dir, 3, true) + "Owner", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(owner)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, GetComputerNameText() + std::string(1, '\0'));
}

TEST(CommunicationDirectory, ThePurgeRemovesOnlyJobsMarkedDeleted) {
  Folder folder;
  for (int32_t job : {1, 2}) {
    fs::create_directory(JobDirectoryPath(folder.dir, job, false));
    std::ofstream(JobDirectoryPath(folder.dir, job, true) + "book.xlsx") << "x";
  }
  MarkJobDeleted(folder.dir, 1);
  PurgeDeletedJobs(folder.dir);
  EXPECT_FALSE(fs::exists(JobDirectoryPath(folder.dir, 1, false)));
  EXPECT_TRUE(fs::exists(JobDirectoryPath(folder.dir, 2, true) + "book.xlsx"));
  // A folder put into a job folder goes with it; a link in it is removed, never followed.
  const fs::path outside = folder.environment.windowsDirectory() / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "keep") << "x";
  fs::create_directories(JobDirectoryPath(folder.dir, 2, true) + "inner/deeper");
  std::ofstream(JobDirectoryPath(folder.dir, 2, true) + "inner/deeper/file") << "x";
  fs::create_directory_symlink(outside, JobDirectoryPath(folder.dir, 2, true) + "inner/link");
  MarkJobDeleted(folder.dir, 2);
  PurgeDeletedJobs(folder.dir);
  EXPECT_FALSE(fs::exists(JobDirectoryPath(folder.dir, 2, false)));
  EXPECT_TRUE(fs::exists(outside / "keep"));
}

// A folder others may write in must be sticky; on this machine's disks one that is not is refused.
TEST(CommunicationDirectory, AFolderOthersMayWriteInMustBeSticky) {
  Folder folder;
  const struct {
    fs::perms mode;
    bool refused;
  } cases[] = {{fs::perms(0700), false},
               {fs::perms(0755), false},
               {fs::perms(01777), false},
               {fs::perms(0777), true},
               {fs::perms(0703), true}};
  for (const auto& c : cases) {
    fs::permissions(folder.dir, c.mode);
    std::string warning;
    const std::string refusal = CommunicationFolderRefusal(folder.dir, &warning);
    EXPECT_EQ(!refusal.empty(), c.refused) << std::oct << static_cast<int>(c.mode);
    if (c.refused) {
      EXPECT_NE(
          refusal.find("the communication folder " + folder.dir + " may be written by other users and is not sticky"),
          std::string::npos)
          << refusal;
    }
    EXPECT_TRUE(warning.empty());  // a local folder: refused, never only warned of
  }
  fs::permissions(folder.dir, fs::perms(0700));
}

TEST(CommunicationDirectory, OnlyPlainNamesMayBeJoinedToAJobFolder) {
  const std::pair<const char*, bool> cases[] = {
      {"model.xlsx", true}, {"..model.xlsx", true}, {"", false},           {".", false},
      {"..", false},        {"../x.xlsx", false},   {"..\\x.xlsx", false}, {"sub/x.xlsx", false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(IsPlainFileName(name), plain) << name;
}

}  // namespace
}  // namespace kestra

namespace kestra {
namespace {

TEST(CommunicationDirectory, JobsAreMadeInAnExistingWritableFolder) {
  Folder folder;
  int32_t job = -1;
  EXPECT_EQ(CreateJobFolder(folder.dir + "missing/", true, true, &job), kStatusNoCommunicationDirectory);
  EXPECT_EQ(job, 0);
  JobOwnerLock owner;
  ASSERT_EQ(CreateJobFolder(folder.dir, true, true, &job, &owner), 0);
  EXPECT_EQ(job, kLocalJobBase + 1);
  EXPECT_TRUE(fs::is_regular_file(JobDirectoryPath(folder.dir, job, true) + "Owner"));
  ASSERT_EQ(CreateJobFolder(folder.dir, false, false, &job), 0);
  EXPECT_EQ(job, 2);
  // Folders of the next numbers taken (left over, or made by someone else in a shared folder): passed over.
  fs::create_directory(JobDirectoryPath(folder.dir, 3, false));
  fs::create_directory(JobDirectoryPath(folder.dir, 4, false));
  ASSERT_EQ(CreateJobFolder(folder.dir, false, false, &job), 0);
  EXPECT_EQ(job, 5);
  // A counter that cannot be used: no job, and the caller says so.
  fs::remove(folder.dir + "JOB.ID");
  fs::create_directory(folder.dir + "JOB.ID");
  ASSERT_EQ(CreateJobFolder(folder.dir, false, false, &job), 0);
  EXPECT_EQ(job, 0);
}

// A master holds its job's Owner file for as long as it lives; a killed one's lock goes with it, and the next
// purge takes its folder. Jobs that live, that another computer owns, or whose Owner is being written stay.
TEST(CommunicationDirectory, ThePurgeTakesTheFoldersOfKilledMastersOnly) {
  Folder folder;
  const auto owner = [&](int32_t job) { return JobDirectoryPath(folder.dir, job, true) + "Owner"; };
  int32_t living = 0, killed = 0;
  JobOwnerLock livingLock;
  ASSERT_EQ(CreateJobFolder(folder.dir, false, true, &living, &livingLock), 0);
  {
    JobOwnerLock killedLock;
    ASSERT_EQ(CreateJobFolder(folder.dir, false, true, &killed, &killedLock), 0);
    std::ofstream(JobDirectoryPath(folder.dir, killed, true) + "book.xlsx") << "x";
  }
  for (int32_t job : {11, 12, 13}) fs::create_directory(JobDirectoryPath(folder.dir, job, false));
  std::ofstream(owner(11), std::ios::binary) << "another-computer" << '\0';
  std::ofstream(owner(12), std::ios::binary);  // being written
  PurgeDeletedJobs(folder.dir);
  EXPECT_FALSE(fs::exists(JobDirectoryPath(folder.dir, killed, false)));
  for (int32_t job : {living, 11, 12, 13}) EXPECT_TRUE(fs::exists(JobDirectoryPath(folder.dir, job, false))) << job;
}

}  // namespace
}  // namespace kestra
