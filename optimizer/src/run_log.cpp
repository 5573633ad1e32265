/*
 * Stores a population's results in an index file and a records file, and reads them back by result
 * number. CreateRunLog lays out an empty log whose header fixes the record size; WriteRunLogRecord
 * then reopens both files for each result, places an index entry and a record, and writes the
 * header last. The log's state therefore lives in the header on disk, not in memory between calls.
 * The GxLog functions find a log by file name and need no population. Both sides share a cache of
 * sorted indexes, which the writing side drops for the file it touches.
 */
#include "run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gxlib/gxlib32.h>
#include <vexa/win/regular_file.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "own_file.h"
#include "population.h"
#include "results.h"
#include "run_log_format.h"
#include "text.h"

namespace gx {
namespace {

// Upper bound on the entries NextOtherEntry reads at once, so that finding a reusable entry nearby
// does not cost reading the whole index.
constexpr int kIndexBatch = 100;

// A file descriptor closed with its scope.
class File {
 public:
  // An empty File holds -1: ok() is false and the destructor skips it. The GxLog functions use one
  // to stand for a null name.
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  // The source is left with -1, so that the descriptor is closed once, by the new owner.
  File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Deleted so that an open descriptor cannot be overwritten without being closed; this rules out
  // copy assignment as well.
  File& operator=(File&&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Reads at an absolute offset, so no file position is shared between calls. A short read, such
  // as one that meets the end of the file, counts as a failure.
  bool readAt(void* bytes, std::size_t count, off_t offset) const {
    return ::pread(fd_, bytes, count, offset) == static_cast<ssize_t>(count);
  }
  bool writeAt(const void* bytes, std::size_t count, off_t offset) const {
    return ::pwrite(fd_, bytes, count, offset) == static_cast<ssize_t>(count);
  }
  // The -1 of a failed fstat lies below every index offset, so ReadIndex's length check refuses
  // the file then too.
  off_t length() const {
    struct stat status;
    return ::fstat(fd_, &status) == 0 ? status.st_size : -1;
  }

 private:
  int fd_ = -1;
};

// A log file given by name, read only when it is a regular file.
File OpenFile(const std::string& path) {
  return File(vexa::win::openRegularFile(path, std::numeric_limits<std::uintmax_t>::max()));
}
std::string RecordsPath(const std::string& header) { return header + ".Records"; }

// A header that no log could have (counts below 0 or not numbers, sizes that disagree) is not read.
std::optional<LogHeader> ReadHeader(const File& file) {
  uint8_t bytes[kLogHeaderBytes];
  // A File that is not open is refused here, so callers may pass one without testing it first.
  if (!file.ok() || !file.readAt(bytes, sizeof bytes, 0)) return std::nullopt;
  LogHeader header = DecodeHeader(bytes);
  if (!Plausible(header)) return std::nullopt;
  return header;
}

// Rewrites all 64 bytes, so a caller that updates a log must start from the header it has just
// read, or fields it does not handle, such as status, would be lost.
bool WriteHeader(const File& file, const LogHeader& header) {
  auto bytes = EncodeHeader(header);
  return file.writeAt(bytes.data(), bytes.size(), 0);
}

off_t EntryOffset(const LogHeader& header, int32_t position) {
  // The widening to off_t comes before the multiplication: at 300 million entries the product is
  // 2.4 billion, more than a 32-bit int holds.
  return header.indexOffset + off_t{kLogIndexEntryBytes} * position;
}

std::optional<LogIndexEntry> ReadEntry(const File& file, const LogHeader& header, int32_t position) {
  uint8_t bytes[kLogIndexEntryBytes];
  if (!file.readAt(bytes, sizeof bytes, EntryOffset(header, position))) return std::nullopt;
  return DecodeEntry(bytes);
}

// The whole index; nullopt when the file is too short to hold the slots its header counts (checked before the
// index is allocated, so that a damaged count cannot ask for gigabytes).
std::optional<std::vector<LogIndexEntry>> ReadIndex(const File& file, const LogHeader& header) {
  // With indexOffset 100 and 3 slots, the file must hold at least 100 + 3 * 8 = 124 bytes.
  if (header.slots < 0 || EntryOffset(header, header.slots) > file.length()) return std::nullopt;
  std::vector<uint8_t> bytes(std::size_t(header.slots) * kLogIndexEntryBytes);
  if (!file.readAt(bytes.data(), bytes.size(), header.indexOffset)) return std::nullopt;
  std::vector<LogIndexEntry> entries(std::size_t(header.slots));
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = DecodeEntry(bytes.data() + i * kLogIndexEntryBytes);
  return entries;
}

// ---- the sorted index, cached per process for one log file as it stands ----

// A log is named by its file and by how many results it holds, so that a write by any process, or another
// file under the same name, never serves an old index.
using CacheKey = std::tuple<dev_t, ino_t, double, int16_t, int16_t>;  // file, results logged, phase, selection

std::map<CacheKey, std::vector<LogIndexEntry>>& SortedIndexCache() {
  // Allocated once and never deleted, so it is not destroyed at process exit. The map has no lock
  // of its own; GxLogGetRecord takes LibraryLock before it gets here.
  static auto* cache = new std::map<CacheKey, std::vector<LogIndexEntry>>;
  return *cache;
}

std::optional<CacheKey> KeyOf(const File& file, const LogHeader& header, int16_t selection) {
  struct stat status;
  if (::fstat(file.fd(), &status) != 0) return std::nullopt;
  return CacheKey{status.st_dev, status.st_ino, header.resultsLogged, header.phase, selection};
}

// Forgets all cached selections of this file, whatever count they were made at. A write alters
// index entries before the header's result count moves, so until then the key alone would still
// match the old entries.
void DropSortedIndex(const File& file) {
  struct stat status;
  if (::fstat(file.fd(), &status) != 0) return;
  std::erase_if(SortedIndexCache(), [&](const auto& item) {
    return std::get<0>(item.first) == status.st_dev && std::get<1>(item.first) == status.st_ino;
  });
}

// Selection 1: the new bests; 3: every entry; both in sequence order.
std::optional<std::vector<LogIndexEntry>> SortedIndex(const File& file, const LogHeader& header, int16_t selection) {
  std::optional<CacheKey> key = KeyOf(file, header, selection);
  if (!key) return std::nullopt;
  auto& cache = SortedIndexCache();
  // Returns a copy, so the caller's entries outlive a later DropSortedIndex; CompactToNewBests
  // relies on that.
  if (auto found = cache.find(*key); found != cache.end()) return found->second;
  std::optional<std::vector<LogIndexEntry>> entries = ReadIndex(file, header);
  if (!entries) return std::nullopt;
  // Filtering leaves a list where a position is a rank among the stored new bests, which
  // SlotOfRecord uses to look up by rank.
  if (selection == 1) std::erase_if(*entries, [](const LogIndexEntry& entry) { return !entry.newBest(); });
  std::stable_sort(entries->begin(), entries->end(),
                   [](const LogIndexEntry& a, const LogIndexEntry& b) { return a.sequence < b.sequence; });
  // A full cache is emptied rather than trimmed; the cost is one more read and sort per log still
  // in use.
  if (cache.size() >= 8) cache.clear();
  cache[*key] = *entries;
  return entries;
}

// ---- writing ----

void PutName(std::vector<uint8_t>& block, const char* name) {
  std::string_view text = name ? name : "";
  if (text.size() > kLogNameLimit) text = text.substr(0, kLogNameLimit);
  int16_t length = static_cast<int16_t>(text.size());
  block.insert(block.end(), reinterpret_cast<uint8_t*>(&length), reinterpret_cast<uint8_t*>(&length) + 2);
  block.insert(block.end(), text.begin(), text.end());
}

// Callers name T explicitly, since its size is the width on disk and NameReader must read the same
// type back.
template <typename T>
void PutValue(std::vector<uint8_t>& block, T value) {
  block.insert(block.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + sizeof value);
}

// Lays out each constraint as name and 16-bit parameter, then each chromosome as name, 32-bit gene
// count and gene names. There are no offsets or tags, so LogName must read in exactly this order.
std::vector<uint8_t> NameBlock(const Population& pop) {
  std::vector<uint8_t> block;
  for (int32_t i = 0; i < pop.constraintCount(); ++i) {
    PutName(block, TextOf(pop.constraints[i].name));
    PutValue<int16_t>(block, pop.constraints[i].parameter);
  }
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    const ChromosomeRecord& chromosome = pop.chromosome(c);
    PutName(block, TextOf(chromosome.name));
    PutValue<int32_t>(block, chromosome.geneCount);
    const GxHeapHandle* names = Lock<const GxHeapHandle>(chromosome.geneNames);
    // Without a name list each gene still gets an empty name, because LogName counts genes by the
    // names it reads.
    for (int32_t g = 0; g < chromosome.geneCount; ++g) PutName(block, names ? TextOf(names[g]) : "");
  }
  return block;
}

// Builds one record of header.recordSize bytes, zero-filled first, so that whatever is not
// supplied reads back as 0. The layout follows the header of the log file, not the population,
// because readers compute offsets from that header.
std::vector<uint8_t> BuildRecord(const Population& pop, const LogHeader& header, const void* extra, bool newBest) {
  std::vector<uint8_t> record(std::size_t(header.recordSize), 0);
  const OrganismSlot& eval = pop.extra(kEvalSlot);
  uint8_t* b = record.data();
  Put<double>(b, 0, eval.result.value);
  Put<double>(b, 8, ObjectiveOf(pop, eval.result));
  // The count before this result is added, so the first record carries 0. The index entry gets the
  // same number.
  Put<double>(b, 16, header.resultsLogged);
  // Runs before timerValue is read, so that the record takes the value this call leaves there.
  UpdateTimer(*pop.record);
  Put<uint32_t>(b, 24, pop.record->timerValue);
  b[28] = newBest ? 1 : 0;
  std::size_t offset = kLogRecordHeadBytes;
  const double* constraintValues = Lock<const double>(eval.result.constraintValues);
  int32_t stored = constraintValues ? StoredConstraintCount(eval.result) : 0;
  // Fills every constraint place the header counts, with 0.0 where the result has fewer values, so
  // that the genes start at a fixed offset. A plausible header guarantees that these places fit
  // the record.
  for (int32_t i = 0; i < header.constraints; ++i, offset += 8)
    Put<double>(b, offset, i < stored ? constraintValues[i] : 0.0);
  int32_t eval_slot = pop.n() + kEvalSlot;
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    const double* genes = pop.genes(eval_slot, c);
    int32_t count = pop.chromosome(c).geneCount;
    // Genes that would run past the record are left as zeros; the offset still advances, so later
    // chromosomes keep their places.
    if (genes && offset + 8 * std::size_t(count) <= record.size())
      std::memcpy(b + offset, genes, 8 * std::size_t(count));
    offset += 8 * std::size_t(count);
  }
  // The caller's buffer must hold at least header.extraSize bytes.
  if (extra && offset + header.extraSize <= record.size())
    std::memcpy(b + offset, extra, std::size_t(header.extraSize));
  return record;
}

// Position is the place in the index and entry.slot() the place in the records file; after
// compaction the two may differ. False can mean that the entry was written but the record was not.
bool WriteEntryAndRecord(const File& index, const File& records, const LogHeader& header, int32_t position,
                         const LogIndexEntry& entry, const std::vector<uint8_t>& record) {
  auto bytes = EncodeEntry(entry);
  DropSortedIndex(index);
  return index.writeAt(bytes.data(), bytes.size(), EntryOffset(header, position)) &&
         records.writeAt(record.data(), record.size(), off_t{entry.slot()} * header.recordSize);
}

// Recycling, phase 1: the first entry from the ring position on that holds no new best.
std::optional<int32_t> NextOtherEntry(const File& file, const LogHeader& header) {
  // A plausible header may hold a ring beyond the index, so it is wrapped first. The caller makes
  // sure that slots is above 0, or this would divide by zero.
  int32_t position = header.ring % header.slots;
  for (int32_t looked = 0; looked < header.slots;) {
    // A batch stops at the end of the index and at the entries still unseen. With 250 slots and
    // ring 180 the batches are 70, then 100 from position 0, then 80 from position 100, so each
    // entry is looked at once.
    int32_t batch = std::min({kIndexBatch, header.slots - position, header.slots - looked});
    std::vector<uint8_t> bytes(std::size_t(batch) * kLogIndexEntryBytes);
    if (!file.readAt(bytes.data(), bytes.size(), EntryOffset(header, position))) return std::nullopt;
    for (int32_t i = 0; i < batch; ++i)
      if (!DecodeEntry(bytes.data() + std::size_t(i) * kLogIndexEntryBytes).newBest()) return position + i;
    looked += batch;
    position = (position + batch) % header.slots;
  }
  return std::nullopt;
}

// Recycling, phase 1 with only new bests stored: the index is rewritten in sequence order.
bool CompactToNewBests(const File& file, LogHeader& header) {
  // Recycling can leave the index out of sequence order. Sorted, with ring at 0, the oldest new
  // best is replaced first: sequences 0, 9, 4 become 0, 4, 9. Records stay where they are, since
  // each entry carries its slot.
  std::optional<std::vector<LogIndexEntry>> entries = SortedIndex(file, header, 1);
  if (!entries) return false;
  std::vector<uint8_t> bytes;
  for (const LogIndexEntry& entry : *entries) {
    auto encoded = EncodeEntry(entry);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  DropSortedIndex(file);
  if (!bytes.empty() && !file.writeAt(bytes.data(), bytes.size(), header.indexOffset)) return false;
  header.phase = kNewBestsOnly;
  header.ring = 0;
  return true;
}

}  // namespace

int16_t CreateRunLog(const Population& pop) {
  std::string name = TextOf(pop.record->logFileName);
  File index(OpenOwnFile(name, O_WRONLY, OwnFile::Fresh));
  File records(OpenOwnFile(RecordsPath(name), O_WRONLY, OwnFile::Fresh));
  // A log that cannot be opened is not an error: the run goes on without one.
  if (!index.ok() || !records.ok()) return 0;
  LogHeader header;
  header.chromosomes = pop.chromosomeCount();
  header.genes = static_cast<int32_t>(pop.genesPerOrganism());
  header.constraints = pop.constraintCount();
  header.extraSize = pop.record->extraLogDataSize;
  std::vector<uint8_t> names = NameBlock(pop);
  // Computed in 64 bits and checked against INT32_MAX before it is stored in the header. With 2
  // constraints, 5 genes and 10 extra bytes a record takes 32 + 8 * 7 + 10 = 98 bytes.
  int64_t recordSize = kLogRecordHeadBytes + 8 * (int64_t{header.constraints} + header.genes) + header.extraSize;
  int64_t indexOffset = kLogHeaderBytes + static_cast<int64_t>(names.size());
  // This first header still has indexOffset and recordSize 0, which Plausible refuses. A log
  // broken off before the second header write is therefore not taken for a usable one.
  bool written = recordSize <= INT32_MAX && indexOffset <= INT32_MAX && WriteHeader(index, header) &&
                 index.writeAt(names.data(), names.size(), kLogHeaderBytes);
  if (written) {
    header.indexOffset = static_cast<int32_t>(indexOffset);
    header.recordSize = static_cast<int32_t>(recordSize);
    written = WriteHeader(index, header);
  }
  // Recreating a log can keep its inode, so results cached for the earlier contents must go.
  DropSortedIndex(index);
  if (written) return 0;
  ::unlink(name.c_str());
  ::unlink(RecordsPath(name).c_str());
  return GX_ERR_LOG_NOT_MADE;
}

// Works in three phases: append while the size bound allows, then overwrite results that were not
// new bests, then overwrite the oldest new best. A log that cannot be opened or has no plausible
// header is passed over with 0.
int16_t WriteRunLogRecord(const Population& pop, const void* extra, bool newBest) {
  std::string name = TextOf(pop.record->logFileName);
  File index(OpenOwnFile(name, O_RDWR, OwnFile::Existing));
  File records(OpenOwnFile(RecordsPath(name), O_RDWR, OwnFile::Existing));
  std::optional<LogHeader> read = index.ok() && records.ok() ? ReadHeader(index) : std::nullopt;
  if (!read || !Plausible(*read)) return 0;
  LogHeader header = *read;
  std::vector<uint8_t> record = BuildRecord(pop, header, extra, newBest);
  auto entryFor = [&](int32_t slot) {
    return LogIndexEntry{static_cast<int32_t>(header.resultsLogged),
                         static_cast<uint32_t>(slot) | (newBest ? kNewBestBit : 0)};
  };

  bool stored = false;  // the record took a slot
  if (header.phase == kGrowing) {
    off_t indexLength = index.length();
    off_t recordsLength = records.length();
    // The size both files would reach together. An index of 124 bytes and records of 294, with a
    // record of 98 and an entry of 8, make 524, so a bound of 523 ends the growth.
    int64_t total = int64_t{indexLength} + recordsLength + header.recordSize + kLogIndexEntryBytes;
    const bool grown = total <= Process().defaults.maxLogFileSize &&
                       WriteEntryAndRecord(index, records, header, header.slots, entryFor(header.slots), record);
    stored = grown;
    if (!grown) {
      // Removes what a failed append may have left. The single | makes both cuts run whatever the
      // first returns. The phase then changes, and the block below finds a place for this same
      // result.
      [[maybe_unused]] int cut = ::ftruncate(index.fd(), indexLength) | ::ftruncate(records.fd(), recordsLength);
      header.phase = kReusingOthers;
      header.ring = 0;
    }
  }
  // A log bounded below its first record has no slot to recycle: its results are only counted.
  if (header.phase != kGrowing && header.slots > 0) {
    // Once every slot holds a new best there is nothing else to reuse, so the index is compacted
    // first. If that fails, the call ends before the header is written and this result is not
    // counted.
    if (header.phase == kReusingOthers && header.newBestSlots >= header.slots && !CompactToNewBests(index, header))
      return GX_ERR_NOT_ENOUGH_MEMORY;
    if (header.phase == kReusingOthers) {
      if (std::optional<int32_t> position = NextOtherEntry(index, header)) {
        // The old entry is read for its slot: the new record overwrites the old one in place and
        // the files do not grow.
        if (auto entry = ReadEntry(index, header, *position))
          stored = WriteEntryAndRecord(index, records, header, *position, entryFor(entry->slot()), record);
        // The next search starts after this entry, so reuse moves round the index instead of
        // hitting the same place.
        header.ring = (*position + 1) % header.slots;
      }
    } else if (newBest) {
      // In this phase other results are only counted. The new best replaces the entry at ring, the
      // oldest one, and the slot count stays the same.
      if (auto entry = ReadEntry(index, header, header.ring))
        WriteEntryAndRecord(index, records, header, header.ring, entryFor(entry->slot()), record);
      header.ring = (header.ring + 1) % header.slots;
    }
  }
  if (newBest) {
    header.newBestsLogged += 1;
    // Before the last phase a stored new best takes a fresh slot or one that held another result,
    // so the count rises. In the last phase it replaces a new best and the count stands.
    if (stored && header.phase < kNewBestsOnly) header.newBestSlots += 1;
  }
  header.resultsLogged += 1;
  // Still growing here means that the append succeeded, as a failed one has changed the phase
  // above.
  if (header.phase == kGrowing) header.slots += 1;
  // Written last: until then an appended entry lies beyond the counted slots, where readers do not
  // look, and the next append would take the same position.
  WriteHeader(index, header);
  return 0;
}

// ---- reading ----

namespace {

// The header file and the records file of a log opened for reading, with its header.
struct OpenLog {
  File index;
  File records;
  LogHeader header;
};

std::optional<OpenLog> OpenForReading(const char* name) {
  if (!name) return std::nullopt;
  OpenLog log{OpenFile(name), OpenFile(RecordsPath(name)), {}};
  std::optional<LogHeader> header = log.index.ok() && log.records.ok() ? ReadHeader(log.index) : std::nullopt;
  if (!header || !Plausible(*header)) return std::nullopt;
  log.header = *header;
  return log;
}

// Reads from the name block with a sticky failure: every read checks what is left.
class NameReader {
 public:
  NameReader(const File& file, const LogHeader& header) {
    // The block ends at indexOffset or at the end of the file, whichever comes first. When nothing
    // is left, the bytes stay empty and the first read fails.
    off_t end = std::min<off_t>(header.indexOffset, file.length());
    if (end > kLogHeaderBytes) {
      bytes_.resize(std::size_t(end - kLogHeaderBytes));
      failed_ = !file.readAt(bytes_.data(), bytes_.size(), kLogHeaderBytes);
    }
  }
  bool failed() const { return failed_; }
  template <typename T>
  T value() {
    T v{};
    // take() has already moved at_ past the value, so the copy starts sizeof v before it. After a
    // failure the result is zero.
    if (take(sizeof v)) std::memcpy(&v, bytes_.data() + at_ - sizeof v, sizeof v);
    return v;
  }
  std::string text() {
    int16_t length = value<int16_t>();
    // A bad length also sets the failure, so that the reads after it do not go on from a wrong
    // place.
    if (length < 0 || length > kLogNameLimit || !take(std::size_t(length))) {
      failed_ = true;
      return {};
    }
    return std::string(reinterpret_cast<const char*>(bytes_.data() + at_ - length), std::size_t(length));
  }

