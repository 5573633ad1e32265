// The results-graph function lists and the cell-reference target lists (two of each per instance).
#include <charconv>
#include <string>
#include <string_view>

#include "byte_transfer.h"
#include "instance_table.h"
#include "modelinfo_status.h"
#include "stored_texts.h"
#include "text_lists.h"
#include "vxk/model_info.h"

using namespace vxk;
using namespace vxk::modelinfo;

namespace {

// The two numbers are written by std::to_string, which gives only digits and a minus sign, so this
// byte can appear inside the source text but not inside a number.
constexpr char kFieldEnd = '\x01';

enum class ListKind { ResultsGraph, CellRefTarget };

// The list of the attached instance, or null with the status to return.
ListHeader* FindList(ListKind kind, int16_t list, int16_t& status) {
  EngineInstanceState* state = AttachedInstance();
  // The list number is tested before the instance: list 2 gives kBadSet even when nothing is
  // attached, while list 1 with nothing attached gives kParameterError. Past this test, `list` can
  // index the two lists and `state` is not null.
  status = list != 0 && list != 1 ? kBadSet : state ? kOk : kParameterError;
  if (status != kOk) return nullptr;
  return kind == ListKind::ResultsGraph ? &state->resultsGraphFunctionLists[list] : &state->cellRefTargetLists[list];
}

// Mode 0 sets the count and any other mode reads it. A null `count` is refused on a set but
// ignored on a read, which then still returns kOk.
int16_t SetGetCount(ListKind kind, int16_t list, int16_t mode, int32_t* count) {
  int16_t status = kOk;
  ListHeader* header = FindList(kind, list, status);
  if (!header) return status;
  if (mode == 0) return count ? SetTextListCount(*header, *count) : kParameterError;
  if (count) *count = header->count;
  return kOk;
}

// Serves the void exports, so a bad list number or a missing instance ends quietly with nothing
// freed.
void FreeList(ListKind kind, int16_t list) {
  int16_t status = kOk;
  if (ListHeader* header = FindList(kind, list, status)) FreeTextList(*header);
}

// "text\x01kind\x01index\x01"
std::string FormatResultsGraphEntry(const std::string& sourceText, int16_t sourceKind, int32_t sourceIndex) {
  return sourceText + kFieldEnd + std::to_string(sourceKind) + kFieldEnd + std::to_string(sourceIndex) + kFieldEnd;
}

// std::from_chars succeeds even when it stops before the end of the text, so `end` is compared as
// well: "12x" is refused, as are an empty text and a number too large for T, such as "40000" for
// an int16_t.
template <typename T>
bool ParseDecimal(std::string_view text, T& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits an entry from its end, so that a reference text holding the separator still reads back whole.
bool ParseResultsGraphEntry(std::string_view entry, std::string& sourceText, int16_t& sourceKind,
                            int32_t& sourceIndex) {
  if (entry.empty() || entry.back() != kFieldEnd) return false;
  entry.remove_suffix(1);
  std::size_t indexStart = entry.rfind(kFieldEnd);
  // A separator at 0 leaves no room for a kind before it. The test also keeps indexStart - 1 from
  // wrapping round to npos, which would make the next search cover the whole entry.
  if (indexStart == std::string_view::npos || indexStart == 0) return false;
  // With | for the separator, "A|B|3|7|" has lost its last | by now. The searches find the |
  // before 7 and then the one before 3, which leaves "A|B" as the text. An empty text works too:
  // "|2|5|" gives a kindStart of 0.
  std::size_t kindStart = entry.rfind(kFieldEnd, indexStart - 1);
  if (kindStart == std::string_view::npos) return false;
  // The index is parsed first and may already be changed when the kind fails, so the outputs count
  // only when the result is true.
  if (!ParseDecimal(entry.substr(indexStart + 1), sourceIndex) ||
      !ParseDecimal(entry.substr(kindStart + 1, indexStart - kindStart - 1), sourceKind))
    return false;
  sourceText = entry.substr(0, kindStart);
  return true;
}

// Writes the count and then the texts in index order, the layout ReadTargets expects, so the two
// must change together. An empty list is just a count of 0.
int16_t WriteTargets(const ListHeader& header, ByteWriter& out) {
  int32_t count = header.count;
  if (!out.putInt32(count)) return kWriteError;
  for (int32_t index = 0; index < count; ++index) {
    std::string text;
    if (int16_t status = GetTextListEntry(header, index, text)) return status;
    if (!out.putText(text)) return kWriteError;
  }
  return kOk;
}

int16_t ReadTargets(ListHeader& header, ByteReader& in) {
  int32_t count = 0;
  if (!in.getCount(count)) return kReadError;
  // The list gets its count before its entries because the loop stores by index. A failure further
  // down returns at once and leaves the entries stored so far.
  if (int16_t status = SetTextListCount(header, count)) return status;
  for (int32_t index = 0; index < count; ++index) {
    std::string text;
    if (!in.getText(text)) return kReadError;
    if (int16_t status = SetTextListEntry(header, index, text)) return status;
  }
  return kOk;
}

}  // namespace

VXK_API int16_t VXK4_SetGetNumVexaResultsGraphFunctions(int32_t, int16_t list, int16_t mode, int32_t* count) {
  return SetGetCount(ListKind::ResultsGraph, list, mode, count);
}

VXK_API int16_t VXK4_SetGetVexaResultsGraphFunction(int32_t, int16_t list, int16_t mode, int32_t index,
                                                    char* sourceText, int16_t* sourceKind, int32_t* sourceIndex) {
  int16_t status = kOk;
  ListHeader* header = FindList(ListKind::ResultsGraph, list, status);
  if (!header) return status;
  if (mode == 0) {
    // Omitted arguments become an empty text, kind 0 and index 0, so the formatted entry still has
    // the three fields that reading it back needs.
    std::string text = sourceText ? sourceText : "";
    if (!TextFits(text)) return kParameterError;
    return SetTextListEntry(
        *header, index,
        FormatResultsGraphEntry(text, sourceKind ? *sourceKind : int16_t{0}, sourceIndex ? *sourceIndex : 0));
  }
  std::string entry, text;
  int16_t kind = 0;
  int32_t sourceNumber = 0;
  if ((status = GetTextListEntry(*header, index, entry)) != kOk) return status;
  // Parsing goes into locals, so an entry that cannot be split leaves the caller's variables as
  // they were.
  if (!ParseResultsGraphEntry(entry, text, kind, sourceNumber)) return kOutOfMemory;
  CopyOut(text, sourceText);
  if (sourceKind) *sourceKind = kind;
  if (sourceIndex) *sourceIndex = sourceNumber;
  return kOk;
}

VXK_API void VXK4_FreeVexaResultsGraphFunctionsInfo(int32_t, int16_t list) { FreeList(ListKind::ResultsGraph, list); }

VXK_API int16_t VXK4_SetGetNumCellRefFunctionTargets(int32_t, int16_t list, int16_t mode, int32_t* count) {
  return SetGetCount(ListKind::CellRefTarget, list, mode, count);
}

VXK_API int16_t VXK4_SetGetCellRefFunctionTarget(int32_t, int16_t list, int16_t mode, int32_t index, char* text) {
  int16_t status = kOk;
  ListHeader* header = FindList(ListKind::CellRefTarget, list, status);
  if (!header) return status;
  if (mode == 0) {
    std::string target = text ? text : "";
    return TextFits(target) ? SetTextListEntry(*header, index, target) : kParameterError;
  }
  std::string stored;
  if ((status = GetTextListEntry(*header, index, stored)) == kOk) CopyOut(stored, text);
  return status;
}

VXK_API void VXK4_FreeCellRefFunctionTargetsInfo(int32_t, int16_t list) { FreeList(ListKind::CellRefTarget, list); }

VXK_API int16_t VXK4_SetGetStreamOrBlobCellRefFunctionTargetsInfo(int32_t, int16_t list, int16_t direction,
                                                                  int16_t isBlob, void* target, uint32_t blobSize,
                                                                  int32_t* byteCount) {
  int16_t status = kOk;
  ListHeader* header = FindList(ListKind::CellRefTarget, list, status);
  if (!header) return status;
  // RunTransfer reaches the list only through these three callables. They capture `header` by
  // reference, so they are good only until this function returns.
  return RunTransfer(
      direction, {isBlob != 0, target, blobSize}, byteCount,
      [&](ByteWriter& out) { return WriteTargets(*header, out); },
      [&](ByteReader& in) { return ReadTargets(*header, in); }, [&] { FreeTextList(*header); });
}
