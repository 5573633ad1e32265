// The four payloads and the set-up block of a worker spreadsheet: round trips, and payloads cut short or
// overlong are refused.
#include <gtest/gtest.h>

#include "accelerator_messages.h"

namespace kestra {
namespace {

JobSetupRecord FullRecord() {
  JobSetupRecord record;
  record.simulations = 2;
  record.iterations = 500;
  record.outputCount = 3;
  record.collectInputs = 1;
  record.workbooks = {"model.xlsx", "data.xlsx"};
  record.addins = {"KESTRA32.XLL"};
  record.textArgument = "Macro1";
  record.outputRanges = {"Profit"};
  record.functionList = {};
  record.model = {1, 0, 2, 0, 3};
  record.extraText = "run";
  return record;
}

TEST(AcceleratorMessages, TheSetUpRecordTravelsWhole) {
  const JobSetupRecord record = FullRecord();
  const AcceleratorMessage message = PackSetup(record);
  // 52 bytes of head, every text with its zero byte, the model's size and bytes.
  EXPECT_EQ(message.payload.size(), 52u + 11 + 10 + 13 + 7 + 7 + 4 + 5 + 4);
  JobSetupRecord back;
  ASSERT_TRUE(UnpackSetup(message, back));
  EXPECT_EQ(back.workbooks, record.workbooks);
  EXPECT_EQ(back.addins, record.addins);
  EXPECT_EQ(back.textArgument, record.textArgument);
  EXPECT_EQ(back.outputRanges, record.outputRanges);
  EXPECT_EQ(back.model, record.model);
  EXPECT_EQ(back.extraText, record.extraText);
  EXPECT_EQ(back.iterations, 500u);
}

TEST(AcceleratorMessages, EveryPayloadCutShortOrLengthenedIsRefused) {
  const AcceleratorMessage messages[] = {
      PackSetup(FullRecord()),
      PackSetupAnswer({0, "ready"}),
      PackPiece({10, 12, std::vector<uint8_t>(24, 7)}),
      PackPieceResult({0, 10, 12, 5, std::vector<uint8_t>(16, 1), std::vector<uint8_t>(8, 2)}),
  };
  for (const auto& whole : messages) {
    for (size_t length = 0; length <= whole.payload.size() + 1; ++length) {
      AcceleratorMessage cut = whole;
      cut.payload.resize(length, 0);
      JobSetupRecord setup;
      SetupAnswer answer;
      PieceMessage piece;
      PieceResult result;
      const bool read = UnpackSetup(cut, setup) || UnpackSetupAnswer(cut, answer) || UnpackPiece(cut, piece) ||
                        UnpackPieceResult(cut, result);
      EXPECT_EQ(read, length == whole.payload.size()) << static_cast<int>(whole.kind) << " at " << length;
      // A piece taken over whole, its numbers keeping the message's memory, is checked as strictly.
      const bool taken = UnpackPiece(AcceleratorMessage(cut), piece);
      EXPECT_EQ(taken, whole.kind == MessageKind::Piece && length == whole.payload.size()) << " at " << length;
    }
  }
}

TEST(AcceleratorMessages, PiecesAndResultsKeepTheirIterationsAndValues) {
  PieceMessage piece;
  ASSERT_TRUE(UnpackPiece(PackPiece({95, 105, std::vector<uint8_t>(40, 9)}), piece));
  EXPECT_EQ(piece.first, 95u);
  EXPECT_EQ(piece.end, 105u);
  EXPECT_EQ(piece.inputs, std::vector<uint8_t>(40, 9));
  EXPECT_FALSE(UnpackPiece(PackPiece({105, 95, {}}), piece));
  PieceResult result;
  ASSERT_TRUE(UnpackPieceResult(PackPieceResult({-3, 1, 2, 9, {}, {}}), result));
  EXPECT_EQ(result.errorCode, -3);
  EXPECT_TRUE(result.outputs.empty());
  SetupAnswer answer;
  ASSERT_TRUE(UnpackSetupAnswer(PackSetupAnswer({65, std::string(2000, 'e')}), answer));
  EXPECT_EQ(answer.errorCode, 65);
  EXPECT_EQ(answer.text.size(), 1024u);
}

// The block a worker spreadsheet's set-up reads: read from a mapping that may be larger than its content,
// and refused when cut anywhere.
TEST(AcceleratorMessages, TheRangeNamesBlockKeepsNamesModelAndTextAndIsRefusedWhenCut) {
  const JobSetupRecord record = FullRecord();
  std::vector<uint8_t> block = PackRangeNames(record);
  const size_t length = block.size();
  EXPECT_EQ(length, 4u + 4 + 7 + 4 + 4 + 5 + 4);
  block.resize(4096, 0);  // a mapping of a whole page
  JobSetupRecord back;
  ASSERT_TRUE(UnpackRangeNames(block.data(), block.size(), back));
  EXPECT_EQ(back.format, record.format);
  EXPECT_EQ(back.outputRanges, record.outputRanges);
  EXPECT_EQ(back.model, record.model);
  EXPECT_EQ(back.extraText, record.extraText);
  for (size_t cut = 0; cut < length; ++cut) EXPECT_FALSE(UnpackRangeNames(block.data(), cut, back)) << cut;
}

}  // namespace
}  // namespace kestra
