// KESTRA32.xll in the host: its registrations reach the host and go at close; with the engine complete,
// the worksheet functions answer in cells.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/atoms.h>
#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>
#include <vexa/xll/xloper.h>

namespace {

class AddinInHostTest : public ::testing::Test {
 protected:
  AddinInHostTest() {
    std::filesystem::create_directory(env_.windowsDirectory() / "temp");
    vexa::win::writeProfileString("DIRECTORIES", "TEMP", (env_.windowsDirectory() / "temp").string(), env_.kestraIni());
  }
  // A system folder with the fake engine that exports every entry the add-in binds.
  void useFakeEngine() {
    const auto system = env_.windowsDirectory() / "system";
    std::filesystem::create_directory(system);
    std::filesystem::create_symlink(std::filesystem::path(FAKE_ENGINE_DIR) / "complete" / "VXKLIB32.so",
                                    system / "VXKLIB32.so");
    for (const char* library : {"CorvMem.so", "DENSLIB32.so"})
      std::filesystem::create_symlink(env_.binDirectory() / library, system / library);
    vexa::win::writeProfileString("Directories", "System", system.string(), env_.kestraIni());
  }
  std::filesystem::path addin() const { return env_.binDirectory() / "KESTRA32.xll"; }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  vexa::host::Host host_;
};

TEST_F(AddinInHostTest, EveryProvidedRowIsRegisteredAndTheCloseTakesThemAllBack) {
  useFakeEngine();
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  const auto registrations = application.registrations();
  // 92 + 58 + 41 rows; the five rows whose procedures no part provides are refused.
  EXPECT_EQ(registrations.size(), 191u - 5u);
  std::set<std::string> names;
  for (const auto& r : registrations) names.insert(r.functionText);
  for (const char* refused :
       {"xVexaFindOutputs", "xVexaTempSheetName", "VexaStress", "VexaCellIsOutput", "VexaCellIsInput"})
    EXPECT_FALSE(names.count(refused)) << refused;
  const auto* normal = application.registration("VexaNormal");
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->module, "VXKLIB32.DLL");
  EXPECT_EQ(normal->typeText, "PPPPPPPPPPP!");
  const auto* twin = application.registration("VexaTriangMulti");
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->procedure, "TriangMulti");
  EXPECT_EQ(twin->category, "Quillon");
  EXPECT_NE(vexa::win::globalFindAtom("KESTRA.XLL ok"), 0);

  EXPECT_TRUE(application.closeAddin("KESTRA32.xll"));
  EXPECT_TRUE(application.registrations().empty());
}

// The help texts of the registration tables reach the host whole, read back from what REGISTER kept.
TEST_F(AddinInHostTest, HelpTextsAreRegisteredAsTheTablesSpellThem) {
  useFakeEngine();
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  const struct {
    const char* function;
    std::size_t argument;  // 0: the function help; k: argument k's help
    const char* help;
  } cases[] = {
      {"VexaNormal", 0,
       "Specifies a normal distribution with the traditional \"bell shaped\" curve applicable to distributions of "
       "outcomes in many data sets."},
      {"VexaNormal", 2, "is the entered standard deviation of the distribution and must be greater than zero."},
      {"VexaNormalMulti", 1, "is the entered mean of the distribution."},
      {"Vexa.Simulate", 0, "Starts a simulation in Excel using the specified simulation parameters."},
      {"Vexa.Simulate", 8, "is the random number generator seed desired."},
      {"VexaOutput", 3, "is an optional argument specifying the position of the output cell in the range."},
      {"VexaMean", 0, "Returns the mean value of the simulated distribution for the cell, output, or input."},
      {"VexaVaryTable", 2,
       "designates the values to be sampled. The table can be directly entered in the function or a reference to "
       "the location of the table can be entered."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.argument));
    const auto* row = application.registration(c.function);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->argumentHelps.size(), 20u);
    EXPECT_EQ(c.argument == 0 ? row->functionHelp : row->argumentHelps[c.argument - 1], c.help);
  }
  EXPECT_EQ(application.registration("VexaNormal")->argumentHelps[2], "");
}

