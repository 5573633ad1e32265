/*
 * Checks how libraries asked for by Windows names are found, loaded and bound, and what a
 * LibraryError says when that fails. The tests use small libraries that the build puts into one
 * folder; find() gives the file, load() opens it and bind() gives a typed function pointer. The
 * last test makes its own folder of unusable files and expects loadNeeded() to return nothing for
 * them rather than fail.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "vexa/win/library.h"

namespace vexa::win {
namespace {

const std::filesystem::path libs = WIN_TEST_LIBS;

TEST(Library, WindowsNamesFindTheBuiltFiles) {
  struct Case {
    const char* windowsName;
    const char* file;
  };
  // The file's case may differ from the name asked for. A .DLL name leads to a .so file, an .XLL
  // name to an .xll file, and GA.SM gets .so appended.
  const Case cases[] = {
      {"SAMPLE32.DLL", "SAMPLE32.so"},        {"sample32.dll", "SAMPLE32.so"}, {"MIXED32.DLL", "Mixed32.so"},
      {"SampleAddin.XLL", "SAMPLEADDIN.xll"}, {"GA.SM", "GA.SM.so"},
  };
  for (const auto& c : cases) {
    const auto found = Library::find(libs, c.windowsName);
    ASSERT_TRUE(found.has_value()) << c.windowsName;
    EXPECT_EQ(found->filename(), c.file);
    Library library = Library::load(libs, c.windowsName);
    auto* add = library.bind<int(int, int)>("SampleAdd");
    EXPECT_EQ(add(2, 3), 5);
  }
  // SAMPLE32.so exists, but an .XLL name must not fall back to it.
  EXPECT_FALSE(Library::find(libs, "SAMPLE32.XLL").has_value());
}

TEST(Library, MissingLibraryIsReportedByItsName) {
  try {
    Library::load(libs, "VXKLIB99.DLL");
    FAIL() << "loaded a missing library";
  } catch (const LibraryError& error) {
    // The error gives the name as it was asked for, joined to the folder, not that of a file
    // tried.
    EXPECT_EQ(error.name(), (libs / "VXKLIB99.DLL").string());
    EXPECT_EQ(error.detail(), "file not found");
  }
}

TEST(Library, UnloadableLibraryReportsTheLoaderText) {
  try {
    Library::load(libs, "BROKEN32.DLL");
    FAIL() << "loaded a library with an unresolved reference";
  } catch (const LibraryError& error) {
    EXPECT_EQ(error.name(), (libs / "BROKEN32.DLL").string());
    // Looks just for the missing symbol, as the rest of the text is the loader's own wording.
    EXPECT_NE(error.detail().find("FunctionThatNobodyDefines"), std::string::npos) << error.detail();
  }
}

TEST(Library, MissingEntryIsReportedByItsName) {
  Library library = Library::load(libs, "SAMPLE32.DLL");
  // entry() reports a missing function with null, while bind() throws.
  EXPECT_EQ(library.entry("CorvMemAlloc"), nullptr);
  EXPECT_NE(library.entry("SampleAdd"), nullptr);
  try {
    library.bind<int(int)>("CorvMemAlloc");
    FAIL() << "bound a missing entry";
  } catch (const LibraryError& error) {
    EXPECT_EQ(error.name(), "CorvMemAlloc");
    EXPECT_NE(error.detail().find("CorvMemAlloc"), std::string::npos) << error.detail();
  }
}

// A file that is missing or no shared object, or a library that needs nothing, gives no libraries to load
// ahead of it (its own load then says what is wrong); the engine's needs are loaded in the add-in's tests.
TEST(Library, NothingIsLoadedAheadOfAFileThatNeedsNothingOrIsNoLibrary) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vexa_needed_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "JUNK32.so") << "not a shared object";
  EXPECT_TRUE(Library::loadNeeded(folder, "JUNK32.DLL").empty());
  EXPECT_TRUE(Library::loadNeeded(folder, "VXKLIB99.DLL").empty());
  EXPECT_TRUE(Library::loadNeeded(libs, "SAMPLE32.DLL").empty());

  // A damaged library whose dynamic table claims more bytes than any file holds.
  const auto sample = Library::find(libs, "SAMPLE32.DLL");
  ASSERT_TRUE(sample);
  std::filesystem::copy_file(*sample, folder / "DAMAGED32.so");
  std::fstream damaged(folder / "DAMAGED32.so", std::ios::in | std::ios::out | std::ios::binary);
  Elf64_Ehdr header{};
  damaged.read(reinterpret_cast<char*>(&header), sizeof header);
  bool patched = false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    // Program headers stand one after another from e_phoff. With a 64-byte file header and 56-byte
    // entries, entry 2 starts at 64 + 2 * 56 = 176.
    const auto at = static_cast<std::streamoff>(header.e_phoff + static_cast<std::uint64_t>(i) * sizeof segment);
    damaged.seekg(at);
    damaged.read(reinterpret_cast<char*>(&segment), sizeof segment);
    if (segment.p_type != PT_DYNAMIC) continue;
    segment.p_filesz = std::uint64_t{1} << 60;
    // Reading moved the position past the entry, so it is set back to overwrite the same bytes.
    damaged.seekp(at);
    damaged.write(reinterpret_cast<const char*>(&segment), sizeof segment);
    patched = true;
  }
  // Flushes the patch to the file before loadNeeded() reads it.
  damaged.close();
  // Without a patched segment the check below would pass on an undamaged copy and prove nothing.
  ASSERT_TRUE(patched);
  EXPECT_TRUE(Library::loadNeeded(folder, "DAMAGED32.DLL").empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vexa::win
