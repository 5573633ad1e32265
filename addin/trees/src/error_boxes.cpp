#include "error_boxes.h"

#include <map>
#include <utility>

#include <vexa/win/message_box.h>

namespace kestra {
namespace {

// The error last shown for each tree and diagram, by workbook and slot.
std::map<std::pair<std::string, int>, std::string> shownErrors;

}  // namespace

void ShowErrorOnce(const std::string& workbookName, int slot, const std::string& text, const char* caption) {
  std::string& last = shownErrors[{workbookName, slot}];
  if (last == text) return;
  last = text;
  vexa::win::messageBox(text, caption, vexa::win::MB_OK | vexa::win::MB_ICONSTOP);
}

void ForgetShownError(const std::string& workbookName, int slot) { shownErrors.erase({workbookName, slot}); }

}  // namespace kestra
