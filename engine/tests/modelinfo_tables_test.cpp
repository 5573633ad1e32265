// The model-information tables: writing, reading, totals, ordered reads, and two processes sharing them.
#include <cstring>

#include <corvmem/corvmem.h>

#include "modelinfo/model_info_blocks.h"
#include "modelinfo_fixture.h"

namespace vxk::testing {
namespace {

using vexa::win::testing::ChildProcess;

// The dump is compared whole, so blanks count: "Cost out  0 0" has two in a row because the range
// name between them is empty. The cells hold 1, 2 and 0 inputs and 0, 1 and 1 outputs, which gives
// the totals of 3 and 2 used below. The first field of an input or output line is its order
// number, and those numbers do not follow tree order.
constexpr char kSampleDump[] =
    "workbooks 2\n"
    " workbook Plan.xlsx sheets 2\n"
    "  sheet Model cells 2\n"
    "   cell $B$2 | =VexaNormal(10,1,VexaName(\"Revenue\"),VexaCollect())+VexaCorrmat(M1,2) | Revenue / 1999 | 1 0\n"
    "    input 1 1-72 Revenue 0 1 [M1||2|]\n"
    "   cell $B$3 | =VexaTriang(1,2,3)+VexaUniform(0,1)+VexaOutput() | Cost | 2 1\n"
    "    input 0 1-18 Cost 1 0 [|||A]\n"  // the cell's default name in place of the stored one
    "    input 2 19-34  0 0 [|||]\n"
    "    output 1 35-47 0 0 Cost out  0 0\n"
    "  sheet Größe € cells 1\n"
    "   cell $C$7 | =VexaOutput(\"Größe\",\"Range1\",2)+A1 | Größe € | 0 1\n"
    "    output 0 1-34 1 1 Größe Range1 2 0\n"
    " workbook Other.xlsx sheets 1\n"
    "  sheet Empty cells 0\n";

TEST_F(ModelInfoTest, AWrittenModelReadsBackWithTotalsAndTheQualifiedAddress) {
  attach();
  ASSERT_EQ(WriteSampleModel(api(), 1), 0);
  EXPECT_EQ(DumpSet(api(), 1), kSampleDump);
  EXPECT_EQ(DumpSet(api(), 0), "workbooks 0\n");  // the other set is apart

  // The totals start at -1, so a call that returns 0 without writing them fails the checks.
  int32_t inputs = -1, outputs = -1, collect = -1;
  EXPECT_EQ(api().getNumInputsAndOutputs(0, 1, &inputs, &outputs), 0);
  EXPECT_EQ(inputs, 3);
  EXPECT_EQ(outputs, 2);
  // Both totals are optional: null pointers still give status 0.
  EXPECT_EQ(api().getNumInputsAndOutputs(0, 1, nullptr, nullptr), 0);
  api().getNumCollect(0, 1, &collect);
  EXPECT_EQ(collect, 1);
  api().getNumCollect(0, 2, &collect);  // a bad set counts nothing
  EXPECT_EQ(collect, 0);
  // The calls above pass handle 0, and their cached totals appear in this record. The flags and
  // counts are indexed by set, hence [1].
  EngineInstanceState* state = record(1);
  EXPECT_EQ(state->countsValid[1], 1);
  EXPECT_EQ(state->collectCountValid[1], 1);
  EXPECT_EQ(int32_t{state->cachedInputCounts[1]}, 3);  // fields of the packed record are read by value

  TextBuffer address;
  // The indices are workbook 0, sheet 1, cell 0, which is the $C$7 cell of the dump.
  EXPECT_EQ(api().fullyQualifiedAddress(0, 1, 0, 1, 0, address), 0);
  EXPECT_EQ(address.str(), "'[Plan.xlsx]Größe €'!$C$7");
  EXPECT_EQ(api().fullyQualifiedAddress(0, 1, 0, 1, 0, nullptr), 0);

  // Freeing empties the set and drops its cached totals.
  api().freeSet(0, 1);
  EXPECT_EQ(DumpSet(api(), 1), "workbooks 0\n");
  EXPECT_EQ(CorvMemHandle{state->modelInfoSets[1].workbookArray}, 0u);
  EXPECT_EQ(state->countsValid[1], 0);
  // With the cache flag cleared the set has to be counted again; stale totals would still give 3
  // and 2.
  EXPECT_EQ(api().getNumInputsAndOutputs(0, 1, &inputs, &outputs), 0);
  EXPECT_EQ(inputs + outputs, 0);
}

TEST_F(ModelInfoTest, OrderedReadsFindEveryItemByItsNumber) {
  attach();
  ASSERT_EQ(WriteSampleModel(api(), 0), 0);
  // `place` holds the workbook, sheet, cell and item index at which the numbered item must be
  // found.
  struct Case {
    bool input;
    int32_t order;
    int32_t place[4];
    const char* name;
  };
  // A walk of the tree meets the inputs as 1, 0, 2 and the outputs as 1, 0, so returning the nth
  // item met would fail here. Input 2 is the second input of cell $B$3, hence {0, 0, 1, 1}.
  const Case cases[] = {{true, 0, {0, 0, 1, 0}, "Cost"},
                        {true, 1, {0, 0, 0, 0}, "Revenue"},
                        {true, 2, {0, 0, 1, 1}, ""},
                        {false, 0, {0, 1, 0, 0}, "Größe"},
                        {false, 1, {0, 0, 1, 0}, "Cost out"}};
  for (const Case& c : cases) {
    int32_t place[4] = {-1, -1, -1, -1};
    int32_t start = -1;
    TextBuffer name;
    int16_t status = c.input
                         ? api().getOrderedInput(0, 0, c.order, &place[0], &place[1], &place[2], &place[3], &start,
                                                 nullptr, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                         : api().getOrderedOutput(0, 0, c.order, &place[0], &place[1], &place[2], &place[3], &start,
                                                  nullptr, nullptr, nullptr, name, nullptr, nullptr, nullptr);
    SCOPED_TRACE((c.input ? "input " : "output ") + std::to_string(c.order));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::vector<int32_t>(place, place + 4), std::vector<int32_t>(c.place, c.place + 4));
    EXPECT_EQ(name.str(), c.name);
  }
  // The ordered reads leave a lookup table behind, one handle per set in the record; a nonzero
  // handle shows that set 0 has one.
  EXPECT_NE(CorvMemHandle{record(1)->orderedItemTables[0]}, 0u);
  // Numbers that no item carries.
  for (int32_t order : {-1, 3})
    EXPECT_EQ(api().getOrderedInput(0, 0, order, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
              1);
  // The outputs carry the numbers 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(api().getOrderedOutput(0, 0, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
            1);

  // Replacing an item drops the table and the totals: the next ordered read sees the change.
  int32_t order = 0, zero = 0;
  int16_t flag = 0;
  char renamed[] = "Renamed";
  char empty[] = "";
  // Rewrites workbook 0, sheet 0, cell 1, input 1 and changes its order number from 2 to 0. Input
  // 0 of the same cell already has number 0, so two inputs now share it.
  ASSERT_EQ(
      api().setGetInput(0, 0, 0, 0, 0, 1, 1, &order, &zero, &zero, renamed, &flag, &flag, empty, empty, empty, empty),
      0);
  // This has to be checked before the next ordered read, which needs a table again.
  EXPECT_EQ(CorvMemHandle{record(1)->orderedItemTables[0]}, 0u);
  int32_t place[4] = {};
  TextBuffer name;
  EXPECT_EQ(api().getOrderedInput(0, 0, 0, &place[0], &place[1], &place[2], &place[3], nullptr, nullptr, name, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(place[3], 0);  // the first of the two items numbered 0 in tree order
  EXPECT_EQ(name.str(), "Cost");
}

TEST_F(ModelInfoTest, BadSetsIndicesAndTextsAreRefused) {
  attach();
  int32_t count = 1;
  char name[] = "Book";
  // The valid sets are 0 and 1. Their neighbours 2 and -1 are refused both when writing (third
  // argument 0) and when reading (third argument 1).
  EXPECT_EQ(api().setGetNumWorkbooks(0, 2, 0, &count), 1000);
  EXPECT_EQ(api().setGetNumWorkbooks(0, -1, 1, &count), 1000);
  EXPECT_EQ(api().getNumInputsAndOutputs(0, 2, nullptr, nullptr), 1000);
  EXPECT_EQ(api().streamSet(0, 2, 1, 1, nullptr, 0, nullptr), 1000);
  api().freeSet(0, 7);  // ignored

  // With one workbook only index 0 is valid: 1 and -1 give status 1, while the valid slot that was
  // never written gives 12.
  ASSERT_EQ(api().setGetNumWorkbooks(0, 0, 0, &count), 0);
  EXPECT_EQ(api().setGetWorkbook(0, 0, 0, 1, &count, name), 1);  // beyond the workbook count
  EXPECT_EQ(api().setGetWorkbook(0, 0, 0, -1, &count, name), 1);
  EXPECT_EQ(api().setGetWorkbook(0, 0, 1, 0, &count, name), 12);  // never set: the slot holds no block
  EXPECT_EQ(api().setGetSheet(0, 0, 0, 0, 0, &count, name), 12);  // below a workbook never set
  // Once workbook 0 exists with one sheet, a wrong sheet index is told apart from a missing
  // parent: sheet 1 below gives 1 and no longer 12.
  ASSERT_EQ(api().setGetWorkbook(0, 0, 0, 0, &count, name), 0);
  EXPECT_EQ(api().setGetSheet(0, 0, 0, 0, 1, &count, name), 1);
  EXPECT_EQ(api().setGetNumWorkbooks(0, 0, 0, nullptr), 1);

  // A text of 1027 characters is kept whole (é is one character); one more is refused.
  std::string longest;
  // In UTF-8 é takes two bytes, so these 1027 characters fill 2054 bytes; a limit counted in bytes
  // would refuse the text.
  for (int i = 0; i < VXK_MODEL_INFO_TEXT_CHARS; ++i) longest += "é";
  EXPECT_EQ(api().setGetWorkbook(0, 0, 0, 0, &count, longest.data()), 0);
  TextBuffer back;
  // A read accepts a null count pointer and still returns the name.
  EXPECT_EQ(api().setGetWorkbook(0, 0, 1, 0, nullptr, back), 0);
  EXPECT_EQ(back.str(), longest);
  std::string tooLong = longest + "x";
  EXPECT_EQ(api().setGetWorkbook(0, 0, 0, 0, &count, tooLong.data()), 1);
  EXPECT_EQ(api().setGetWorkbook(0, 0, 1, 0, nullptr, back), 0);
  EXPECT_EQ(back.str(), longest);  // the refused text left the block as it was
}

// Follows the handles from the instance record down to one input with the memory library itself.
// Writing and reading through the API could agree on a changed field order, width or text packing;
// this test would still fail.
TEST_F(ModelInfoTest, BlocksAreLaidOutAsTheSharedRecords) {
  attach();
  ASSERT_EQ(WriteSampleModel(api(), 1), 0);
  auto corvMem = vexa::win::Library::load(systemFolder_, "CorvMem.DLL");
  auto lock = corvMem.bind<decltype(::CorvMemLock)>("CorvMemLock");
  auto size = corvMem.bind<decltype(::CorvMemSize)>("CorvMemSize");
  // An array block is a plain run of handles, so the locked pointer can be indexed directly.
  auto at = [&](CorvMemHandle array, int index) { return static_cast<CorvMemHandle*>(lock(array))[index]; };

  const ModelInfoSetHeader header = record(1)->modelInfoSets[1];
  EXPECT_EQ(header.workbookCount, 2);
  // Two workbooks at four bytes a handle.
  EXPECT_EQ(size(header.workbookArray), 8u);
  CorvMemHandle workbook = at(header.workbookArray, 0);
  // A head of 8 bytes, then the name with its terminator, 10 bytes: 18 in all.
  EXPECT_EQ(size(workbook), 8u + sizeof("Plan.xlsx"));
  auto* workbookHead = static_cast<modelinfo::ContainerBlockHead*>(lock(workbook));
  EXPECT_EQ(workbookHead->childCount, 2);
  EXPECT_STREQ(reinterpret_cast<char*>(workbookHead + 1), "Plan.xlsx");
  CorvMemHandle sheet = at(workbookHead->childArray, 0);
  auto* sheetHead = static_cast<modelinfo::ContainerBlockHead*>(lock(sheet));

  // A cell with an input and no output: its output count and array are 0.
  CorvMemHandle cell = at(sheetHead->childArray, 0);
  auto* cellHead = static_cast<modelinfo::CellBlockHead*>(lock(cell));
  EXPECT_EQ(cellHead->inputCount, 1);
  EXPECT_EQ(cellHead->outputCount, 0);
  EXPECT_EQ(cellHead->outputArray, 0u);
  // Three texts follow the head back to back, each with its terminator. `texts + 5` skips the four
  // characters of "$B$2" and its zero byte to reach the formula. In the size below, 19 is the
  // three terminators plus 16 bytes of head.
  const char* texts = reinterpret_cast<char*>(cellHead + 1);
  EXPECT_STREQ(texts, "$B$2");
  EXPECT_EQ(size(cell), std::strlen("$B$2") + std::strlen(texts + 5) + std::strlen("Revenue / 1999") + 19);

  // The input: three int32, the name, two int16, then the four correlation texts.
  CorvMemHandle input = at(cellHead->inputArray, 0);
  auto* bytes = static_cast<const char*>(lock(input));
  modelinfo::InputInfoNumbers numbers;
  std::memcpy(&numbers, bytes, sizeof numbers);
  EXPECT_EQ(numbers.orderNumber, 1);
  EXPECT_EQ(numbers.formulaEnd, 72);
  EXPECT_STREQ(bytes + 12, "Revenue");
  modelinfo::InputInfoFlags flags;
  // The flags come after a text of variable length: 12 + 8 = 20 here, but "Cost" would put them at
  // 17. They are therefore copied out and not read through a cast pointer.
  std::memcpy(&flags, bytes + 20, sizeof flags);
  EXPECT_EQ(flags.collect, 1);
  EXPECT_STREQ(bytes + 24, "M1");
  // The fixed 16 bytes are the 12 of numbers and 4 of flags. With 8 for the name and 3 + 1 + 2 + 1
  // for the correlation texts, two of them empty, the block has 31 bytes.
  EXPECT_EQ(size(input), 16u + sizeof("Revenue") + sizeof("M1") + 1 + sizeof("2") + 1);
}

TEST_F(ModelInfoTest, AModelWrittenByOneProcessIsReadInOrderByAnother) {
  // Carries the parent's instance handle to the child, so it must exist before the child is
  // started.
  auto mailbox = vexa::win::SharedMemory::create("modelinfo mailbox", sizeof(int32_t));
  auto* handleBox = static_cast<int32_t*>(mailbox.data());
  prepareSystemFolder();
  // The child stands for the add-in's scan: it attaches to the instance and writes set 1 and the lists.
  ChildProcess child([&](ChildProcess::Channel& channel) {
    EngineApi childEngine(systemFolder_);
    ModelInfoApi childApi(childEngine.library);
    // The handle is read only after the parent has signalled that it is there. Getting the same
    // handle back from init shows that the child joined that instance. The return codes 1 to 5
    // tell which step failed.
    if (!channel.awaitParent()) return 1;
    if (childEngine.init(*handleBox) != *handleBox) return 2;
    if (WriteSampleModel(childApi, 1) != 0) return 3;
    int32_t count = 1;
    char target[] = "'[PLAN.XLSX]MODEL'!B2";
    if (childApi.setGetNumTargets(0, 1, 0, &count) != 0 || childApi.setGetTarget(0, 1, 0, 0, target) != 0) return 4;
    channel.notifyParent();
    // The child stays attached while the parent reads and leaves only on the second signal.
    if (!channel.awaitParent()) return 5;
    return static_cast<int>(childEngine.free(*handleBox));
  });

  int32_t handle = attach();
  *handleBox = handle;
  // The handle must be in the mailbox before this signal, because the child uses it as soon as it
  // wakes.
  child.notifyChild();
  ASSERT_TRUE(child.awaitChild());

  int32_t inputs = 0, outputs = 0;
  ASSERT_EQ(api().getNumInputsAndOutputs(handle, 1, &inputs, &outputs), 0);
  ASSERT_EQ(inputs, 3);
  ASSERT_EQ(outputs, 2);
  std::vector<std::string> seen;
  for (int32_t order = 0; order < inputs; ++order) {
    int32_t cell = -1;
    int16_t collect = -1;
    TextBuffer name;
    ASSERT_EQ(api().getOrderedInput(handle, 1, order, nullptr, nullptr, &cell, nullptr, nullptr, nullptr, name, nullptr,
                                    &collect, nullptr, nullptr, nullptr, nullptr),
              0);
    // Name, cell index and collect flag. The input without a name therefore gives " 1 0", with a
    // leading blank.
    seen.push_back(name.str() + " " + std::to_string(cell) + " " + std::to_string(collect));
  }
  for (int32_t order = 0; order < outputs; ++order) {
    TextBuffer name, rangeName;
    ASSERT_EQ(api().getOrderedOutput(handle, 1, order, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, name, rangeName, nullptr, nullptr),
              0);
    // An empty range name leaves a trailing blank, as in "Cost out ".
    seen.push_back(name.str() + " " + rangeName.str());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Cost 1 0", "Revenue 0 1", " 1 0", "Größe Range1", "Cost out "}));
  EXPECT_EQ(DumpSet(api(), 1), kSampleDump);
  TextBuffer target;
  EXPECT_EQ(api().setGetTarget(handle, 1, 1, 0, target), 0);
  EXPECT_EQ(target.str(), "'[PLAN.XLSX]MODEL'!B2");

  // The child detaches; the parent frees last and so releases all of it with the instance.
  child.notifyChild();
  // An exit code of 0 means that the child's steps passed and its own free returned 0. Waiting
  // here also puts its detaching before the parent's free.
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(engine().free(handle), 0);
  EXPECT_EQ(slotEntry(1), 0u);
}

}  // namespace
}  // namespace vxk::testing
