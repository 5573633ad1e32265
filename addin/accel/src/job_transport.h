// How master and workers of a job reach each other. The local transport is a Unix-domain socket in a
// folder only this user can enter; the master accepts a peer only when it runs as this user and in this
// object namespace. Callers see only these interfaces, so another transport can take its place.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accelerator_messages.h"

namespace kestra {

enum class LinkStatus { Message, Nothing, Closed };

// One registered worker's connection, seen from either end. Used by one thread at a time, but for a worker's
// Send and Receive, which may run side by side on two threads.
class WorkerLink {
 public:
  virtual ~WorkerLink() = default;
  // False when the message could not be sent whole (the peer is gone).
  virtual bool Send(const AcceleratorMessage& message) = 0;
  // Takes one whole message when it begins to arrive within `wait`; a message, once begun, must arrive
  // whole within a few seconds, else the link counts as closed.
  virtual LinkStatus Receive(AcceleratorMessage& message, std::chrono::milliseconds wait) = 0;
  // False once the peer has closed its end.
  virtual bool PeerAlive() = 0;
  // A descriptor that turns readable when a message begins to arrive, so that one thread can wait on many
  // links at once; -1 when the transport has none.
  virtual int WaitHandle() const = 0;
  // Whether the link goes through files that are looked at now and then rather than waited on.
  virtual bool UsesFiles() const { return false; }
};

// Waits at most `wait` until one of `links` may have a message (the whole `wait` when none can be waited on).
void WaitForAnyLink(const std::vector<WorkerLink*>& links, std::chrono::milliseconds wait);

struct RegisteredWorker {
  std::unique_ptr<WorkerLink> link;
  std::string name;
};

// The master's end: where workers of one job register.
class JobListener {
 public:
  virtual ~JobListener() = default;
  // Registers a worker that asks within `wait`: hands it `slaveNumber` and reads its display name. None
  // when nobody asked or the peer was refused.
  virtual std::unique_ptr<RegisteredWorker> Accept(uint32_t slaveNumber, std::chrono::milliseconds wait) = 0;
  // Peers refused so far (another user or another namespace).
  virtual int RefusedPeers() const = 0;
  // Ends at once every send under way on the links it registered, and every later one (the link then counts as
  // closed): a stopping job does not wait for a worker that reads nothing. Any thread may call it.
  virtual void CutLinks() {}
};

// Opens job `jobId` of this namespace for workers; none with a reason in `error`. The listener's end removes its
// socket, and the folder of the sockets when no other job's is left in it.
std::unique_ptr<JobListener> ListenForJob(int32_t jobId, std::string& error);

// The socket of job `jobId` of namespace `objectNamespace`, in this user's private folder (made when missing).
// Empty when the folder cannot be made private to this user.
std::string JobSocketPath(const std::string& objectNamespace, int32_t jobId, std::string& error);

// Registers with job `jobId` of this process's namespace under `name`; none when the job cannot be reached
// or refused this process. `socketPath` overrides where the job is looked for.
std::unique_ptr<WorkerLink> ConnectToJob(int32_t jobId, const std::string& name, uint32_t* slaveNumber,
                                         std::string& error, const std::string& socketPath = {});

}  // namespace kestra
