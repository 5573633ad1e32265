/*
 * Renders a ProgressDisplay as one line of text and writes it to a stream in one of two ways. On a
 * terminal each show returns to the start of the line and overwrites it; elsewhere lines are
 * spaced out in time and the newest one held back is kept in `pending_`. The destructor finishes
 * either way, so the view must be destroyed before its stream is closed.
 */
#include "terminal_progress_view.h"

#include <unistd.h>

#include <algorithm>

namespace vxk {
namespace {

constexpr int kBarCells = 20;
constexpr auto kPlainLineInterval = std::chrono::seconds(10);

void AppendPair(std::string& line, const std::string& label, const std::string& value) {
  // In iterations-only mode most pairs are empty and must not leave gaps in the line.
  if (label.empty() && value.empty()) return;
  if (!line.empty()) line += "  ";
  line += label;
  if (!label.empty() && !value.empty()) line += ' ';
  line += value;
}

}  // namespace

std::string TerminalProgressLine(const ProgressDisplay& display) {
  std::string line = display.title;
  AppendPair(line, display.simulationsLabel, display.simulations);
  AppendPair(line, display.iterationsLabel, display.iterations);
  AppendPair(line, display.simulationLabel, display.simulation);
  AppendPair(line, display.iterationLabel, display.iteration);
  const int percent = std::clamp(display.percent, 0, 100);
  // Rounds down, so 99 percent fills 19 of 20 cells and only 100 fills the bar.
  const int filled = percent * kBarCells / 100;
  if (!line.empty()) line += "  ";
  line += '[' + std::string(filled, '#') + std::string(kBarCells - filled, ' ') + "] " + std::to_string(percent) + '%';
  return line;
}

TerminalProgressView::TerminalProgressView() : TerminalProgressView(stderr, isatty(STDERR_FILENO) == 1) {}

TerminalProgressView::~TerminalProgressView() {
  if (!pending_.empty()) writePlainLine(pending_);
  if (shown_ && terminal_) {
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }
}

void TerminalProgressView::writePlainLine(const std::string& line) {
  std::fputs(line.c_str(), stream_);
  std::fputc('\n', stream_);
  std::fflush(stream_);
  // Cleared so that the destructor does not write an older line after a newer one.
  pending_.clear();
  lastWritten_ = std::chrono::steady_clock::now();
}

void TerminalProgressView::show(const ProgressDisplay& display) {
  std::string line = TerminalProgressLine(display);
  if (!terminal_) {
    // `shown_` is tested first because `lastWritten_` holds no real time before the first line.
    if (!shown_ || std::chrono::steady_clock::now() - lastWritten_ >= kPlainLineInterval)
      writePlainLine(line);
    else
      pending_ = std::move(line);
    shown_ = true;
    return;
  }
  // Taken before the padding, so the next call compares with the visible text and not with the
  // blanks.
  const std::size_t length = line.size();
  // Blank out what a longer previous line left behind.
  if (length < lastLength_) line.append(lastLength_ - length, ' ');
  std::fputc('\r', stream_);
  std::fputs(line.c_str(), stream_);
  std::fflush(stream_);
  lastLength_ = length;
  shown_ = true;
}

}  // namespace vxk
