// The messages between the master of an accelerated run and its workers: a record of kind, length and
// payload, with the four payloads (the job's set-up, the answer to it, a piece of iterations with its input
// random numbers, and the piece's results). Integers are little-endian 32-bit; texts end with a zero byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestra {

enum class MessageKind : uint32_t { Setup = 0, SetupAnswer = 1, Piece = 2, PieceResult = 3 };

// The code a worker answers with when it has no usable set-up.
inline constexpr int32_t kStatusBadSetup = 60;
// A piece the master asked the worker to stop (the run's end, or the piece done elsewhere).
inline constexpr int32_t kStatusPieceStopped = 44;

// The largest payload either side accepts: a bound against a peer that announces any length.
inline constexpr uint32_t kMaxMessagePayload = 256u << 20;

struct AcceleratorMessage {
  MessageKind kind = MessageKind::Setup;
  std::vector<uint8_t> payload;
};

struct JobSetupRecord {
  uint32_t format = 4;
  uint32_t simulations = 0;
  uint32_t iterations = 0;
  uint32_t options = 0;
  uint32_t outputCount = 0;
  uint32_t argument8 = 0;
  uint32_t argument9 = 0;
  uint32_t argument10 = 0;
  uint32_t collectInputs = 0;
  std::vector<std::string> workbooks;     // list A: the workbook copies, by name within the job folder
  std::vector<std::string> addins;        // list B
  std::string textArgument;               // argument 4
  std::vector<std::string> outputRanges;  // list C
  std::vector<std::string> functionList;  // list D
  std::vector<uint8_t> model;
  std::string extraText;
};

struct SetupAnswer {
  int32_t errorCode = 0;
  std::string text;  // at most 1024 characters travel
};

struct PieceMessage {
  uint32_t first = 0;
  uint32_t end = 0;
  std::vector<uint8_t> inputs;  // per iteration, one 4-byte value per input
};

struct PieceResult {
  int32_t errorCode = 0;
  uint32_t first = 0;
  uint32_t end = 0;
  uint32_t workerMilliseconds = 0;
  std::vector<uint8_t> outputs;  // floats: all iterations of output 0, then output 1, ...
  std::vector<uint8_t> inputs;   // likewise per input, when inputs are collected
};

AcceleratorMessage PackSetup(const JobSetupRecord& record);
AcceleratorMessage PackSetupAnswer(const SetupAnswer& answer);
AcceleratorMessage PackPiece(const PieceMessage& piece);
// The same into `message`, whose memory is reused: pieces of one run are alike in size.
void PackPiece(const PieceMessage& piece, AcceleratorMessage& message);
AcceleratorMessage PackPieceResult(const PieceResult& result);
// The same into `message`, whose memory is reused.
void PackPieceResult(const PieceResult& result, AcceleratorMessage& message);

// Each is false when the message is of another kind or its payload is cut short or overlong.
bool UnpackSetup(const AcceleratorMessage& message, JobSetupRecord& record);
bool UnpackSetupAnswer(const AcceleratorMessage& message, SetupAnswer& answer);
bool UnpackPiece(const AcceleratorMessage& message, PieceMessage& piece);
// The same, the piece's numbers taking the message's memory instead of a copy of it (the message is left empty).
bool UnpackPiece(AcceleratorMessage&& message, PieceMessage& piece);
bool UnpackPieceResult(const AcceleratorMessage& message, PieceResult& result);

// The block a worker spreadsheet's set-up reads (format, output range names, the second name list, the
// model and the extra text); unpacking fills those fields of `record` and ignores bytes after them.
std::vector<uint8_t> PackRangeNames(const JobSetupRecord& record);
bool UnpackRangeNames(const uint8_t* bytes, size_t size, JobSetupRecord& record);

}  // namespace kestra
