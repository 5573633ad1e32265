// The message-box service. Library code shows every box through messageBox() and asks for a line of text
// through inputBox(); what answers is chosen here, in this order: an answerer installed for the process (a
// test's script); else, when the process has a display someone can see, the interactive answerer a window
// program installs (its dialogs); else a line on standard error and the default answer, so that a box never
// waits for a user nobody can see. Flag and result values are the Windows ones, since the callers pass them as
// numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

// Buttons (the low 4 bits).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons.
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
inline constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
// Default button.
inline constexpr uint32_t MB_DEFBUTTON1 = 0x0;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFMASK = 0xF00;
// Modality and placement (recorded, otherwise without effect here).
inline constexpr uint32_t MB_APPLMODAL = 0x0;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;
inline constexpr uint32_t MB_SERVICE_NOTIFICATION = 0x200000;

// Results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  uint32_t flags = MB_OK;
};

// Answers a box with one of the ID values.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;

// Shows a box through the installed answerer and returns its answer.
VEXA_WIN_API int messageBox(std::string_view text, std::string_view caption, uint32_t flags);

// Installs the answerer for the whole process and returns the one it replaces; an empty one restores the
// choice described above.
VEXA_WIN_API MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer);
// Installs the dialogs of a window program, used only while hasInteractiveDisplay(); returns the one replaced.
VEXA_WIN_API MessageBoxAnswerer setInteractiveMessageBoxAnswerer(MessageBoxAnswerer answerer);
// The answer without a user: caption and text on standard error, then the default button.
VEXA_WIN_API int answerMessageBoxUnseen(const MessageBoxRequest& request);

// Whether windows of this process can be seen: a display (DISPLAY or WAYLAND_DISPLAY) and a Qt platform
// other than "offscreen" or "minimal" (QT_QPA_PLATFORM).
VEXA_WIN_API bool hasInteractiveDisplay();

struct InputBoxRequest {
  std::string prompt;
  std::string title;
  std::string defaultText;
};

// Answers an input box with the text entered; empty for Cancel.
using InputBoxAnswerer = std::function<std::string(const InputBoxRequest&)>;

// Asks for a line of text through the answerer chosen as for message boxes; empty for Cancel.
VEXA_WIN_API std::string inputBox(std::string_view prompt, std::string_view title, std::string_view defaultText);
VEXA_WIN_API InputBoxAnswerer setInputBoxAnswerer(InputBoxAnswerer answerer);
VEXA_WIN_API InputBoxAnswerer setInteractiveInputBoxAnswerer(InputBoxAnswerer answerer);
// The answer without a user: title and prompt on standard error, then the default text (as if OK was pressed).
VEXA_WIN_API std::string answerInputBoxUnseen(const InputBoxRequest& request);

// The button that MB_DEFBUTTONn selects among those of the flags (the first when there are fewer).
VEXA_WIN_API int defaultButton(uint32_t flags);

}  // namespace vexa::win
