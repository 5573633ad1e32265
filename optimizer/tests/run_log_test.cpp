// The run log: written by the result cycle, read back through the log exports, bounded by MaxLogFileSize;
// and the trace file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gx_fixture.h"

namespace gx::testing {
namespace {

class RunLogTest : public GxTest {
 protected:
  std::string logPath(const char* name) const { return (env_.tempDirectory() / name).string(); }
  // A population of two named chromosomes (3 and 4 genes), one penalty constraint and 8 bytes of extra data.
  GxPopulationHandle loggedPopulation(const std::string& log) {
    GxPopulationHandle pop = 0;
    EXPECT_EQ(0, gx().GxPopCreate(6, 2, GX_MAXIMIZE, 0, 11, &pop));
    double first[] = {3, 0, 0};
    double second[] = {1, 1, 1, 1};
    EXPECT_EQ(0, gx().GxPopDefineChromosome(pop, 0, "budgettest", 3, first));
    EXPECT_EQ(0, gx().GxPopDefineChromosome(pop, 1, "budgettest", 4, second));
    EXPECT_EQ(0, gx().GxChrSetName(pop, 0, "spend"));
    EXPECT_EQ(0, gx().GxGeneSetName(pop, 1, 1, "g4"));
    EXPECT_EQ(0, gx().GxConstraintAdd(pop, "cost", 1));
    EXPECT_EQ(0, gx().GxPopSetExtraLogDataSize(pop, 8));
    EXPECT_EQ(0, gx().GxPopSetLogFileName(pop, log.c_str()));
    return pop;
  }
  // One step: result = the sum of weighted square roots, penalty 0.5, the trial number as extra data.
  std::vector<double> loggedStep(GxPopulationHandle pop, double trial) {
    std::vector<double> genes(7);
    EXPECT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes.data(), 7));
    double result = BudgetProblem::Return(genes.data()) + genes[3];
    double penalty = 0.5;
    EXPECT_EQ(0, gx().GxPopReturnResult2(pop, result, &penalty, &trial, nullptr));
    return genes;
  }
  // In a child process: exits 0 when the log's first record is refused (unreadable or not there).
  void ReadFirstRecordWithCappedMemory(const std::string& log, int16_t selection) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t cap = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (256ul << 20);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    int16_t code =
        gx().GxLogGetRecord(log.c_str(), 0, selection, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::exit(code == GX_ERR_LOG_NOT_READ || code == GX_ERR_LOG_NO_RECORD ? 0 : 1);
  }
};

