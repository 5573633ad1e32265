// The clipboard: text (grid cells with TAB and CR LF) and pictures, which are SVG documents here where the
// programs once used metafiles.
#pragma once

#include <string>

namespace vexa::ui {

inline constexpr const char* kPictureMimeType = "image/svg+xml";

void clearClipboard();
void setClipboardText(const std::string& text);
std::string clipboardText();
// An SVG document as the clipboard's picture.
void setClipboardPicture(const std::string& svg);
// The clipboard's picture, empty when it holds none.
std::string clipboardPicture();

}  // namespace vexa::ui
