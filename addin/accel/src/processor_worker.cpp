// Message handling of a worker and the bounded shut-down of its spreadsheet.
#include "processor_worker.h"

#include <utility>

#include <vexa/win/threads.h>

namespace kestra {

Inbox::Inbox(WorkerLink& link, const std::atomic<bool>& stop, std::chrono::milliseconds check)
    : link_(link), stop_(stop), check_(check), reader_(vexa::win::startThread("the thread that reads a worker's messages", [this] { Read(); })) {}

Inbox::~Inbox() {
  done_ = true;
  reader_.join();
}

LinkStatus Inbox::Take(AcceleratorMessage& message, std::chrono::milliseconds wait) {
  std::unique_lock guard(lock_);
  arrived_.wait_for(guard, wait, [this] { return !messages_.empty() || closed_; });
  if (messages_.empty()) return closed_ ? LinkStatus::Closed : LinkStatus::Nothing;
  message = std::move(messages_.front());
  messages_.pop_front();
  return LinkStatus::Message;
}

void Inbox::Read() {
  AcceleratorMessage incoming;
  while (!stop_ && !done_) {
    const LinkStatus status = link_.Receive(incoming, check_);
    if (status == LinkStatus::Nothing) continue;
    std::lock_guard guard(lock_);
    if (status == LinkStatus::Closed) {
      closed_ = true;
    } else {
      messages_.push_back(std::move(incoming));
      incoming = {};
    }
    arrived_.notify_one();
    if (closed_) return;
  }
}

ServeEnd ServeJob(WorkerLink& link, Inbox& inbox, PieceRunner& runner, const std::atomic<bool>& stop,
                  std::chrono::milliseconds check) {
  JobSetupRecord record;
  bool setUp = false;
  // The answer's memory is reused from piece to piece (pieces of one run are alike in size); a piece's numbers
  // are let go of once it has run.
  AcceleratorMessage message, answer;
  PieceMessage piece;
  while (!stop) {
    const LinkStatus status = inbox.Take(message, check);
    if (status == LinkStatus::Closed) return ServeEnd::MasterGone;
    if (status == LinkStatus::Nothing) continue;
    if (message.kind == MessageKind::Setup) {
      SetupAnswer answer;
      if (UnpackSetup(message, record)) {
        answer = runner.SetUp(record);
        setUp = answer.errorCode == 0;
      } else {
        answer = {kStatusBadSetup, "The set-up message is damaged"};
      }
      if (!link.Send(PackSetupAnswer(answer))) return ServeEnd::MasterGone;
    } else if (message.kind == MessageKind::Piece) {
      if (!UnpackPiece(std::move(message), piece)) continue;
      PieceResult result{kStatusBadSetup, piece.first, piece.end, 0, {}, {}};
      if (setUp) result = runner.RunPiece(piece);
      piece.inputs = {};
      PackPieceResult(result, answer);
      if (!link.Send(answer)) return ServeEnd::MasterGone;
    }
  }
  return ServeEnd::Stopped;
}

bool ShutDownWithin(const std::function<bool()>& attempt, const std::function<void()>& end, int attempts,
                    std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (int i = 0; i < attempts && std::chrono::steady_clock::now() < deadline; ++i) {
    if (attempt()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A worker that will not quit must not hold up the end of the run.
  end();
  return false;
}

}  // namespace kestra
