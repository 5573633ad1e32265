// Client and server in separate processes on the session bus (the tests run under dbus-run-session).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <thread>

#include "test_support.h"
#include "vexa/automation/member_table.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/win/ini.h"
#include "vexa/win/testing.h"

namespace vexa::automation {
namespace {

using testing::errorOf;

using testing::application;
using testing::readLine;
using testing::startPeer;

constexpr char TestClass[] = "Vexa.TestServer";

// A server's end is seen once it is under way: the kernel marks a process exiting (flag 0x4) before it closes
// its files, and so its bus connection; a zombie waits for its new parent to reap it.
TEST(ProcessState, AProcessWhoseEndIsUnderWayHasEnded) {
  const struct {
    const char* stat;
    bool runs;
  } cases[] = {
      {"16258 (vexa) S 16256 16256 14318 0 -1 4194304 98 0 0 0", true},
      {"16258 (vexa) R 16256 16256 14318 0 -1 4194308 98 0 0 0", false},
      {"16258 (vexa) D 16256 16256 14318 0 -1 4194308 98 0 0 0", false},
      {"16258 (vexa) Z 1 16256 14318 0 -1 4227340 98 0 0 0", false},
      {"16258 (a) S (b) S 16256 16256 14318 0 -1 4194304 98 0 0 0", true},
      {"16258 (a) Z (b) S 16256 16256 14318 0 -1 4194308 98 0 0 0", false},
      {"16258 (vexa", false},
      {"16258 (vexa) S 16256", false},
  };
  for (const auto& c : cases) EXPECT_EQ(processRunsByStat(c.stat), c.runs) << c.stat;
  EXPECT_TRUE(processRuns(getpid()));
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    ASSERT_TRUE(registerServerProgram(TestClass, AUTOMATION_TEST_PEER));
  }

