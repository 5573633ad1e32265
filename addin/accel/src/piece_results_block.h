// A worker spreadsheet's results block, seen from both sides. The worker spreadsheet makes it and writes each
// piece's values there; the master's worker thread reads them. Both keep it from piece to piece (a mapping
// made again for every piece costs the master, whose threads relay every worker's pieces, a mapping, its
// page faults and their clearing on every processor), and it is made again only for a piece that needs
// more than it holds: the reader lets go of it before such a piece, so that the maker gets a new one.
#pragma once

#include <cstdint>
#include <optional>

#include <vexa/win/shared_memory.h>

#include "job_object_names.h"

namespace kestra {

// The worker spreadsheet's side: `block` holds at least `size` bytes afterwards (made again when it held
// less); false when no such block can be had.
bool EnsureResultsBlock(std::optional<vexa::win::SharedMemory>& block, int32_t jobId, uint32_t processor,
                        uint64_t size);

// The master's side, for one worker spreadsheet.
class PieceResultsReader {
 public:
  PieceResultsReader(int32_t jobId, uint32_t processor) : jobId_(jobId), processor_(processor) {}

  // Before a piece of `length` iterations is run: lets go of a block too small for it.
  void MakeRoomFor(uint64_t length);
  // After the piece has run: its head and its values (outputs, then inputs when collected); false, and the
  // block let go, when there is none or it is too short for the piece.
  bool Read(uint64_t length, PieceResultsHead& head, const uint8_t*& values);
  // Lets go of the block: the worker spreadsheet is started again (it makes a block of its own), or its pieces
  // are over.
  void Close() { block_.reset(); }

 private:
  int32_t jobId_;
  uint32_t processor_;
  std::optional<vexa::win::SharedMemory> block_;
  PieceResultsHead head_{};  // the layout the block last had
};

}  // namespace kestra
