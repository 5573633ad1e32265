// The serialised form of a model-information set: its bytes, round trips, and damaged or short sources.
#include <cstring>

#include <vexa/compound/compound_file.h>

#include "modelinfo_fixture.h"

namespace vxk::testing {
namespace {

// Little-endian bytes of the expected forms, built independently of the engine.
struct Bytes {
  std::vector<char> data;
  // Appends the lowest byte first, so 1 becomes 01 00 00 00. The cast to unsigned makes the shifts
  // work on the plain bit pattern of negative values. Returning the object lets a whole form be
  // written as one chain.
  Bytes& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& i16(int16_t v) {
    for (int i = 0; i < 2; ++i) data.push_back(static_cast<char>(static_cast<uint16_t>(v) >> (8 * i)));
    return *this;
  }
  // The length counts bytes, not characters, and the caller passes text that is already in
  // Windows-1252.
  Bytes& text(std::string_view windows1252) {
    i32(static_cast<int32_t>(windows1252.size()));
    data.insert(data.end(), windows1252.begin(), windows1252.end());
    return *this;
  }
};

// A memory stream that fails (or ends) after a number of bytes.
struct MemoryStream {
  // Both the source of reads and the target of writes. Reads advance position while writes append
  // and leave it alone, so what was written can be read back from the start without a rewind.
  std::vector<char> bytes;
  std::size_t position = 0;
  // Counted from the start of the stream and not per call: reads end at this offset and writes
  // stop once bytes has this size.
  std::size_t limit = SIZE_MAX;
  // Chooses what happens at the limit: false moves the part that fits and reports success with a
  // smaller count, true returns -1 and moves nothing.
  bool failInsteadOfShort = false;

  // The returned stream points at this object, which must therefore outlive it and stay where it
  // is.
  VxkStream stream() { return {this, &MemoryStream::read, &MemoryStream::write}; }

  static int32_t read(void* context, void* buffer, uint32_t count, uint32_t* moved) {
    auto* self = static_cast<MemoryStream*>(context);
    // What lies between position and the end or the limit, whichever comes first. With a limit of
    // 10 and position at 8, a request for 9 bytes gets 2.
    std::size_t available = std::min(self->bytes.size(), self->limit) - std::min(self->position, self->bytes.size());
    if (self->failInsteadOfShort && count > available) return -1;
    *moved = static_cast<uint32_t>(std::min<std::size_t>(count, available));
    std::memcpy(buffer, self->bytes.data() + self->position, *moved);
    self->position += *moved;
    return 0;
  }

  static int32_t write(void* context, const void* buffer, uint32_t count, uint32_t* moved) {
    auto* self = static_cast<MemoryStream*>(context);
    // The inner min keeps the unsigned subtraction from wrapping if bytes is already longer than
    // the limit. With a limit of 30 and 28 bytes held, a write of 5 takes 2.
    std::size_t room = self->limit - std::min(self->limit, self->bytes.size());
    if (self->failInsteadOfShort && count > room) return -1;
    *moved = static_cast<uint32_t>(std::min<std::size_t>(count, room));
    auto* first = static_cast<const char*>(buffer);
    self->bytes.insert(self->bytes.end(), first, first + *moved);
    return 0;
  }
};

class ModelInfoStreamTest : public ModelInfoTest {
 protected:
  // Set 1 holds the sample model and sample_ its bytes, the reference for the tests below. Set 0
  // is left for each test to fill.
  void SetUp() override {
    attach();
    ASSERT_EQ(WriteSampleModel(api(), 1), 0);
    sample_ = SerialiseSet(api(), 1);
    ASSERT_FALSE(sample_.empty());
  }

  // Reads a blob into set 0, which first holds the sample model, so a failed read shows that it empties it.
  int16_t readIntoFullSet(std::vector<char> blob, int32_t* moved = nullptr) {
    EXPECT_EQ(WriteSampleModel(api(), 0), 0);
    // The third argument gives the direction, 0 into the set and 1 out of it. The fourth is 1 for
    // a blob with its size and 0 for a VxkStream, whose size argument is passed as 0.
    return api().streamSet(0, 0, 0, 1, blob.data(), static_cast<uint32_t>(blob.size()), moved);
  }

