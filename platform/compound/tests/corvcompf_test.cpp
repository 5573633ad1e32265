// CorvCompF.so as the model program uses it: loaded by name, bound through the pointer types of its header.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "test_support.h"
#include "vexa/compound/compound_file.h"
#include "vexa/compound/corvcompf.h"

namespace vexa::compound {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Drives CorvCompF.so from outside, through the C entry points that library() binds once and all
// tests share. The tests pack folder trees into compound files, unpack them again and compare
// snapshots of the trees, or check the int16_t code that each call returns, where 0 means success.
// CompoundFile is used directly where a test needs a file that packing would not produce, such as
// one with a review stream or with names that lead out of the target folder. The last tests cover
// links and special files in every direction: unpacking, packing and deleting.
struct Library {
  void* handle = nullptr;
  DirectoryToCompoundFileFn pack = nullptr;
  CompoundFileToDirectoryFn unpack = nullptr;
  FileIsCompoundFn isCompound = nullptr;
  CompoundFileHasVxkLibDataFn hasReview = nullptr;
  KillDirectoryFn kill = nullptr;
  CorvCompFErrorFn errorText = nullptr;
};

const Library& library() {
  // The static is set up at the first call. If loading throws, it stays unset and the next call
  // tries again.
  static const Library lib = [] {
    Library l;
    // Without VEXA_BIN_DIR the library is looked for in the current folder.
    const char* bin = std::getenv("VEXA_BIN_DIR");
    std::string path = std::string(bin ? bin : ".") + "/CorvCompF.so";
    l.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) throw std::runtime_error(dlerror());
    l.pack = reinterpret_cast<DirectoryToCompoundFileFn>(dlsym(l.handle, "DirectoryToCompoundFile"));
    l.unpack = reinterpret_cast<CompoundFileToDirectoryFn>(dlsym(l.handle, "CompoundFileToDirectory"));
    l.isCompound = reinterpret_cast<FileIsCompoundFn>(dlsym(l.handle, "FileIsCompound"));
    l.hasReview = reinterpret_cast<CompoundFileHasVxkLibDataFn>(dlsym(l.handle, "CompoundFileHasVxkLibData"));
    l.kill = reinterpret_cast<KillDirectoryFn>(dlsym(l.handle, "KillDirectory"));
    l.errorText = reinterpret_cast<CorvCompFErrorFn>(dlsym(l.handle, "CorvCompFError"));
    return l;
  }();
  return lib;
}

// The two wrappers name the source first and the target second, so their path arguments are in
// opposite order.
int16_t pack(const fs::path& folder, const fs::path& file) { return library().pack(folder.c_str(), file.c_str()); }
int16_t unpack(const fs::path& file, const fs::path& folder) { return library().unpack(file.c_str(), folder.c_str()); }

// A folder tree as the model program writes one: nested folders, an empty one, an empty file, binary
// bytes and a results file past a megabyte.
void makeProjectTree(const fs::path& root) {
  writeBytes(root / "version.bff", std::string("\x01\x00\x01\x00\x00\x00", 6));
  writeBytes(root / "empty.bin", "");
  writeBytes(root / "bytes.bin", allByteValues());
  writeBytes(root / "VexaResults.dat", testBytes(1'300'000, 5));
  writeBytes(root / "Tabs" / "Tabs.bff", std::string("\x01\x00\x02\x00\x00\x00", 6));
  writeBytes(root / "Tabs" / "PTab1" / "PTab.bff", testBytes(77, 6));
  writeBytes(root / "Tabs" / "PTab1" / "Windows" / "Window1.art", testBytes(5000, 7));
  // No file lies under PTab2, so these folders come back only if empty storages are packed and
  // unpacked as well.
  fs::create_directories(root / "Tabs" / "PTab2" / "Windows");
}

// Relative path -> contents ("<folder>" for folders), without following links.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    // The link test has to come first, because is_directory follows a link and would report a
    // linked folder as a plain one.
    tree[relative] = entry.is_symlink() ? "<link>" : entry.is_directory() ? "<folder>" : readBytes(entry.path());
  }
  return tree;
}

