// The file a Print goes to: the stand-in printer prints to PDF, so each Print asks where, in the folder of the
// last print (at first the user's documents or home folder), with the window's caption as the file's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace vxkrslts {

struct ResultsProgram;

// The file chosen for printing the window `caption`, nothing when the user cancels. A printer file set for
// the session (automation, tests) is taken without asking.
std::optional<std::filesystem::path> AskPrintFile(ResultsProgram& program, QWidget* owner, const std::string& caption);

// "Graph 1 - Profit: Sales.pdf" without the characters that a file name cannot hold.
std::string PrintFileName(const std::string& caption);

}  // namespace vxkrslts
