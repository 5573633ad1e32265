// Clients and the host in separate processes on the session bus (the tests run under dbus-run-session):
// `vexa serve` started on demand, and the test host with its macros.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/host/host.h"
#include "vexa/win/testing.h"

namespace vexa::excelserver {
namespace {

using automation::AutomationError;
using automation::byRef;
using automation::call;
using automation::Dispatch;
using automation::get;
using automation::put;
using automation::Variant;

// The low word 0x03EC is 1004. The cast makes the value negative, matching the signed codes it is
// compared with.
constexpr int32_t Error1004 = int32_t(0x800A03EC);

// QCoreApplication keeps references to argc and argv for its whole life, so both are static like
// the application itself. The first call constructs it and later tests share it.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "excel_server_process_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Turns a thrown AutomationError into a return value so that tests can compare its code. Code 0
// means the action succeeded; exceptions of other types pass through.
AutomationError errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const AutomationError& error) {
    return error;
  }
  return AutomationError(0, "no error");
}

std::shared_ptr<Dispatch> object(const Variant& value) { return value.toObject(); }

// Waits, with the event loop running, until no process serves Excel.Application any more.
bool serverEnded(int limitMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < limitMs) {
    // Only ObjectUnavailable counts as ended; success or another error means another round. An
    // object that is found is dropped inside the lambda, so polling holds no reference that could
    // keep the host running.
    if (errorOf([] { automation::getObject(ExcelProgId); }).code() == automation::codes::ObjectUnavailable) {
      return true;
    }
    // Pauses 50 ms in a local event loop rather than sleeping, so pending Qt events are still
    // handled between polls.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return false;
}

// Output of a program run to its end.
std::string runProgram(const char* program, const QStringList& arguments,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  // The child's error output goes to the test's own, which keeps it out of the text that callers
  // compare.
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  process.waitForFinished(60000);
  return process.readAllStandardOutput().trimmed().toStdString();
}

// Leaves no server running between tests: TearDown quits the host if the test still holds it,
// releases the reference, then waits for the server to disappear. Tests that end the host
// themselves reset excel_, which skips the Quit.
class ServerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { application(); }

  void TearDown() override {
    if (excel_) {
      // errorOf swallows a failing Quit, for instance when the host has already gone, so the
      // release and the wait still happen.
      errorOf([&] { call(*excel_, "Quit"); });
      excel_.reset();
    }
    EXPECT_TRUE(serverEnded());
  }

  win::testing::TestEnvironment environment_;
  std::shared_ptr<Dispatch> excel_;
};

TEST_F(ServerProcessTest, VexaServeStartsOnDemandOpensCalculatesAndQuits) {
  QTemporaryDir folder;
  const std::string file = folder.filePath("Model.xlsx").toStdString();
  {
    // The block destroys this in-process host before the server opens the saved file.
    host::Host host;
    host::Workbook& book = host.addWorkbook("Model.xlsx");
    book.addSheet("Inputs").setValue(0, 0, host::Value(20.0));
    host.saveWorkbook(book, file);
  }
  runProgram(VEXA_PROGRAM, {"serve", "--register"});
  // Registering must not start a server; only createObject below does.
  EXPECT_EQ(errorOf([] { automation::getObject(ExcelProgId); }).code(), automation::codes::ObjectUnavailable);

  excel_ = automation::createObject("excel.application");
  put(*excel_, "Visible", Variant(false));
  const auto book = object(call(*object(get(*excel_, "Workbooks")), "Open", {file, 0, 1}));
  EXPECT_EQ(get(*book, "Name"), Variant("Model.xlsx"));
  const auto sheet = object(get(*book, "Worksheets", {"Inputs"}));
  put(*excel_, "Calculation", Variant(int32_t(-4135)));
  // C1 is still empty when this formula is entered, so the 42 expected below depends on the later
  // Calculate: 20 * 2 + 2.
  put(*object(get(*sheet, "Range", {"B1"})), "Formula", Variant("=A1*2+C1"));
  put(*object(get(*sheet, "Range", {"C1"})), "Value", Variant(2));
  call(*excel_, "Calculate");
  const Variant values = get(*object(get(*sheet, "Range", {"A1:C1"})), "Value");
  ASSERT_EQ(values.type(), automation::VariantType::Array);
  // Indexes are row and column counted from 1, so {1, 2} is B1.
  EXPECT_EQ(values.array().at({1, 2}), Variant(42.0));
  EXPECT_EQ(get(*object(get(*excel_, "Range", {"Inputs!B1"})), "Formula"), Variant("=A1*2+C1"));
  // 20 + 42 + 2 = 64.
  EXPECT_EQ(call(*excel_, "Evaluate", {"SUM(A1:C1)"}), Variant(64.0));

  // Run reaches the macros of the host's add-in workbooks, which are not among the Workbooks.
  EXPECT_EQ(call(*excel_, "Run", {"DEND.XLA!DendMessage", 3}), Variant(true));
  EXPECT_EQ(get(*object(get(*excel_, "Workbooks")), "Count"), Variant(int32_t(1)));

  // The running host is found again, and its errors arrive with Excel's codes.
  EXPECT_TRUE(automation::sameObject(automation::getObject(ExcelProgId), excel_));
  EXPECT_EQ(errorOf([&] { call(*excel_, "Run", {"Vexa.xla!VexaCommand_Simulate"}); }).code(), Error1004);
  EXPECT_EQ(errorOf([&] { get(*book, "NoSuchMember"); }).code(), automation::codes::MemberNotFound);

  call(*excel_, "Quit");
  excel_.reset();
  EXPECT_TRUE(serverEnded());
}