TEST(CorvCompF, AllEntryPointsAreExportedByName) {
  const Library& lib = library();
  EXPECT_TRUE(lib.pack && lib.unpack && lib.isCompound && lib.hasReview && lib.kill && lib.errorText);
  EXPECT_EQ(dlsym(lib.handle, "packFolder"), nullptr) << "only the listed names are exported";
}

TEST(CorvCompF, PackAndUnpackRecreateTheTree) {
  TempFolder temp;
  makeProjectTree(temp / "bfTemp");
  auto before = snapshot(temp / "bfTemp");
  ASSERT_EQ(pack(temp / "bfTemp", temp / "plan.vxk"), 0);
  // -1 is neither answer, so the check below passes only if the call has written the flag.
  int16_t flag = -1;
  EXPECT_EQ(library().isCompound((temp / "plan.vxk").c_str(), &flag), 0);
  EXPECT_EQ(flag, 1);
  // The tree is deleted before unpacking, so everything in the second snapshot must come from the
  // packed file.
  ASSERT_EQ(library().kill((temp / "bfTemp").c_str()), 0);
  EXPECT_FALSE(fs::exists(temp / "bfTemp"));
  ASSERT_EQ(unpack(temp / "plan.vxk", temp / "bfTemp"), 0);
  EXPECT_EQ(snapshot(temp / "bfTemp"), before);
  // Unpacked folders and files are open to their owner only, 0700 and 0600.
  EXPECT_EQ(fs::status(temp / "bfTemp" / "Tabs").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(temp / "bfTemp" / "version.bff").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CorvCompF, PackingReplacesAnOldFileAndUnpackingOverwritesOldFiles) {
  TempFolder temp;
  writeBytes(temp / "a" / "x.bff", "first");
  ASSERT_EQ(pack(temp / "a", temp / "VxkModel.def"), 0);
  writeBytes(temp / "a" / "x.bff", "second");
  writeBytes(temp / "a" / "y.bff", "added");
  ASSERT_EQ(pack(temp / "a", temp / "VxkModel.def"), 0);
  // The old text is longer than "second", so a file overwritten without being cut would keep a
  // tail of it. z.bff has no entry in the package and shows that unpacking does not empty the
  // folder first.
  writeBytes(temp / "b" / "x.bff", "stale and longer");
  writeBytes(temp / "b" / "z.bff", "left alone");
  ASSERT_EQ(unpack(temp / "VxkModel.def", temp / "b"), 0);
  EXPECT_EQ(snapshot(temp / "b"),
            (std::map<std::string, std::string>{{"x.bff", "second"}, {"y.bff", "added"}, {"z.bff", "left alone"}}));
}

TEST(CorvCompF, ReviewStreamBesideThePackedTree) {
  TempFolder temp;
  makeProjectTree(temp / "bfTemp");
  auto vxk = temp / "plan.vxk";
  ASSERT_EQ(pack(temp / "bfTemp", vxk), 0);
  int16_t flag = -1;
  ASSERT_EQ(library().hasReview(vxk.c_str(), &flag), 0);
  EXPECT_EQ(flag, 0);
  {
    auto file = CompoundFile::open(vxk, OpenMode::ReadWrite);
    std::string review = testBytes(40'000, 8);
    // The review data goes into the root storage, next to the entries made from the folder's own
    // files.
    file.root().createStream(CORVCOMPF_REVIEW_STREAM).write(std::as_bytes(std::span(review.data(), review.size())));
    file.commit();
  }
  ASSERT_EQ(library().hasReview(vxk.c_str(), &flag), 0);
  EXPECT_EQ(flag, 1);
  // A package with the extra stream must still unpack without an error, and its deeply nested
  // files must be intact.
  ASSERT_EQ(unpack(vxk, temp / "again"), 0);
  EXPECT_EQ(readBytes(temp / "again" / "Tabs" / "PTab1" / "Windows" / "Window1.art"), testBytes(5000, 7));
  // A file of another format is an error here, whereas FileIsCompound answers it with code 0 and
  // flag 0.
  EXPECT_EQ(library().hasReview((temp / "bfTemp" / "version.bff").c_str(), &flag), CORVCOMPF_NOT_COMPOUND);
}

TEST(CorvCompF, FileIsCompoundOnEveryKindOfPath) {
  TempFolder temp;
  writeBytes(temp / "text.txt", "not a compound file, but long enough for a signature");
  writeBytes(temp / "empty", "");
  {
    auto file = CompoundFile::create(temp / "c.cfb");
    file.commit();
  }
  struct Case {
    fs::path path;
    int16_t code;
    int16_t flag;
  };
  // A readable file gives code 0, and the flag tells whether it is compound. For a missing path or
  // a folder the code reports the failure, and the flag is still set to 0.
  for (const Case& c : {Case{temp / "c.cfb", 0, 1}, Case{fixturePath("calc.xls"), 0, 1}, Case{temp / "text.txt", 0, 0},
                        Case{temp / "empty", 0, 0}, Case{temp / "missing", CORVCOMPF_FILE_NOT_FOUND, 0},
                        Case{temp.path(), CORVCOMPF_CANNOT_OPEN_FILE, 0}}) {
    int16_t flag = -1;
    EXPECT_EQ(library().isCompound(c.path.c_str(), &flag), c.code) << c.path;
    EXPECT_EQ(flag, c.flag) << c.path;
  }
}

TEST(CorvCompF, FailuresGiveTheirCodes) {
  TempFolder temp;
  writeBytes(temp / "text.txt", "not a compound file, but long enough for a signature");
  // 32 characters are one more than an entry name can have.
  writeBytes(temp / "long" / std::string(32, 'n'), "x");
  writeBytes(temp / "colon" / "a:b", "x");
  writeBytes(temp / "case" / "a.bff", "x");
  // Two separate files on a case-sensitive disk, but their names fold to the same entry, so
  // packing both would lose one.
  writeBytes(temp / "case" / "A.bff", "y");
  writeBytes(temp / "good" / "x", "x");
  ASSERT_EQ(pack(temp / "good", temp / "good.cfb"), 0);
  std::string good = readBytes(temp / "good.cfb");
  // Half of the file keeps the header, so it is recognised as compound and then found damaged,
  // unlike text.txt.
  writeBytes(temp / "cut.cfb", good.substr(0, good.size() / 2));
  int16_t flag = 0;
  struct Case {
    const char* what;
    int16_t code;
    int16_t expected;
  };
  // The calls run in the order listed while the table is built, before the first comparison. A
  // folder that is already gone counts as deleted, so the last case expects 0.
  for (const Case& c : {
           Case{"null folder", library().pack(nullptr, "x"), CORVCOMPF_INVALID_ARGUMENT},
           Case{"empty file name", library().pack(temp.path().c_str(), ""), CORVCOMPF_INVALID_ARGUMENT},
           Case{"null flag", library().isCompound("x", nullptr), CORVCOMPF_INVALID_ARGUMENT},
           Case{"null review flag", library().hasReview("x", nullptr), CORVCOMPF_INVALID_ARGUMENT},
           Case{"missing folder", pack(temp / "nothing", temp / "x.cfb"), CORVCOMPF_FOLDER_NOT_FOUND},
           Case{"unwritable target", pack(temp / "good", "/nonexistent-folder/x.cfb"), CORVCOMPF_CANNOT_WRITE_FILE},
           Case{"long name", pack(temp / "long", temp / "x.cfb"), CORVCOMPF_NAME_NOT_STORABLE},
           Case{"forbidden character", pack(temp / "colon", temp / "x.cfb"), CORVCOMPF_NAME_NOT_STORABLE},
           Case{"names differing in case", pack(temp / "case", temp / "x.cfb"), CORVCOMPF_NAME_NOT_STORABLE},
           Case{"missing file", unpack(temp / "missing.cfb", temp / "out"), CORVCOMPF_FILE_NOT_FOUND},
           Case{"not compound", unpack(temp / "text.txt", temp / "out"), CORVCOMPF_NOT_COMPOUND},
           Case{"truncated", unpack(temp / "cut.cfb", temp / "out"), CORVCOMPF_DAMAGED},
           Case{"review of missing file", library().hasReview((temp / "missing").c_str(), &flag),
                CORVCOMPF_FILE_NOT_FOUND},
           Case{"kill a file", library().kill((temp / "text.txt").c_str()), CORVCOMPF_CANNOT_DELETE_FOLDER},
           Case{"kill a missing folder", library().kill((temp / "nothing").c_str()), 0},
       })
    EXPECT_EQ(c.code, c.expected) << c.what;
  // Several of the failing packs above name x.cfb as their target, so it would exist if any of
  // them had left a partial file.
  EXPECT_FALSE(fs::exists(temp / "x.cfb")) << "a failed pack leaves no file";
}

TEST(CorvCompF, EveryCodeHasATextThatFitsTheBuffer) {
  for (int16_t code = -6001; code >= -6016; --code) {
    char buffer[255];
    int32_t length = library().errorText(code, buffer, sizeof buffer);
    EXPECT_GT(length, 0) << code;
    EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(buffer)) << code;
  }
  char buffer[255] = "unchanged";
  // The returned length leaves out the closing NUL: the text has 28 characters.
  EXPECT_EQ(library().errorText(CORVCOMPF_DAMAGED, buffer, sizeof buffer), 28);
  EXPECT_STREQ(buffer, "The compound file is damaged");
  char small[10];
  // Ten bytes hold nine characters and the NUL, so the text is cut and the result is the length
  // actually stored.
  EXPECT_EQ(library().errorText(CORVCOMPF_DAMAGED, small, sizeof small), 9);
  EXPECT_STREQ(small, "The compo");
  // Success and codes outside the library's own range have no text, which is reported as length 0.
  for (int16_t code : {int16_t{0}, int16_t{-6000}, int16_t{-6999}, int16_t{-4205}})
    EXPECT_EQ(library().errorText(code, buffer, sizeof buffer), 0) << code;
  // A missing buffer or one of size 0 also gives 0.
  EXPECT_EQ(library().errorText(CORVCOMPF_DAMAGED, nullptr, 255), 0);
  EXPECT_EQ(library().errorText(CORVCOMPF_DAMAGED, buffer, 0), 0);
}

// Patches a stream name in place (same length), as a hostile writer could name its entries.
void renameEntry(const fs::path& file, const std::string& from, const std::string& to) {
  // Widens each character with a zero byte, which is right for the ASCII names used here.
  auto utf16 = [](const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{c, '\0'};
    return out;
  };
  std::string bytes = readBytes(file);
  std::size_t at = bytes.find(utf16(from));
  ASSERT_NE(at, std::string::npos) << from;
  // Both names must have the same number of characters. Otherwise the rest of the file would shift
  // and it would be refused as damaged, not for its name.
  bytes.replace(at, from.size() * 2, utf16(to));
  writeBytes(file, bytes);
}

TEST(CorvCompF, UnpackingRefusesNamesThatLeaveTheFolder) {
  struct Case {
    std::string stored, patched;
  };
  // createStream refuses slashes and backslashes, so Q holds their place until renameEntry patches
  // the bytes: "..Q..Qx" becomes "../../x". The names ".." and "." can be stored as they are and
  // need no patch.
  for (const Case& c : {Case{"QtmpQx", "/tmp/x"}, Case{"..Qescaped", "../escaped"}, Case{"..Q..Qx", "../../x"},
                        Case{"aQb", "a\\b"}, Case{"..", ".."}, Case{".", "."}}) {
    TempFolder temp;
    auto file = temp / "evil.cfb";
    {
      auto compound = CompoundFile::create(file);
      compound.root().createStream(c.stored).write(std::as_bytes(std::span("pwned", 5)));
      compound.commit();
    }
    if (c.patched != c.stored) renameEntry(file, c.stored, c.patched);
    // The target lies two folders deep, so "../../x" would end up directly in the temporary
    // folder, where the snapshot would show it.
    fs::create_directories(temp / "deep" / "out");
    auto before = snapshot(temp.path());
    EXPECT_EQ(unpack(file, temp / "deep" / "out"), CORVCOMPF_UNSAFE_NAME) << c.patched;
    // Equal snapshots mean that the refusal came before anything was written, inside the target or
    // beside it.
    EXPECT_EQ(snapshot(temp.path()), before) << c.patched;
  }
}

TEST(CorvCompF, UnpackingNeverWritesThroughLinks) {
  TempFolder temp;
  writeBytes(temp / "tree" / "Tabs" / "Tabs.bff", "new tabs");
  writeBytes(temp / "tree" / "x.bff", "new x");
  ASSERT_EQ(pack(temp / "tree", temp / "p.vxk"), 0);
  writeBytes(temp / "outside" / "Tabs.bff", "precious");
  writeBytes(temp / "secret", "precious");
  fs::create_directories(temp / "out");
  // The link has the name of a packed file, so opening it for writing would change secret.
  fs::create_symlink(temp / "secret", temp / "out" / "x.bff");
  EXPECT_EQ(unpack(temp / "p.vxk", temp / "out"), 0) << "the link is replaced by the file";
  EXPECT_EQ(readBytes(temp / "secret"), "precious");
  EXPECT_FALSE(fs::is_symlink(temp / "out" / "x.bff"));
  EXPECT_EQ(readBytes(temp / "out" / "x.bff"), "new x");
  // The first unpack made Tabs a real folder; it has to go before a link can take its name.
  fs::remove_all(temp / "out" / "Tabs");
  fs::create_directory_symlink(temp / "outside", temp / "out" / "Tabs");
  // Unlike a linked file, a linked folder is not replaced: the call fails, and the file of the
  // same name behind the link keeps its contents.
  EXPECT_EQ(unpack(temp / "p.vxk", temp / "out"), CORVCOMPF_CANNOT_WRITE_FOLDER) << "a linked folder is refused";
  EXPECT_EQ(readBytes(temp / "outside" / "Tabs.bff"), "precious");
}

TEST(CorvCompF, PackingRefusesLinksAndSpecialFiles) {
  TempFolder temp;
  writeBytes(temp / "secret", "not for the package");
  writeBytes(temp / "linked" / "a.bff", "a");
  fs::create_symlink(temp / "secret", temp / "linked" / "b.bff");
  writeBytes(temp / "dirlink" / "a.bff", "a");
  // The link leads back to the folder above, so following it would pull in files from outside and
  // come round to itself again.
  fs::create_directory_symlink(temp.path(), temp / "dirlink" / "up");
  writeBytes(temp / "fifo" / "a.bff", "a");
  // Opening a pipe for reading normally waits for a writer, so it has to be recognised by its type
  // before it is opened.
  ASSERT_EQ(::mkfifo((temp / "fifo" / "pipe").c_str(), 0600), 0);
  writeBytes(temp / "old.vxk", "old contents");
  for (const char* folder : {"linked", "dirlink", "fifo"}) {
    EXPECT_EQ(pack(temp / folder, temp / "old.vxk"), CORVCOMPF_SPECIAL_FILE) << folder;
    // The target existed beforehand, and the refusal must leave it as it was.
    EXPECT_EQ(readBytes(temp / "old.vxk"), "old contents") << "a failed pack keeps the old file";
  }
}

TEST(CorvCompF, KillDirectoryRemovesOnlyTheTree) {
  TempFolder temp;
  makeProjectTree(temp / "bfTemp");
  writeBytes(temp / "outside" / "keep.txt", "keep");
  // One link to a folder and one to a file lie inside the tree, and deleting must remove the links
  // without touching what they point to.
  fs::create_directory_symlink(temp / "outside", temp / "bfTemp" / "Tabs" / "link");
  fs::create_symlink(temp / "outside" / "keep.txt", temp / "bfTemp" / "filelink");
  ASSERT_EQ(library().kill((temp / "bfTemp").c_str()), 0);
  // symlink_status looks at the path itself, so even a link whose target is gone would still count
  // as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "bfTemp")));
  EXPECT_EQ(readBytes(temp / "outside" / "keep.txt"), "keep");
  fs::create_directory_symlink(temp / "outside", temp / "alias");
  // Here the path handed to the call is itself a link.
  ASSERT_EQ(library().kill((temp / "alias").c_str()), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "alias")));
  EXPECT_EQ(readBytes(temp / "outside" / "keep.txt"), "keep") << "a linked folder loses the link only";
}

}  // namespace
}  // namespace vexa::compound
