// The keys the user presses in the program's windows, as the key questions of the kernel stand-in read them
// (vexa/win/key_state.h): without this, nothing is ever pressed, and Esc in a run's progress window or in the
// spreadsheet could not ask "Halt simulation?".
#pragma once

namespace vexa::ui {

// From now on Esc, Ctrl and Delete pressed in any window of the application count as pressed (and down until
// released). Call once, after the application object exists.
void followKeyEvents();

// For long work on the user-interface thread that asks the keys between its steps (a fit, a file import): reads
// the input that the window system holds for the program, so that a key pressed meanwhile counts as pressed.
// That input reaches no window, as a click or a key could start other work in the middle of the long one;
// timers wait. Work posted to the event loop runs: the caller holds what must wait. Does nothing on another
// thread or before followKeyEvents.
void readKeysDuringWork();

}  // namespace vexa::ui
