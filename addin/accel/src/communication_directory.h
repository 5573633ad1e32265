// The job folders of a communication directory: the job counter "JOB.ID", one "<job>.JOB" folder per job
// with its "Owner" and "DELETE" files and the workbook copies, and the purge of ended jobs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory_files.h"

namespace kestra {

// Local jobs are numbered from here on, so they never meet jobs that other machines take.
inline constexpr int32_t kLocalJobBase = 50000000;

// `dir` (with its trailing '/') + the job id as eight digits + ".JOB", with a trailing '/' when asked.
std::string JobDirectoryPath(const std::string& dir, int32_t jobId, bool withTrailingSlash);

// The next number of `dir`'s counter (1 after 49999999), or 0 when the counter stays locked for 10 seconds
// or cannot be written.
int32_t NextJobNumber(const std::string& dir);

// Removes the counter of `dir` when no job folder is left in it, for a folder that should hold nothing once its
// runs have ended. A master that numbers a job later makes the counter again: numbers start over, and names of
// folders still there are passed over.
void RemoveIdleJobCounter(const std::string& dir);

// The Owner file of a job held open and locked for as long as its master lives: a purge takes a job folder
// of this computer whose Owner nobody holds for the leftover of a master that was killed.
class JobOwnerLock {
 public:
  bool Held() const { return file_.Open(); }

 private:
  friend bool WriteOwnerFile(const std::string& dir, int32_t jobId, JobOwnerLock* lock);
  DirectoryFile file_;
};

// Status codes of making a job.
inline constexpr int16_t kStatusNoCommunicationDirectory = 66;
inline constexpr int16_t kStatusCommunicationDirectoryReadOnly = 67;

// Makes a new job folder in `dir` (numbered from kLocalJobBase when `localOnly`; a number whose folder is
// taken is passed over) and, with `writeOwner`, its Owner file, held through `ownerLock` (a job whose Owner
// nobody holds is taken for a killed master's by the next purge); then purges ended jobs. 0 with the job's number in
// `jobId` (0 when no job could be made: the counter was locked or could not be written, no free folder name was found,
// or the Owner file failed), or 66 / 67 when `dir` is missing or not writable.
int16_t CreateJobFolder(const std::string& dir, bool localOnly, bool writeOwner, int32_t* jobId,
                        JobOwnerLock* ownerLock = nullptr);

// Writes the job's "Owner" file (this computer's name and a zero byte), a new file of this user; with `lock`,
// keeps it locked through that. False when it cannot be written.
bool WriteOwnerFile(const std::string& dir, int32_t jobId, JobOwnerLock* lock = nullptr);

// Marks the job ended; the next purge of any master removes its folder.
void MarkJobDeleted(const std::string& dir, int32_t jobId);

// Removes every job folder of `dir` marked ended, and the folders that killed masters of this computer left
// (their Owner file is whole, this user's, names this computer and nobody holds it).
void PurgeDeletedJobs(const std::string& dir);

// A job of a communication directory as workers see it.
struct ListedJob {
  int32_t id = 0;
  std::string owner;         // the computer named by its Owner file
  bool deleted = false;      // marked ended ("DELETE")
  bool masterLives = false;  // its master still holds the Owner file
};

// The jobs of `dir` that workers may see: folders named with eight digits and ".JOB" whose Owner file names
// a computer (at most 1024 characters), is a regular file and, on this machine's disks, this user's and
// writable by nobody else.
std::vector<ListedJob> ListJobs(const std::string& dir);

// Whether the master may keep its jobs in `dir`: a folder that users other than its owner may write in must
// be sticky (as /tmp is), else another user could move a job folder aside or put files in its place. Such a
// folder on this machine's disks is refused: the text says why (empty when the folder may be used). On a
// network folder, whose permissions the server decides, it is only warned of: `warning` gets the text.
std::string CommunicationFolderRefusal(const std::string& dir, std::string* warning);

// A name that, joined to a job folder, stays in it: not empty, no '/' or '\\', not "." or "..".
bool IsPlainFileName(std::string_view name);

std::string GetComputerNameText();

}  // namespace kestra
