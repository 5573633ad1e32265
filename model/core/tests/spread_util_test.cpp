// A spreadsheet range read for a window: its values come in chunks of at most 1001 rows, one read of values per
// chunk, over a host of this process; the texts read loaded into a grid; rows of a grid shown and hidden; a
// grid's colours, locks, texts, alignment, lines and column widths as the windows set them (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <vexa/automation/variant.h>
#include <vexa/excelserver/excel_server.h>
#include <vexa/host/host.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>

#include "spread_util.h"

namespace vxkmodel {
namespace {

using vexa::automation::Argument;
using vexa::automation::CallKind;
using vexa::automation::Dispatch;
using vexa::automation::Variant;

// The worksheet of the range, writing down the rows of every block of it that is taken.
class WatchedSheet : public Dispatch {
 public:
  // The list is held by reference and belongs to the WatchedRange that made this sheet, so the
  // sheet must not be used once that range is gone.
  WatchedSheet(std::shared_ptr<Dispatch> inner, std::vector<int32_t>& blocks)
      : inner_(std::move(inner)), blocks_(blocks) {}
  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    Variant result = inner_->invoke(member, kind, args);
    // The row count is asked of the block the inner sheet just returned, after the call went
    // through, so measuring a block adds nothing to either record.
    if (member == "Range") blocks_.push_back(get(*get(*result.toObject(), "Rows").toObject(), "Count").toInt32());
    return result;
  }

 private:
  std::shared_ptr<Dispatch> inner_;
  std::vector<int32_t>& blocks_;
};

// The range read, counting the cells asked of it (a read cell by cell asks for every one).
class WatchedRange : public Dispatch {
 public:
  explicit WatchedRange(std::shared_ptr<Dispatch> inner) : inner_(std::move(inner)) {}
  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    // A sheet taken from the range is wrapped too, since blocks are asked of the sheet and would
    // otherwise go unseen. Each request makes a new wrapper, but all of them append to the one
    // list here, in the order the blocks are taken.
    if (member == "Worksheet")
      return Variant(std::make_shared<WatchedSheet>(inner_->invoke(member, kind, args).toObject(), blocks));
    if (member == "Cells") ++cellsAsked;
    return inner_->invoke(member, kind, args);
  }
  std::vector<int32_t> blocks;
  int cellsAsked = 0;

 private:
  std::shared_ptr<Dispatch> inner_;
};

