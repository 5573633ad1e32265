// The test side of the windows' probe (vexa/ui/process_probe.h): a process test drops requests and steps into
// the probe folder and reads what the window programs answer.
#pragma once

#include <QRect>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexa::ui::testing {

// The whole text of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

class ProbeClient {
 public:
  // Makes the folder when it is missing.
  explicit ProbeClient(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  // The snapshot "<name>.txt" of the shown windows (of the process `pid` alone unless 0); none when no answer
  // came within `limitMs`.
  std::optional<std::string> snapshot(const std::string& name, long pid = 0, int limitMs = 60000) const;
  // Has the process with the windows that hold the steps' nodes, tools and controls do them; its answer
  // ("ok", or the step that failed), "no answer" when none came within `limitMs`.
  std::string act(const std::string& name, const std::string& steps, int limitMs) const;
  // The two halves of act, for steps that open a modal dialog: their answer comes once the dialog has closed.
  void post(const std::string& name, const std::string& steps) const;
  std::string answer(const std::string& name, int limitMs) const;
  // Where the shown thing `what` ("tool\tID_VexaSimulate", "tab\tModel", "control\tOK") lies on the screen;
  // none when no process showed it within `limitMs`.
  std::optional<QRect> place(const std::string& name, const std::string& what, int limitMs) const;
  // The same, with the client area of the thing's window where the program has it, which the window manager may
  // not have given the window yet; empty for a pop-up, which the window manager does not place.
  struct ShownPlace {
    QRect thing, window;
  };
  std::optional<ShownPlace> shownPlace(const std::string& name, const std::string& what, int limitMs) const;

 private:
  std::filesystem::path folder_;
};

// A menu or toolbar command as a snapshot shows it.
struct ShownTool {
  bool enabled = false, visible = false, checked = false;
  std::string caption;
  std::string text;  // what an edit or combo tool shows
};

// The menu and toolbar commands of the windows in a snapshot, by name.
std::map<std::string, ShownTool> snapshotTools(const std::string& snapshot);

// Whether a row line that ends with a tab has an empty last cell.
enum class TrailingTab { Ignored, EmptyCell };

// The rows of the grid `name` in a snapshot, the heading row first, cells split at tabs; none when not shown.
std::vector<std::vector<std::string>> snapshotGrid(const std::string& snapshot, const std::string& name,
                                                   TrailingTab trailingTab = TrailingTab::Ignored);

// The tools of the band `name` in a snapshot, in their order (a menu's entries); none when not shown.
std::vector<std::string> snapshotBand(const std::string& snapshot, const std::string& name);

}  // namespace vexa::ui::testing
