// The check of the process tests that read a results file and save it again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <vexa/ui/probe_client.h>

namespace vxkrslts::testing {

// A file saved again after it was read holds the bytes of the first save.
inline void ExpectSameBytes(const std::filesystem::path& saved, const std::filesystem::path& savedAgain) {
  const std::string first = vexa::ui::testing::readFile(saved), again = vexa::ui::testing::readFile(savedAgain);
  const auto differs = std::mismatch(first.begin(), first.end(), again.begin(), again.end());
  EXPECT_TRUE(first == again) << "the files differ from byte " << (differs.first - first.begin()) << " of "
                              << first.size() << " (" << again.size() << " bytes saved again)";
}

}  // namespace vxkrslts::testing
