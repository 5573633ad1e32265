// The progress window as one live line on a terminal stream (standard error for the host's command line).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "vxk/progress.h"

namespace vxk {

// The line that shows `display`: the filled texts with their labels, a bar of 20 cells and the percent.
std::string TerminalProgressLine(const ProgressDisplay& display);

// On a terminal the line is rewritten in place. On a stream that is no terminal (a log, a pipe) it is written as
// plain lines: the first, then one every ten seconds, then the last one at the end, so a log stays short.
class TerminalProgressView : public ProgressView {
 public:
  // Standard error, as a terminal when it is one.
  TerminalProgressView();
  TerminalProgressView(std::FILE* stream, bool terminal) : stream_(stream), terminal_(terminal) {}
  // Ends the line (on a terminal) or writes the last line not yet written.
  ~TerminalProgressView() override;

  void show(const ProgressDisplay& display) override;
  // A terminal has no button; the user stops with Esc.
  bool takeCancelClick() override { return false; }
  // The terminal is the program's only window: keys typed there are meant for it.
  bool hasFocusWithin(int32_t) override { return true; }

 private:
  void writePlainLine(const std::string& line);

  std::FILE* stream_;
  bool terminal_;
  std::size_t lastLength_ = 0;
  bool shown_ = false;
  std::string pending_;  // plain lines: the last line not yet written
  std::chrono::steady_clock::time_point lastWritten_;
};

}  // namespace vxk