TEST(SpreadUtilTest, ARangeIsReadInChunksOfAtMost1001RowsRowByRow) {
  vexa::host::Host host;
  vexa::host::Sheet& sheet = host.addWorkbook("Data.xlsx").addSheet("Data");
  // The host counts rows and columns from 0, so column 1 is B: B1 to B2500 hold the numbers 1 to
  // 2500 and C1 to C2500 the texts "r1" to "r2500". Every value thus tells which row it came from.
  for (uint32_t row = 0; row < 2500; ++row) {
    sheet.setValue(row, 1, vexa::host::Value(static_cast<double>(row + 1)));
    sheet.setValue(row, 2, vexa::host::Value("r" + std::to_string(row + 1)));
  }
  vexa::excelserver::NoAddinServices services;
  const auto excel = vexa::excelserver::makeApplication(host, services, [] {});
  const auto data =
      get(*get(*get(*excel, "ActiveWorkbook").toObject(), "Worksheets", {"Data"}).toObject(), "Range", {"B1:C2500"})
          .toObject();
  struct Case {
    const char* what;
    int32_t rows, columns;
    std::vector<int32_t> blocks;
  };
  // The range itself stays B1:C2500 throughout; the sizes given to RangeValues decide how much of
  // it is read. 2500 rows split into 1001 + 1001 + 498, while 1002 rows leave a second chunk of a
  // single row.
  const Case cases[] = {
      {"2500 rows", 2500, 2, {1001, 1001, 498}},
      {"1001 rows", 1001, 2, {1001}},
      {"1002 rows, the last alone", 1002, 1, {1001, 1}},
      {"one cell", 1, 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh wrapper for each case starts both records from nothing.
    WatchedRange range(data);
    const std::vector<Variant> values = SpreadUtil::RangeValues(range, c.rows, c.columns);
    EXPECT_EQ(range.blocks, c.blocks);
    // For 2500 rows in three chunks that is 6 cells asked, where a read cell by cell would ask for
    // 5000.
    EXPECT_EQ(range.cellsAsked, static_cast<int>(2 * c.blocks.size())) << "a chunk's two corners, no cell more";
    ASSERT_EQ(values.size(), static_cast<std::size_t>(c.rows * c.columns));
    // Rows 1001 and 1002 lie on either side of the seam between the first two chunks, where a row
    // lost or read twice would shift everything after it. Cases with fewer rows skip those they
    // lack.
    for (const int32_t row : {1, 1001, 1002, c.rows}) {
      if (row > c.rows) continue;
      // Values lie row by row from index 0: with two columns, row 1002 starts at (1002 - 1) * 2 =
      // 2002 and its text follows at 2003.
      const auto at = static_cast<std::size_t>((row - 1) * c.columns);
      EXPECT_EQ(values[at], Variant(static_cast<double>(row))) << row;
      if (c.columns == 2) {
        EXPECT_EQ(values[at + 1], Variant("r" + std::to_string(row))) << row;
      }
    }
  }
}

// The range's texts row by row, three to a row: the pairs of its first two columns fill the grid's two columns;
// as a list its non-empty texts go column by column into the first; either stops at the grid's last row.
TEST(SpreadUtilTest, ARangeLoadsAsPairsOrAsAListAsFarAsTheGridReaches) {
  vexa::ui::testing::application();
  const std::vector<std::string> texts{"1", "a", "x", "2", "", "y", "", "b", "z", "4", "d", "w"};
  vexa::ui::Grid pairs;
  pairs.setMaxCols(2);
  pairs.setMaxRows(3);
  // The twelve texts are four rows of three. The third column (x, y, z, w) is passed over, an
  // empty text keeps its place in its pair, and the fourth pair, "4" and "d", finds no row in a
  // grid of three.
  ASSERT_EQ(SpreadUtil::LoadTwoColumnRange(texts, 3, pairs), 0);
  std::vector<std::string> shown;
  for (int32_t row = 1; row <= 3; ++row)
    for (int32_t col = 1; col <= 2; ++col) shown.push_back(pairs.text(col, row));
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "a", "2", "", "", "b"}));
  vexa::ui::Grid untouched;
  untouched.setMaxCols(2);
  untouched.setMaxRows(3);
  EXPECT_EQ(SpreadUtil::LoadTwoColumnRange({"1", "2"}, 1, untouched), errors::InvalidReference) << "one column";
  EXPECT_EQ(untouched.text(1, 1), "");

  vexa::ui::Grid list;
  list.setMaxCols(1);
  list.setMaxRows(5);
  // Column one gives 1, 2 and 4, its empty text skipped without leaving a gap; column two then
  // gives a and b. The fifth row is now filled, so "d" and the whole third column are dropped.
  ASSERT_EQ(SpreadUtil::LoadRangeAsList(texts, 3, list), 0);
  shown.clear();
  for (int32_t row = 1; row <= 5; ++row) shown.push_back(list.text(1, row));
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "4", "a", "b"}));
}

TEST(SpreadUtilTest, RowsAreShownAndHiddenFromFirstToLast) {
  vexa::ui::testing::application();
  vexa::ui::Grid grid;
  grid.setMaxCols(2);
  grid.setMaxRows(6);
  // Both ends of a range count: hiding 2 to 5 and then showing 3 to 4 leaves exactly rows 2 and 5
  // hidden, with rows 1 and 6 never touched.
  SpreadUtil::ShowRows(grid, 2, 5, false);
  SpreadUtil::ShowRows(grid, 3, 4, true);
  std::vector<bool> hidden;
  for (int32_t row = 1; row <= 6; ++row) hidden.push_back(grid.rowHidden(row));
  EXPECT_EQ(hidden, (std::vector<bool>{false, true, false, false, true, false}));
}

// A grid of the given size, shown at 400 x 300 pixels, each cell's text its column and row ("2,3").
class SpreadUtilGridTest : public ::testing::Test {
 protected:
  // Every call works on the same grid, so formats set earlier in a test are still there after a
  // second call. The events are settled before it returns because the tests measure cell
  // rectangles and painted pixels.
  vexa::ui::Grid& grid(int32_t cols, int32_t rows) {
    grid_.setMaxCols(cols);
    grid_.setMaxRows(rows);
    for (int32_t row = 1; row <= rows; ++row)
      for (int32_t col = 1; col <= cols; ++col)
        grid_.setText(col, row, std::to_string(col) + "," + std::to_string(row));
    grid_.resize(400, 300);
    grid_.show();
    vexa::ui::testing::settle();
    return grid_;
  }