TEST_F(RunLogTest, RecordsAndNamesRoundTrip) {
  initialised();
  std::string log = logPath("run.log");
  GxPopulationHandle pop = loggedPopulation(log);
  std::vector<std::vector<double>> returned;
  for (int trial = 0; trial < 30; ++trial) returned.push_back(loggedStep(pop, trial));

  int32_t chromosomes = 0, genes = 0, constraints = 0, extra = 0;
  ASSERT_EQ(0, gx().GxLogGetHeaderData(log.c_str(), &chromosomes, &genes, &constraints, &extra));
  EXPECT_EQ(2, chromosomes);
  EXPECT_EQ(7, genes);
  EXPECT_EQ(1, constraints);
  EXPECT_EQ(8, extra);
  EXPECT_EQ(30u * (32 + 8 * 8 + 8), std::filesystem::file_size(log + ".Records"));
  char name[16];
  int16_t parameter = -1;
  EXPECT_EQ(4, gx().GxLogGetConstraintInfo(log.c_str(), 0, name, sizeof name, &parameter));
  EXPECT_STREQ("cost", name);
  EXPECT_EQ(1, parameter);
  EXPECT_EQ(5, gx().GxLogGetChromosomeName(log.c_str(), 0, name, sizeof name));
  EXPECT_STREQ("spend", name);
  EXPECT_EQ(0, gx().GxLogGetChromosomeName(log.c_str(), 1, name, sizeof name));
  EXPECT_EQ(2, gx().GxLogGetGeneName(log.c_str(), 4, name, sizeof name));
  EXPECT_STREQ("g4", name);
  EXPECT_EQ(0, gx().GxLogGetGeneName(log.c_str(), 7, name, sizeof name)) << "past the last name";

  double logged = 0, bests = 0;
  ASSERT_EQ(0, gx().GxLogGetRecordCounts(log.c_str(), &logged, &bests));
  EXPECT_EQ(30, logged);
  EXPECT_EQ(gx().GxPopGetProgressStepCount(pop), bests);
  for (int record : {0, 5, 29}) {
    double sequence = -1, value = 0, objective = 0, constraint = 0, trial = -1;
    std::vector<double> stored(7);
    ASSERT_EQ(0, gx().GxLogGetRecord(log.c_str(), record, 0, nullptr, &value, &objective, &sequence, &constraint,
                                     stored.data(), &trial));
    EXPECT_EQ(record, sequence);
    EXPECT_EQ(returned[record], stored);
    EXPECT_EQ(record, trial);
    EXPECT_EQ(0.5, constraint);
    EXPECT_EQ(value - 0.5, objective) << "a penalty lowers a maximised objective";
  }
  EXPECT_EQ(GX_ERR_LOG_NO_RECORD,
            gx().GxLogGetRecord(log.c_str(), 30, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  double firstBest = -1;
  ASSERT_EQ(0,
            gx().GxLogGetRecord(log.c_str(), 0, 1, nullptr, nullptr, nullptr, &firstBest, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, firstBest) << "the first result is the first best";

  EXPECT_EQ(0, gx().GxLogSetStatus(log.c_str(), 3));
  EXPECT_EQ(3, gx().GxLogGetStatus(log.c_str()));
}

TEST_F(RunLogTest, UnreadableLogsAreRefused) {
  initialised();
  std::string missing = logPath("missing.log");
  EXPECT_EQ(0, gx().GxLogSetStatus(missing.c_str(), 1));
  EXPECT_EQ(GX_ERR_LOG_NOT_READ, gx().GxLogGetStatus(missing.c_str()));
  std::string shortLog = logPath("short.log");
  std::ofstream(shortLog) << "0123456789";
  std::ofstream(shortLog + ".Records");
  EXPECT_EQ(GX_ERR_LOG_NOT_READ, gx().GxLogGetStatus(shortLog.c_str()));
  EXPECT_EQ(GX_ERR_LOG_NOT_READ, gx().GxLogGetHeaderData(shortLog.c_str(), nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GX_ERR_LOG_NOT_READ,
            gx().GxLogGetRecord(shortLog.c_str(), 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// A header whose counts ask for more than its files hold (a damaged or crafted log) is refused before the
// memory for them is taken: read in a child whose address space is capped just above what it uses.
TEST_F(RunLogTest, CountsTheFilesCannotHoldAreRefusedBeforeAllocating) {
  initialised();
  std::string log = logPath("counts.log");
  GxPopulationHandle pop = loggedPopulation(log);
  for (int trial = 0; trial < 3; ++trial) loggedStep(pop, trial);
  const std::string good = [&] {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  auto patched = [&](std::vector<std::pair<int, int32_t>> fields) {
    std::string bytes = good;
    for (auto [offset, value] : fields) std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string header;
    int16_t selection;
  };
  // Offsets: 24 slots, 40 record size, 48 genes per organism (a record is 32 + 8 * (1 + genes) + 8 bytes).
  const Case cases[] = {
      {"an index of two billion slots", patched({{24, 0x7FFFFFF0}}), 1},
      {"records of 1.6 GB", patched({{48, 200'000'000}, {40, 32 + 8 * 200'000'001 + 8}}), 0},
  };
  for (const Case& c : cases) {
    std::ofstream(log, std::ios::binary | std::ios::trunc) << c.header;
    EXPECT_EXIT(ReadFirstRecordWithCappedMemory(log, c.selection), ::testing::ExitedWithCode(0), "") << c.what;
  }
}

// Counts of results that are no counts (below 0, not a number, past whole numbers) mark a damaged log.
TEST_F(RunLogTest, CountsThatAreNoCountsAreRefused) {
  initialised();
  std::string log = logPath("counts.log");
  GxPopulationHandle pop = loggedPopulation(log);
  for (int trial = 0; trial < 3; ++trial) loggedStep(pop, trial);
  ASSERT_EQ(0, gx().GxLogGetHeaderData(log.c_str(), nullptr, nullptr, nullptr, nullptr));
  const std::string good = [&] {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // Offsets: 8 results logged, 16 new bests logged.
  for (const auto& [offset, value] : {std::pair{8, -1.0}, std::pair{8, std::nan("")}, std::pair{8, 1e300},
                                      std::pair{16, -3.0}, std::pair{16, std::nan("")}}) {
    std::string bytes = good;
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    std::ofstream(log, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(GX_ERR_LOG_NOT_READ, gx().GxLogGetHeaderData(log.c_str(), nullptr, nullptr, nullptr, nullptr))
        << offset << " " << value;
  }
}

// In a folder that others share, a log is never written through a link planted under its name, nor into a
// file of another user: the run goes on without a log, and the files planted are left as they were.
TEST_F(RunLogTest, LogsAreNotWrittenThroughLinksOrIntoFilesOfOthers) {
  initialised();
  const std::string victim = logPath("precious.txt");
  std::ofstream(victim) << "precious";
  const std::string linked = logPath("linked.log");
  std::filesystem::create_symlink(victim, linked);
  const std::string others = logPath("others.log");
  std::ofstream{others};
  std::ofstream{others + ".Records"};
  for (const std::string& file : {others, others + ".Records"}) {
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    // CI runs as root, which may give a file away; elsewhere this fails rather than pass untested.
    ASSERT_EQ(chown(file.c_str(), geteuid() + 4242, static_cast<gid_t>(-1)), 0) << "needs root";
  }
  for (const std::string& log : {linked, others}) {
    GxPopulationHandle pop = loggedPopulation(log);
    for (int trial = 0; trial < 3; ++trial) loggedStep(pop, trial);
    EXPECT_EQ(0, gx().GxPopDestroy(pop));
  }
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  EXPECT_EQ(std::filesystem::file_size(others), 0u);
  EXPECT_EQ(std::filesystem::file_size(others + ".Records"), 0u);
  EXPECT_TRUE(std::filesystem::is_symlink(linked));
}

// Room for 12 records: the slots of results that were not new bests are reused. Room for 3: only the most
// recent new bests stay.
TEST_F(RunLogTest, ABoundedLogRecyclesAndKeepsTheLatestBests) {
  std::string log = logPath("bounded.log");
  {
    initialised();
    GxPopulationHandle probe = loggedPopulation(log);
    gx().GxPopDestroy(probe);
  }
  const auto header = std::filesystem::file_size(log);
  const int recordBytes = 32 + 8 * 8 + 8;
  for (int kept : {12, 3}) {
    SCOPED_TRACE(kept);
    env_.write("Genivo Defaults", "MaxLogFileSize", std::to_string(header + kept * (recordBytes + 8)));
    gx().GxFree();
    api_.reset();
    initialised();
    GxPopulationHandle pop = loggedPopulation(log);
    for (int trial = 0; trial < 300; ++trial) loggedStep(pop, trial);

    EXPECT_EQ(uintmax_t(kept) * recordBytes, std::filesystem::file_size(log + ".Records"));
    double logged = 0, bests = 0;
    ASSERT_EQ(0, gx().GxLogGetRecordCounts(log.c_str(), &logged, &bests));
    EXPECT_EQ(300, logged);
    ASSERT_GT(bests, 3) << "the run must find more new bests than the small log holds";
    double best = 0;
    ASSERT_EQ(0, gx().GxOrgGetResult(pop, GX_ORG_BEST, &best, nullptr, nullptr, nullptr));
    double sequence = -1, objective = 0;
    ASSERT_EQ(0, gx().GxLogGetRecord(log.c_str(), bests - 1, 1, nullptr, nullptr, &objective, &sequence, nullptr,
                                     nullptr, nullptr));
    EXPECT_EQ(best, objective) << "the latest new best is kept";
    int found = 0;
    for (int record = 0; record < 300; ++record)
      found += gx().GxLogGetRecord(log.c_str(), record, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr) == 0;
    EXPECT_EQ(kept, found) << "every stored record is found by its sequence number, and no other";
    int16_t first =
        gx().GxLogGetRecord(log.c_str(), 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(kept == 3 ? GX_ERR_LOG_NO_RECORD : 0, first) << "the first new best stays while room is left for it";
    gx().GxPopDestroy(pop);
  }
}

// A bound below the first record leaves no slot to recycle: results are only counted.
TEST_F(RunLogTest, ALogBoundedBelowItsFirstRecordOnlyCounts) {
  env_.write("Genivo Defaults", "MaxLogFileSize", "10");
  initialised();
  std::string log = logPath("tiny.log");
  GxPopulationHandle pop = loggedPopulation(log);
  for (int trial = 0; trial < 20; ++trial) loggedStep(pop, trial);
  double logged = 0, newBests = 0;
  ASSERT_EQ(0, gx().GxLogGetRecordCounts(log.c_str(), &logged, &newBests));
  EXPECT_EQ(20, logged);
  EXPECT_GE(newBests, 1);
  EXPECT_EQ(0u, std::filesystem::file_size(log + ".Records"));
  // The header's slots (at byte 24) and slots holding a new best (at byte 28): none of either.
  int32_t slots[2] = {-1, -1};
  std::ifstream header(log, std::ios::binary);
  header.seekg(24);
  header.read(reinterpret_cast<char*>(slots), sizeof slots);
  ASSERT_TRUE(header);
  EXPECT_EQ(slots[0], 0);
  EXPECT_EQ(slots[1], 0);
  EXPECT_EQ(GX_ERR_LOG_NO_RECORD,
            gx().GxLogGetRecord(log.c_str(), 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Readers need no population, and one log's sorted index never answers for another log or for an older
// state of the same one.
TEST_F(RunLogTest, SortedIndexesBelongToTheirLogAsItStands) {
  initialised();
  std::string few = logPath("few.log");
  std::string many = logPath("many.log");
  GxPopulationHandle a = loggedPopulation(few);
  GxPopulationHandle b = loggedPopulation(many);
  for (int trial = 0; trial < 3; ++trial) loggedStep(a, trial);
  for (int trial = 0; trial < 60; ++trial) loggedStep(b, trial);
  double fewBests = 0, manyBests = 0;
  gx().GxLogGetRecordCounts(few.c_str(), nullptr, &fewBests);
  gx().GxLogGetRecordCounts(many.c_str(), nullptr, &manyBests);
  ASSERT_GT(manyBests, fewBests);
  auto bestSequence = [&](const std::string& log, double n) {
    double sequence = -1;
    int16_t code =
        gx().GxLogGetRecord(log.c_str(), n, 1, nullptr, nullptr, nullptr, &sequence, nullptr, nullptr, nullptr);
    return code == 0 ? sequence : code;
  };
  EXPECT_GE(bestSequence(few, fewBests - 1), 0);
  EXPECT_GE(bestSequence(many, manyBests - 1), 0) << "not served from the other log's index";
  EXPECT_EQ(GX_ERR_LOG_NO_RECORD, bestSequence(few, manyBests - 1));

  double before = fewBests;
  for (int trial = 3; trial < 80 && fewBests == before; ++trial) {
    loggedStep(a, trial);
    gx().GxLogGetRecordCounts(few.c_str(), nullptr, &fewBests);
  }
  ASSERT_GT(fewBests, before);
  EXPECT_GE(bestSequence(few, fewBests - 1), 0) << "a write drops the old index";
}

TEST_F(RunLogTest, TheTraceFileIsTheUsersOwnAndNeverFollowsALink) {
  initialised(0, GX_DEBUG_TRACE);
  std::filesystem::path trace = env_.tempDirectory() / ("GXLIB-" + std::to_string(::geteuid()) + ".LOG");
  std::filesystem::path victim = env_.tempDirectory() / "victim.txt";
  std::ofstream(victim) << "keep";
  std::filesystem::create_symlink(victim, trace);
  GxPopulationHandle pop = budgetPopulation(3);
  step(pop);
  std::ifstream kept(victim);
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ("keep", text);

  std::filesystem::remove(trace);
  step(pop);
  ASSERT_TRUE(std::filesystem::is_regular_file(trace));
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(trace).permissions());
  std::ifstream file(trace);
  std::string lines((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(std::string::npos, lines.find("needToBacktrack:F"));
}

}  // namespace
}  // namespace gx::testing
