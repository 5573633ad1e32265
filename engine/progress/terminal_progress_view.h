// The progress window as one live line on a terminal stream (standard error for the host's command line).
#pragma once

#include <cstdio>
#include <string>

#include "vxk/progress.h"

namespace vxk {

// The line that shows `display`: the filled texts with their labels, a bar of 20 cells and the percent.
std::string TerminalProgressLine(const ProgressDisplay& display);

class TerminalProgressView : public ProgressView {
 public:
  explicit TerminalProgressView(std::FILE* stream = stderr) : stream_(stream) {}
  // Ends the line, so that what the program prints next starts on a line of its own.
  ~TerminalProgressView() override;

  void show(const ProgressDisplay& display) override;
  // A terminal has no button; the user stops with Esc.
  bool takeCancelClick() override { return false; }
  // The terminal is the program's only window: keys typed there are meant for it.
  bool hasFocusWithin(int32_t) override { return true; }

 private:
  std::FILE* stream_;
  std::size_t lastLength_ = 0;
  bool shown_ = false;
};

}  // namespace vxk