 private:
  bool take(std::size_t count) {
    // at_ never exceeds the size, so the subtraction cannot wrap, whereas at_ + count could.
    if (failed_ || bytes_.size() - at_ < count) {
      failed_ = true;
      return false;
    }
    at_ += count;
    return true;
  }
  std::vector<uint8_t> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

enum class NameKind { Constraint, Chromosome, Gene };

// The name of the n-th constraint, chromosome or gene (counted over the organism): its length copied,
// 0 when the log cannot be opened or there is no such name, -49 when the name block ends early.
int16_t LogName(const char* name, NameKind kind, int32_t number, char* buffer, int16_t size, int16_t* parameter) {
  std::optional<OpenLog> log = OpenForReading(name);
  // Turns the caller's number into one counted from 0, in 64 bits so that the subtraction cannot
  // overflow.
  int64_t wanted = int64_t{number} - Process().baseIndex;
  if (!log || wanted < 0) return 0;
  NameReader reader(log->index, log->header);
  // Names vary in length, so all entries before the wanted one have to be read, whichever kind is
  // asked for.
  for (int32_t i = 0; i < log->header.constraints; ++i) {
    std::string text = reader.text();
    int16_t word = reader.value<int16_t>();
    if (reader.failed()) return GX_ERR_LOG_NOT_READ;
    if (kind == NameKind::Constraint && i == wanted) {
      if (parameter) *parameter = word;
      return CopyText(text, buffer, size);
    }
  }
  int64_t gene = 0;
  for (int32_t c = 0; c < log->header.chromosomes; ++c) {
    std::string text = reader.text();
    int32_t genes = reader.value<int32_t>();
    if (reader.failed() || genes < 0) return GX_ERR_LOG_NOT_READ;
    if (kind == NameKind::Chromosome && c == wanted) return CopyText(text, buffer, size);
    // gene runs on across chromosomes: with 3 and 4 genes, number 5 counted from 0 is the third
    // gene of the second chromosome. A damaged gene count ends at the first failed read.
    for (int32_t g = 0; g < genes; ++g, ++gene) {
      std::string geneName = reader.text();
      if (reader.failed()) return GX_ERR_LOG_NOT_READ;
      if (kind == NameKind::Gene && gene == wanted) return CopyText(geneName, buffer, size);
    }
  }
  return 0;
}

// Turns a record number counted from 0 into a slot. Selection 0 goes by sequence number over all
// stored results, 1 by rank among the new bests logged, and other values by sequence number among
// the new bests.
std::optional<int32_t> SlotOfRecord(const OpenLog& log, double record, int16_t selection) {
  const LogHeader& header = log.header;
  // While the log grows, sequence number, index position and slot are the same, so no index has to
  // be read.
  if (header.phase == kGrowing && selection == 0 && record >= 0 && record < header.slots)
    return static_cast<int32_t>(record);
  std::optional<std::vector<LogIndexEntry>> entries = SortedIndex(log.index, header, selection != 0 ? 1 : 3);
  if (!entries) return std::nullopt;
  if (selection == 1) {
    // Ranks count all new bests ever logged, but only the latest are still stored. With 12 logged
    // and 5 stored, rank 9 gives 9 - 7 = 2, the third oldest stored.
    double d = record - (header.newBestsLogged - header.newBestSlots);
    if (d >= 0 && d < static_cast<double>(entries->size())) return (*entries)[std::size_t(d)].slot();
  }
  // Written as a negated range so that not-a-number is refused too; the cast below needs a value
  // that fits.
  if (!(record >= INT32_MIN && record <= INT32_MAX)) return std::nullopt;
  int32_t sequence = static_cast<int32_t>(std::trunc(record));
  auto found = std::lower_bound(entries->begin(), entries->end(), sequence,
                                [](const LogIndexEntry& entry, int32_t wanted) { return entry.sequence < wanted; });
  // A sequence number whose slot has been recycled is no longer in the index and ends here.
  if (found == entries->end() || found->sequence != sequence) return std::nullopt;
  return found->slot();
}

}  // namespace

}  // namespace gx

using namespace gx;

GX_API int16_t GxPopSetLogFileName(GxPopulationHandle pop, const char* name) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    GxMemFree(p.record->logFileName);
    // Stored before CreateRunLog, which takes the name from the record; setting a name therefore
    // starts fresh files at once.
    p.record->logFileName = NewText(name ? name : "");
    return CreateRunLog(p);
  });
}

