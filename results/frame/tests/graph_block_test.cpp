/*
 * Takes graph records and their control points through the encoder and decoder of the results
 * file's graph block. One test compares the bytes of a second encoding with the first and passes
 * the block through a whole results file. Another damages single fields or the block's length, to
 * separate what is corrected from what is refused. The last calls the defaults step directly on a
 * record, without any encoding.
 */
#include <gtest/gtest.h>

#include "graph_block.h"
#include "results_file.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

using graphs::ResultGraphRecord;

// A record with a value of its own in every kind of field, overlays included.
StoredGraph FilledGraph() {
  StoredGraph g{graphs::newGraphRecord(), {}};
  ResultGraphRecord& r = g.record;
  // 70000 and -70000 do not fit in 16 bits, so a field narrowed on the way to the file would come
  // back changed.
  r.variableIndex = 70000;
  r.variableKind = graphs::kOutputVariable;
  r.variableNumber = -70000;
  r.graphType = graphs::kSummaryGraph;
  r.xMin = 1;
  r.xMax = 12.5F;
  r.yMin = -3;
  r.yMax = 1e6F;
  // Overlays are counted from 1: a count of 2 means entries 1 and 2, and entry 0 stays as it was
  // made.
  r.overlayCount = 2;
  r.overlays[1] = {1, 5, 1, 3, 2, 5, 1, 3};
  r.overlays[2] = {1, 6, 0, 0, 4, 0, 2, 1};
  r.simIndex = 3;
  r.backgroundColor = 15;
  r.curveColor = 9;
  r.pointCount = 12;
  r.firstCell = 4;
  r.lastCell = 15;
  r.yScalePower = 3;
  r.innerBandKind = 1;
  r.innerBandUpper = 75;
  r.innerBandLower = 25;
  r.outerBandKind = 2;
  r.outerBandUpper = 2.5F;
  r.outerBandLower = 2;
  r.tornadoLabels = "a~b";
  r.windowCaption = "Summary Graph - Profits (C14 - C25)";
  r.mainTitle = "Ventes \xC3\xA9t\xC3\xA9";  // UTF-8, stored in Windows-1252
  r.yAxisTitle = "Euro";
  r.plotLeft = 130.25;
  r.showMeans = -1;
  r.x2Step = 0.5F;
  r.separatorPosition = 9000;
  r.delimiter1Percent = 2.5;
  r.linkedGraph2 = 7;
  r.sheetTabName = "Tab 2";
  r.shadingColor = 7;
  r.gridLinesY = -1;
  r.meanLineColor = 14;
  r.meanLineStyleDetail = 6;
  r.histogramMax = 44;
  r.summaryTickUnits = "Month";
  r.summaryTickStart = "11";
  r.summaryTickStep = 2;
  // The numbers are x and y in turn: 2 curves of 3 points need 2 x 3 x 2 = 12 of them.
  g.points = {2, 3, {1, 10, 2, 20, 3, 30, 1, -1, 2, -2, 3, -3}};
  return g;
}

TEST(GraphBlockTest, RecordsAndControlPointsComeBackAsWritten) {
  std::vector<StoredGraph> graphs = {{graphs::newGraphRecord(), {}}, FilledGraph()};
  ResultGraphRecord& closed = graphs[0].record;
  // A record whose four axis bounds are 0 is read back as closed, so the flag is set beforehand to
  // keep the second encoding equal to the first.
  closed.isClosed = 1;
  // These are the values that bounds out of range are replaced with, so reading leaves them alone
  // and the byte comparison holds.
  closed.innerBandUpper = closed.innerBandLower = 1;
  closed.outerBandUpper = 95;
  closed.outerBandLower = 5;
  const std::string block = EncodeGraphBlock(graphs);
  const auto read = DecodeGraphBlock(block);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 2u);
  const ResultGraphRecord& r = (*read)[1].record;
  const ResultGraphRecord& expected = graphs[1].record;
  // The fields the file keeps; the rest are drawn again.
  EXPECT_EQ(EncodeGraphBlock(*read), block);
  EXPECT_EQ(r.mainTitle, expected.mainTitle);
  EXPECT_EQ(r.overlays[1].curveStyleDetail, 5);
  EXPECT_EQ(r.overlays[2].curveStyle, 4);
  EXPECT_EQ(r.overlays[1].simIndex, 1);
  EXPECT_EQ(r.summaryTickUnits, "Month");
  EXPECT_EQ(r.outerBandUpper, 2.5F);
  EXPECT_EQ((*read)[1].points.xy, graphs[1].points.xy);
  EXPECT_EQ((*read)[0].record.isClosed, 1);

  // The results file's reader takes the block as it stands.
  ResultsProgram program;
  program.resultsAvailable = 1;
  program.stored.graphBlock = block;
  const std::string file = ResultsFileBytes(program);
  ResultsProgram reader;
  ReadResultsBytes(reader, file, "graphs.sim");
  EXPECT_EQ(reader.stored.graphBlock, block);
  // The block holds two records but the count is 1, because record 0 is not counted as a graph.
  EXPECT_EQ(reader.graphCount, 1);
}

