// The trace file (debug flag 8): "GXLIB.LOG" lines, also written to standard output.
#pragma once

namespace gx {

// Appends one formatted line when debug flag 8 is set; a file that cannot be opened is skipped.
__attribute__((format(printf, 1, 2))) void Trace(const char* format, ...);

}  // namespace gx