  // The darkest grey level the grid paints inside a cell (its lines and borders left out): its text's colour,
  // or what antialiasing makes of it.
  int darkest(int32_t col, int32_t row) {
    const QImage image = grid_.grab().toImage();
    const QRect cell = grid_.cellRect(col, row).adjusted(3, 3, -3, -3);
    // The search starts from white, so a blank white cell, or one too small for the margin of 3
    // pixels, gives 255.
    int level = 255;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) level = std::min(level, qGray(image.pixel(x, y)));
    return level;
  }
  // The alpha byte is masked off, so an expected colour must be masked the same way before it is
  // compared.
  QRgb at(QPoint point) { return grid_.grab().toImage().pixel(point) & 0xffffff; }

  // Where the last shown column ends, from the grid's left edge (the row headings included).
  double usedUnits() const {
    double used = grid_.colWidthInUnits(0);
    // Hidden columns are not skipped here; the sum counts on a hidden column reporting no width.
    for (int32_t col = 1; col <= grid_.maxCols(); ++col) used += grid_.colWidthInUnits(col);
    return used;
  }

  // Members are built in the order they are declared, and a Qt widget needs its application first.
  // This one must therefore stay above the grid.
  struct Application {
    Application() { vexa::ui::testing::application(); }
  } application_;
  vexa::ui::Grid grid_;
};

TEST_F(SpreadUtilGridTest, ResetColorsPaintsTheWindowColoursAndLockedTextGreyWhenAsked) {
  vexa::ui::Grid& g = grid(2, 3);
  g.setEditable(true);
  g.setCellEditable(2, 2, false);
  g.setText(1, 2, "IIII");
  g.setText(2, 2, "IIII");
  const QPalette palette = QApplication::palette();
  const QColor base = palette.color(QPalette::Active, QPalette::Base),
               text = palette.color(QPalette::Active, QPalette::Text),
               grey = palette.color(QPalette::Disabled, QPalette::Text);
  ASSERT_NE(grey, text);
  g.setColors(Qt::yellow, Qt::blue, Qt::red);
  vexa::ui::testing::settle();
  const QPoint inside = g.cellRect(1, 3).center();
  // Without this check, a later base colour could simply mean that the grid never paints the
  // colours it is given.
  ASSERT_EQ(at(inside), QColor(Qt::yellow).rgb() & 0xffffff) << "colours set before are painted";

  SpreadUtil::ResetColors(g, true);
  vexa::ui::testing::settle();
  EXPECT_EQ(g.cellBackground(1, 1), base);
  EXPECT_EQ(g.cellForeground(1, 2), text);
  EXPECT_EQ(g.cellForeground(2, 2), grey) << "a locked cell";
  EXPECT_EQ(at(inside), base.rgb() & 0xffffff);
  // The limits below need a clear gap between the two colours. With text at level 0 and grey at
  // 128, open text must reach below 88 and locked text must stay at 118 or above, so no level
  // passes both.
  ASSERT_LT(qGray(text.rgb()) + 60, qGray(grey.rgb()));
  EXPECT_LT(darkest(1, 2), qGray(grey.rgb()) - 40) << "the open cell's text is dark";
  EXPECT_GE(darkest(2, 2), qGray(grey.rgb()) - 10) << "the locked cell's text is grey";

  // The colour a cell reports changes at once, but its pixels change only after the repaint, so
  // the painted check waits for the events to settle.
  SpreadUtil::ResetColors(g, false);
  EXPECT_EQ(g.cellForeground(2, 2), text);
  vexa::ui::testing::settle();
  EXPECT_LT(darkest(2, 2), qGray(grey.rgb()) - 40) << "locked text no longer grey";
  g.setEditable(false);
  EXPECT_EQ(g.cellForeground(1, 2), text) << "a read-only grid is not greyed without lockedGrey";
}

