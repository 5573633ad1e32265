// The structured-storage API: round trips, stream positions, changes to existing files, names, handles,
// safe saving and damaged input.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "test_support.h"
#include "vexa/compound/compound_file.h"

namespace vexa::compound {
namespace {

using namespace testing;

// Exercises the structured-storage API from create or open, through storage and stream handles, to
// commit and a second open. Most tests build their file in a TempFolder, close it in an inner
// scope and open it again, so the checks see what reached the disk and not the tree in memory. put
// and contents move whole strings in and out of streams, and kindOf turns an expected
// CompoundError into a value to compare. The damage tests patch or cut the bytes of a good file
// and accept a CompoundError as the only kind of failure.
void put(Stream&& stream, const std::string& bytes) {
  stream.write(std::as_bytes(std::span(bytes.data(), bytes.size())));
}
// std::move is only a cast here, and the other overload writes through the reference it gets. The
// caller's stream stays usable, with its position moved past the written bytes.
void put(Stream& stream, const std::string& bytes) { put(std::move(stream), bytes); }

// Gives the whole stream wherever its position stands: the tests call it right after a put, with
// the position at the end, and still expect the first byte onwards.
std::string contents(Stream stream) {
  auto bytes = stream.readAll();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// An exception of another type passes through and fails the test. When nothing is thrown,
// ADD_FAILURE has already marked the test as failed, so the Io returned here cannot make a check
// for Io pass.
ErrorKind kindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const CompoundError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no CompoundError";
  return ErrorKind::Io;
}

// Sizes around the small-block limit (4096) and one well past a megabyte.
const std::vector<std::size_t> kStreamSizes = {0, 1, 63, 64, 4095, 4096, 4097, 1'500'000};

std::string streamName(std::size_t size) { return "s" + std::to_string(size); }

TEST(CompoundFile, RoundTripOfNestedStoragesAndStreamsOfAllSizes) {
  TempFolder temp;
  auto path = temp / "tree.cfb";
  {
    auto file = CompoundFile::create(path);
    Storage deep = file.root().createStorage("Outer").createStorage("Inner");
    file.root().createStorage("Empty");
    for (std::size_t size : kStreamSizes) put(deep.createStream(streamName(size)), testBytes(size, size));
    put(file.root().createStream("bytes"), allByteValues());
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before commit";
    file.commit();
  }
  // The writing object is gone by now, so everything below comes from the committed file.
  auto file = CompoundFile::open(path);
  auto top = file.root().children();
  ASSERT_EQ(top.size(), 3u);
  // Children come sorted by name and not in order of creation, which was Outer, Empty, bytes.
  // Capitals sort before small letters, so "bytes" is last.
  EXPECT_EQ(top[0].name, "Empty");
  EXPECT_EQ(top[0].type, EntryType::Storage);
  EXPECT_EQ(top[1].name, "Outer");
  EXPECT_EQ(top[2].name, "bytes");
  EXPECT_EQ(contents(file.root().openStream("bytes")), allByteValues());
  EXPECT_TRUE(file.root().openStorage("Empty").children().empty());
  Storage deep = file.root().openStorage("Outer").openStorage("Inner");
  EXPECT_EQ(deep.children().size(), kStreamSizes.size());
  for (std::size_t size : kStreamSizes) {
    Stream stream = deep.openStream(streamName(size));
    EXPECT_EQ(stream.size(), size);
    EXPECT_EQ(contents(stream), testBytes(size, size)) << size;
  }
}

TEST(CompoundFile, StreamPositionsReadWriteAndSeek) {
  TempFolder temp;
  auto file = CompoundFile::create(temp / "s.cfb");
  Stream stream = file.root().createStream("s");
  put(stream, "hello");
  EXPECT_EQ(stream.tell(), 5u);
  // Five bytes less two gives position 3, and the read into eight bytes then returns just the two
  // that are left.
  EXPECT_EQ(stream.seek(-2, SeekOrigin::End), 3u);
  char two[8] = {};
  EXPECT_EQ(stream.read(std::as_writable_bytes(std::span(two, 8))), 2u);
  EXPECT_EQ(std::string(two, 2), "lo");
  EXPECT_EQ(stream.read(std::as_writable_bytes(std::span(two, 8))), 0u) << "at the end";
  // Position 8 lies past the end at 5. The seek is allowed, and the one-byte write makes the
  // length 9 with offsets 5 to 7 zero.
  stream.seek(8);
  put(stream, "!");
  EXPECT_EQ(contents(stream), std::string("hello\0\0\0!", 9)) << "a gap is zero-filled";
  stream.seek(1);
  // 1 + 2 gives position 3, so "LO" overwrites offsets 3 and 4 and the length stays 9.
  stream.seek(2, SeekOrigin::Current);
  put(stream, "LO");
  EXPECT_EQ(contents(stream), std::string("helLO\0\0\0!", 9));
  EXPECT_EQ(kindOf([&] { stream.seek(-1); }), ErrorKind::InvalidArgument);
  // The stream is 9 bytes long, so ten back from the end would be position -1.
  EXPECT_EQ(kindOf([&] { stream.seek(-10, SeekOrigin::End); }), ErrorKind::InvalidArgument);
}

TEST(CompoundFile, ReadPartsOfAStreamStillInTheFile) {
  TempFolder temp;
  auto path = temp / "big.cfb";
  std::string big = testBytes(100'000, 7);
  {
    auto file = CompoundFile::create(path);
    put(file.root().createStream("big"), big);
    file.commit();
  }
  // The file object and its root storage are temporaries that end with this statement, so the
  // stream handle alone has to keep the opened file alive for the reads below.
  Stream stream = CompoundFile::open(path).root().openStream("big");
  std::string part(1000, '\0');
  stream.seek(50'000);
  ASSERT_EQ(stream.read(std::as_writable_bytes(std::span(part.data(), part.size()))), 1000u);
  EXPECT_EQ(part, big.substr(50'000, 1000));
  // Only 10 of the 100,000 bytes follow this position, so the read comes back short and is not an
  // error.
  stream.seek(99'990);
  EXPECT_EQ(stream.read(std::as_writable_bytes(std::span(part.data(), part.size()))), 10u);
}

TEST(CompoundFile, ChangesToAnExistingFileKeepWhatWasNotTouched) {
  TempFolder temp;
  auto path = temp / "project.cfb";
  std::string big = testBytes(300'000, 3);
  {
    auto file = CompoundFile::create(path);
    // Nobody opens this stream in the second session, so commit has to carry its 300,000 bytes
    // over from the file that it is about to replace.
    put(file.root().createStream("keep"), big);
    put(file.root().createStorage("Tabs").createStream("Tabs.bff"), "tabs");
    put(file.root().createStream("old"), "old bytes");
    file.root().createStorage("gone");
    file.commit();
  }
  {
    auto file = CompoundFile::open(path, OpenMode::ReadWrite);
    put(file.root().createStream("OLD"), "new");  // replaces "old": names ignore case
    file.root().remove("gone");
    put(file.root().createStream("VXKLIB Data"), "review");
    Stream edited = file.root().openStorage("Tabs").openStream("Tabs.bff");
    // Without this seek the write would not be sure to land after the existing bytes. It also
    // makes the write start from content that is still in the opened file.
    edited.seek(0, SeekOrigin::End);
    put(edited, "+more");
    file.commit();
  }
  auto file = CompoundFile::open(path);
  std::vector<std::string> names;
  for (const auto& entry : file.root().children()) names.push_back(entry.name);
  // The replaced entry takes the new spelling "OLD", "gone" has left the list, and capitals again
  // sort before "keep".
  EXPECT_EQ(names, (std::vector<std::string>{"OLD", "Tabs", "VXKLIB Data", "keep"}));
  EXPECT_EQ(contents(file.root().openStream("keep")), big);
  EXPECT_EQ(contents(file.root().openStream("old")), "new");
  EXPECT_EQ(contents(file.root().openStream("VXKLIB Data")), "review");
  EXPECT_EQ(contents(file.root().openStorage("Tabs").openStream("Tabs.bff")), "tabs+more");
}

TEST(CompoundFile, NamesThatCompoundFilesCannotHoldAreRefused) {
  TempFolder temp;
  auto file = CompoundFile::create(temp / "n.cfb");
  const std::string clef = "\xF0\x9D\x84\x9E";  // one character, two UTF-16 units
  std::string fifteenClefs, sixteenClefs;
  // Fifteen clefs are 60 bytes of UTF-8 but 30 UTF-16 units, so accepting them shows that the
  // limit of 31 counts units and not bytes.
  for (int i = 0; i < 15; ++i) fifteenClefs += clef;
  sixteenClefs = fifteenClefs + clef;
  // The explicit length in std::string("a\0b", 3) keeps the NUL and the letter after it; without
  // it the string would end at "a", a valid name.
  for (const std::string& name :
       {std::string(), std::string(32, 'x'), std::string("a/b"), std::string("a\\b"), std::string("a:b"),
        std::string("a!b"), std::string("\xFF"), std::string("a\0b", 3), sixteenClefs}) {
    // createStream must refuse the same names for which invalidNameReason gives a reason.
    EXPECT_EQ(kindOf([&] { file.root().createStream(name); }), ErrorKind::InvalidName) << name;
    EXPECT_TRUE(invalidNameReason(name).has_value()) << name;
  }
  // A control character at the start, letters outside ASCII and even ".." can be stored. Whether
  // such a name is fit for a folder on disk is decided when a file is unpacked.
  for (const std::string& name : {std::string(31, 'x'), fifteenClefs, std::string("\x05SummaryInformation"),
                                  std::string("Grüße.bff"), std::string("..")})
    EXPECT_FALSE(invalidNameReason(name).has_value()) << name;
}

TEST(CompoundFile, LookUpsIgnoreCaseAndCreateReplaces) {
  TempFolder temp;
  auto file = CompoundFile::create(temp / "c.cfb");
  put(file.root().createStream("Data"), "1");
  ASSERT_TRUE(file.root().find("DATA"));
  // The lookup ignores case, but the entry reports the spelling it was created with.
  EXPECT_EQ(file.root().find("data")->name, "Data");
  EXPECT_EQ(contents(file.root().openStream("dAtA")), "1");
  // Creating replaces an entry of the other type too: the stream "Data" gives way to a storage,
  // and one child remains.
  file.root().createStorage("DATA");
  ASSERT_EQ(file.root().children().size(), 1u);
  EXPECT_EQ(file.root().children()[0].type, EntryType::Storage);
}

TEST(CompoundFile, HandleMisuseGivesClearErrors) {
  TempFolder temp;
  auto path = temp / "h.cfb";
  auto file = CompoundFile::create(path);
  Storage folder = file.root().createStorage("folder");
  Stream stream = folder.createStream("s");
  // An entry that exists with the other type is reported as WrongKind, so a caller can tell it
  // from a missing one.
  EXPECT_EQ(kindOf([&] { file.root().openStream("folder"); }), ErrorKind::WrongKind);
  EXPECT_EQ(kindOf([&] { folder.openStorage("s"); }), ErrorKind::WrongKind);
  EXPECT_EQ(kindOf([&] { folder.openStream("missing"); }), ErrorKind::NotFound);
  EXPECT_EQ(kindOf([&] { folder.remove("missing"); }), ErrorKind::NotFound);
  // Removal reaches down the tree: handles to the storage and to the stream inside it both stop
  // working, although only the storage was named.
  file.root().remove("folder");
  EXPECT_EQ(kindOf([&] { put(stream, "x"); }), ErrorKind::InvalidArgument) << "the stream went with its storage";
  EXPECT_EQ(kindOf([&] { folder.children(); }), ErrorKind::InvalidArgument);
  try {
    file.root().openStorage("folder");
  } catch (const CompoundError& error) {
    // The message has to carry both the file's path and the quoted entry name, so that a user can
    // find the place.
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("\"folder\""), std::string::npos) << error.what();
  }
}

TEST(CompoundFile, AFileOpenedForReadingRefusesChanges) {
  TempFolder temp;
  auto path = temp / "r.cfb";
  {
    auto file = CompoundFile::create(path);
    put(file.root().createStream("s"), "abc");
    file.commit();
  }
  // Without a mode argument, open gives a file for reading only.
  auto file = CompoundFile::open(path);
  Stream stream = file.root().openStream("s");
  EXPECT_EQ(kindOf([&] { put(stream, "x"); }), ErrorKind::ReadOnly);
  EXPECT_EQ(kindOf([&] { file.root().createStream("t"); }), ErrorKind::ReadOnly);
  EXPECT_EQ(kindOf([&] { file.root().remove("s"); }), ErrorKind::ReadOnly);
  // commit is refused by the mode alone, even though none of the refused calls changed anything.
  EXPECT_EQ(kindOf([&] { file.commit(); }), ErrorKind::ReadOnly);
  EXPECT_EQ(contents(stream), "abc");
}

TEST(CompoundFile, OpeningFilesThatAreNotCompoundFiles) {
  TempFolder temp;
  writeBytes(temp / "text.txt", "just some text that is long enough to have a header's size");
  writeBytes(temp / "empty", "");
  struct Case {
    std::filesystem::path path;
    ErrorKind kind;
  };
  // A folder exists but cannot be read as a file, so it counts as an Io error, while an empty file
  // is readable and merely not compound.
  for (const Case& c :
       {Case{temp / "missing.cfb", ErrorKind::NotFound}, Case{temp / "text.txt", ErrorKind::NotCompound},
        Case{temp / "empty", ErrorKind::NotCompound}, Case{temp.path(), ErrorKind::Io}}) {
    try {
      CompoundFile::open(c.path);
      ADD_FAILURE() << c.path;
    } catch (const CompoundError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.path;
      EXPECT_NE(std::string(error.what()).find(c.path.string()), std::string::npos) << error.what();
    }
  }
  EXPECT_FALSE(isCompoundFile(temp / "text.txt"));
  EXPECT_FALSE(isCompoundFile(temp / "empty"));
  // A readable file of another format answers false, but a missing one throws, so false means that
  // the file was looked at.
  EXPECT_EQ(kindOf([&] { isCompoundFile(temp / "missing.cfb"); }), ErrorKind::NotFound);
}

TEST(CompoundFile, SavedFilesArePrivateUnlessTheyReplaceAFileWithOtherPermissions) {
  TempFolder temp;
  auto path = temp / "p.cfb";
  auto file = CompoundFile::create(path);
  file.commit();
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // With 0644 set by hand, the second commit of the same object has to take over the mode of the
  // file it replaces and not go back to owner-only.
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  file.commit();
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
  EXPECT_TRUE(isCompoundFile(path));
}

// The size limit makes the write of the temporary file fail half-way, as a full disk would.
TEST(CompoundFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  TempFolder temp;
  auto path = temp / "keep.cfb";
  {
    auto file = CompoundFile::create(path);
    put(file.root().createStream("s"), "original");
    file.commit();
  }
  std::string before = readBytes(path);
  auto file = CompoundFile::open(path, OpenMode::ReadWrite);
  // Two million bytes are far above the limit of 100,000 set below, so the write is certain to
  // stop part-way.
  put(file.root().createStream("big"), testBytes(2'000'000, 1));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write that crosses the limit
  // returns an error that commit can report.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so an ordinary process can raise the
  // soft one again afterwards.
  small.rlim_cur = 100'000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ErrorKind kind = kindOf([&] { file.commit(); });
  // Limit and signal handler are restored before any check, since both apply to the whole process
  // and would affect later tests and their output.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(kind, ErrorKind::Io);
  EXPECT_EQ(readBytes(path), before);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path())) ++entries;
  EXPECT_EQ(entries, 1) << "the temporary file was removed";
  // Nothing is written before commit, and kindOf covers both calls, so the missing folder may be
  // reported by either.
  EXPECT_EQ(kindOf([] { CompoundFile::create("/nonexistent-folder/x.cfb").commit(); }), ErrorKind::Io);
}

// Reads every entry of a file; any failure must be a CompoundError.
void readEverything(const Storage& storage) {
  // Each listed entry is opened again by its name, so the listing, the lookup and the reading are
  // all tried on a damaged file.
  for (const auto& entry : storage.children()) {
    if (entry.type == EntryType::Storage)
      readEverything(storage.openStorage(entry.name));
    else
      storage.openStream(entry.name).readAll();
  }
}

std::string sampleFileBytes(const TempFolder& temp) {
  auto path = temp / "sample.cfb";
  auto file = CompoundFile::create(path);
  // 300 bytes lie below the small-block limit of 4096, the other two streams above it, so damage
  // can hit both ways of storing a stream.
  put(file.root().createStream("small"), testBytes(300, 1));
  put(file.root().createStorage("A").createStream("big"), testBytes(20'000, 2));
  put(file.root().openStorage("A").createStorage("B").createStream("c"), testBytes(5000, 3));
  file.commit();
  return readBytes(path);
}

TEST(CompoundFile, TruncatedFilesGiveErrorsNeverCrashes) {
  TempFolder temp;
  std::string good = sampleFileBytes(temp);
  auto path = temp / "cut.cfb";
  // 511 stops one byte short of the 512-byte header, 512 leaves the header alone, and the last
  // size lacks a single byte of the file.
  for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{100}, std::size_t{511}, std::size_t{512},
                           std::size_t{1024}, good.size() / 2, good.size() - 512, good.size() - 1}) {
    writeBytes(path, good.substr(0, size));
    // Opening and reading share one expression because a cut may show up only when a stream's
    // bytes are fetched.
    EXPECT_THROW(readEverything(CompoundFile::open(path).root()), CompoundError) << size;
  }
}

TEST(CompoundFile, CorruptedBytesGiveErrorsNeverCrashes) {
  TempFolder temp;
  std::string good = sampleFileBytes(temp);
  auto path = temp / "bad.cfb";
  // The fixed seed gives the same 400 damaged files in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 400; ++round) {
    std::string bad = good;
    for (int hit = 0; hit < 4; ++hit) {
      // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on.
      seed = seed * 1664525u + 1013904223u;
      // Half the hits land in the header and the first sectors, where the structure lives.
      std::size_t at = (round % 2 ? seed % bad.size() : seed % 2048);
      // The place comes from the remainder of seed and the new byte from its top eight bits, so
      // one step of the generator supplies both. The sample is longer than 2048 bytes, so either
      // remainder stays inside it.
      bad[at] = static_cast<char>(seed >> 24);
    }
    writeBytes(path, bad);
    try {
      // Some hits change only stream content and leave the file readable, so a clean read passes
      // as well. An exception of any other type fails the test.
      readEverything(CompoundFile::open(path).root());
    } catch (const CompoundError&) {
    }
  }
}

// A directory entry that claims a stream larger than the file must not size a buffer: the file is refused
// as damaged, or the entry is left out (libgsf drops such entries).
TEST(CompoundFile, AStreamSizeBeyondTheFileIsNeverBelieved) {
  TempFolder temp;
  auto path = temp / "size.cfb";
  {
    auto file = CompoundFile::create(path);
    put(file.root().createStream("Zstream"), testBytes(5000, 9));
    file.commit();
  }
  std::string bytes = readBytes(path);
  // Directory entries store names in UTF-16, low byte first, so seven letters make 14 bytes. The
  // explicit length keeps the zeros.
  const std::string name("Z\0s\0t\0r\0e\0a\0m\0", 14);
  std::size_t entry = bytes.find(name);
  ASSERT_NE(entry, std::string::npos);
  // An entry begins with its name and holds the stream's size from offset 120, low byte first. The
  // bytes F0 F0 F0 7F read as 0x7FF0F0F0, over two billion, for a stream of 5000.
  for (int i = 0; i < 4; ++i) bytes[entry + 120 + i] = static_cast<char>(i == 3 ? 0x7F : 0xF0);
  writeBytes(path, bytes);
  try {
    EXPECT_FALSE(CompoundFile::open(path).root().find("Zstream"));
  } catch (const CompoundError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Damaged);
  }
}

// nested.cfb was written by Perl's OLE::Storage_Lite (see fixtures/make_nested_fixture.pl), not by libgsf.
TEST(CompoundFileFixtures, ReadsNestedFileOfAnotherWriter) {
  auto file = CompoundFile::open(fixturePath("nested.cfb"));
  std::vector<std::string> names;
  for (const auto& entry : file.root().children()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Big", "EmptyFolder", "Folder", "Text"}));
  std::string big;
  // The pattern runs 3, 10, 17 and so on, and repeats after 256 bytes. At 5000 bytes it is also
  // past the small-block limit.
  for (int i = 0; i < 5000; ++i) big.push_back(static_cast<char>((i * 7 + 3) % 256));
  EXPECT_EQ(contents(file.root().openStream("Big")), big);
  EXPECT_EQ(contents(file.root().openStream("Text")), "Hello from Perl\n");
  EXPECT_TRUE(file.root().openStorage("EmptyFolder").children().empty());
  Storage folder = file.root().openStorage("Folder");
  EXPECT_EQ(folder.openStream("Empty").size(), 0u);
  EXPECT_EQ(contents(folder.openStorage("Deep").openStream("Inner.bin")), allByteValues());
}

// calc.xls: LibreOffice Calc 7.4 saving a two-row CSV,
//   soffice --headless --convert-to xls plain.csv      (plain.csv: "a,b\n1,2\n")
TEST(CompoundFileFixtures, ReadsASpreadsheetOfAnOfficeSuite) {
  EXPECT_TRUE(isCompoundFile(fixturePath("calc.xls")));
  auto file = CompoundFile::open(fixturePath("calc.xls"));
  auto summary = file.root().find("\x05SummaryInformation");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->type, EntryType::Stream);
  std::string workbook = contents(file.root().openStream("Workbook"));
  ASSERT_GE(workbook.size(), 4u);
  EXPECT_EQ(workbook.substr(0, 2), std::string("\x09\x08", 2)) << "a BIFF8 BOF record opens the workbook";
}

}  // namespace
}  // namespace vexa::compound
