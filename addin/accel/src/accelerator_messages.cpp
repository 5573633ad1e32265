// Packing and unpacking of the four message payloads, read with a bounded reader whose failure sticks.
#include "accelerator_messages.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace kestra {
namespace {

// Four bytes of error code and 1025 of text, so that 1024 characters and a closing zero fit.
constexpr size_t kSetupAnswerSize = 1029;
constexpr size_t kSetupAnswerText = kSetupAnswerSize - 4;

// Collects a payload front to back in a growing buffer. Message() moves the buffer out, so one
// writer serves one message.
class Writer {
 public:
  // Shifting puts the low byte first whatever the machine's own byte order: 0x01020304 goes out as
  // 04 03 02 01.
  void U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  // The text must hold no zero byte itself: the reader would end it there and take the rest for
  // the next field.
  void Text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
  }
  // Writes no count; the caller has to send it ahead, since the reader needs it to know where the
  // list stops.
  void Texts(const std::vector<std::string>& texts) {
    for (const auto& text : texts) Text(text);
  }
  void Bytes(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  std::vector<uint8_t> bytes;
};

// Reads fields in the order they were written. After the first failure every read gives 0 or
// something empty, so an unpacker can read all its fields in a row and ask Ok() once at the end.
// It only views the bytes, which must stay in place while it reads.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t U32() {
    if (!Has(4)) return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
    at_ += 4;
    return value;
  }
  std::string Text() {
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(at_, bytes_.size()));
    const auto zero = std::find(begin, bytes_.end(), uint8_t{0});
    if (failed_ || zero == bytes_.end()) {
      failed_ = true;
      return {};
    }
    std::string text(begin, zero);
    at_ += text.size() + 1;
    return text;
  }
  // `count` texts; a count larger than the bytes left could hold fails at once.
  std::vector<std::string> Texts(uint32_t count) {
    std::vector<std::string> texts;
    // Each text takes at least its zero byte, so 5 texts cannot fit in 4 bytes. Checking first
    // keeps a wild count from driving the loop.
    if (count > Left()) failed_ = true;
    for (uint32_t i = 0; i < count && !failed_; ++i) texts.push_back(Text());
    return texts;
  }
  std::vector<uint8_t> Bytes(uint32_t count) {
    std::vector<uint8_t> data;
    BytesInto(count, data);
    return data;
  }
  // Into `data`, whose memory is reused when it has room.
  void BytesInto(uint32_t count, std::vector<uint8_t>& data) {
    // Emptied before the check, so that a failed read leaves no numbers of an earlier message
    // behind in reused memory.
    data.clear();
    if (!Has(count)) return;
    data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
    at_ += count;
  }
  // True when every read succeeded and, with `whole`, nothing is left over.
  bool Ok(bool whole = true) const { return !failed_ && (!whole || at_ == bytes_.size()); }

 private:
  size_t Left() const { return bytes_.size() - std::min(at_, bytes_.size()); }
  bool Has(size_t count) {
    // Compared with the bytes left instead of adding the count to the position, so no sum can wrap
    // around.
    if (failed_ || count > Left()) failed_ = true;
    return !failed_;
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

AcceleratorMessage Message(MessageKind kind, Writer& writer) { return {kind, std::move(writer.bytes)}; }

}  // namespace

AcceleratorMessage PackSetup(const JobSetupRecord& r) {
  Writer w;
  for (uint32_t value : {r.format, r.simulations, r.iterations, r.options, r.outputCount, r.argument8, r.argument9,
                         r.argument10, r.collectInputs})
    w.U32(value);
  // The counts go out in the order C, A, D, B, while the lists follow as A, B, C, D with the text
  // argument after B. UnpackSetup repeats both orders, so a change here has to be made there too.
  for (size_t count : {r.outputRanges.size(), r.workbooks.size(), r.functionList.size(), r.addins.size()})
    w.U32(static_cast<uint32_t>(count));
  w.Texts(r.workbooks);
  w.Texts(r.addins);
  w.Text(r.textArgument);
  w.Texts(r.outputRanges);
  w.Texts(r.functionList);
  w.U32(static_cast<uint32_t>(r.model.size()));
  w.Bytes(r.model);
  w.Text(r.extraText);
  return Message(MessageKind::Setup, w);
}

// Fields are filled as they are read, so after false the record may be partly overwritten and is
// not to be used.
bool UnpackSetup(const AcceleratorMessage& message, JobSetupRecord& r) {
  if (message.kind != MessageKind::Setup) return false;
  Reader in(message.payload);
  for (uint32_t* field : {&r.format, &r.simulations, &r.iterations, &r.options, &r.outputCount, &r.argument8,
                          &r.argument9, &r.argument10, &r.collectInputs})
    *field = in.U32();
  // Declarators in one declaration are evaluated left to right, which ties each count to its place
  // in the payload; as arguments of a single call they would have no fixed order.
  const uint32_t countC = in.U32(), countA = in.U32(), countD = in.U32(), countB = in.U32();
  r.workbooks = in.Texts(countA);
  r.addins = in.Texts(countB);
  r.textArgument = in.Text();
  r.outputRanges = in.Texts(countC);
  r.functionList = in.Texts(countD);
  r.model = in.Bytes(in.U32());
  r.extraText = in.Text();
  return in.Ok();
}

AcceleratorMessage PackSetupAnswer(const SetupAnswer& answer) {
  Writer w;
  w.U32(static_cast<uint32_t>(answer.errorCode));
  w.bytes.resize(kSetupAnswerSize, 0);
  // Copies at most 1024 bytes into the 1025 zeroed ones, so the last stays zero and a longer text
  // is cut, not refused.
  std::memcpy(w.bytes.data() + 4, answer.text.data(), std::min(answer.text.size(), kSetupAnswerText - 1));
  return Message(MessageKind::SetupAnswer, w);
}

