// The local transport: a Unix-domain stream socket per job in "vexa-accel-<uid>" of $XDG_RUNTIME_DIR, else of
// the user's own folder of the temporary folder (never a shared one, where another user could make the folder
// first), a folder of mode 0700 owned by this user. Every user lists the paths of the system's sockets: a path
// names the namespace by a hash of its name only, and the namespace's own temporary folder is not in it. The master checks every peer's user id (SO_PEERCRED) and its
// object namespace before it registers it; frames are bounded in size and in time.
#include "job_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <vexa/win/environment.h>
#include <vexa/win/temp_files.h>

#include "ending_signals.h"
#include "little_endian.h"

namespace kestra {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A frame that has begun must be whole within this time; registration likewise.
constexpr milliseconds kFrameLimit{5000};
constexpr size_t kFrameHead = 8;
constexpr uint32_t kMaxWorkerName = 256;

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// False on time-out, error, or once `cut` (when there is one) is readable.
bool WaitFor(int fd, short events, int timeoutMs, int cut = -1) {
  pollfd p[2] = {{fd, events, 0}, {cut, POLLIN, 0}};  // a negative descriptor is passed over
  while (true) {
    const int ready = poll(p, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && p[1].revents == 0;
  }
}

// Moves exactly `count` bytes before `deadline`; false on time-out, error or end of stream.
bool ReadExactly(int fd, void* buffer, size_t count, Clock::time_point deadline) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    if (!WaitFor(fd, POLLIN, RemainingMs(deadline))) return false;
    const ssize_t got = recv(fd, at, count, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    at += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

// Each send takes what the socket has room for and returns: a blocking one would wait for all of a large frame
// however long the peer reads nothing, past the frame's deadline (both ends of a stopping run then waited on
// each other for ever, each in its send).
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;

bool WriteExactly(int fd, const void* buffer, size_t count, Clock::time_point deadline) {
  const auto* at = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    if (!WaitFor(fd, POLLOUT, RemainingMs(deadline))) return false;
    const ssize_t put = send(fd, at, count, kSendFlags);
    if (put < 0 && (errno == EINTR || errno == EAGAIN) && Clock::now() < deadline) continue;
    if (put <= 0) return false;
    at += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// Moves both parts whole before `deadline`; false on time-out, error or `cut`.
bool WriteVectored(int fd, iovec (&parts)[2], Clock::time_point deadline, int cut) {
  iovec* part = parts;
  size_t left = 2;
  while (left > 0) {
    if (part->iov_len == 0) {
      ++part;
      --left;
      continue;
    }
    if (!WaitFor(fd, POLLOUT, RemainingMs(deadline), cut)) return false;
    msghdr header{};
    header.msg_iov = part;
    header.msg_iovlen = left;
    ssize_t put = sendmsg(fd, &header, kSendFlags);
    if (put < 0 && (errno == EINTR || errno == EAGAIN) && Clock::now() < deadline) continue;
    if (put <= 0) return false;
    while (left > 0 && static_cast<size_t>(put) >= part->iov_len) {
      put -= static_cast<ssize_t>(part->iov_len);
      part->iov_len = 0;
      ++part;
      --left;
    }
    if (left > 0) {
      part->iov_base = static_cast<uint8_t*>(part->iov_base) + put;
      part->iov_len -= static_cast<size_t>(put);
    }
  }
  return true;
}

bool WriteU32(int fd, uint32_t value, Clock::time_point deadline) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  return WriteExactly(fd, bytes, 4, deadline);
}

bool ReadU32(int fd, uint32_t& value, Clock::time_point deadline) {
  uint8_t bytes[4];
  if (!ReadExactly(fd, bytes, 4, deadline)) return false;
  value = GetU32(bytes);
  return true;
}

class SocketLink : public WorkerLink {
 public:
  // `cut`, when given, ends a send under way once it turns readable.
  explicit SocketLink(Fd fd, std::shared_ptr<const Fd> cut = nullptr) : fd_(std::move(fd)), cut_(std::move(cut)) {}

  // A frame: the kind and the payload's length (4 bytes each, least significant first), then the payload;
  // written in one call where the socket takes it, so that the peer wakes once for it, and without copying
  // the payload (a piece's random numbers are hundreds of kilobytes).
  bool Send(const AcceleratorMessage& message) override {
    uint8_t head[kFrameHead];
    PutU32(head, static_cast<uint32_t>(message.kind));
    PutU32(head + 4, static_cast<uint32_t>(message.payload.size()));
    iovec parts[2] = {{head, kFrameHead}, {const_cast<uint8_t*>(message.payload.data()), message.payload.size()}};
    if (closed_) return false;
    if (WriteVectored(fd_.fd, parts, Clock::now() + kFrameLimit, cut_ ? cut_->fd : -1)) return true;
    // A frame cut short would be read with the next one as its rest: the link ends here, for the peer too.
    closed_ = true;
    shutdown(fd_.fd, SHUT_RDWR);
    return false;
  }

  LinkStatus Receive(AcceleratorMessage& message, milliseconds wait) override {
    if (closed_) return LinkStatus::Closed;
    if (!WaitFor(fd_.fd, POLLIN, static_cast<int>(wait.count()))) return LinkStatus::Nothing;
    const auto deadline = Clock::now() + kFrameLimit;
    uint8_t head[kFrameHead];
    // A peer that announces more than any message can hold, or stops in the middle, is cut off.
    if (!ReadExactly(fd_.fd, head, kFrameHead, deadline) || GetU32(head + 4) > kMaxMessagePayload) {
      closed_ = true;
      return LinkStatus::Closed;
    }
    const uint32_t length = GetU32(head + 4);
    message.kind = static_cast<MessageKind>(GetU32(head));
    message.payload.resize(length);
    if (!ReadExactly(fd_.fd, message.payload.data(), length, deadline)) {
      message.payload.clear();
      closed_ = true;
      return LinkStatus::Closed;
    }
    return LinkStatus::Message;
  }

  bool PeerAlive() override {
    if (closed_) return false;
    pollfd p{fd_.fd, POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) closed_ = true;
    return !closed_;
  }

  int WaitHandle() const override { return fd_.fd; }

 private:
  Fd fd_;
  std::shared_ptr<const Fd> cut_;
  std::atomic<bool> closed_{false};  // a worker sends and receives on two threads
};

std::string NamespaceOfProcess(pid_t pid) {
  if (pid == getpid()) return vexa::win::namespaceName();
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  constexpr std::string_view kKey = "VEXA_NAMESPACE=";
  size_t at = 0;
  while (at < environment.size()) {
    const size_t end = environment.find('\0', at);
    const std::string_view entry(environment.data() + at, (end == std::string::npos ? environment.size() : end) - at);
    if (entry.substr(0, kKey.size()) == kKey && entry.size() > kKey.size())
      return std::string(entry.substr(kKey.size()));
    at = end == std::string::npos ? environment.size() : end + 1;
  }
  // Unset or empty: the namespace is the user id.
  return std::to_string(getuid());
}

// Only this user's processes of this object namespace may register.
bool PeerIsOurs(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  if (peer.uid != geteuid()) return false;
  return NamespaceOfProcess(peer.pid) == vexa::win::namespaceName();
}

class SocketListener : public JobListener {
 public:
  SocketListener(Fd fd, std::string path, HeldLeftover leftover)
      : fd_(std::move(fd)), path_(std::move(path)), leftover_(std::move(leftover)) {}
  ~SocketListener() override {
    unlink(path_.c_str());
    // The folder goes with the last socket: rmdir fails, harmlessly, while another job's socket is in it, and a
    // master that makes its socket meanwhile makes the folder again.
    rmdir(std::filesystem::path(path_).parent_path().c_str());
  }

  std::unique_ptr<RegisteredWorker> Accept(uint32_t slaveNumber, milliseconds wait) override {
    if (!WaitFor(fd_.fd, POLLIN, static_cast<int>(wait.count()))) return nullptr;
    Fd peer(accept4(fd_.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.fd < 0) return nullptr;
    if (!PeerIsOurs(peer.fd)) {
      ++refused_;
      return nullptr;
    }
    const auto deadline = Clock::now() + kFrameLimit;
    uint32_t length = 0;
    if (!WriteU32(peer.fd, slaveNumber, deadline) || !ReadU32(peer.fd, length, deadline) || length == 0 ||
        length > kMaxWorkerName + 1)
      return nullptr;
    std::string name(length, '\0');
    if (!ReadExactly(peer.fd, name.data(), length, deadline)) return nullptr;
    name.resize(strnlen(name.c_str(), length));
    auto worker = std::make_unique<RegisteredWorker>();
    worker->name = name.empty() ? "Unknown" : name;
    worker->link = std::make_unique<SocketLink>(std::move(peer), cut_);
    return worker;
  }

  int RefusedPeers() const override { return refused_; }

  void CutLinks() override {
    const uint64_t once = 1;
    [[maybe_unused]] const ssize_t written = write(cut_->fd, &once, sizeof once);
  }

 private:
  Fd fd_;
  // Readable once the links are cut (and from then on): the sends of every link this listener registered wait on it.
  std::shared_ptr<const Fd> cut_ = std::make_shared<const Fd>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  std::string path_;
  HeldLeftover leftover_;  // removed when a signal ends the master
  int refused_ = 0;
};

bool FillAddress(const std::string& path, sockaddr_un& address, std::string& error) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = "The job's socket path is too long: " + path;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// FNV-1a: namespaces of any length give a short, fixed-size part of the socket's name.
uint64_t HashText(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

}  // namespace

void WaitForAnyLink(const std::vector<WorkerLink*>& links, milliseconds wait) {
  std::vector<pollfd> waits;
  for (WorkerLink* link : links)
    if (link->WaitHandle() >= 0) waits.push_back({link->WaitHandle(), POLLIN, 0});
  // Links through files are looked at once the wait is over: a wait with nothing to wait on still lasts.
  while (poll(waits.data(), waits.size(), static_cast<int>(wait.count())) < 0 && errno == EINTR) {
  }
}

namespace {

// The folder of this user's job sockets, with `make` made when missing; empty with the reason in `error` when it
// is missing or not private to this user.
std::string SocketFolder(bool make, std::string& error) {
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    base = runtime;
  } else {
    try {
      base = vexa::win::userTempDirectory().string();
    } catch (const std::system_error& failure) {
      error = std::string("No private folder for the job's socket: ") + failure.what();
      return {};
    }
  }
  std::string folder = base + "/vexa-accel-" + std::to_string(geteuid());
  if (make && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "Cannot make the folder " + folder + ": " + std::strerror(errno);
    return {};
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    error = "Cannot use the folder " + folder + ": " + std::strerror(errno);
    return {};
  }
  // Someone else's folder, a link, or one that others may enter would let them reach or replace the socket.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    error = "The folder " + folder + " is not private to this user";
    return {};
  }
  return folder;
}

// Whether a master listens on the socket `path`: a socket nobody listens on refuses the connection.
bool SocketListened(const std::string& path) {
  sockaddr_un address;
  std::string ignored;
  if (!FillAddress(path, address, ignored)) return false;
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.fd < 0) return true;  // cannot tell: keep it
  if (connect(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  return errno != ECONNREFUSED && errno != ENOENT;
}

// Removes the sockets of jobs whose masters were killed: nobody listens on them any more.
void ReclaimLeftoverSockets(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("job-") || !name.ends_with(".sock") || !entry.is_socket(error)) continue;
    if (!SocketListened(entry.path().string())) unlink(entry.path().c_str());
  }
}

std::string SocketPath(bool makeFolder, const std::string& objectNamespace, int32_t jobId, std::string& error) {
  const std::string folder = SocketFolder(makeFolder, error);
  if (folder.empty()) return {};
  char name[64];
  std::snprintf(name, sizeof name, "/job-%d-%016llx.sock", jobId,
                static_cast<unsigned long long>(HashText(objectNamespace)));
  return folder + name;
}

}  // namespace

std::string JobSocketPath(const std::string& objectNamespace, int32_t jobId, std::string& error) {
  return SocketPath(true, objectNamespace, jobId, error);
}

std::unique_ptr<JobListener> ListenForJob(int32_t jobId, std::string& error) {
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // The folder goes with the last socket of a run that ends: gone again between its making and the bind, it is
  // made once more.
  constexpr int kBindAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    const std::string path = JobSocketPath(vexa::win::namespaceName(), jobId, error);
    sockaddr_un address;
    if (path.empty() || !FillAddress(path, address, error)) return nullptr;
    ReclaimLeftoverSockets(std::filesystem::path(path).parent_path().string());
    // A master of the same job number that lives (with a communication directory of its own) keeps its socket.
    if (access(path.c_str(), F_OK) == 0) {
      error = "Another master listens on " + path;
      return nullptr;
    }
    // Held before the socket is made: a signal that comes the moment after would leave it.
    HeldLeftover leftover(Leftover::File, path);
    const bool bound = bind(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const bool listening = bound && listen(fd.fd, 64) == 0;
    const int failure = errno;
    if (listening) return std::make_unique<SocketListener>(std::move(fd), path, std::move(leftover));
    if (bound) unlink(path.c_str());
    if (!bound && failure == ENOENT && attempt < kBindAttempts) continue;
    error = "Cannot listen on " + path + ": " + std::strerror(failure);
    return nullptr;
  }
}

std::unique_ptr<WorkerLink> ConnectToJob(int32_t jobId, const std::string& name, uint32_t* slaveNumber,
                                         std::string& error, const std::string& socketPath) {
  // Looked for, never made: a folder made here would stay after a job that has ended.
  const std::string path =
      socketPath.empty() ? SocketPath(false, vexa::win::namespaceName(), jobId, error) : socketPath;
  sockaddr_un address;
  if (path.empty() || !FillAddress(path, address, error)) return nullptr;
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.fd < 0 || connect(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = "Cannot reach the job at " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const auto deadline = Clock::now() + kFrameLimit;
  const std::string shown = name.substr(0, kMaxWorkerName);
  uint32_t slave = 0;
  if (!ReadU32(fd.fd, slave, deadline) || !WriteU32(fd.fd, static_cast<uint32_t>(shown.size() + 1), deadline) ||
      !WriteExactly(fd.fd, shown.c_str(), shown.size() + 1, deadline)) {
    error = "The job refused this worker";
    return nullptr;
  }
  *slaveNumber = slave;
  return std::make_unique<SocketLink>(std::move(fd));
}

}  // namespace kestra
