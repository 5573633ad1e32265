// The message-file transport of workers that register by file. A message file holds a 4-byte read offset,
// then records back to back (kind, length, payload; 4-byte integers, least significant first). The writer
// appends; the reader takes the record at the offset and moves the offset past it, and once everything is
// read the file is cut back to its offset. Both hold the file exclusively while they work on it.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "accelerator_messages.h"
#include "job_transport.h"

namespace kestra {

// Appends `message` to the file (made when missing), trying for at most 10 seconds while another process
// holds it. False when it could not be written (or the file is refused).
bool SendMessageFile(const std::string& path, const AcceleratorMessage& message);

enum class FileReceive { Message, Nothing, Refused };

// Takes the next message of the file. Nothing when there is none or another process holds the file now;
// Refused when the file is damaged (an offset or a length beyond its end, a payload beyond the largest
// message) or not to be trusted (a link, not a regular file, on this machine's disks another user's or
// writable by others).
FileReceive ReceiveMessageFile(const std::string& path, AcceleratorMessage& message);

// One side of a worker registered by file, in job folder `jobFolder` under slave number `slave`.
class MessageFileLink : public WorkerLink {
 public:
  enum class Side { Master, Worker };
  MessageFileLink(std::string jobFolder, uint32_t slave, Side side);
  // The worker's side leaves its ".STP" file, so that the master drops it.
  ~MessageFileLink() override;

  bool Send(const AcceleratorMessage& message) override;
  // Looks at the file, and when it has nothing, again after `wait`.
  LinkStatus Receive(AcceleratorMessage& message, std::chrono::milliseconds wait) override;
  // The master's side: false once the worker's ".STP" file is there. The worker's side: false once the job
  // folder is gone. A damaged message file ends the link too.
  bool PeerAlive() override;
  int WaitHandle() const override { return -1; }
  bool UsesFiles() const override { return true; }

 private:
  std::string jobFolder_;
  uint32_t slave_;
  Side side_;
  std::atomic<bool> closed_{false};  // Receive may close the link while Send runs on another thread
};

}  // namespace kestra