  void TearDown() override {
    if (!server_) return;
    const pid_t pid = call(*server_, "GetProcessID").toInt32();
    try {
      call(*server_, "ShutDown");
    } catch (const AutomationError&) {
    }
    server_.reset();
    QElapsedTimer clock;
    clock.start();
    while (processRuns(pid) && clock.elapsed() < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (processRuns(pid)) ::kill(pid, SIGKILL);
  }

  Dispatch& server() {
    if (!server_) server_ = createObject(TestClass);
    return *server_;
  }

  win::testing::TestEnvironment environment_;
  std::shared_ptr<Dispatch> server_;
};

TEST_F(ProcessTest, CreateObjectStartsTheServerOnDemandAndFindsItAgain) {
  EXPECT_EQ(errorOf([] { getObject(TestClass); }).code(), codes::ObjectUnavailable);
  EXPECT_EQ(call(server(), "Ping", {int16_t(41)}), Variant(int16_t(42)));
  const int32_t pid = call(server(), "GetProcessID").toInt32();
  EXPECT_NE(pid, int32_t(::getpid()));
  // The ProgID is found without regard to case; the running server is used, not a new one.
  EXPECT_EQ(call(*createObject("vexa.TESTSERVER"), "GetProcessID"), Variant(pid));
  EXPECT_EQ(call(*getObject("VEXA.testserver"), "GetProcessID"), Variant(pid));
  EXPECT_TRUE(sameObject(getObject(TestClass), server_));
}

// The server's members run on its main thread straight after Qt's D-Bus code, which may leave the upper
// vector halves dirty.
TEST_F(ProcessTest, ServedMembersRunWithCleanVectorRegisters) {
  for (int i = 0; i < 3; ++i) {
    const int16_t inUse = call(server(), "UpperVectorHalvesInUse").toInt16();
    if (inUse < 0) GTEST_SKIP() << "the processor does not report its vector state";
    EXPECT_EQ(inUse, 0) << "call " << i;
  }
}

// Waits, with the event loop running, until the process has ended.
bool processEnds(pid_t pid) {
  QElapsedTimer clock;
  clock.start();
  while (processRuns(pid) && clock.elapsed() < 60000) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return !processRuns(pid);
}

// CreateObject asks the server it started for the object as soon as the server serves, also while a wait nested
// in its own (a call the client answers meanwhile) holds it up: a server no client has asked for soon after it
// serves ends, its client taken for gone.
TEST_F(ProcessTest, CreateObjectAsksTheStartedServerAtOnceEvenFromANestedWait) {
  int32_t madeWhileNested = -1;
  QTimer::singleShot(0, [&] {
    const auto pause = [] {
      QEventLoop loop;
      QTimer::singleShot(10, &loop, &QEventLoop::quit);
      loop.exec();
    };
    std::shared_ptr<Dispatch> active;
    QElapsedTimer clock;
    clock.start();
    while (!active && clock.elapsed() < 60000) {
      try {
        active = getObject(TestClass);
      } catch (const AutomationError&) {
        pause();
      }
    }
    // Held up until the waiting CreateObject's looks (every 10 ms) have asked the factory, or a minute.
    clock.restart();
    while (active && (madeWhileNested = call(*active, "ObjectsMade").toInt32()) < 1 && clock.elapsed() < 60000)
      pause();
  });
  EXPECT_EQ(call(server(), "ObjectsMade"), Variant(int32_t(1)));
  EXPECT_EQ(madeWhileNested, 1);
}

TEST_F(ProcessTest, ASingleUseObjectComesFromAServerOfItsOwnThatEndsWhenReleased) {
  SingleUseObject first = createSingleUseObject(TestClass);
  SingleUseObject second = createSingleUseObject("vexa.testserver");
  EXPECT_EQ(call(*first.object, "GetProcessID"), Variant(int32_t(first.serverProcess)));
  EXPECT_EQ(call(*second.object, "GetProcessID"), Variant(int32_t(second.serverProcess)));
  EXPECT_NE(first.serverProcess, second.serverProcess);
  // Other processes do not find them: they serve their starter alone.
  auto other = startPeer({"get", TestClass});
  EXPECT_EQ(readLine(*other), "error " + std::to_string(codes::ObjectUnavailable));
  EXPECT_EQ(errorOf([] { getObject(TestClass); }).code(), codes::ObjectUnavailable);

  first.object.reset();
  EXPECT_TRUE(processEnds(first.serverProcess));
  EXPECT_TRUE(processRuns(second.serverProcess));
  second.object.reset();
  EXPECT_TRUE(processEnds(second.serverProcess));
  EXPECT_EQ(errorOf([] { createSingleUseObject("Vexa.NotRegistered"); }).code(), codes::ClassNotRegistered);
}

TEST_F(ProcessTest, VariantsCrossTheBusUnchanged) {
  VariantArray grid({{1, 2}, {1, 3}});
  for (int32_t row = 1; row <= 2; ++row) {
    for (int32_t column = 1; column <= 3; ++column) grid.at({row, column}) = Variant(row * 1.5 + column);
  }
  VariantArray chartData = VariantArray::vector(
      {Variant(VariantArray::vector({Variant(0.5), Variant(1.5)}, 1)), Variant("Series 1"), Variant()}, 1);
  const Variant values[] = {
      Variant(),
      Variant::null(),
      Variant(int16_t(-32768)),
      Variant(int32_t(-2147483647 - 1)),
      Variant(1.01e300),
      Variant(-0.0),
      Variant(true),
      Variant(false),
      Variant(""),
      Variant("Gewinn – Übersicht ∑"),
      Variant(std::string("Fit4\0Fit2\0Fit: Sim#1 B7\0", 24)),
      Variant(std::string("\0", 1)),
      Variant(DateValue{45000.75}),
      Variant::error(int32_t(0x800A07FA)),
      Variant::missing(),
      Variant(std::shared_ptr<Dispatch>()),
      Variant(grid),
      Variant(chartData),
      Variant(VariantArray({{0, 0}})),
  };
  for (const Variant& value : values) {
    SCOPED_TRACE(int(value.type()));
    EXPECT_EQ(call(server(), "Echo", {value}), value);
  }
}

TEST_F(ProcessTest, ByReferenceArgumentsComeBack) {
  Variant first("one");
  Variant second(2);
  EXPECT_EQ(call(server(), "Swap", {byRef(first), byRef(second)}), Variant(int16_t(0)));
  EXPECT_EQ(first, Variant(2));
  EXPECT_EQ(second, Variant("one"));
  // Passed by value, the first stays as it was although the member changed its copy.
  call(server(), "swap", {first, byRef(second)});
  EXPECT_EQ(first, Variant(2));
  EXPECT_EQ(second, Variant(2));

  Variant count;
  Variant parts;
  EXPECT_EQ(call(server(), "Split", {"a bb ccc", byRef(count), byRef(parts)}), Variant(true));
  EXPECT_EQ(count, Variant(int16_t(3)));
  ASSERT_EQ(parts.type(), VariantType::Array);
  EXPECT_EQ(parts.array().lowerBound(0), 1);
  EXPECT_EQ(parts.array().at({3}), Variant("ccc"));
}

TEST_F(ProcessTest, PropertiesAndSubObjects) {
  EXPECT_EQ(get(server(), "Name"), Variant("Test server"));
  put(server(), "NAME", Variant("Renamed"));
  EXPECT_EQ(get(server(), "name"), Variant("Renamed"));

  const auto child = get(server(), "Child", {"first"}).toObject();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(get(*child, "Name"), Variant("first"));
  put(*child, "Name", Variant("changed"));
  EXPECT_EQ(get(*child, "Name"), Variant("changed"));
  EXPECT_EQ(call(*child, "Add", {2, 0.5}), Variant(2.5));
  EXPECT_TRUE(sameObject(get(*child, "Parent").toObject(), server_));
  EXPECT_FALSE(sameObject(child, server_));
}

TEST_F(ProcessTest, ErrorsTravelWithCodeAndText) {
  const AutomationError raised = errorOf([&] { call(server(), "Fail", {-4009}); });
  EXPECT_EQ(raised.code(), -2147221504 + 4009);
  EXPECT_EQ(raised.description(), "Failure -4009");

  struct Case {
    const char* name;
    std::function<void()> action;
    int32_t code;
    int32_t argumentIndex;
  };
  const Case cases[] = {
      {"unknown member", [&] { call(server(), "NoSuchMember"); }, codes::MemberNotFound, -1},
      {"overflow of a 16-bit result", [&] { call(server(), "Ping", {int16_t(32767)}); }, codes::Overflow, -1},
      {"type mismatch", [&] { call(server(), "Ping", {"many"}); }, codes::TypeMismatch, 0},
      {"missing argument", [&] { call(server(), "Ping"); }, codes::ParameterNotOptional, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AutomationError error = errorOf(c.action);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.argumentIndex(), c.argumentIndex);
  }
}

TEST_F(ProcessTest, LongCallsDoNotTimeOutAndTheCallerKeepsItsEventLoop) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  EXPECT_EQ(call(server(), "Sleep", {3000}), Variant(3000));
  EXPECT_GE(ticks, 20);
}

TEST_F(ProcessTest, ACallerTimeOutEndsTheWait) {
  call(server(), "Ping", {int16_t(1)});
  QElapsedTimer clock;
  clock.start();
  {
    ScopedCallTimeout timeout(std::chrono::milliseconds(300));
    EXPECT_EQ(errorOf([&] { call(server(), "Sleep", {3000}); }).code(), codes::CallRejected);
  }
  EXPECT_LT(clock.elapsed(), 2500);
  EXPECT_FALSE(callTimeout().has_value());
  // The server answers other calls while the abandoned one still waits.
  EXPECT_EQ(call(server(), "Ping", {int16_t(1)}), Variant(int16_t(2)));
}

// An object of the calling process, called back by the server while the caller waits for its answer.
class Doubler : public Dispatch {
 public:
  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    static const auto table = MemberTable<Doubler>().method("Twice", [](Doubler& d, Arguments& a) {
      ++d.calls;
      return Variant(a.number(0) * 2);
    });
    return table.invoke(*this, member, kind, args);
  }
  int calls = 0;
};

