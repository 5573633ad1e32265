/*
 * Carries messages between master and worker through two files per worker in the job's folder.
 * Each file begins with the four-byte offset of its first unread record; a record is kind, payload
 * length and payload. The sender appends records and the receiver moves the offset on, both
 * opening the file through OpenExclusive. MessageFileLink picks the file by side: the master
 * writes .TOS and reads .FRS, the worker the reverse. A refused file or a departed peer closes the
 * link for good.
 */
#include "message_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "directory_files.h"
#include "little_endian.h"
#include "slave_files.h"

namespace kestra {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSendLimit = std::chrono::milliseconds(10000);
constexpr auto kSendRetry = std::chrono::milliseconds(100);
constexpr uint32_t kFirstRecord = 4;
constexpr size_t kRecordHead = 8;

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// Reaching the end of the file early counts as failure; a count of zero succeeds without reading,
// as an empty payload needs.
bool ReadAt(int fd, uint8_t* bytes, size_t count, off_t at) {
  while (count > 0) {
    const ssize_t got = pread(fd, bytes, count, at);
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<size_t>(got);
    at += got;
  }
  return true;
}

}  // namespace

bool SendMessageFile(const std::string& path, const AcceleratorMessage& message) {
  if (message.payload.size() > kMaxMessagePayload) return false;
  // The buffer holds the starting offset as well as the record, so one buffer serves both cases.
  // With a 10-byte payload it is 22 bytes: a new file gets them all, an existing one only the 18
  // from byte 4 on.
  std::vector<uint8_t> record(kFirstRecord + kRecordHead + message.payload.size());
  PutU32(record.data(), kFirstRecord);
  PutU32(record.data() + 4, static_cast<uint32_t>(message.kind));
  PutU32(record.data() + 8, static_cast<uint32_t>(message.payload.size()));
  std::copy(message.payload.begin(), message.payload.end(), record.begin() + kFirstRecord + kRecordHead);
  const auto deadline = Clock::now() + kSendLimit;
  // The deadline is checked after an attempt, so at least one is made. A file that cannot be had
  // yet is tried again every 100 ms for about 10 s, while a refused one fails at once.
  while (true) {
    DirectoryFile file;
    const FileOpening opening = OpenExclusive(path, O_WRONLY | O_APPEND | O_CREAT, file);
    if (opening == FileOpening::Refused) return false;
    if (opening == FileOpening::Opened) {
      // A new file starts with its read offset.
      const size_t skip = file.Size() == 0 ? 0 : kFirstRecord;
      return WriteAll(file.Fd(), record.data() + skip, record.size() - skip);
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kSendRetry);
  }
}

FileReceive ReceiveMessageFile(const std::string& path, AcceleratorMessage& message) {
  message.payload.clear();
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return FileReceive::Nothing;
  // A file no longer than its offset field holds no record, so an idle poll ends here without
  // opening it and getting in the sender's way.
  if (S_ISREG(info.st_mode) && info.st_size <= off_t{kFirstRecord}) return FileReceive::Nothing;
  DirectoryFile file;
  switch (OpenExclusive(path, O_RDWR, file)) {
    case FileOpening::Opened: break;
    case FileOpening::Refused: return FileReceive::Refused;
    default: return FileReceive::Nothing;
  }
  const off_t size = file.Size();
  uint8_t head[kRecordHead];
  if (!ReadAt(file.Fd(), head, 4, 0)) return FileReceive::Refused;
  const off_t offset = GetU32(head);
  if (offset < off_t{kFirstRecord} || offset > size) return FileReceive::Refused;
  if (offset == size) return FileReceive::Nothing;
  if (size - offset < off_t{kRecordHead} || !ReadAt(file.Fd(), head, kRecordHead, offset)) return FileReceive::Refused;
  const uint32_t length = GetU32(head + 4);
  // The check above ensures a whole record head is present, so this subtraction cannot go
  // negative. The length is tested before it sizes the buffer.
  if (length > kMaxMessagePayload || off_t{length} > size - offset - off_t{kRecordHead}) return FileReceive::Refused;
  std::vector<uint8_t> payload(length);
  if (!ReadAt(file.Fd(), payload.data(), length, offset + off_t{kRecordHead})) return FileReceive::Refused;
  const off_t next = offset + off_t{kRecordHead} + off_t{length};
  // Everything read: the file starts over.
  const uint32_t stored = next == size ? kFirstRecord : static_cast<uint32_t>(next);
  uint8_t offsetBytes[4];
  PutU32(offsetBytes, stored);
  if (pwrite(file.Fd(), offsetBytes, 4, 0) != 4) return FileReceive::Refused;
  if (stored == kFirstRecord && ftruncate(file.Fd(), kFirstRecord) != 0) return FileReceive::Refused;
  // Filled in only after the offset has moved on, so a message reported as received is not read
  // again.
  message.kind = static_cast<MessageKind>(GetU32(head));
  message.payload = std::move(payload);
  return FileReceive::Message;
}

MessageFileLink::MessageFileLink(std::string jobFolder, uint32_t slave, Side side)
    : jobFolder_(std::move(jobFolder)), slave_(slave), side_(side) {}

// The master's PeerAlive takes this marker as the sign that the worker has left.
MessageFileLink::~MessageFileLink() {
  if (side_ == Side::Worker) CreateMarkerFile(SlaveFilePath(jobFolder_, slave_, ".STP"));
}

bool MessageFileLink::Send(const AcceleratorMessage& message) {
  if (closed_) return false;
  return SendMessageFile(SlaveFilePath(jobFolder_, slave_, side_ == Side::Master ? ".TOS" : ".FRS"), message);
}

// Looks once at once and, if `wait` is positive, once more after sleeping all of it; a message
// that comes meanwhile is seen only then. The worker checks for its master after a look without a
// message, so one already waiting is still delivered.
LinkStatus MessageFileLink::Receive(AcceleratorMessage& message, std::chrono::milliseconds wait) {
  const std::string path = SlaveFilePath(jobFolder_, slave_, side_ == Side::Master ? ".FRS" : ".TOS");
  for (int look = 0; look < 2 && !closed_; ++look) {
    if (look == 1) {
      if (wait.count() <= 0) break;
      std::this_thread::sleep_for(wait);
    }
    switch (ReceiveMessageFile(path, message)) {
      case FileReceive::Message: return LinkStatus::Message;
      case FileReceive::Refused: closed_ = true; break;
      case FileReceive::Nothing: break;
    }
    if (side_ == Side::Worker && !PeerAlive()) break;
  }
  return closed_ ? LinkStatus::Closed : LinkStatus::Nothing;
}

bool MessageFileLink::PeerAlive() {
  if (closed_) return false;
  if (side_ == Side::Master)
    closed_ = RegularFileExists(SlaveFilePath(jobFolder_, slave_, ".STP"));
  else
    closed_ = access(jobFolder_.c_str(), F_OK) != 0;
  return !closed_;
}

}  // namespace kestra
