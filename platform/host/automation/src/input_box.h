// Application.InputBox(Prompt, Title, Default, Left, Top, HelpFile, HelpContextID, Type): a line asked of the
// user through the message-box service's input box. Type 2 (or none) answers the text, Type 8 the cells the
// text names, as a Range; Cancel answers False.
#pragma once

#include "excel_state.h"
#include "vexa/automation/member_table.h"

namespace vexa::excelserver {

automation::Variant askWithInputBox(ExcelState& state, automation::Arguments& args);

}  // namespace vexa::excelserver