GX_API int16_t GxPopGetLogFileName(GxPopulationHandle pop, char* buffer, int16_t size) {
  return WithPopulation<int16_t>(pop, [&](Population& p) -> int16_t {
    if (!p.record->logFileName) return 0;
    return CopyText(TextOf(p.record->logFileName), buffer, size);
  });
}

GX_API int16_t GxPopSetExtraLogDataSize(GxPopulationHandle pop, int32_t size) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    // Negative sizes become 0. CreateRunLog copies the size into the header and BuildRecord goes
    // by the header, so a change reaches the log when it is next created.
    p.record->extraLogDataSize = std::max(0, size);
    return 0;
  });
}

GX_API int16_t GxPopGetExtraLogDataSize(GxPopulationHandle pop) {
  return WithPopulation<int16_t>(pop, [](Population& p) { return p.record->extraLogDataSize; });
}

GX_API int16_t GxLogSetStatus(const char* name, int16_t status) {
  LibraryLock lock;
  File file = name ? File(OpenOwnFile(name, O_RDWR, OwnFile::Existing)) : File();
  // A null name or a file that does not open answers 0; a file without a plausible header is an
  // error.
  if (!file.ok()) return 0;
  std::optional<LogHeader> header = ReadHeader(file);
  if (!header) return GX_ERR_LOG_NOT_READ;
  header->status = status;
  WriteHeader(file, *header);
  return 0;
}