  std::vector<char> sample_;
};

TEST_F(ModelInfoStreamTest, TheFormIsLaidOutFieldByFieldInWindows1252) {
  int32_t count = 1, inputs = 1, outputs = 1;
  int32_t order = 0, start = 1, end = 13, position = 2147483647;
  int16_t no = 0, yes = 1;
  char book[] = "Bü€k", sheet[] = "S", address[] = "$A$1", formula[] = "=VexaOutput()+VexaNormal(0,1)",
       defaultName[] = "Default", stored[] = "Stored", range[] = "M", instance[] = "I", pos[] = "3", id[] = "",
       outName[] = "Out", rangeName[] = "R";
  ASSERT_EQ(api().setGetNumWorkbooks(0, 0, 0, &count), 0);
  ASSERT_EQ(api().setGetWorkbook(0, 0, 0, 0, &count, book), 0);
  ASSERT_EQ(api().setGetSheet(0, 0, 0, 0, 0, &count, sheet), 0);
  ASSERT_EQ(api().setGetCell(0, 0, 0, 0, 0, 0, address, formula, defaultName, &inputs, &outputs), 0);
  ASSERT_EQ(api().setGetInput(0, 0, 0, 0, 0, 0, 0, &order, &start, &end, stored, &yes, &yes, range, instance, pos, id),
            0);
  ASSERT_EQ(
      api().setGetOutput(0, 0, 0, 0, 0, 0, 0, &order, &start, &end, &yes, &no, outName, rangeName, &position, &no), 0);

  Bytes expected;
  // Containers nest: the workbook count, then each name followed by the count of what it holds.
  // "Bü€k" takes 7 bytes in UTF-8 but 4 here, with ü as FC and € as 80.
  expected.i32(1).text("B\xFC\x80k").i32(1).text("S").i32(1);
  expected.text("$A$1").text("=VexaOutput()+VexaNormal(0,1)").text("Default").i32(1).i32(1);
  // The input's name was stored with useCellDefaultName set: the cell's default name is written.
  expected.i32(0).i32(1).i32(13).text("Default").i16(1).i16(1).text("M").text("I").text("3").text("");
  // An output has no cell default name written in its place here: its flag is 0, so "Out" itself
  // is expected.
  expected.i32(0).i32(1).i32(13).i16(1).i16(0).text("Out").text("R").i32(2147483647).i16(0);
  EXPECT_EQ(SerialiseSet(api(), 0), expected.data);

  // An empty set is its count alone.
  api().freeSet(0, 0);
  EXPECT_EQ(SerialiseSet(api(), 0), Bytes().i32(0).data);
}

TEST_F(ModelInfoStreamTest, EverySingleByteCharacterReadsAsUtf8AndWritesBackTheSameByte) {
  std::string allBytes;
  // Starts at 1 because the name is read back as a C string, which a zero byte would end.
  for (int byte = 1; byte < 256; ++byte) allBytes.push_back(static_cast<char>(byte));
  std::vector<char> blob = Bytes().i32(1).text(allBytes).i32(0).data;
  ASSERT_EQ(api().streamSet(0, 0, 0, 1, blob.data(), static_cast<uint32_t>(blob.size()), nullptr), 0);
  TextBuffer name;
  ASSERT_EQ(api().setGetWorkbook(0, 0, 1, 0, nullptr, name), 0);
  std::string text = name.str();
  // Bytes 1 to 127 are the same in UTF-8, so they fill the first 127 positions. From 127 on a
  // character takes two or three bytes: three for the euro sign, two for U+0081, and two each for
  // the last pair.
  EXPECT_EQ(text.substr(0, 127), allBytes.substr(0, 127));
  EXPECT_EQ(text.substr(127, 3 + 2), "€\u0081");  // 0x80 is the euro sign, 0x81 has no character
  EXPECT_EQ(text.substr(text.size() - 4), "þÿ");
  EXPECT_EQ(SerialiseSet(api(), 0), blob);
}

TEST_F(ModelInfoStreamTest, ABlobRebuildsTheSetByteForByte) {
  int32_t moved = -1;
  std::vector<char> blob = sample_;
  ASSERT_EQ(api().streamSet(0, 0, 0, 1, blob.data(), static_cast<uint32_t>(blob.size()), &moved), 0);
  EXPECT_EQ(moved, static_cast<int32_t>(blob.size()));
  EXPECT_EQ(DumpSet(api(), 0), DumpSet(api(), 1));
  EXPECT_EQ(SerialiseSet(api(), 0), sample_);
  int32_t inputs = 0, outputs = 0;
  EXPECT_EQ(api().getNumInputsAndOutputs(0, 0, &inputs, &outputs), 0);
  // Both totals in one number: 3 inputs and 2 outputs give 32.
  EXPECT_EQ(inputs * 10 + outputs, 32);
}

TEST_F(ModelInfoStreamTest, AStreamCarriesTheSameBytes) {
  MemoryStream memory;
  VxkStream stream = memory.stream();
  int32_t moved = -1;
  ASSERT_EQ(api().streamSet(0, 1, 1, 0, &stream, 0, &moved), 0);
  EXPECT_EQ(memory.bytes, sample_);
  EXPECT_EQ(moved, static_cast<int32_t>(sample_.size()));
  // The same stream object is read after being written. Its position is still 0, so the read
  // starts at the first byte.
  ASSERT_EQ(api().streamSet(0, 0, 0, 0, &stream, 0, &moved), 0);
  EXPECT_EQ(DumpSet(api(), 0), DumpSet(api(), 1));
}

TEST_F(ModelInfoStreamTest, ASetTravelsThroughACompoundFileStream) {
  std::filesystem::path file = tempFolder_ / "project.vxk";
  {
    auto compound = vexa::compound::CompoundFile::create(file);
    vexa::compound::Stream stream = compound.root().createStream("VXKLIB Data");
    VxkStream target = StreamOver(stream);
    ASSERT_EQ(api().streamSet(0, 1, 1, 0, &target, 0, nullptr), 0);
    // The changes are committed inside this block, whose end also releases the stream and the file
    // before the file is opened again.
    compound.commit();
  }
  auto compound = vexa::compound::CompoundFile::open(file);
  vexa::compound::Stream stream = compound.root().openStream("VXKLIB Data");
  std::vector<std::byte> bytes = stream.readAll();
  EXPECT_EQ(
      std::vector<char>(reinterpret_cast<char*>(bytes.data()), reinterpret_cast<char*>(bytes.data()) + bytes.size()),
      sample_);
  // The whole size is expected as moved, so this read has to start at the first byte although
  // readAll has already gone through the stream.
  VxkStream source = StreamOver(stream);
  int32_t moved = -1;
  ASSERT_EQ(api().streamSet(0, 0, 0, 0, &source, 0, &moved), 0);
  EXPECT_EQ(moved, static_cast<int32_t>(sample_.size()));
  EXPECT_EQ(DumpSet(api(), 0), DumpSet(api(), 1));
  // The stream's end: a further read finds nothing.
  EXPECT_EQ(api().streamSet(0, 0, 0, 0, &source, 0, nullptr), 25);
}

TEST_F(ModelInfoStreamTest, EveryTruncatedBlobGivesTheReadErrorAndAnEmptySet) {
  // Tries each length from 0 to one byte short of the whole. Set 0 is filled anew before each
  // read, so the empty dump shows that the failed read cleared both the old model and the part it
  // had built.
  for (std::size_t length = 0; length < sample_.size(); ++length) {
    std::vector<char> truncated(sample_.begin(), sample_.begin() + static_cast<std::ptrdiff_t>(length));
    int32_t moved = -1;
    ASSERT_EQ(readIntoFullSet(truncated, &moved), 25) << length;
    EXPECT_LE(moved, static_cast<int32_t>(length));
    ASSERT_EQ(DumpSet(api(), 0), "workbooks 0\n") << length;
  }
}

TEST_F(ModelInfoStreamTest, DamagedCountsAndLengthsGiveTheReadError) {
  // Offsets in the sample: 0 the workbook count, 4 the first name's length, 17 the first sheet count.
  struct Case {
    const char* what;
    std::size_t offset;
    int32_t value;
  };
  // The values cover negative numbers, numbers near the top of the range and plausible ones that
  // the blob cannot satisfy. A workbook takes at least 8 bytes, its name length and sheet count,
  // so 1000 of them would need 8000.
  const Case cases[] = {
      {"negative workbook count", 0, -1},     {"huge workbook count", 0, 0x7FFFFFFF},
      {"workbooks beyond the blob", 0, 1000}, {"negative text length", 4, -5},
      {"text past the limit", 4, 1028},       {"text past the blob", 4, 1000},
      {"huge sheet count", 17, 0x40000000},   {"sheet count past the blob", 17, 100000},
  };
  // The name starts at 8 and has 9 bytes, which puts the sheet count at 17. If the sample's first
  // name changes, this check fails before the offsets below damage the wrong bytes.
  ASSERT_EQ(std::string(sample_.data() + 8, 9), "Plan.xlsx");
  for (const Case& c : cases) {
    std::vector<char> damaged = sample_;
    // Offset 17 is not aligned for an int32_t, so the value is copied bytewise.
    std::memcpy(damaged.data() + c.offset, &c.value, sizeof c.value);
    EXPECT_EQ(readIntoFullSet(damaged), 25) << c.what;
    EXPECT_EQ(DumpSet(api(), 0), "workbooks 0\n") << c.what;
  }
  // A null blob reads nothing.
  EXPECT_EQ(api().streamSet(0, 0, 0, 1, nullptr, 100, nullptr), 25);
}

TEST_F(ModelInfoStreamTest, ShortAndFailedTransfersStopWithTheirStatus) {
  // Writing: a blob too small, a stream that stops taking bytes, and one that fails.
  std::vector<char> small(sample_.size() - 1);
  int32_t moved = -1;
  // One byte too few is enough for the write error 24. The moved count still gets a value, below
  // the full size.
  EXPECT_EQ(api().streamSet(0, 1, 1, 1, small.data(), static_cast<uint32_t>(small.size()), &moved), 24);
  EXPECT_LT(moved, static_cast<int32_t>(sample_.size()));
  // A stream that takes fewer bytes than asked and one that returns an error must end with the
  // same status.
  for (bool fail : {false, true}) {
    MemoryStream memory;
    memory.limit = 30;
    memory.failInsteadOfShort = fail;
    VxkStream stream = memory.stream();
    EXPECT_EQ(api().streamSet(0, 1, 1, 0, &stream, 0, &moved), 24) << fail;
    EXPECT_LE(moved, 30);
  }

  // Reading: a stream that ends in the middle of a text, and one that fails there.
  for (bool fail : {false, true}) {
    MemoryStream memory;
    memory.bytes = sample_;
    // The count and the name's length use 8 bytes, which leaves 2 of the 9 bytes of "Plan.xlsx".
    memory.limit = 10;  // inside the first workbook name
    memory.failInsteadOfShort = fail;
    VxkStream stream = memory.stream();
    EXPECT_EQ(WriteSampleModel(api(), 0), 0);
    EXPECT_EQ(api().streamSet(0, 0, 0, 0, &stream, 0, &moved), 25) << fail;
    EXPECT_EQ(DumpSet(api(), 0), "workbooks 0\n");
  }
  // Neither direction 0 nor 1.
  EXPECT_EQ(api().streamSet(0, 0, 2, 1, sample_.data(), static_cast<uint32_t>(sample_.size()), nullptr), 1);
}

}  // namespace
}  // namespace vxk::testing
