// Saving without ever leaving a half-written file in place of a good one.
#pragma once

#include <filesystem>
#include <string_view>

namespace vexa::files {

// Writes `bytes` to a new file beside `target` (created exclusively, private to the user), flushes it
// to disk and renames it over `target`. An existing target keeps its permissions; a link is written through
// to its regular target. Throws BadFile, also for a target that is not a regular file.
void replaceFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vexa::files