GX_API int16_t GxLogGetStatus(const char* name) {
  LibraryLock lock;
  File file = name ? OpenFile(name) : File();
  std::optional<LogHeader> header = ReadHeader(file);
  // Status and error code share the return value.
  return header ? header->status : static_cast<int16_t>(GX_ERR_LOG_NOT_READ);
}

GX_API int16_t GxLogGetRecordCounts(const char* name, double* resultsLogged, double* newBestsLogged) {
  LibraryLock lock;
  File file = name ? OpenFile(name) : File();
  std::optional<LogHeader> header = ReadHeader(file);
  if (!header) return GX_ERR_LOG_NOT_READ;
  if (resultsLogged) *resultsLogged = header->resultsLogged;
  if (newBestsLogged) *newBestsLogged = header->newBestsLogged;
  return 0;
}

// Gives the sizes a caller needs for the buffers of GxLogGetRecord. Null outputs are skipped.
GX_API int16_t GxLogGetHeaderData(const char* name, int32_t* chromosomes, int32_t* genesPerOrganism,
                                  int32_t* constraints, int32_t* extraSize) {
  LibraryLock lock;
  File file = name ? OpenFile(name) : File();
  std::optional<LogHeader> header = ReadHeader(file);
  if (!header) return GX_ERR_LOG_NOT_READ;
  if (chromosomes) *chromosomes = header->chromosomes;
  if (genesPerOrganism) *genesPerOrganism = header->genes;
  if (constraints) *constraints = header->constraints;
  if (extraSize) *extraSize = header->extraSize;
  return 0;
}

