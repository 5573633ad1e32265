#include "vexa/win/message_box.h"

#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

namespace vexa::win {
namespace {

std::mutex answererGuard;
MessageBoxAnswerer& installed() {
  static MessageBoxAnswerer answerer;
  return answerer;
}

int answerOnStandardError(const MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  return defaultButton(request.flags);
}

}  // namespace

int defaultButton(uint32_t flags) {
  static constexpr int buttons[][3] = {
      {IDOK, 0, 0},          {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},    {IDRETRY, IDCANCEL, 0},
  };
  const uint32_t type = flags & MB_TYPEMASK;
  if (type >= std::size(buttons)) return IDOK;
  const uint32_t wanted = (flags & MB_DEFMASK) >> 8;
  const int* row = buttons[type];
  return (wanted < 3 && row[wanted] != 0) ? row[wanted] : row[0];
}

int messageBox(std::string_view text, std::string_view caption, uint32_t flags) {
  MessageBoxAnswerer answerer;
  {
    std::lock_guard lock(answererGuard);
    answerer = installed();
  }
  const MessageBoxRequest request{std::string(text), std::string(caption), flags};
  return answerer ? answerer(request) : answerOnStandardError(request);
}

MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  std::lock_guard lock(answererGuard);
  return std::exchange(installed(), std::move(answerer));
}

}  // namespace vexa::win
