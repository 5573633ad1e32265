// The job folders of a communication directory: the job counter "JOB.ID", one "<job>.JOB" folder per job
// with its "Owner" and "DELETE" files and the workbook copies, and the purge of ended jobs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestra {

// Local jobs are numbered from here on, so they never meet jobs that other machines take.
inline constexpr int32_t kLocalJobBase = 50000000;

// `dir` (with its trailing '/') + the job id as eight digits + ".JOB", with a trailing '/' when asked.
std::string JobDirectoryPath(const std::string& dir, int32_t jobId, bool withTrailingSlash);

// The next number of `dir`'s counter (1 after 49999999), or 0 when the counter stays locked for 10 seconds
// or cannot be written.
int32_t NextJobNumber(const std::string& dir);

// Status codes of making a job.
inline constexpr int16_t kStatusNoCommunicationDirectory = 66;
inline constexpr int16_t kStatusCommunicationDirectoryReadOnly = 67;

// Makes a new job folder in `dir` (numbered from kLocalJobBase when `localOnly`) and, with `writeOwner`, its
// Owner file; then purges ended jobs. 0 with the job's number in `jobId` (0 when no job could be made: the
// counter was locked, the folder existed, or the Owner file failed), or 66 / 67 when `dir` is missing or
// not writable.
int16_t CreateJobFolder(const std::string& dir, bool localOnly, bool writeOwner, int32_t* jobId);

// Writes the job's "Owner" file (this computer's name and a zero byte). False when it cannot be written.
bool WriteOwnerFile(const std::string& dir, int32_t jobId);

// Marks the job ended; the next purge of any master removes its folder.
void MarkJobDeleted(const std::string& dir, int32_t jobId);

// Removes every job folder of `dir` marked ended.
void PurgeDeletedJobs(const std::string& dir);

// A name that, joined to a job folder, stays in it: not empty, no '/' or '\\', not "." or "..".
bool IsPlainFileName(std::string_view name);

std::string GetComputerNameText();

}  // namespace kestra
