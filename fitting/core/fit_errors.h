// The texts of the status codes, and the Esc poll of long computations.
#pragma once

#include <cstdint>
#include <string>

namespace tailrix {

// The English text of a status code ("Undefined error." for codes without one).
std::string FitErrorText(int16_t code);

// 1 when Esc was pressed since the previous poll, else 0. Key presses reach this process only while one of
// its windows is in front, so a press while another program has the focus never counts.
int16_t EscapeCancelRequested();

}  // namespace tailrix
