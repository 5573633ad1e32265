// Message handling of a worker and the bounded shut-down of its spreadsheet.
#include "processor_worker.h"

#include <signal.h>

#include <thread>

namespace kestra {

ServeEnd ServeJob(WorkerLink& link, PieceRunner& runner, const std::atomic<bool>& stop,
                  std::chrono::milliseconds check) {
  JobSetupRecord record;
  bool setUp = false;
  // Reused from piece to piece: pieces of one run are alike in size.
  AcceleratorMessage message;
  PieceMessage piece;
  while (!stop) {
    const LinkStatus status = link.Receive(message, check);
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
      if (!UnpackPiece(message, piece)) continue;
      PieceResult result{kStatusBadSetup, piece.first, piece.end, 0, {}, {}};
      if (setUp) result = runner.RunPiece(piece);
      if (!link.Send(PackPieceResult(result))) return ServeEnd::MasterGone;
    }
  }
  return ServeEnd::Stopped;
}

bool ShutDownWithin(const std::function<bool()>& attempt, pid_t processId, int attempts,
                    std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (int i = 0; i < attempts && std::chrono::steady_clock::now() < deadline; ++i) {
    if (attempt()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A worker that will not quit must not hold up the end of the run.
  if (processId > 0) kill(processId, SIGKILL);
  return false;
}

}  // namespace kestra
