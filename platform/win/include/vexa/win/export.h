// Marks the classes and functions that libvexa_win.so exports. The suite builds with hidden visibility, so
// only what carries VEXA_WIN_API is visible to the libraries and programs that link the kernel stand-in.
#pragma once

#define VEXA_WIN_API __attribute__((visibility("default")))