TEST(GraphBlockTest, ReadValuesAreCorrectedAndDamageRefused) {
  // One kind of damage: change spoils a good record before it is encoded, and holds tells whether
  // the decoded record carries the corrected values. Lambdas without captures convert to these
  // plain function pointers.
  struct Case {
    const char* name;
    void (*change)(ResultGraphRecord&);
    bool (*holds)(const ResultGraphRecord&);
  };
  const Case cases[] = {
      {"colours beyond the palette", [](ResultGraphRecord& r) { r.backgroundColor = r.foregroundColor = r.curveColor = 0xFFFFFF; },
       [](const ResultGraphRecord& r) { return r.backgroundColor == 4 && r.foregroundColor == 0 && r.curveColor == 4; }},
      {"band bounds out of range", [](ResultGraphRecord& r) { r.innerBandUpper = 0, r.innerBandLower = 101, r.outerBandUpper = -1, r.outerBandLower = 200; },
       [](const ResultGraphRecord& r) {
         // Each bound is replaced on its own: inner 0 and 101 both become 1, outer -1 becomes 95
         // and outer 200 becomes 5.
         return r.innerBandUpper == 1 && r.innerBandLower == 1 && r.outerBandUpper == 95 && r.outerBandLower == 5;
       }},
      {"a closed flag other than 1", [](ResultGraphRecord& r) { r.isClosed = 7; },
       [](const ResultGraphRecord& r) { return r.isClosed == 0; }},
      {"an undrawn graph", [](ResultGraphRecord& r) { r.xMin = r.xMax = r.yMin = r.yMax = 0; },
       [](const ResultGraphRecord& r) { return r.isClosed == 1; }},
  };
  for (const Case& c : cases) {
    std::vector<StoredGraph> graphs = {FilledGraph()};
    c.change(graphs[0].record);
    const auto read = DecodeGraphBlock(EncodeGraphBlock(graphs));
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_TRUE(c.holds((*read)[0].record)) << c.name;
  }

  // The decoder must use up the block exactly, so one byte too few and one byte too many are both
  // refused.
  const std::string block = EncodeGraphBlock({FilledGraph()});
  EXPECT_FALSE(DecodeGraphBlock(block.substr(0, block.size() - 1)).has_value()) << "cut short";
  EXPECT_FALSE(DecodeGraphBlock(block + "x").has_value()) << "bytes after it";
  std::vector<StoredGraph> many = {FilledGraph()};
  // A wrong overlay count is not corrected like a colour or a bound; the whole block is refused.
  many[0].record.overlayCount = 11;
  EXPECT_FALSE(DecodeGraphBlock(EncodeGraphBlock(many)).has_value()) << "too many overlays";
}

TEST(GraphBlockTest, AnOldRecordTakesTodaysDefaults) {
  ResultGraphRecord r = FilledGraph().record;
  r.separatorPosition = 0;
  r.shadingColor = 0;
  graphs::DisplayDefaults defaults;
  defaults.curveColor = 12;
  // The curve colour 9 and the graph link 7 were valid, yet they are replaced too, by the default
  // 12 and by -1.
  ApplyDefaultsOnRead(r, defaults, 6900, 3750);
  EXPECT_EQ(r.curveColor, 12);
  EXPECT_EQ(r.shadingColor, defaults.shadingColor);
  EXPECT_FLOAT_EQ(r.windowWidth, 1.85F * 6900);
  // With a width of 6900 the window becomes 1.85 x 6900 = 12765 wide, and the separator stands at
  // 12765 - 2650 = 10115.
  EXPECT_FLOAT_EQ(r.separatorPosition, 1.85F * 6900 - 2650);
  EXPECT_EQ(r.linkedGraph2, -1);
  EXPECT_EQ(r.autoScaleY, -1);
}

}  // namespace
}  // namespace vxkrslts
