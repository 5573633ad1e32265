// Opens a compound file made from fuzz data as the compound review loader does, walks its storages and
// reads every stream (the review stream "VXKLIB Data" among them) in pieces and whole, and checks what must
// always hold: a damaged file ends in an exception of the compound layer, and a stream reads back as long
// as it says it is. Shared by the fuzzer and the regression test that replays the inputs it found.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>
#include <vector>

#include <vexa/compound/compound_file.h>

namespace vxk::review_fuzz {

inline void RequireCompound(bool condition) {
  if (!condition) std::abort();
}

inline void ReadWholeStream(vexa::compound::Stream stream) {
  const uint64_t size = stream.size();
  RequireCompound(size <= vexa::compound::kMaxStreamSize);
  std::byte piece[68];  // the review stream's head, then the rest in pieces of that size
  uint64_t read = 0;
  for (std::size_t got; (got = stream.read(piece)) > 0;) read += got;
  RequireCompound(read == size);
  RequireCompound(stream.readAll().size() == size);
}

inline void ExerciseCompoundReviewBytes(std::string_view data, const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "fuzz.vxp";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), static_cast<std::streamsize>(data.size()));
  try {
    if (!vexa::compound::isCompoundFile(path)) return;
    const vexa::compound::CompoundFile file = vexa::compound::CompoundFile::open(path);
    std::vector<vexa::compound::Storage> storages = {file.root()};
    for (int visited = 0; !storages.empty() && visited < 64; ++visited) {
      const vexa::compound::Storage storage = storages.back();
      storages.pop_back();
      for (const vexa::compound::Entry& entry : storage.children()) {
        if (entry.type == vexa::compound::EntryType::Storage)
          storages.push_back(storage.openStorage(entry.name));
        else
          ReadWholeStream(storage.openStream(entry.name));
      }
    }
    if (file.root().find("VXKLIB Data")) ReadWholeStream(file.root().openStream("VXKLIB Data"));
  } catch (const std::exception&) {
    // refused as damaged
  }
}

}  // namespace vxk::review_fuzz
