/*
 * Answers message boxes and input boxes through callbacks that can be swapped at run time. A call
 * packs its arguments into a request, picks an answerer from the process-wide slots for that kind
 * of box, and returns what the answerer gives. When the slots yield none, the text goes to stderr
 * and the default button or default text is the answer, so a run without a display never blocks
 * here. The setters hand back the answerer they replace, which lets a caller restore it later.
 */
#include "vexa/win/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>

namespace vexa::win {
namespace {

// The answerers of one kind of box: the process's own and the interactive one.
template <typename Answerer>
class AnswererSlots {
 public:
  // Passing an empty answerer clears the slot, since choose() tests for emptiness.
  Answerer set(Answerer answerer, bool interactive) {
    std::lock_guard lock(guard_);
    return std::exchange(interactive ? interactive_ : installed_, std::move(answerer));
  }
  // The answerer to ask now; empty when the box is answered unseen.
  Answerer choose() {
    std::lock_guard lock(guard_);
    // An installed answerer wins even when there is a display; the interactive one is considered
    // only without it.
    if (installed_) return installed_;
    return hasInteractiveDisplay() ? interactive_ : Answerer();
  }

 private:
  std::mutex guard_;
  Answerer installed_;
  Answerer interactive_;
};

AnswererSlots<MessageBoxAnswerer>& messageBoxAnswerers() {
  static AnswererSlots<MessageBoxAnswerer> answerers;
  return answerers;
}

AnswererSlots<InputBoxAnswerer>& inputBoxAnswerers() {
  static AnswererSlots<InputBoxAnswerer> answerers;
  return answerers;
}

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

int defaultButton(uint32_t flags) {
  // The row is the MB_* type value and the column the button's position; 0 marks a position
  // without a button.
  static constexpr int buttons[][3] = {
      {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0},
  };
  const uint32_t type = flags & MB_TYPEMASK;
  if (type >= std::size(buttons)) return IDOK;
  // MB_YESNO | MB_DEFBUTTON2 gives row 4 and wanted 1, hence IDNO. With MB_DEFBUTTON3 the column
  // holds 0, so the first button, IDYES, is returned.
  const uint32_t wanted = (flags & MB_DEFMASK) >> 8;
  const int* row = buttons[type];
  return (wanted < 3 && row[wanted] != 0) ? row[wanted] : row[0];
}

bool hasInteractiveDisplay() {
  if (!variableSet("DISPLAY") && !variableSet("WAYLAND_DISPLAY")) return false;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform) return true;
  const std::string_view name(platform);
  // Options may follow the platform name after a colon, so only the part before it is compared;
  // without a colon, find() gives npos and the whole name is kept.
  return name.substr(0, name.find(':')) != "offscreen" && name.substr(0, name.find(':')) != "minimal";
}

int answerMessageBoxUnseen(const MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  return defaultButton(request.flags);
}

int messageBox(std::string_view text, std::string_view caption, uint32_t flags) {
  const MessageBoxRequest request{std::string(text), std::string(caption), flags};
  // choose() returns a copy and drops its lock first, so an answerer may open another box or
  // replace itself without deadlocking.
  const MessageBoxAnswerer answerer = messageBoxAnswerers().choose();
  return answerer ? answerer(request) : answerMessageBoxUnseen(request);
}

MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  return messageBoxAnswerers().set(std::move(answerer), false);
}

MessageBoxAnswerer setInteractiveMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  return messageBoxAnswerers().set(std::move(answerer), true);
}

std::string answerInputBoxUnseen(const InputBoxRequest& request) {
  std::fprintf(stderr, "%s: %s [%s]\n", request.title.c_str(), request.prompt.c_str(), request.defaultText.c_str());
  return request.defaultText;
}

std::string inputBox(std::string_view prompt, std::string_view title, std::string_view defaultText) {
  const InputBoxRequest request{std::string(prompt), std::string(title), std::string(defaultText)};
  const InputBoxAnswerer answerer = inputBoxAnswerers().choose();
  return answerer ? answerer(request) : answerInputBoxUnseen(request);
}

InputBoxAnswerer setInputBoxAnswerer(InputBoxAnswerer answerer) {
  return inputBoxAnswerers().set(std::move(answerer), false);
}

InputBoxAnswerer setInteractiveInputBoxAnswerer(InputBoxAnswerer answerer) {
  return inputBoxAnswerers().set(std::move(answerer), true);
}

}  // namespace vexa::win