TEST_F(SpreadUtilGridTest, SetAllLockedLocksOrOpensEveryCellWhateverItsOwnSetting) {
  vexa::ui::Grid& g = grid(3, 4);
  g.setEditable(true);
  g.setCellEditable(1, 1, false);
  g.setCellCheckBox(2, 2, true);
  // Cells are listed row by row, and the grid's size is read again at each call, so a row added
  // between two calls is included.
  const auto editable = [&g] {
    std::vector<bool> cells;
    for (int32_t row = 1; row <= g.maxRows(); ++row)
      for (int32_t col = 1; col <= g.maxCols(); ++col) cells.push_back(g.cellEditable(col, row));
    return cells;
  };
  SpreadUtil::SetAllLocked(g, true);
  EXPECT_EQ(editable(), std::vector<bool>(12, false));
  g.setMaxRows(5);
  EXPECT_FALSE(g.cellEditable(1, 5)) << "a row added later";
  SpreadUtil::SetAllLocked(g, false);
  EXPECT_EQ(editable().size(), 15u);
  std::vector<bool> open = editable();
  // In three columns, cell (2,2) has the index (2 - 1) * 3 + (2 - 1) = 4. Its answer is
  // overwritten so that the other 14 can be compared in one step.
  open[4] = true;  // the check box, which is ticked rather than typed into
  EXPECT_EQ(open, std::vector<bool>(15, true));
  EXPECT_EQ(g.text(2, 2), "1") << "texts stay";
  EXPECT_EQ(g.text(3, 4), "3,4");
}

TEST_F(SpreadUtilGridTest, ClearAllTextEmptiesEveryCellAndKeepsHeadingsAndFormats) {
  vexa::ui::Grid& g = grid(3, 4);
  g.setText(2, 0, "Heading");
  g.setText(0, 3, "Row");
  g.setCellAlignment(3, 4, Qt::AlignCenter);
  g.setCellEditable(1, 1, false);
  SpreadUtil::ClearAllText(g);
  for (int32_t row = 1; row <= 4; ++row)
    for (int32_t col = 1; col <= 3; ++col) EXPECT_EQ(g.text(col, row), "") << col << "," << row;
  EXPECT_EQ(g.text(2, 0), "Heading");
  EXPECT_EQ(g.text(0, 3), "Row");
  EXPECT_EQ(g.cellAlignment(3, 4), Qt::AlignCenter);
  // The grid as a whole is made editable first, so that the refusal below comes from the cell's
  // own lock, which clearing the texts must not lift.
  g.setEditable(true);
  EXPECT_FALSE(g.cellEditable(1, 1));
}

