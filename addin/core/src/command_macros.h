// The command macros of the add-in workbooks: each packages the call of its macro cell for the suite's front
// end, which carries the command out.
#pragma once

#include <string>

namespace kestra {

// The formula text of a macro cell ("'=Vexa.Open(A5)") with every argument replaced by its literal value by
// the kinds of `pattern`: R and C a reference text, S a text literal, # a number; any other kind empty.
// False when a text argument holds a control character: such a command is not passed on.
bool RewriteCommandArguments(const char* pattern, const std::string& callerText, std::string& formula);

}  // namespace kestra
