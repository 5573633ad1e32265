/*
 * Saves workbook records with writeXlsx into temporary folders and judges the result from several
 * sides: read back through readWorkbookFile, as raw XML taken from the zip, through openpyxl in a
 * child Python process, and by the files left in the folder. Most tests start from sampleBook,
 * whose order of sheets, cells, names and charts they rely on when they index into it. Tests of
 * styles, chart formats and the plain styles part build smaller books of their own. The tests fork
 * children both to imitate interrupted saves and to run Python, so they need a POSIX system, and
 * Python with openpyxl must be installed for three of them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include <vexa/win/temp_files.h>

#include "test_support.h"
#include "zip_archive.h"

namespace vexa::files::test {
namespace {

// Row and column count from zero, so cell(1048575, 16383) is XFD1048576. A formula is given with
// its leading "=", and `value` is then its saved result. The style is left at the record's
// default.
CellRecord cell(uint32_t row, uint16_t column, CellValue value, std::string formula = "", std::string array = "") {
  CellRecord record;
  record.row = row;
  record.column = column;
  record.value = std::move(value);
  record.formula = std::move(formula);
  record.arrayRange = std::move(array);
  return record;
}

// Other tests pick items from this book by position: names[2] must stay the name local to a sheet,
// charts[1] the bar chart with a single series, and cells[0] a cell without a formula. Reordering
// or inserting items changes what those tests check.
WorkbookFile sampleBook() {
  WorkbookFile book;
  SheetRecord main{"Main", false, {}, {}};
  // The texts try what XML does not keep by itself: markup characters, leading and trailing
  // spaces, a carriage return, a control character, and a literal "_x0041_" that looks like an
  // escape and must not come back as "A". D1 carries the array formula and its range D1:D2, while
  // D2 holds just its own result. The last cell is the bottom right corner of Excel's grid.
  main.cells = {
      cell(0, 1, 0.1),  // out of order on purpose: the writer sorts
      cell(0, 0, 1.5),
      cell(1, 0, std::string("Grüße <&> \"q\"")),
      cell(2, 0, true),
      cell(3, 0, ErrorValue::Ref),
      cell(4, 0, std::string("  tab\tcr\r\nbell\x07 _x0041_ ")),
      cell(5, 0, std::string("")),
      cell(6, 0, -1e-300),
      cell(0, 2, 1.6, "=A1+B1"),
      cell(1, 2, std::string("big"), "=IF(A1>1,\"big\",\"small\")"),
      cell(2, 2, false, "=A1>2"),
      cell(3, 2, ErrorValue::Div0, "=1/0"),
      cell(4, 2, std::string(""), "=\"\""),
      cell(5, 2, Empty{}, "=NORM.S.INV(0.5)+'Other Sheet'!A1"),
      cell(6, 2, std::nan(""), "=SQRT(-1)"),
      cell(0, 3, 3.0, "=A1:A2*2", "D1:D2"),
      cell(1, 3, ErrorValue::Value),
      cell(1048575, 16383, std::string("corner")),
  };
  // A chart of each kind that needs its own XML: X/Y lines, and horizontal bars over text categories.
  main.charts = {
      {ChartKind::Scatter,
       "Cumulative\nof <A>",
       "Value",
       "Probability",
       "F2:L20",
       {{"Left", "Main!$A$1:$A$2", "Main!$B$1:$B$2", {1.5, 2.0}, {0.1, Empty{}}},
        {"Right", "Main!$A$1:$A$2", "'Other Sheet'!$A$1", {1.5, 2.0}, {42.0}}}},
      {ChartKind::Bar,
       "",
       "",
       "",
       "N2:S9",
       {{"", "Main!$A$2:$A$3", "Main!$C$1:$C$2", {Text("a & b"), true}, {1.6, 2.5}}},
       true},
  };
  // The space and the apostrophe in the sheet names force quoting in references; the apostrophe is
  // doubled as well, as in 'Bob''s'!$A$1.
  SheetRecord other{"Other Sheet", false, {cell(0, 0, 42.0)}, {}};
  SheetRecord secret{"Bob's", true, {cell(0, 0, std::string("hidden"))}, {}};
  book.sheets = {main, other, secret};
  // An empty sheet field makes a name valid in the whole book; "Local" belongs to "Other Sheet".
  // The last field hides the name.
  book.names = {{"Rate", "=Main!$A$1", "", false},
                {"Spread", "=STDEV.S(Main!$A$1:$A$7)", "", false},
                {"Local", "='Other Sheet'!$A$1", "Other Sheet", false},
                {"Quiet", "='Bob''s'!$A$1", "", true}};
  return book;
}

TEST(WriteXlsx, RoundTripKeepsEverything) {
  TempDir dir;
  const WorkbookFile book = sampleBook();
  writeXlsx(book, dir / "out.xlsx");
  const WorkbookFile back = readWorkbookFile(dir / "out.xlsx");

  // The sizes are asserted, not just expected, because the loops below index both books by the
  // same numbers.
  ASSERT_EQ(back.sheets.size(), 3u);
  for (size_t s = 0; s < 3; ++s) {
    EXPECT_EQ(back.sheets[s].name, book.sheets[s].name);
    EXPECT_EQ(back.sheets[s].hidden, book.sheets[s].hidden);
  }
  const SheetRecord& main = back.sheets[0];
  ASSERT_EQ(main.cells.size(), book.sheets[0].cells.size());
  // The first cell given to the writer was B1, column 1, so column 0 in front shows that the cells
  // were sorted.
  EXPECT_EQ(main.cells[0].column, 0);  // sorted
  // Sorting changes the positions, so cells are matched by row and column. Together with the equal
  // counts above, this also shows that no extra cell appeared.
  for (const auto& original : book.sheets[0].cells) {
    auto found = std::find_if(main.cells.begin(), main.cells.end(), [&](const CellRecord& c) {
      return c.row == original.row && c.column == original.column;
    });
    // Must stop the test here: the lines below dereference the iterator.
    ASSERT_NE(found, main.cells.end());
    EXPECT_EQ(found->formula, original.formula);
    EXPECT_EQ(found->arrayRange, original.arrayRange);
    // NaN compares unequal even to itself, so the general comparison could not pass for C7. Its
    // saved result is expected as an error value, while its formula must still come back
    // unchanged.
    if (auto number = std::get_if<double>(&original.value); number && std::isnan(*number))
      EXPECT_EQ(found->value, CellValue(ErrorValue::Num)) << "NaN is saved as #NUM!";
    else
      EXPECT_EQ(found->value, original.value) << found->row << "," << found->column;
  }
  ASSERT_EQ(back.names.size(), book.names.size());
  for (size_t i = 0; i < book.names.size(); ++i) {
    EXPECT_EQ(back.names[i].name, book.names[i].name);
    EXPECT_EQ(back.names[i].formula, book.names[i].formula);
    EXPECT_EQ(back.names[i].sheet, book.names[i].sheet);
    EXPECT_EQ(back.names[i].hidden, book.names[i].hidden);
  }

  ASSERT_EQ(main.charts.size(), 2u);
  for (size_t c = 0; c < 2; ++c) {
    const ChartRecord& written = book.sheets[0].charts[c];
    const ChartRecord& read = main.charts[c];
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_EQ(read.title, written.title);
    EXPECT_EQ(read.xAxisTitle, written.xAxisTitle);
    EXPECT_EQ(read.yAxisTitle, written.yAxisTitle);
    EXPECT_EQ(read.anchor, written.anchor);
    EXPECT_EQ(read.categoriesReversed, written.categoriesReversed);
    ASSERT_EQ(read.series.size(), written.series.size());
    // The category caches are left out of this loop because they need not come back as given: the
    // bar chart's second category goes in as the boolean true and returns as the text "TRUE". They
    // are checked separately below.
    for (size_t i = 0; i < written.series.size(); ++i) {
      EXPECT_EQ(read.series[i].name, written.series[i].name);
      EXPECT_EQ(read.series[i].categories, written.series[i].categories);
      EXPECT_EQ(read.series[i].values, written.series[i].values);
      EXPECT_EQ(read.series[i].valueCache, written.series[i].valueCache);
    }
  }
  // Categories are cached as text as soon as one is text.
  EXPECT_EQ(main.charts[1].series[0].categoryCache, (std::vector<CellValue>{Text("a & b"), Text("TRUE")}));
  // With numbers alone the cache stays numeric, unlike the mixed one above.
  EXPECT_EQ(main.charts[0].series[0].categoryCache, (std::vector<CellValue>{1.5, 2.0}));
  EXPECT_TRUE(back.sheets[1].charts.empty());

  // Newer functions carry their file prefix, or Excel would show #NAME?.
  ZipReader zip(dir / "out.xlsx");
  // The formulas compared above came back without the prefix, so the reader takes it off again and
  // a round trip alone would not show whether it was written. That is why the raw parts are
  // searched.
  EXPECT_NE(zip.read("xl/worksheets/sheet1.xml").find("_xlfn.NORM.S.INV(0.5)"), std::string::npos);
  EXPECT_NE(zip.read("xl/workbook.xml").find("_xlfn.STDEV.S("), std::string::npos);
}

// Each case spoils one thing in a good book. The refusal must name the target path and the fault,
// and after all the attempts the old file must still hold its bytes.
TEST(WriteXlsx, RejectsBooksExcelCannotOpenAndKeepsTheOldFile) {
  TempDir dir;
  const auto target = dir / "keep.xlsx";
  writeBytes(target, "old contents");
  // Builds a fresh book for every case, so one case's change cannot cause the refusal expected of
  // another.
  auto broken = [](auto change) {
    WorkbookFile book = sampleBook();
    change(book);
    return book;
  };
  // "main" clashes with "Main", so names are compared without regard to case. 32 characters is one
  // more than Excel allows in a sheet name. cells[0] is B1, which lies outside Q9:Q10. The byte FF
  // cannot occur anywhere in UTF-8.
  const std::pair<WorkbookFile, std::string> cases[] = {
      {broken([](WorkbookFile& b) { b.sheets.clear(); }), "at least one sheet"},
      {broken([](WorkbookFile& b) { b.sheets[1].name = "main"; }), "two sheets are named 'main'"},
      {broken([](WorkbookFile& b) { b.sheets[1].name = "a[1]"; }), "'a[1]' is not a valid sheet name"},
      {broken([](WorkbookFile& b) { b.sheets[1].name = std::string(32, 'x'); }), "is not a valid sheet name"},
      {broken([](WorkbookFile& b) {
         // One sheet of the sample is hidden already and that is accepted; the fault arises when
         // none is left visible.
         for (auto& s : b.sheets) s.hidden = true;
       }),
       "at least one visible sheet"},
      {broken([](WorkbookFile& b) { b.names[2].sheet = "Gone"; }), "'Gone', which does not exist"},
      {broken([](WorkbookFile& b) { b.sheets[0].cells[0].arrayRange = "Q9:Q10"; }), "bad array formula range"},
      {broken([](WorkbookFile& b) { b.sheets[0].cells[2].value = std::string("\xFF"); }), "not UTF-8"},
      {broken([](WorkbookFile& b) { b.sheets[0].charts[0].anchor = "F2:"; }), "lies over 'F2:', no cell area"},
      {broken([](WorkbookFile& b) { b.sheets[0].charts[1].series[0].values.clear(); }), "has no values"},
      {broken([](WorkbookFile& b) { b.sheets[0].charts[1].series.clear(); }), "has no series"},
  };
  for (const auto& [book, fault] : cases) {
    try {
      writeXlsx(book, target);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << fault;
    } catch (const FileError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(target.string() + ": ")) << e.what();
      EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(readBytes(target), "old contents");
  // The folder held the target alone, so any count above 1 means that a refused save left
  // something behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

TEST(WriteXlsx, ReplacesTheTargetKeepingItsPermissions) {
  TempDir dir;
  const auto target = dir / "book.xlsx";
  writeBytes(target, "old");
  // 0640 differs from the 0600 that mkstemp gives a file and from the 0644 of a common umask, so
  // finding it afterwards shows that the old file's mode was carried over.
  chmod(target.c_str(), 0640);
  writeXlsx(sampleBook(), target);
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(readWorkbookFile(target).sheets.size(), 3u);

  // A new workbook is made as any document of the user's: with the modes the umask leaves.
  const mode_t mask = umask(027);
  // A new file asks for 0666, and the mask 027 takes away group write and everything for others:
  // 0666 & ~027 = 0640.
  writeXlsx(sampleBook(), dir / "new.xlsx");
  // The umask belongs to the whole process, so it is put back at once, before it can affect files
  // made by later tests.
  umask(mask);
  ASSERT_EQ(stat((dir / "new.xlsx").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // The two are book.xlsx and new.xlsx; neither save left a temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  // The parent folder does not exist. The failure must arrive as a FileError, the type callers
  // catch for a refused book too.
  EXPECT_THROW(writeXlsx(sampleBook(), dir / "missing" / "book.xlsx"), FileError);
}

// A save killed half-way leaves its temporary file beside the target; the next save removes it, but not the
// temporary file of a save still going on in another process, nor a file that only looks like one.
TEST(WriteXlsx, TheNextSaveRemovesTheTemporaryFileOfAKilledSave) {
  TempDir dir;
  const auto target = dir / "book.xlsx";
  // The children report through this pipe that their temporary file exists, is held and has bytes
  // in it. Without that signal the parent could kill a child before there was anything to leave
  // behind.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // Returns in the parent alone, with the child's id. Both children act alike, so at the next save
  // their files differ in one thing that matters: whether the process holding them is still alive.
  auto saveThatHangs = [&](const std::string& name) {
    const pid_t pid = fork();
    if (pid == 0) {  // as a save does: the temporary file made, held and half written
      // mkstemps replaces the six X's in the buffer itself, so it needs a writable string; 4 is
      // the length of the suffix ".tmp". The random part keeps the two children's files apart.
      std::string temporary = (dir / name).string();
      const int fd = mkstemps(temporary.data(), 4);
      vexa::win::holdFile(fd);
      [[maybe_unused]] ssize_t written = write(fd, "PK", 2);
      written = write(ready[1], "x", 1);
      // Keeps the child, and with it the hold on the file, alive until the parent kills it. Were
      // it to go on, it would run the rest of the test a second time and remove the shared folder.
      pause();
    }
    // Blocks until the child has written its byte.
    char signal;
    EXPECT_EQ(read(ready[0], &signal, 1), 1);
    return pid;
  };
  const pid_t killed = saveThatHangs(".book.xlsx.XXXXXX.tmp");
  // SIGKILL cannot be caught, so no cleanup runs in the child and its file stays. Waiting for it
  // makes sure that the process has ended, with its descriptors closed, before the next save looks
  // at the file.
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  const pid_t going = saveThatHangs(".book.xlsx.XXXXXX.tmp");
  // Begins with ".book.xlsx." as the temporary files do, but lacks their ending, so a cleanup that
  // went by the beginning alone would wrongly delete it.
  writeBytes(dir / ".book.xlsx.notes", "a file of the user's own");
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  // The three are the killed child's file, the living child's file and the notes; the target does
  // not exist yet.
  ASSERT_EQ(before, 3);

  writeXlsx(sampleBook(), target);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // the target came, one went
  EXPECT_TRUE(std::filesystem::exists(dir / ".book.xlsx.notes"));
  // Once its holder is gone, the second temporary file is a leftover too. The save that follows
  // must remove it, which leaves the target and the notes: 2.
  kill(going, SIGKILL);
  waitpid(going, nullptr, 0);
  writeXlsx(sampleBook(), target);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  close(ready[0]);
  close(ready[1]);
}

// Runs a program without a shell and returns what it printed; nullopt when it could not run.
std::optional<std::string> run(const std::vector<std::string>& argv) {
  // Standard output alone goes through the pipe; the program's error messages still appear in the
  // test's own output. A signal or an exit code other than 0 also gives nullopt, so a Python
  // script that raises an exception counts as not run.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    // execv takes pointers to non-const characters but does not write through them. The strings
    // live in `argv`, which outlasts the call, and the list must end with a null pointer.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] has to be a path such as /usr/bin/python3. It returns
    // only on failure.
    execv(args[0], args.data());
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise be flushed twice. The code 127 reaches the caller as nullopt.
    _exit(127);
  }
  // The parent's copy of the write end has to be closed, or the read loop would wait for ever for
  // an end of file.
  close(pipeFds[1]);
  std::string output;
  char buffer[4096];
  // The output is drained before waiting for the child: one that printed more than the pipe holds
  // would block in its write while the parent blocked in waitpid.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// A histogram's bars over its X cells with a delimiter drawn over them: the X cells take the categories'
// number format (which the chart's labels show), and the delimiter comes back as a marker.
TEST(WriteXlsx, ChartCategoriesKeepTheirFormatAndMarkersStayMarkers) {
  TempDir dir;
  WorkbookFile book;
  SheetRecord sheet{"Chart 1", false, {}, {}};
  // A1:A3 hold the X values 1.23456789, 2.23456789 and 3.23456789, and B1:B3 the bar heights 0.1,
  // 0.2 and 0.3. Column C has a cell in the middle row alone, so the delimiter's range C1:C3 is
  // mostly gaps.
  for (uint32_t k = 0; k < 3; ++k) {
    sheet.cells.push_back(cell(k, 0, 1.23456789 + k));
    sheet.cells.push_back(cell(k, 1, 0.1 * (k + 1)));
    if (k == 1) sheet.cells.push_back(cell(k, 2, 0.4));
  }
  // The text after the two empty caches is the number format of the categories; the final `true`
  // on the delimiter makes it a marker.
  ChartSeries bars{"Profit", "'Chart 1'!$A$1:$A$3", "'Chart 1'!$B$1:$B$3", {}, {}, "#,##0.0"};
  ChartSeries delimiter{"X <=2.2 5%", "'Chart 1'!$A$1:$A$3", "'Chart 1'!$C$1:$C$3", {}, {}, {}, true};
  for (ChartSeries* series : {&bars, &delimiter})
    for (uint32_t k = 0; k < 3; ++k) {
      series->categoryCache.push_back(1.23456789 + k);
      // The caches repeat what the cells hold: the bars get all three heights, the delimiter
      // Empty, 0.4, Empty.
      series->valueCache.push_back(series == &bars ? CellValue(0.1 * (k + 1)) : k == 1 ? CellValue(0.4) : Empty{});
    }
  // Reads the same A cells as the bars but asks for another format, "#,##0.00", which sets up the
  // conflict checked at the end of the test.
  ChartSeries curve{"Curve", "'Chart 1'!$A$1:$A$3", "'Chart 1'!$B$1:$B$3", {}, {}, "#,##0.00"};
  ChartSeries line{"X <=2", "'Chart 1'!$A$2:$A$3", "'Chart 1'!$B$2:$B$3", {}, {}, {}, true};
  sheet.charts = {{ChartKind::Column, "Bars", "", "", "E1:K10", {bars, delimiter}},
                  {ChartKind::Scatter, "Curve", "", "", "E12:K20", {curve, line}}};
  book.sheets = {sheet};
  writeXlsx(book, dir / "out.xlsx");

  const WorkbookFile back = readWorkbookFile(dir / "out.xlsx");
  ASSERT_EQ(back.sheets[0].charts.size(), 2u);
  for (size_t c = 0; c < 2; ++c) {
    const ChartRecord& read = back.sheets[0].charts[c];
    EXPECT_EQ(read.kind, sheet.charts[c].kind) << "the markers' group does not change the chart's kind";
    ASSERT_EQ(read.series.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      // In both charts the marker is the second series, so the order of the series is checked here
      // as well.
      EXPECT_EQ(read.series[i].marker, i == 1);
      EXPECT_EQ(read.series[i].categoryFormat, sheet.charts[c].series[i].categoryFormat);
      EXPECT_EQ(read.series[i].values, sheet.charts[c].series[i].values);
    }
  }
  // The gaps must come back as Empty in their places; if they were dropped, 0.4 would move to the
  // first bar.
  EXPECT_EQ(back.sheets[0].charts[0].series[1].valueCache, (std::vector<CellValue>{Empty{}, 0.4, Empty{}}));

  const std::string python = "/usr/bin/python3";
  // Asserted instead of skipped, so a machine without openpyxl fails the test and the check cannot
  // silently drop out.
  ASSERT_TRUE(access(python.c_str(), X_OK) == 0 && run({python, "-c", "import openpyxl"}))
      << "python3-openpyxl is not installed (scripts/setup installs it)";
  // A1 and A3 are category cells and should carry the chart's format. B1 and C2 are values and
  // should keep "General".
  const char* script = R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Chart 1"]
print([ws[a].number_format for a in ("A1", "A3", "B1", "C2")])
)";
  const auto output = run({python, "-c", script, (dir / "out.xlsx").string()});
  ASSERT_TRUE(output);
  // The first chart's format wins for cells that two charts read.
  EXPECT_EQ(*output, "['#,##0.0', '#,##0.0', 'General', 'General']\n");
}

TEST(WriteXlsx, OpenpyxlReadsWhatWeWrite) {
  const std::string python = "/usr/bin/python3";
  ASSERT_TRUE(access(python.c_str(), X_OK) == 0 && run({python, "-c", "import openpyxl"}))
      << "python3-openpyxl is not installed (scripts/setup installs it)";
  TempDir dir;
  writeXlsx(sampleBook(), dir / "out.xlsx");
  // The book is loaded twice because openpyxl gives either formulas or saved results:
  // data_only=False shows C1 as "=A1+B1", data_only=True shows it as 1.6.
  const char* script = R"(
import sys, openpyxl
for data_only in (False, True):
    wb = openpyxl.load_workbook(sys.argv[1], data_only=data_only)
    ws = wb["Main"]
    print([ws[a].value for a in ("A1", "B1", "A2", "A3", "A4", "C1", "C2", "C3", "C4", "XFD1048576")])
print([(s.title, s.sheet_state) for s in wb.worksheets])
print(sorted((n.name, n.attr_text, n.localSheetId, bool(n.hidden)) for n in wb.defined_names.definedName))
)";
  auto output = run({python, "-c", script, (dir / "out.xlsx").string()});
  ASSERT_TRUE(output);
  // The names come sorted, without the leading "=" and with the file prefix still on STDEV.S,
  // since openpyxl shows the text as stored. The 1 beside "Local" is the zero-based position of
  // "Other Sheet"; None means the whole book.
  EXPECT_EQ(*output,
            "[1.5, 0.1, 'Grüße <&> \"q\"', True, '#REF!', '=A1+B1', '=IF(A1>1,\"big\",\"small\")', '=A1>2', "
            "'=1/0', 'corner']\n"
            "[1.5, 0.1, 'Grüße <&> \"q\"', True, '#REF!', 1.6, 'big', False, '#DIV/0!', 'corner']\n"
            "[('Main', 'visible'), ('Other Sheet', 'visible'), (\"Bob's\", 'hidden')]\n"
            "[('Local', \"'Other Sheet'!$A$1\", 1, False), ('Quiet', \"'Bob''s'!$A$1\", None, True), "
            "('Rate', 'Main!$A$1', None, False), ('Spread', '_xlfn.STDEV.S(Main!$A$1:$A$7)', None, False)]\n");
}

// A book without formatting writes the styles part and sheet rows it always did.
TEST(WriteXlsx, ABookWithoutStylesWritesThePlainStylesPart) {
  TempDir dir;
  WorkbookFile book;
  book.sheets = {SheetRecord{"Plain", false, {cell(0, 0, 1.0), cell(2, 1, std::string("x"))}, {}}};
  writeXlsx(book, dir / "plain.xlsx");
  ZipReader zip(dir / "plain.xlsx");
  // Compared byte for byte, so any change to the default font, fills or attribute order fails
  // here.
  EXPECT_EQ(
      zip.read("xl/styles.xml"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>");
  const std::string sheet = zip.read("xl/worksheets/sheet1.xml");
  // The cells are in rows 0 and 2, so r="1" is followed directly by r="3": an empty row without a
  // height or style is not written. The search stops after t="s", before the cell's content.
  EXPECT_NE(sheet.find("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3\"><c r=\"B3\" t=\"s\">"),
            std::string::npos)
      << sheet;
  // Without column records the element must be absent, not empty.
  EXPECT_EQ(sheet.find("<cols>"), std::string::npos);
}

// Styles, row heights and column widths in the standard layout, as another reader of the format sees them.
TEST(WriteXlsx, CellStylesRowHeightsAndColumnWidthsReadBackAndOpenInOpenpyxl) {
  TempDir dir;
  // Colours are written as 0xRRGGBB. openpyxl reports them with an opaque alpha in front, so
  // 0xC0C0C0 is expected below as FFC0C0C0.
  CellStyle header;
  header.fill = 0xC0C0C0;
  header.bold = true;
  header.fontSize = 14;
  header.bottom = {BorderLine::Thick, 0x000000};
  CellStyle heading;
  heading.fill = 0xC0C0C0;
  heading.fontSize = 8;
  heading.numberFormat = "@";
  heading.wrapText = true;
  heading.horizontal = HorizontalAlignment::Center;
  heading.vertical = VerticalAlignment::Center;
  heading.right = {BorderLine::Double, 0x000000};
  heading.top = {BorderLine::Thin, 0xFF0000};
  CellStyle coefficient;
  coefficient.fill = 0xFFFFC0;
  coefficient.left = {BorderLine::Medium, 0};
  coefficient.numberFormat = "0.00%";
  coefficient.locked = false;
  WorkbookFile book;
  // Cells and rows refer to styles by their index in this list. Index 0 is the default style,
  // which they have when none is set.
  book.styles = {CellStyle{}, header, heading, coefficient};
  SheetRecord sheet{
      "Styled", false, {cell(0, 0, std::string("Title")), cell(2, 1, std::string("A1")), cell(3, 2, 0.5)}, {}};
  sheet.cells[0].style = 1;
  sheet.cells[1].style = 2;
  sheet.cells[2].style = 3;
  CellRecord styledOnly;  // a cell with nothing but its style
  styledOnly.row = 3;
  styledOnly.column = 3;
  styledOnly.style = 3;
  sheet.cells.push_back(styledOnly);
  // A row record holds its index, an optional height and a style: row 1 has a style but no height,
  // and row 5 exists without any cell. A column record holds its first and last index and a width,
  // so {1, 255, 22} covers B to IV.
  sheet.rows = {{0, std::nullopt, 1}, {2, 32.0, 0}, {4, 20.25, 2}};
  sheet.columns = {{0, 0, 4}, {1, 255, 22}};
  sheet.protectedContents = true;
  sheet.passwordHash = sheetPasswordHash("test");
  EXPECT_EQ(sheet.passwordHash, 0xCBEB) << "the format's hash of \"test\"";
  book.sheets = {sheet};
  writeXlsx(book, dir / "styled.xlsx");

  const WorkbookFile back = readWorkbookFile(dir / "styled.xlsx");
  ASSERT_EQ(back.styles.size(), 4u);
  const SheetRecord& read = back.sheets[0];
  EXPECT_EQ(read.rows, sheet.rows);
  EXPECT_EQ(read.columns, sheet.columns);
  ASSERT_EQ(read.cells.size(), 4u);
  // Compares the styles that the indexes lead to, not the indexes, so the reader may number its
  // styles differently.
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(back.styles[read.cells[k].style], book.styles[sheet.cells[k].style]) << k;
  EXPECT_TRUE(std::holds_alternative<Empty>(read.cells[3].value));
  EXPECT_TRUE(read.protectedContents);
  EXPECT_EQ(read.passwordHash, 0xCBEB);

  const std::string python = "/usr/bin/python3";
  ASSERT_TRUE(access(python.c_str(), X_OK) == 0 && run({python, "-c", "import openpyxl"}))
      << "python3-openpyxl is not installed (scripts/setup installs it)";
  // Row 3 and row 5 here are the records with index 2 and 4. D4 has no value, so its fill shows
  // that a cell with nothing but a style was written.
  const char* script = R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Styled"]
a1, b3, c4, d4 = ws["A1"], ws["B3"], ws["C4"], ws["D4"]
print(a1.fill.fgColor.rgb, a1.font.b, a1.font.sz, a1.border.bottom.style, a1.border.bottom.color.rgb)
print(b3.fill.fgColor.rgb, b3.font.sz, b3.number_format, b3.alignment.wrap_text, b3.alignment.horizontal,
      b3.alignment.vertical, b3.border.right.style, b3.border.top.color.rgb)
print(c4.fill.fgColor.rgb, c4.number_format, c4.border.left.style, d4.fill.fgColor.rgb, c4.protection.locked,
      a1.protection.locked, ws.protection.sheet, ws.protection.password)
print(ws.row_dimensions[3].height, ws.row_dimensions[5].height, ws.column_dimensions["A"].width,
      ws.column_dimensions["B"].width)
)";
  const auto output = run({python, "-c", script, (dir / "styled.xlsx").string()});
  ASSERT_TRUE(output);
  EXPECT_EQ(*output,
            "FFC0C0C0 True 14.0 thick FF000000\n"
            "FFC0C0C0 8.0 @ True center center double FFFF0000\n"
            "FFFFFFC0 0.00% medium FFFFFFC0 False True True CBEB\n"
            "32.0 20.25 4.0 22.0\n");

  // Faults the writer refuses before writing anything.
  book.styles[1].fontSize = 500;
  // The first of three faults tried in turn on the same book. Each is undone before the next is
  // set, so a refusal can be put down to the new fault.
  EXPECT_THROW(writeXlsx(book, dir / "bad.xlsx"), FileError);
  book.styles[1].fontSize = 14;
  // Row 2 comes before row 1. Unlike cells, which the writer sorts, row records have to be given
  // in order.
  book.sheets[0].rows = {{2, 32.0, 0}, {1, 20.0, 0}};
  EXPECT_THROW(writeXlsx(book, dir / "bad.xlsx"), FileError);
  book.sheets[0].rows = {};
  // The book has four styles, 0 to 3, so index 9 points past the end of the list.
  book.sheets[0].cells[0].style = 9;
  EXPECT_THROW(writeXlsx(book, dir / "bad.xlsx"), FileError);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.xlsx"));
}

}  // namespace
}  // namespace vexa::files::test