TEST_F(ProcessTest, TheServerCanCallBackIntoTheCaller) {
  auto doubler = std::make_shared<Doubler>();
  EXPECT_EQ(call(server(), "CallBack", {Variant(std::shared_ptr<Dispatch>(doubler)), "twice", 21}), Variant(42.0));
  EXPECT_EQ(doubler->calls, 1);
  // The caller's own object comes back as itself.
  EXPECT_EQ(call(server(), "Echo", {Variant(std::shared_ptr<Dispatch>(doubler))}).toObject(), doubler);
}

TEST_F(ProcessTest, ReferencesThatAreDroppedReleaseTheServersObjects) {
  const int32_t before = call(server(), "ExportedObjects").toInt32();
  {
    const auto first = get(server(), "Child", {"a"}).toObject();
    const auto second = get(server(), "Child", {"b"}).toObject();
    EXPECT_EQ(call(server(), "ExportedObjects").toInt32(), before + 2);
  }
  EXPECT_EQ(call(server(), "ExportedObjects").toInt32(), before);
}

TEST_F(ProcessTest, AnotherNamespaceCannotReachTheServer) {
  const int32_t pid = call(server(), "GetProcessID").toInt32();
  const QProcessEnvironment sameNamespace = QProcessEnvironment::systemEnvironment();
  QProcessEnvironment otherNamespace = sameNamespace;
  otherNamespace.insert("VEXA_NAMESPACE", QString::fromStdString(environment_.namespaceName() + "-other"));
  auto lookup = startPeer({"get", TestClass}, otherNamespace);
  EXPECT_EQ(readLine(*lookup), "error " + std::to_string(codes::ObjectUnavailable));

  // Without a registration of its own the other namespace cannot create the class either.
  QTemporaryDir otherWindowsDirectory;
  otherNamespace.insert("VEXA_WINDIR", otherWindowsDirectory.path());
  auto create = startPeer({"create", TestClass}, otherNamespace);
  EXPECT_EQ(readLine(*create), "error " + std::to_string(codes::ClassNotRegistered));

  // The same namespace reaches it.
  auto same = startPeer({"get", TestClass}, sameNamespace);
  EXPECT_EQ(readLine(*same), "ok " + std::to_string(pid));
}