bool UnpackSetupAnswer(const AcceleratorMessage& message, SetupAnswer& answer) {
  if (message.kind != MessageKind::SetupAnswer || message.payload.size() != kSetupAnswerSize) return false;
  Reader in(message.payload);
  answer.errorCode = static_cast<int32_t>(in.U32());
  const char* text = reinterpret_cast<const char*>(message.payload.data() + 4);
  // The bound stops the search at the payload's end when the sender left no zero byte in the text.
  answer.text.assign(text, strnlen(text, kSetupAnswerText));
  return true;
}

AcceleratorMessage PackPiece(const PieceMessage& piece) {
  AcceleratorMessage message;
  PackPiece(piece, message);
  return message;
}

void PackPiece(const PieceMessage& piece, AcceleratorMessage& message) {
  message.kind = MessageKind::Piece;
  // The head is three 32-bit numbers: first, end and the byte count of the inputs. 100 iterations
  // of 3 inputs make 1200 bytes, hence a payload of 1212.
  message.payload.resize(12 + piece.inputs.size());
  uint8_t* at = message.payload.data();
  for (uint32_t value : {piece.first, piece.end, static_cast<uint32_t>(piece.inputs.size())})
    for (int i = 0; i < 4; ++i) *at++ = static_cast<uint8_t>(value >> (8 * i));
  std::copy(piece.inputs.begin(), piece.inputs.end(), at);
}

bool UnpackPiece(const AcceleratorMessage& message, PieceMessage& piece) {
  if (message.kind != MessageKind::Piece) return false;
  Reader in(message.payload);
  piece.first = in.U32();
  piece.end = in.U32();
  in.BytesInto(in.U32(), piece.inputs);
  // A piece with first equal to end passes as empty; only a reversed one is refused.
  return in.Ok() && piece.first <= piece.end;
}

bool UnpackPiece(AcceleratorMessage&& message, PieceMessage& piece) {
  constexpr size_t kHead = 12;
  if (message.kind != MessageKind::Piece) return false;
  Reader in(message.payload);
  piece.first = in.U32();
  piece.end = in.U32();
  const uint32_t count = in.U32();
  // Ok(false) comes first: it proves the 12 head bytes are there, without which the subtraction
  // would wrap below zero. A refusal leaves the message's payload whole, though the piece's first
  // and end are already overwritten.
  if (!in.Ok(false) || message.payload.size() - kHead != count || piece.first > piece.end) return false;
  // The numbers stay where they arrived, moved down over the head.
  piece.inputs = std::move(message.payload);
  // Erasing from the front shifts the bytes within the same memory and allocates nothing.
  piece.inputs.erase(piece.inputs.begin(), piece.inputs.begin() + kHead);
  message.payload = {};
  return true;
}

AcceleratorMessage PackPieceResult(const PieceResult& result) {
  AcceleratorMessage message;
  PackPieceResult(result, message);
  return message;
}

void PackPieceResult(const PieceResult& result, AcceleratorMessage& message) {
  message.kind = MessageKind::PieceResult;
  // Six 32-bit numbers lead, the two block lengths last among them, then the outputs and the
  // inputs without padding.
  message.payload.resize(24 + result.outputs.size() + result.inputs.size());
  uint8_t* at = message.payload.data();
  for (uint32_t value : {static_cast<uint32_t>(result.errorCode), result.first, result.end, result.workerMilliseconds,
                         static_cast<uint32_t>(result.outputs.size()), static_cast<uint32_t>(result.inputs.size())})
    for (int i = 0; i < 4; ++i) *at++ = static_cast<uint8_t>(value >> (8 * i));
  at = std::copy(result.outputs.begin(), result.outputs.end(), at);
  std::copy(result.inputs.begin(), result.inputs.end(), at);
}

bool UnpackPieceResult(const AcceleratorMessage& message, PieceResult& result) {
  if (message.kind != MessageKind::PieceResult) return false;
  Reader in(message.payload);
  result.errorCode = static_cast<int32_t>(in.U32());
  result.first = in.U32();
  result.end = in.U32();
  result.workerMilliseconds = in.U32();
  // Both lengths stand in the head, so they are read before either block.
  const uint32_t outputBytes = in.U32(), inputBytes = in.U32();
  in.BytesInto(outputBytes, result.outputs);
  in.BytesInto(inputBytes, result.inputs);
  return in.Ok();
}

// Unlike in the set-up message, each count stands directly before its list, which lets the
// unpacking read count and list in one expression.
std::vector<uint8_t> PackRangeNames(const JobSetupRecord& r) {
  Writer w;
  w.U32(r.format);
  w.U32(static_cast<uint32_t>(r.outputRanges.size()));
  w.Texts(r.outputRanges);
  w.U32(static_cast<uint32_t>(r.functionList.size()));
  w.Texts(r.functionList);
  w.U32(static_cast<uint32_t>(r.model.size()));
  w.Bytes(r.model);
  w.Text(r.extraText);
  // A member of a local object is not moved on return by itself; without the move the whole model
  // would be copied.
  return std::move(w.bytes);
}

bool UnpackRangeNames(const uint8_t* bytes, size_t size, JobSetupRecord& r) {
  Reader in(std::span<const uint8_t>(bytes, size));
  r.format = in.U32();
  r.outputRanges = in.Texts(in.U32());
  r.functionList = in.Texts(in.U32());
  r.model = in.Bytes(in.U32());
  r.extraText = in.Text();
  // Bytes left over are accepted here, so the block may be larger than what was packed into it.
  return in.Ok(false);
}

}  // namespace kestra