GX_API int16_t GxLogGetConstraintInfo(const char* name, int32_t constraint, char* buffer, int16_t size,
                                      int16_t* parameter) {
  LibraryLock lock;
  return LogName(name, NameKind::Constraint, constraint, buffer, size, parameter);
}

GX_API int16_t GxLogGetChromosomeName(const char* name, int32_t chromosome, char* buffer, int16_t size) {
  LibraryLock lock;
  return LogName(name, NameKind::Chromosome, chromosome, buffer, size, nullptr);
}

GX_API int16_t GxLogGetGeneName(const char* name, int32_t gene, char* buffer, int16_t size) {
  LibraryLock lock;
  return LogName(name, NameKind::Gene, gene, buffer, size, nullptr);
}

// Copies the parts of one record to the outputs that are not null. The arrays must have room for
// the header's constraints, genes and extra bytes, as no sizes are passed in.
GX_API int16_t GxLogGetRecord(const char* name, double record, int16_t selection, uint32_t* timer,
                              double* valueWithoutPenalties, double* objective, double* sequence,
                              double* constraintValues, double* genes, void* extraData) {
  LibraryLock lock;
  std::optional<OpenLog> log = OpenForReading(name);
  if (!log) return GX_ERR_LOG_NOT_READ;
  const LogHeader& header = log->header;
  std::optional<int32_t> slot = SlotOfRecord(*log, record - Process().baseIndex, selection);
  if (!slot || *slot < 0 || *slot >= header.slots) return GX_ERR_LOG_NO_RECORD;
  // Checked before the buffer is allocated, so that a damaged record size cannot ask for more than
  // the file holds.
  if ((off_t{*slot} + 1) * header.recordSize > log->records.length()) return GX_ERR_LOG_NOT_READ;
  std::vector<uint8_t> bytes(std::size_t(header.recordSize));
  if (!log->records.readAt(bytes.data(), bytes.size(), off_t{*slot} * header.recordSize)) return GX_ERR_LOG_NOT_READ;
  const uint8_t* b = bytes.data();
  if (timer) *timer = Get<uint32_t>(b, 24);
  if (valueWithoutPenalties) *valueWithoutPenalties = Get<double>(b, 0);
  if (objective) *objective = Get<double>(b, 8);
  // Stored from 0 but handed out from baseIndex, the way the record argument is counted.
  if (sequence) *sequence = Get<double>(b, 16) + Process().baseIndex;
  // The offsets below mirror BuildRecord. They stay inside the buffer because Plausible has
  // matched recordSize to the same sum.
  std::size_t offset = kLogRecordHeadBytes;
  if (constraintValues) std::memcpy(constraintValues, b + offset, 8 * std::size_t(header.constraints));
  offset += 8 * std::size_t(header.constraints);
  if (genes) std::memcpy(genes, b + offset, 8 * std::size_t(header.genes));
  offset += 8 * std::size_t(header.genes);
  if (extraData) std::memcpy(extraData, b + offset, std::size_t(header.extraSize));
  return 0;
}