TEST_F(ProcessTest, ServerProgramsThatFailAreReported) {
  struct Case {
    const char* progId;
    const char* program;
    int32_t code;
  };
  const Case cases[] = {
      {"Vexa.NotRegistered", nullptr, codes::ClassNotRegistered},
      {"Vexa.Missing", "/nonexistent/vexa-server", codes::ServerExecFailure},
      {"Vexa.EndsAtOnce", "/bin/true", codes::ServerExecFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progId);
    if (c.program) {
      ASSERT_TRUE(registerServerProgram(c.progId, c.program));
    }
    EXPECT_EQ(errorOf([&] { createObject(c.progId); }).code(), c.code);
  }
  EXPECT_FALSE(registerServerProgram("Vexa.Relative", "bin/server"));
  EXPECT_FALSE(registerServerProgram("Vexa.LineBreak", "/bin/server", {"a\nb"}));
  EXPECT_TRUE(unregisterServerProgram(TestClass));
  EXPECT_EQ(errorOf([&] { createObject(TestClass); }).code(), codes::ClassNotRegistered);
}

TEST_F(ProcessTest, RegisteringAProgramAgainRewritesTheRegistryOnlyWhenItChanges) {
  const std::filesystem::path file = environment_.windowsDirectory() / "CLASSES.INI";
  const auto fileIdentity = [&] {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_ino;
  };
  ASSERT_TRUE(registerServerProgram("Vexa.Again", "/usr/bin/vexa-server", {"serve", "--quiet"}));
  // Held open, so that a rewritten file cannot be given the number of this one.
  std::ifstream first(file);
  const auto written = fileIdentity();
  ASSERT_TRUE(registerServerProgram("Vexa.Again", "/usr/bin/vexa-server", {"serve", "--quiet"}));
  EXPECT_EQ(fileIdentity(), written);

  ASSERT_TRUE(registerServerProgram("Vexa.Again", "/usr/bin/vexa-server", {"serve"}));
  EXPECT_NE(fileIdentity(), written);
  EXPECT_EQ(win::getProfileInt("Vexa.Again", "Arguments", 0, "CLASSES.INI"), 1);
}

}  // namespace
}  // namespace vexa::automation
