// A program of a `vexa open` session ends with the session's host. `vexa open` names its process in the
// environment variable VEXA_SESSION_HOST, which the programs it starts (and the programs they start) inherit;
// such a program watches that process from its event loop and, once it has ended, leaves every event loop,
// including those of modal dialogs, and ends within a few seconds whatever its windows do.
#pragma once

namespace vexa::ui {

inline constexpr char kSessionHostVariable[] = "VEXA_SESSION_HOST";

// Call once the program's QApplication exists; false when the variable is not set (or names no process).
bool endWithSessionHost();

// Ends the program the same way at an interrupt, a termination signal or a hang-up (a second one ends it at
// once), so that the code after its event loop lets go of what it made. Call once the QApplication exists.
void endOnSignals();

}  // namespace vexa::ui
