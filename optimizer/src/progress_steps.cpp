/*
 * Keeps a population's progress history as fixed-size records packed into pages, with a handle
 * table listing the pages from oldest to newest. AddProgressStep fixes the record size at the
 * first step, gets space from PageWithRoom and writes there. When no page can be added, the oldest
 * one is emptied and reused. Counting and lookup rely on all pages but the last being full.
 */
#include "progress_steps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <vexa/win/message_box.h>

#include "dispatch.h"
#include "population.h"
#include "results.h"

namespace gx {
namespace {

// A page begins with a 16-bit count of its records, which follow from byte 2.
uint16_t& PageCount(uint8_t* page) { return *reinterpret_cast<uint16_t*>(page); }

int32_t RecordsPerPage(const ProgressStepStore& store) {
  return store.recordSize ? (kProgressPageBytes - 2) / store.recordSize : 0;
}

uint8_t* Page(const ProgressStepStore& store, int32_t index) {
  const GxHeapHandle* table = Lock<const GxHeapHandle>(store.pageTable);
  return table ? Lock<uint8_t>(table[index]) : nullptr;
}

// The last page with room for one more step, or null when none can be had.
uint8_t* PageWithRoom(const Population& pop) {
  ProgressStepStore& store = pop.record->progress;
  auto* table = Lock<GxHeapHandle>(store.pageTable);
  if (!table) return nullptr;
  uint8_t* last = store.pagesUsed > 0 ? Page(store, store.pagesUsed - 1) : nullptr;
  if (last && PageCount(last) < RecordsPerPage(store)) return last;
  // If the page limit is reached or the allocation fails, control falls through to reusing the
  // oldest page.
  if (store.pagesUsed < store.maxPages) {
    GxHeapHandle fresh = GxMemAlloc(kPlainBlock, kProgressPageBytes);
    if (uint8_t* page = Lock<uint8_t>(fresh)) {
      PageCount(page) = 0;
      table[store.pagesUsed++] = fresh;
      return page;
    }
  }
  if (store.pagesUsed == 0) return nullptr;
  if (store.overwriteWarningPending && DebugFlag(4)) {
    // The timer stands still while the message box waits, so the user's delay is not counted.
    SetTimerState(*pop.record, 0);
    char text[128];
    std::snprintf(text, sizeof text, "Out of memory with %d progress steps.\nStarting to overwrite progress steps.",
                  ProgressStepCount(store));
    vexa::win::messageBox(text, "Genivo Warning", vexa::win::MB_ICONINFORMATION);
    SetTimerState(*pop.record, 1);
    store.overwriteWarningPending = 0;
  }
  // Pages A, B, C become B, C, A with A emptied. A whole page of old steps is dropped at once, and
  // the step indexes shift down.
  GxHeapHandle oldest = table[0];
  std::memmove(table, table + 1, sizeof(GxHeapHandle) * (store.pagesUsed - 1));
  table[store.pagesUsed - 1] = oldest;
  uint8_t* page = Lock<uint8_t>(oldest);
  if (page) PageCount(page) = 0;
  return page;
}

}  // namespace

// Resets the store without freeing anything, so it must not hold pages yet.
bool InitProgressSteps(ProgressStepStore& store) {
  store = {};
  store.maxPages = kMaxProgressPages;
  store.pageSize = kProgressPageBytes;
  store.overwriteWarningPending = 1;
  store.pageTable = GxMemAlloc(kZeroFilledBlock, kMaxProgressPages * sizeof(GxHeapHandle));
  return store.pageTable != 0;
}

void FreeProgressSteps(ProgressStepStore& store) {
  if (const GxHeapHandle* table = Lock<const GxHeapHandle>(store.pageTable))
    for (int32_t page = 0; page < store.pagesUsed; ++page) GxMemFree(table[page]);
  GxMemFree(store.pageTable);
  store.pageTable = 0;
  store.pagesUsed = 0;
}

void AddProgressStep(const Population& pop) {
  ProgressStepStore& store = pop.record->progress;
  int32_t operators = OperatorCount();
  if (store.recordSize == 0) {
    int64_t size = sizeof(ProgressStepRecord) + int64_t{pop.chromosomeCount()} * operators;
    if (size > kProgressPageBytes - 2) return;  // a step that no page can hold is not kept
    store.recordSize = static_cast<uint16_t>(size);
  }
  uint8_t* page = PageWithRoom(pop);
  if (!page) return;
  uint8_t* place = page + 2 + std::size_t{PageCount(page)} * store.recordSize;
  ProgressStepRecord head{};
  head.trial = pop.record->validTrialCount;
  UpdateTimer(*pop.record);
  head.timer = pop.record->timerValue;
  const OrganismSlot& best = pop.extra(kBestSlot);
  head.best = ObjectiveOf(pop, best.result);
  head.average = AverageResult(pop);
  std::memcpy(place, &head, sizeof head);
  uint8_t* inUse = place + sizeof head;
  // The record size stays fixed even if the operator count changes. With 4 chromosomes and 3
  // operators the flags take 12 bytes; at 5 operators only 12 / 5 = 2 chromosomes are written, so
  // the next record is not overrun.
  int32_t stored = (store.recordSize - static_cast<int32_t>(sizeof head)) / std::max(operators, 1);
  for (int32_t c = 0; c < pop.chromosomeCount() && c < stored; ++c)
    for (int32_t op = 0; op < operators; ++op) *inUse++ = pop.chromosome(c).operatorsInUse[op] ? 1 : 0;
  // Counted only once the record is written.
  ++PageCount(page);
}

int32_t ProgressStepCount(const ProgressStepStore& store) {
  if (store.pagesUsed == 0) return 0;
  const uint8_t* last = Page(store, store.pagesUsed - 1);
  return (store.pagesUsed - 1) * RecordsPerPage(store) + (last ? PageCount(const_cast<uint8_t*>(last)) : 0);
}

// Index 0 is the oldest step still kept. With 10 records per page, step 23 is record 3 of page 2.
// The head is copied out because records need not be aligned.
std::optional<ProgressStepRecord> ProgressStep(const ProgressStepStore& store, int32_t i) {
  int32_t perPage = RecordsPerPage(store);
  if (i < 0 || perPage == 0 || i >= ProgressStepCount(store)) return std::nullopt;
  const uint8_t* page = Page(store, i / perPage);
  if (!page) return std::nullopt;
  ProgressStepRecord head;
  std::memcpy(&head, page + 2 + std::size_t(i % perPage) * store.recordSize, sizeof head);
  return head;
}

}  // namespace gx
