// The checks of a new cell formula before it is written, and the load of the engine's review data from a
// project file, with the build's engine and compound-file library.
#include <filesystem>
#include <fstream>
#include <type_traits>

#include <vexa/compound/corvcompf.h>
#include <vexa/win/library.h>

#include "libraries.h"
#include "program_fixture.h"
#include "vxk_lib.h"

namespace vxkmodel {
namespace {

class ApplyFormulaTest : public testing::ProgramTest {};

TEST_F(ApplyFormulaTest, ANewFormulaIsCheckedBeforeItIsWritten) {
  initialised();
  const struct {
    const char* formula;
    const char* reference;
    bool write;
    ErrorCode code;
  } cases[] = {
      {"=VexaNormal(10,2)+1", "'[Book1.xlsx]Sheet1'!B2", false, 0},
      {"", "'[Book1.xlsx]Sheet1'!B2", false, 0},
      {"=VexaNormal(10,2)", "", false, -4904},
      {"=VexaNormal(10,2", "'[Book1.xlsx]Sheet1'!B2", false, -4507},
      // Checked, but there is no spreadsheet to take it.
      {"=VexaNormal(10,2)", "'[Book1.xlsx]Sheet1'!B2", true, -4506},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VxkLib::ApplyCellFormula(c.formula, c.reference, program_.excel.get(), c.write), c.code) << c.formula;
}

TEST_F(ApplyFormulaTest, ReviewDataAreLoadedOnlyFromAFileThatHoldsThem) {
  initialised();
  std::filesystem::path system;
  ASSERT_EQ(ReadSystemDirectory(system, false), 0);
  const vexa::win::Library compound = vexa::win::Library::load(system, "CORVCOMPF.DLL");
  const auto pack = compound.bind<std::remove_pointer_t<DirectoryToCompoundFileFn>>("DirectoryToCompoundFile");
  const std::filesystem::path folder = environment_.windowsDirectory();
  const auto packed = [&](const std::string& name, const char* stream) {
    const auto tree = folder / (name + ".tree");
    std::filesystem::create_directories(tree);
    std::ofstream(tree / (stream ? stream : "Other")) << "not the engine's data";
    EXPECT_EQ(pack(tree.c_str(), (folder / name).c_str()), 0);
    return folder / name;
  };
  std::ofstream(folder / "plain.vxk") << "plain text";

  bool loaded = false;
  EXPECT_EQ(VxkLib::LoadReviewData(folder / "plain.vxk", loaded), CORVCOMPF_NOT_COMPOUND);
  EXPECT_EQ(VxkLib::LoadReviewData(packed("without.vxk", nullptr), loaded), 0);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(boxes_.shown().empty());

  // A stream the engine cannot read: the user is told the engine's code, and nothing counts as loaded.
  EXPECT_EQ(VxkLib::LoadReviewData(packed("damaged.vxk", CORVCOMPF_REVIEW_STREAM), loaded), -4209);
  EXPECT_FALSE(loaded);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_TRUE(boxes_.shown()[0].text.starts_with("Load Review File Error ")) << boxes_.shown()[0].text;
}

}  // namespace
}  // namespace vxkmodel
