// The keys the user presses in the program's windows, as the key questions of the kernel stand-in read them
// (vexa/win/key_state.h): without this, nothing is ever pressed, and Esc in a run's progress window or in the
// spreadsheet could not ask "Halt simulation?".
#pragma once

namespace vexa::ui {

// From now on Esc, Ctrl and Delete pressed in any window of the application count as pressed (and down until
// released). Call once, after the application object exists.
void followKeyEvents();

}  // namespace vexa::ui
