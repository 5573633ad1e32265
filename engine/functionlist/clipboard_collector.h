// Text collected for the clipboard: the pieces are concatenated as given (the caller supplies every tab and
// line end) and handed over as one plain text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vxk::functionlist {

// Puts plain text on the clipboard for the owner window; false when the clipboard cannot be opened.
using ClipboardWriter = std::function<bool(int32_t ownerWindow, std::string_view text)>;

// The writer of this process, returning the previous one. Without one the clipboard cannot be opened: the
// engine runs in processes that have no clipboard of their own, and the programs that have one install it.
ClipboardWriter SetClipboardWriter(ClipboardWriter writer);

class ClipboardCollector {
 public:
  static constexpr std::size_t kGrowth = 16384;

  // False when the collection cannot grow (what was collected stays).
  bool append(std::string_view text);
  // Hands the collection to the writer and empties it, also when the writer refuses.
  bool handOver(int32_t ownerWindow);
  void discard();

  std::size_t length() const { return text_.size(); }
  // Bytes reserved: a multiple of kGrowth that holds the text and its zero byte, 0 before the first append.
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return capacity_ == 0; }

 private:
  std::string text_;
  std::size_t capacity_ = 0;
};

}  // namespace vxk::functionlist
