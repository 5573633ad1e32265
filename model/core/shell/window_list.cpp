/*
 * Keeps a tab's child windows in one vector whose order is the stacking order, index 0 being the
 * front. A new window enters at the front and user activation moves a window there, so positions
 * shift while caption numbers stay until a window of the same kind is removed. Calls into the
 * windows can come back and reorder or shrink the list, so the loops that show, hide, message or
 * close windows run over a copy.
 */
#include "window_list.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <string>
#include <tuple>

#include <vexa/ui/toolbar_model.h>

#include "commands.h"
#include "frame_window.h"
#include "project.h"
#include "vb_util.h"

namespace vxkmodel {

ModelWindow* Windows::Item(int position) const {
  // Checked before the cast: position 0 would otherwise wrap to a huge index.
  if (position < 1 || position > Count()) return nullptr;
  return list_[static_cast<std::size_t>(position - 1)].get();
}

void Windows::setTopWindow(ModelWindow& window) {
  const auto found = std::ranges::find_if(list_, [&](const auto& w) { return w.get() == &window; });
  if (found == list_.end()) return;
  // The others keep their relative order: bringing C forward in A, B, C gives C, A, B.
  std::rotate(list_.begin(), found, found + 1);
}

int Windows::IndexOf(const ModelWindow& window) const {
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i].get() == &window) return static_cast<int>(i) + 1;
  return -1;
}

int Windows::GetCountType(WindowKind kind, bool distWindowsInNormalModeOnly) const {
  return static_cast<int>(std::ranges::count_if(list_, [&](const auto& w) {
    if (w->Kind() != kind) return false;
    // The mode test applies to distribution windows alone; for other kinds the flag has no effect.
    return !(kind == WindowKind::Distribution && distWindowsInNormalModeOnly && w->WindowMode() != 2);
  }));
}

void Windows::AddWindow(std::shared_ptr<ModelWindow> window, bool makeVisible) {
  // Taken before the move below, which leaves the pointer null.
  ModelWindow& added = *window;
  list_.insert(list_.begin(), std::move(window));
  // Counted after the insertion, so the first window of a kind gets 1. A distribution window
  // outside mode 2 is not counted itself.
  added.setUniqueCaptionID(static_cast<int16_t>(GetCountType(added.Kind(), true)));
  added.DrawWindowCaption();
  Project& project = parent_.Parent().Parent();
  if (QWidget* form = added.Form()) {
    // A window the user activates comes to the front of its list, and the frame shows its menus and tools.
    QObject::connect(&project.frame().clientArea(), &QMdiArea::subWindowActivated, form,
                     [this, &added, form, &application = project.Parent()](QMdiSubWindow* activated) {
                       // The area signals every activation to every connection, so each one reacts
                       // to its own form, and only while its window is still listed.
                       if (activated != form || IndexOf(added) < 1) return;
                       setTopWindow(added);
                       Commands::ConfigureAllInterfaceElements(application, false);
                     });
    if (makeVisible && project.ActiveTab() == &parent_ && project.frame().isVisible()) {
      form->show();
      // Opened below another (cascaded) where the area has no room for it whole, it moves up into the area.
      if (qobject_cast<QMdiSubWindow*>(form)) project.frame().KeepChildWindowInClientArea(*form);
    }
  }
  QCoreApplication::processEvents();
}

void Windows::RemoveWindow(ModelWindow& window) {
  const auto found = std::ranges::find_if(list_, [&](const auto& w) { return w.get() == &window; });
  if (found == list_.end()) return;
  // The list may hold the last reference: keep the window alive while its caption number is given back.
  const std::shared_ptr<ModelWindow> removed = *found;
  list_.erase(found);
  // Closes the gap, since AddWindow numbers by count: if 1 left 1, 2, 3 without this, the next
  // window would be a second 3.
  for (const auto& other : list_)
    if (other->Kind() == removed->Kind() && other->UniqueCaptionID() > removed->UniqueCaptionID()) {
      other->setUniqueCaptionID(static_cast<int16_t>(other->UniqueCaptionID() - 1));
      other->DrawWindowCaption();
    }
}

// Over a copy of the list: a window that shows or hides may come to the front of it.
void Windows::Activate() {
  if (!parent_.Parent().Parent().frame().isVisible()) return;
  const std::vector<std::shared_ptr<ModelWindow>> windows = list_;
  // If each show activates its window, going from the back also restores the order: A, B, C
  // becomes C, A, B, then B, C, A, then A, B, C.
  for (auto w = windows.rbegin(); w != windows.rend(); ++w)
    if (QWidget* form = (*w)->Form()) {
      form->show();
      form->raise();
    }
}

void Windows::DeActivate() {
  const std::vector<std::shared_ptr<ModelWindow>> windows = list_;
  for (auto w = windows.rbegin(); w != windows.rend(); ++w)
    if (QWidget* form = (*w)->Form()) form->hide();
}

void Windows::BroadcastWinMsg(int32_t message, const vexa::automation::Variant& param1,
                              const vexa::automation::Variant& param2) {
  // A window may close itself on a message: go over a copy.
  const auto windows = list_;
  // A window closed by an earlier one's handling still gets the message, as the copy keeps it
  // alive.
  for (const auto& w : windows) w->WinMsg(message, param1, param2);
}

void Windows::Terminate() {
  const auto windows = list_;
  for (const auto& w : windows) w->CloseWindow();
  // Drops windows that did not take themselves out when closed.
  list_.clear();
}

void Windows::FillMenuWithListOfWindows(vexa::ui::ToolbarModel& tools, std::string_view band) const {
  struct Entry {
    ModelWindow* window;
    std::string caption;
  };
  std::vector<Entry> sorted;
  for (const auto& window : list_) {
    QWidget* form = window->Form();
    sorted.push_back({window.get(), form ? form->windowTitle().toStdString() : std::string()});
  }
  // The caption decides only between equal kinds and numbers; full ties stay in stacking order.
  std::ranges::stable_sort(sorted, [](const Entry& a, const Entry& b) {
    return std::tuple(a.window->Kind(), a.window->UniqueCaptionID(), UpperCase(a.caption)) <
           std::tuple(b.window->Kind(), b.window->UniqueCaptionID(), UpperCase(b.caption));
  });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Named by list position but captioned by sorted rank: with artist 2 in front of artist 1,
    // artist 1 is "WindowList_#2" captioned "&1".
    const std::string name = "WindowList_#" + std::to_string(IndexOf(*sorted[i].window));
    const std::string caption = "&" + std::to_string(i + 1) + " " + sorted[i].caption;
    const bool front = sorted[i].window == topWindow();
    // A tool from an earlier call is reused and keeps the id it was made with.
    if (!tools.tool(name)) tools.addTool({.name = name, .id = 26000 + static_cast<int32_t>(i + 1)});
    tools.setCaption(name, caption);
    tools.setChecked(name, front);
    tools.setBeginGroup(name, i == 0);
    tools.insertTool(band, name);
  }
}

}  // namespace vxkmodel
