// Global atoms: reference-counted strings shared by all processes of the namespace, found without regard
// to case. Like Windows global atoms they outlive the processes that add them, until deleted as often as
// added (or the namespace is removed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

// Atom values run from 0xC000 to 0xFFFF, as Windows string atoms do; 0 means none.
using Atom = uint16_t;

inline constexpr std::size_t MaxAtomLength = 255;

// Adds the string, or one reference to it when it is there already (keeping the first spelling).
// 0 when the name is empty or longer than MaxAtomLength, or the table is full.
VEXA_WIN_API Atom globalAddAtom(std::string_view name);
// The atom of the string, or 0.
VEXA_WIN_API Atom globalFindAtom(std::string_view name);
// Removes one reference; the last one removes the string. False when the atom is not in use.
VEXA_WIN_API bool globalDeleteAtom(Atom atom);
// The string of an atom in use.
VEXA_WIN_API std::optional<std::string> globalAtomName(Atom atom);

}  // namespace vexa::win