TEST_F(SpreadUtilGridTest, SetColumnPropertyAlignsTheHeadingAndEveryCellOfTheColumn) {
  struct Case {
    int32_t value;
    Qt::Alignment alignment;
  };
  for (const Case& c : {Case{0, Qt::AlignLeft}, Case{1, Qt::AlignRight}, Case{2, Qt::AlignHCenter}}) {
    vexa::ui::Grid& g = grid(3, 4);
    g.setText(2, 0, "B");
    SpreadUtil::SetColumnProperty(g, 2, c.value);
    for (int32_t row = 0; row <= 4; ++row) {
      // The mask drops the vertical part of the alignment, which this test leaves open.
      EXPECT_EQ(g.cellAlignment(2, row) & Qt::AlignHorizontal_Mask, c.alignment) << c.value << " row " << row;
      EXPECT_EQ(g.cellAlignment(1, row) & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << "another column";
    }
    EXPECT_EQ(g.text(2, 0), "B");
  }
  // Column 3 was not set in the loop above, so it still reads as left aligned after a value
  // outside 0 to 2.
  SpreadUtil::SetColumnProperty(grid_, 3, 3);
  EXPECT_EQ(grid_.cellAlignment(3, 2) & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << "no such alignment";
}

TEST_F(SpreadUtilGridTest, DrawRowRangeBordersLinesTheRangeAboveAndBelowAcrossEveryColumn) {
  struct Case {
    int32_t first, last;
    std::set<int32_t> above, below;
  };
  // A range that starts at row 1 gets no line above it, and a range of one row gets both of its
  // lines on that row.
  const Case cases[] = {{3, 8, {3}, {8}}, {1, 6, {}, {6}}, {4, 4, {4}, {4}}};
  for (const Case& c : cases) {
    vexa::ui::Grid g;
    g.setMaxCols(3);
    g.setMaxRows(10);
    SpreadUtil::DrawRowRangeBorders(g, c.first, c.last);
    for (int32_t row = 1; row <= 10; ++row)
      for (int32_t col = 1; col <= 3; ++col) {
        const vexa::ui::GridBorders borders = g.cellBorders(col, row);
        EXPECT_EQ(borders.top, c.above.count(row) == 1) << c.first << ".." << c.last << " at " << col << "," << row;
        EXPECT_EQ(borders.bottom, c.below.count(row) == 1) << c.first << ".." << c.last << " at " << col << "," << row;
      }
  }
  vexa::ui::Grid none;
  none.setMaxRows(10);
  SpreadUtil::DrawRowRangeBorders(none, 2, 5);
  // The column is added only after the call, so that there is a cell to ask about; lines kept for
  // the whole row would show up in it.
  none.setMaxCols(1);
  EXPECT_EQ(none.cellBorders(1, 2), vexa::ui::GridBorders{}) << "a grid without columns gets no lines";

  // The line is painted in the window-text colour along the cell's lower edge, not across its middle.
  vexa::ui::Grid& g = grid(2, 6);
  SpreadUtil::DrawRowRangeBorders(g, 2, 4);
  vexa::ui::testing::settle();
  const QImage image = g.grab().toImage();
  const QRect cell = g.cellRect(1, 4);
  const QRgb line = QApplication::palette().color(QPalette::Active, QPalette::WindowText).rgb();
  EXPECT_EQ(image.pixel(cell.center().x(), cell.bottom() - 1), line);
  EXPECT_NE(image.pixel(cell.center().x(), g.cellRect(1, 3).bottom() - 1), line);
  EXPECT_EQ(image.pixel(cell.center().x(), g.cellRect(1, 2).top() + 1), line);
}

TEST_F(SpreadUtilGridTest, FitColumnsToWidthSharesWhatTheHeadingsAndMarginLeaveInProportion) {
  vexa::ui::Grid& g = grid(4, 3);
  // With column 3 hidden, the shown widths 5, 10 and 20 must keep their ratio 1 : 2 : 4, so column
  // 1 gets 5/35 of the room.
  const double widths[] = {5, 10, 15, 20};
  for (int32_t col = 1; col <= 4; ++col) g.setColWidthInUnits(col, widths[col - 1]);
  g.setColHidden(3, true);
  SpreadUtil::FitColumnsToWidth(g, 6000, false, 2.6);
  EXPECT_EQ(g.width(), 400) << "6000 twips";
  const double available = 400 / g.colWidthUnit() - g.colWidthInUnits(0) - 2.6;
  const double pixel = 1 / g.colWidthUnit();
  // Widths land on whole pixels, so each of the three shown columns may be off by up to one.
  EXPECT_NEAR(usedUnits() - g.colWidthInUnits(0), available, 3 * pixel);
  EXPECT_NEAR(g.colWidthInUnits(2) / g.colWidthInUnits(1), 2, 0.05);
  EXPECT_NEAR(g.colWidthInUnits(4) / g.colWidthInUnits(1), 4, 0.05);
  g.setColHidden(3, false);
  EXPECT_NEAR(g.colWidthInUnits(3), 15, pixel) << "a hidden column keeps its width";

  // Every shown column first one unit wide: they share alike; the grid shows column 1 again.
  g.setColHidden(3, true);
  // A column far wider than the grid gives the horizontal bar something to scroll. Its 200 units
  // must not count in the next fit, which starts every shown column from one unit.
  g.setColWidthInUnits(4, 200);
  vexa::ui::testing::settle();
  for (QScrollBar* bar : g.findChildren<QScrollBar*>())
    if (bar->orientation() == Qt::Horizontal) bar->setValue(bar->maximum());
  ASSERT_LT(g.cellRect(1, 1).left(), 0) << "scrolled away from column 1";
  SpreadUtil::FitColumnsToWidth(g, 4500, true, 0);
  EXPECT_EQ(g.width(), 300);
  for (int32_t col : {2, 4}) EXPECT_NEAR(g.colWidthInUnits(col), g.colWidthInUnits(1), pixel);
  EXPECT_NEAR(3 * g.colWidthInUnits(1), 300 / g.colWidthUnit() - g.colWidthInUnits(0), 3 * pixel);
  vexa::ui::testing::settle();
  EXPECT_GE(g.cellRect(1, 1).left(), 0) << "column 1 shows";
}

TEST_F(SpreadUtilGridTest, AdjustColumnsAfterResizeFillsTheGridThroughTheLastOrTheNextColumn) {
  vexa::ui::Grid& g = grid(4, 3);
  const double unit = g.colWidthUnit(), pixel = 1 / unit;
  const auto set = [&g](std::initializer_list<double> widths) {
    int32_t col = 0;
    for (double width : widths) g.setColWidthInUnits(++col, width);
  };
  ASSERT_FALSE(SpreadUtil::VerticalScrollBarVisible(g));
  // With no vertical scroll bar, 0.1 unit goes for each of the four columns and 0.4 for the edge,
  // 0.8 in all.
  const double available = g.width() / unit - g.colWidthInUnits(0) - 0.1 * 4 - 0.4;

  set({5, 6, 7, 8});
  SpreadUtil::AdjustColumnsAfterResize(g, 4);
  EXPECT_NEAR(g.colWidthInUnits(4), available - 18, pixel) << "the last column takes the rest";
  EXPECT_NEAR(g.colWidthInUnits(1), 5, pixel);

  struct Case {
    const char* what;
    double first, second;  // columns 2 and 3 after column 2 changed; columns 1 and 4 hold 5 and 8
  };
  // The other columns hold 5 + 8 = 13. If 40 units were available, the least would be 2: a column
  // 2 of 20 leaves the next 7; one of 40 is cut back to 25 so that the next keeps 2; one of 0.1 is
  // raised to 2 and the next gets 25.
  const double least = 0.05 * available, rest = 13;
  const Case cases[] = {
      {"a wider column narrows the next", 20, available - rest - 20},
      {"the next keeps 5 %", available, least},
      {"a column too narrow gets 5 %", 0.1, available - rest - least},
  };
  for (const Case& c : cases) {
    set({5, c.first, 7, 8});
    SpreadUtil::AdjustColumnsAfterResize(g, 2);
    const double second = std::max(least, available - rest - std::max(least, c.first));
    EXPECT_NEAR(g.colWidthInUnits(3), second, pixel) << c.what;
    EXPECT_NEAR(g.colWidthInUnits(2), available - rest - second, pixel) << c.what;
    EXPECT_NEAR(usedUnits() - g.colWidthInUnits(0), available, 2 * pixel) << c.what;
  }

  // A hidden column gives its room to the shown ones; a vertical scroll bar takes 2.3 units.
  g.setColHidden(2, true);
  g.setMaxRows(200);
  // The bar appears only once the grid has laid out its new rows, and the width taken off depends
  // on it, so the columns are adjusted after it shows.
  ASSERT_TRUE(vexa::ui::testing::waitUntil([&g] { return SpreadUtil::VerticalScrollBarVisible(g); }, 10000));
  SpreadUtil::AdjustColumnsAfterResize(g, 4);
  const double narrower = g.width() / unit - g.colWidthInUnits(0) - 0.1 * 3 - 2.3;
  EXPECT_NEAR(usedUnits() - g.colWidthInUnits(0), narrower, pixel);
}

TEST_F(SpreadUtilGridTest, TheVerticalScrollBarShowsWhenTheRowsPassTheGridsHeight) {
  vexa::ui::Grid& g = grid(2, 3);
  const auto shows = [&g](bool bar) {
    return vexa::ui::testing::waitUntil([&] { return SpreadUtil::VerticalScrollBarVisible(g) == bar; }, 10000);
  };
  EXPECT_TRUE(shows(false));
  g.setMaxRows(300);
  EXPECT_TRUE(shows(true));
  // Forty columns bring up a horizontal bar while two rows still fit the height, so that bar must
  // not be taken for the vertical one.
  g.setMaxCols(40);
  g.setMaxRows(2);
  EXPECT_TRUE(shows(false)) << "a horizontal bar alone";
}

TEST(SpreadUtilTest, ADragOffersTheFormatOnlyWhenItsDataCarriesIt) {
  QMimeData data;
  // The length is given because the data holds a zero byte, at which a plain C string would end
  // after one byte.
  data.setData("VxkModelDragDropFormat", QByteArray("\x01\x00", 2));
  EXPECT_TRUE(SpreadUtil::HasDragDropFormat(&data, "VxkModelDragDropFormat"));
  EXPECT_FALSE(SpreadUtil::HasDragDropFormat(&data, "OtherFormat"));
  QMimeData text;
  // The format's name as the dragged text is not the format: what counts is the type the data is
  // stored under.
  text.setText("VxkModelDragDropFormat");
  EXPECT_FALSE(SpreadUtil::HasDragDropFormat(&text, "VxkModelDragDropFormat"));
  EXPECT_FALSE(SpreadUtil::HasDragDropFormat(nullptr, "VxkModelDragDropFormat"));
}

}  // namespace
}  // namespace vxkmodel
