// Where named objects and settings live: the object namespace and the Windows directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

// VEXA_NAMESPACE, or when it is unset or empty the user's own namespace: "u<uid>_" and a random token that
// the Windows directory keeps in the file "NAMESPACE" (0600), so that other users cannot guess the names of
// the user's objects (the user id alone if no token can be had). Every named object (shared memory,
// mutexes, shared sections, atoms, the window registry) lives in this namespace; two namespaces never meet.
VEXA_WIN_API std::string namespaceName();

// The folder holding KESTRA.INI: VEXA_WINDIR, else ${XDG_CONFIG_HOME:-~/.config}/vexa. Not created here.
VEXA_WIN_API std::filesystem::path windowsDirectory();

// The user's private folder of named objects: "vexa-<uid>" in $XDG_RUNTIME_DIR when that is a private folder
// of the user, else in /dev/shm; made (0700) on first use. No other user can list, open or make a name there.
// Throws std::system_error (EACCES) when a folder of that name is not the user's own or others may use it.
VEXA_WIN_API std::filesystem::path namedObjectDirectory();
// The folder of a namespace's named objects in namedObjectDirectory(): there while the namespace has any.
VEXA_WIN_API std::filesystem::path namespaceObjectFolder(std::string_view namespaceName);

// Discards every named object of a namespace at once, as ending a Windows session does. Objects that
// processes still use keep working for them but can no longer be found by name. Meant for test clean-up.
VEXA_WIN_API void removeNamespaceObjects(std::string_view namespaceName);

}  // namespace vexa::win