TEST_F(AddinInHostTest, WorksheetFunctionsAnswerOutsideASimulation) {
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  ASSERT_TRUE(boxes_.shown().empty()) << "the add-in did not open: " << boxes_.shown()[0].text;
  auto& sheet = host_.addWorkbook("Book1.xlsx").addSheet("Sheet1");
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(1, 0, "=VexaTriang(1,2,4)");
  sheet.setFormula(2, 0, "=VexaDiscrete({1,2,3},{1,1,2})");
  sheet.setFormula(3, 0, "=VexaNormal(10,2,VexaShift(5))");
  sheet.setFormula(4, 0, "=VexaNormal(10,\"x\")");
  host_.calculateFull();
  EXPECT_DOUBLE_EQ(sheet.value(0, 0).number(), 10);
  EXPECT_NEAR(sheet.value(1, 0).number(), 7.0 / 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(sheet.value(2, 0).number(), 2);
  EXPECT_DOUBLE_EQ(sheet.value(3, 0).number(), 15);
  EXPECT_TRUE(sheet.value(4, 0).isError());
  EXPECT_TRUE(application.closeAddin("KESTRA32.xll"));
  EXPECT_TRUE(application.registrations().empty());
}

// An output cell's marker answers 0 for arguments it can read (as they stand or coerced) and #VALUE! for
// the rest, a reference as its position included.
TEST_F(AddinInHostTest, TheOutputMarkerAnswersZeroOrValueError) {
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  ASSERT_TRUE(boxes_.shown().empty()) << "the add-in did not open: " << boxes_.shown()[0].text;
  auto& sheet = host_.addWorkbook("Book1.xlsx").addSheet("Sheet1");
  const struct {
    const char* formula;
    bool zero;
  } cases[] = {
      {"=VexaOutput()", true},
      {"=VexaOutput(\"Total\",\"Totals\",2)", true},
      {"=VexaOutput(\"Total\",,3)", true},
      {"=VexaOutput(12,\"Totals\",\"3\")", true},
      {"=VexaOutput(\"Total\",\"Totals\",\"third\")", false},
      {"=VexaOutput(\"Total\",\"Totals\",Z1)", false},
      {"=VexaOutput(NA())", false},
      {"=VexaOutput(\"Total\",1/0)", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) sheet.setFormula(uint32_t(i), 0, cases[i].formula);
  host_.calculateFull();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto value = sheet.value(uint32_t(i), 0);
    if (cases[i].zero)
      EXPECT_TRUE(value.isNumber() && value.number() == 0) << cases[i].formula;
    else
      EXPECT_TRUE(value.isError()) << cases[i].formula;
  }
  EXPECT_TRUE(application.closeAddin("KESTRA32.xll"));
}

// The marker's calls of arguments that stand as they are are taken directly by the host (no procedure call),
// with the procedure's answer, 0; any other call of it, and any other procedure, is left to the procedure.
TEST_F(AddinInHostTest, TheOutputMarkerOfItsOwnArgumentsIsTakenDirectly) {
  const vexa::win::Library library = vexa::win::Library::load(env_.binDirectory(), "KESTRA32.xll");
  const auto prepare = reinterpret_cast<VexaPrepareDirectCallProc>(library.entry("VexaPrepareDirectCall"));
  using Procedure = XLOPER* (*)(XLOPER*, XLOPER*, XLOPER*);
  const auto output = reinterpret_cast<Procedure>(library.entry("VexaOutput"));
  ASSERT_NE(prepare, nullptr);
  ASSERT_NE(output, nullptr);
  const auto text = [](const char* counted) {
    XLOPER x{};
    x.xltype = xltypeStr;
    x.val.str = const_cast<char*>(counted);
    return x;
  };
  const auto number = [](double n) {
    XLOPER x{};
    x.xltype = xltypeNum;
    x.val.num = n;
    return x;
  };
  XLOPER missing{};
  missing.xltype = xltypeMissing;
  XLOPER error{};
  error.xltype = xltypeErr;
  error.val.err = xlerrNA;
  const struct {
    const char* name;
    std::array<XLOPER, 3> arguments;
    bool direct;
  } cases[] = {
      {"none", {missing, missing, missing}, true},
      {"texts and a number", {text("\5Total"), text("\6Totals"), number(2)}, true},
      {"a number for the name",
       {number(12), text("\6Totals"),
        text("\1"
             "3")},
       false},
      {"a text for the position", {text("\5Total"), missing, text("\5third")}, false},
      {"an error", {error, missing, missing}, false},
  };
  for (const auto& c : cases) {
    std::array<XLOPER, 3> arguments = c.arguments;
    const uint64_t words[3] = {uintptr_t(&arguments[0]), uintptr_t(&arguments[1]), uintptr_t(&arguments[2])};
    VexaDirectCall direct{};
    ASSERT_EQ(prepare(reinterpret_cast<const void*>(output), words, 3, &direct) != 0, c.direct) << c.name;
    if (!c.direct) continue;
    double taken = -1;
    EXPECT_EQ(direct.take(direct.record, &taken), 0) << c.name;
    const XLOPER* answer = output(&arguments[0], &arguments[1], &arguments[2]);
    ASSERT_EQ(answer->xltype, xltypeNum) << c.name;
    EXPECT_EQ(std::bit_cast<uint64_t>(taken), std::bit_cast<uint64_t>(answer->val.num)) << c.name;
    direct.release(direct.record);
  }
  // Another procedure, or another count of words, is not the marker's call.
  std::array<XLOPER, 3> none = {missing, missing, missing};
  const uint64_t words[3] = {uintptr_t(&none[0]), uintptr_t(&none[1]), uintptr_t(&none[2])};
  VexaDirectCall direct{};
  EXPECT_EQ(prepare(library.entry("VexaLock"), words, 3, &direct), 0);
  EXPECT_EQ(prepare(reinterpret_cast<const void*>(output), words, 2, &direct), 0);
}

// Another program of the suite: listens for a registered message and prints "message W L" for each one it
// hears, "heard N" at its end (after `count` messages or the time limit).
class Listener {
 public:
  Listener(const std::string& messageName, int count, int timeLimitMs = 60000) {
    const std::string command = std::string(LISTENER_PROGRAM) + " listen '" + messageName + "' " +
                                std::to_string(count) + " " + std::to_string(timeLimitMs);
    pipe_.reset(popen(command.c_str(), "r"));
    if (pipe_) readLine();  // "id N"
    ready_ = pipe_ && readLine() == "ready";
  }
  bool ready() const { return ready_; }
  std::string readLine() {
    char line[256] = "";
    if (!std::fgets(line, sizeof line, pipe_.get())) return {};
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  struct Close {
    void operator()(FILE* f) const { pclose(f); }
  };
  std::unique_ptr<FILE, Close> pipe_;
  bool ready_ = false;
};

// The host's workbook windows, as the add-in's hook sees them come, be retitled and go, are announced to
// the suite's programs with the add-in's engine handle.
TEST_F(AddinInHostTest, WorkbookWindowsAreAnnouncedToTheSuitesPrograms) {
  useFakeEngine();
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  Listener listener("Vexa communication", 11);
  ASSERT_TRUE(listener.ready());
  const std::string handle = " " + std::to_string(int32_t(0x80000001u));  // the fake engine's instance
  // The title of each event waits in the engine's shared state for the programs that hear it.
  const auto engine = vexa::win::Library::load(env_.binDirectory(), "VXKLIB32.DLL");
  auto storedTitle = [&] {
    char title[2049] = "";
    engine.bind<int16_t(int16_t, char*)>("VXK4_123FileName")(0, title);
    return std::string(title);
  };

  auto& book = host_.addWorkbook("Book1.xlsx");
  application.activate(book.addSheet("Sheet1"));
  EXPECT_EQ(listener.readLine(), "message 210" + handle);
  EXPECT_EQ(listener.readLine(), "message 200" + handle);
  EXPECT_EQ(storedTitle(), "Book1.xlsx");
  // A title ending in " - " is still being built: nothing is said until the finished one comes. The window
  // told of last then takes a title no other window has: announced as new, then as retitled.
  host_.renameWorkbook(book, "Draft - ");
  host_.renameWorkbook(book, "Book1.xlsx");
  EXPECT_EQ(listener.readLine(), "message 210" + handle);
  EXPECT_EQ(listener.readLine(), "message 200" + handle);
  // A second window of the workbook is retitled with the first ("Book1.xlsx:1", "Book1.xlsx:2"); it is no
  // new workbook.
  ASSERT_EQ(Excel4(xlcNewWindow, nullptr, 0), xlretSuccess);
  EXPECT_EQ(listener.readLine(), "message 200" + handle);
  EXPECT_EQ(listener.readLine(), "message 200" + handle);
  EXPECT_EQ(storedTitle(), "Book1.xlsx");  // up to the window number
  host_.renameWorkbook(book, "Model.xlsx");
  EXPECT_EQ(listener.readLine(), "message 200" + handle);
  EXPECT_EQ(listener.readLine(), "message 200" + handle);
  // Closing: the second window goes, the first takes the plain title, then goes too.
  host_.closeWorkbook(book);
  EXPECT_EQ(listener.readLine(), "message 220" + handle);
  EXPECT_EQ(listener.readLine(), "message 200" + handle);
  EXPECT_EQ(listener.readLine(), "message 220" + handle);
  EXPECT_EQ(listener.readLine(), "heard 11");
  EXPECT_EQ(storedTitle(), "Model.xlsx");
  EXPECT_TRUE(application.closeAddin("KESTRA32.xll"));
}

// The engine knows the host's process as the first spreadsheet process: its first instance is slot 0.
TEST_F(AddinInHostTest, TheEngineGivesTheHostSlotZero) {
  vexa::xll::Application application(host_);
  const auto engine = vexa::win::Library::load(env_.binDirectory(), "VXKLIB32.DLL");
  const int32_t handle = engine.bind<int32_t(int32_t)>("VXK4_Init")(-1);
  EXPECT_EQ(handle, int32_t(0x80000000u));
  engine.bind<int16_t(int32_t)>("VXK4_Free")(handle);
}

// A toolbar button's code goes to the front end of the product the add-in serves, with 0 as second parameter.
TEST_F(AddinInHostTest, ButtonCodesGoToTheChosenProductsFrontEnd) {
  useFakeEngine();
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  Listener mainProduct("Vexa communication", 2, 1500);
  Listener whatIfProduct("Quillon communication", 1);
  ASSERT_TRUE(mainProduct.ready() && whatIfProduct.ready());

  using vexa::host::Value;
  std::vector<Value> seven{Value(7)}, whatIf{Value(1)}, eight{Value(8)};
  EXPECT_EQ(application.runMacro("xVexaButton", seven), Value(0));
  application.runMacro("xVexaSetApp", whatIf);
  application.runMacro("xVexaButton", eight);
  EXPECT_EQ(mainProduct.readLine(), "message 7 0");
  EXPECT_EQ(mainProduct.readLine(), "heard 1");
  EXPECT_EQ(whatIfProduct.readLine(), "message 8 0");
  EXPECT_EQ(whatIfProduct.readLine(), "heard 1");
}

// A macro sheet's xVexaExec starts no program outside the suite's folder.
TEST_F(AddinInHostTest, VexaExecRefusesAProgramOutsideTheSuitesFolder) {
  useFakeEngine();
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  const auto touched = env_.windowsDirectory() / "touched";
  using vexa::host::Value;
  std::vector<Value> line{Value("/bin/touch " + touched.string())};
  EXPECT_EQ(application.runMacro("xVexaExec", line), Value(5));
  EXPECT_FALSE(std::filesystem::exists(touched));
}

}  // namespace