class TestHostProcessTest : public ServerProcessTest {
 protected:
  // The registration has to precede createObject, since it decides which program is started for
  // ExcelProgId. If it fails, the assertion leaves excel_ null, which TearDown accepts.
  void SetUp() override {
    ServerProcessTest::SetUp();
    ASSERT_TRUE(automation::registerServerProgram(ExcelProgId, EXCEL_TEST_HOST, {"serve"}));
    excel_ = automation::createObject(ExcelProgId);
  }
};

TEST_F(TestHostProcessTest, RunPassesArgumentsAndByReferenceResultsAcrossTheBus) {
  Variant left("left");
  Variant right(7);
  // Both variants are overwritten by the call. The integer 7 comes back as the double 7.0, as
  // macro numbers do here.
  EXPECT_EQ(call(*excel_, "Run", {"Swap", byRef(left), byRef(right)}), Variant(2.0));
  EXPECT_EQ(left, Variant(7.0));
  EXPECT_EQ(right, Variant("left"));

  // Slot 0 holds the macro name and slots 1 to 30 its arguments, whose sum is 30 * 31 / 2 = 465.
  std::vector<automation::Argument> thirty(31);
  thirty[0].value = Variant("Sum");
  for (int i = 1; i <= 30; ++i) thirty[std::size_t(i)].value = Variant(i);
  EXPECT_EQ(excel_->invoke("Run", automation::CallKind::Method, thirty), Variant(465.0));

  // A Range of the host passed back to it arrives as a reference.
  call(*object(get(*excel_, "Workbooks")), "Add");
  EXPECT_EQ(call(*excel_, "Run", {"CellCount", get(*excel_, "Range", {"A1:B3"})}), Variant(6.0));
  const AutomationError failed = errorOf([&] { call(*excel_, "Run", {"Fail"}); });
  EXPECT_EQ(failed.code(), Error1004);
  EXPECT_NE(failed.description().find("the macro failed"), std::string::npos);
}

TEST_F(TestHostProcessTest, ALongCallDoesNotTimeOut) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  EXPECT_EQ(call(*excel_, "Run", {"Wait", 3000}), Variant(3000.0));
  // Twenty ticks at 100 ms take about two seconds, which leaves slack against the roughly 30
  // possible during the wait.
  EXPECT_GE(ticks, 20);  // the caller's event loop ran meanwhile
}

TEST_F(TestHostProcessTest, AnotherNamespaceCannotReachTheHost) {
  // Copies the whole environment so that the child differs from this process in its namespace
  // alone.
  QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
  other.insert("VEXA_NAMESPACE", QString::fromStdString(environment_.namespaceName() + "-other"));
  EXPECT_EQ(runProgram(EXCEL_TEST_HOST, {"get"}, other),
            "error " + std::to_string(automation::codes::ObjectUnavailable));
  // The counterpart with the unchanged environment: it reaches the host, so the failure above
  // comes from the namespace.
  EXPECT_EQ(runProgram(EXCEL_TEST_HOST, {"get"}), "ok 9.0");
}

TEST_F(TestHostProcessTest, AHostStartedForAClientEndsWhenTheClientLetsGo) {
  get(*excel_, "Version");
  // No Quit is sent; releasing the client's reference has to be enough to end the host.
  excel_.reset();
  EXPECT_TRUE(serverEnded());
}

}  // namespace
}  // namespace vexa::excelserver
