// A tab's list of open child windows, front window first, and what every window kind offers the list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <vexa/automation/variant.h>

#include "error_codes.h"

class QWidget;

namespace vexa::ui {
class ToolbarModel;
}

namespace vxkmodel {

class PTab;

// The kinds of child window.
enum class WindowKind : int16_t {
  None = 0, Artist = 1, Correlation = 2, Distribution = 3, FitResults = 4, FitSummary = 5, IOTable = 6
};

class ModelWindow {
 public:
  virtual ~ModelWindow() = default;
  virtual WindowKind Kind() const = 0;
  virtual QWidget* Form() = 0;
  virtual void DrawWindowCaption() = 0;
  virtual void WinMsg(int32_t message, const vexa::automation::Variant& param1,
                      const vexa::automation::Variant& param2) = 0;
  // Closes the window; it takes itself out of its list.
  virtual void CloseWindow() = 0;
  // Distribution windows: 0 pop-up over the spreadsheet, 1 editing a model cell, 2 free-standing.
  virtual int32_t WindowMode() const { return 2; }
  // Cut (0), copy (1), paste (2) or clear (3) on one of the window's controls; a window that does not handle
  // the control leaves wasHandled false.
  virtual int16_t DoEditOperation(int op, QWidget* control, bool& wasHandled) {
    (void)op, (void)control;
    wasHandled = false;
    return 0;
  }

  int16_t UniqueCaptionID() const { return captionId_; }
  void setUniqueCaptionID(int16_t id) { captionId_ = id; }

 private:
  int16_t captionId_ = 0;
};

class Windows {
 public:
  explicit Windows(PTab& parent) : parent_(parent) {}

  PTab& Parent() { return parent_; }
  int Count() const { return static_cast<int>(list_.size()); }
  // 1 = the front window; null outside the list.
  ModelWindow* Item(int position) const;
  ModelWindow* topWindow() const { return list_.empty() ? nullptr : list_.front().get(); }
  // Moves a window of the list to the front.
  void setTopWindow(ModelWindow& window);
  // The window's 1-based place, or -1.
  int IndexOf(const ModelWindow& window) const;
  // Windows of a kind; distribution windows only in window mode 2 when asked.
  int GetCountType(WindowKind kind, bool distWindowsInNormalModeOnly) const;

  // Puts the window in front with the next caption number of its kind; shows it when asked and its tab is
  // the active one in a visible frame.
  void AddWindow(std::shared_ptr<ModelWindow> window, bool makeVisible);
  // Takes the window out and renumbers the later windows of its kind.
  void RemoveWindow(ModelWindow& window);
  // Shows every window (last to first, so the front one ends in front) while the frame is visible; hides all.
  void Activate();
  void DeActivate();
  void BroadcastWinMsg(int32_t message, const vexa::automation::Variant& param1,
                       const vexa::automation::Variant& param2);
  // Closes every window.
  void Terminate();
  // Lists the windows in the menu band, sorted by kind, caption number and caption: the i-th as the tool
  // "WindowList_#" + its place in the list, captioned "&i caption", the front window's ticked.
  void FillMenuWithListOfWindows(vexa::ui::ToolbarModel& tools, std::string_view band) const;

  // The windows that keep a file, back-most first, each as "Window" + n + its kind's extension in `folder`
  // (n from 1); correlation windows and distribution windows not in mode 2 keep none. The first failure.
  ErrorCode SaveToDisk(const std::filesystem::path& folder) const;
  // The windows of such a folder, read while "Window" + n + ".*" exists, each put in front of the list, so the
  // saved stacking comes back; a missing folder holds none. The first failure.
  ErrorCode Init(const std::filesystem::path& folder);

 private:
  PTab& parent_;
  std::vector<std::shared_ptr<ModelWindow>> list_;
};

}  // namespace vxkmodel
