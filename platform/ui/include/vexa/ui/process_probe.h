// What a process test sees of a window program that runs in a process of its own (started by another
// program, as `vexa open` starts the results program). With the environment variable VEXA_UI_PROBE naming a
// folder, the program watches that folder from its event loop:
// - for each file "<name>.request" dropped there, when it shows a window (the suite's other processes may watch
//   the same folder), it writes "<name>.txt" and then removes the request: every
//   shown top-level window ("window", its title; a message box's text follows as "box", its text), every shown
//   grid in it ("grid", the title of the window around it, the grid's name, its rows and columns, then one line
//   per row, cells separated by tabs) and
//   every shown status bar ("status", its panels' texts), every node of every shown tree ("node", the title of the
//   window around it, its key, its text, from the top down), every menu and toolbar command of the window ("tool",
//   its name, "enabled" or "disabled", "visible" or "hidden", "checked" or "unchecked", its caption, and the text an
//   edit or combo tool shows), the shown tip ("tip", its text), the control of a dialog that has the keyboard's
//   focus ("focus", its name, the text of its edit); and "<name>-<k>.png", a picture of each shown
//   top-level window; a request whose text is a process id is answered by that process alone;
// - for each file "<name>.act" of steps ("select", a tab, a tree node's key; "also", a tab, a node added to the
//   selection; "open", a tab, a menu band, which the program then sets up as the menu is about to show; "close", a
//   tab, the title of a shown window, closed as by its close box (a dialog is cancelled); "tab", a tab, a tab strip's
//   caption, chosen as a click chooses it; "activate", a tab, the title of a shown window inside a window, made the
//   active one as a click on its title bar makes it; "click", a tab, a tool; "type", a tab, a line edit's object name,
//   a tab, the text; "enter", a tab, a line edit's object name (the Enter key that ends the typing); "choose",
//   likewise for a combo box or a list box (its entry clicked); "cell", a tab, a grid's name, column, row and text
//   separated by tabs; or "press", a tab, a button's object name; "process", a tab, a process id, where the
//   programs show tools of the same name; one a line), the process whose shown windows have every node, tool and
//   control (and whose id a "process" step names) does the steps, as a user would, and writes "<name>.done" ("ok",
//   or the step that failed);
// - for each file "<name>.where" ("tool", a tab, a tool; "tab", a tab, a tab strip's caption or the caption of a
//   dialog page's tab; "node", a tab, a tree node's key; or "control", a tab, an object name), the process that shows
//   it writes "<name>.place": where it lies on the screen, "x y width height", for a test that gives the input
//   through the window system itself;
// - its message boxes are shown as dialogs even on the offscreen platform: each is pictured as
//   "box-<n>.png", its caption and text (line breaks as "\n") become a line of "boxes.txt", and the button
//   the first line of "buttons.txt" names ("Yes"), which it takes from the file, answers it, else its default
//   button, as a user would press Enter; while that line is "hold" the box stays up (modal, the program's events
//   running) until another line takes its place; a line of "boxes-above.txt" gives the box's number and the titles of
//   the windows that stood in front of it as it showed, nearest first (none when it was in front of all; "not a window"
//   when the box was not a window of the registry);
// - its input boxes likewise, each answered by the first line of "answers.txt", which it takes from the file
//   (an empty line is Cancel), else by its default text;
// - its file dialogs are noted in "boxes.txt" (title and file name) and answered by the first line of
//   "answers.txt" likewise, else cancelled.
// With VEXA_UI_PROBE_BOXES set to "user" the message and input boxes are the program's own, shown and answered as
// a user answers them (a test on a desktop of its own gives the keys); set to "all", the file dialogs too. Without
// VEXA_UI_PROBE nothing changes.
#pragma once

namespace vexa::ui {

// Call once the program's QApplication exists; false when the variable is not set.
bool startProcessProbe();

}  // namespace vexa::ui
