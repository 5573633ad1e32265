// A second program for the automation tests. Started with the automation flag it serves the class
// "Vexa.TestServer"; otherwise it acts as another process of the namespace:
//   listen NAME COUNT TIMEOUT_MS   prints "id N" and "ready", then "message W L" per broadcast heard
//   create PROGID | get PROGID     prints "ok PID" or "error CODE"
//   send NAME W L                  broadcasts without an application object, prints "sent", waits for EOF
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexa/automation/member_table.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/automation/window_messages.h"
#include "vexa/win/testing.h"

using namespace vexa::automation;

namespace {

// The nested loop keeps events going while its caller waits, so a call held up in Sleep does not
// stop the process from answering others. A wait begun from inside this one must end before this
// one can return.
void waitWithEvents(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

class TestServer;

// A child holds its server strongly while the server keeps no list of children, so there is no
// cycle: a child goes when its last reference does, and the server object outlives it.
class TestChild : public Dispatch {
 public:
  TestChild(std::shared_ptr<TestServer> parent, std::string name)
      : parent_(std::move(parent)), name_(std::move(name)) {}

  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override;

 private:
  std::shared_ptr<TestServer> parent_;
  std::string name_;
};

class TestServer : public Dispatch {
 public:
  int32_t made = 0;  // the objects its factory gave (GetObject's active object not counted)

  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    // Built once, at the first call, and shared by all instances, so the handlers capture nothing
    // and get the object they work on as their first parameter.
    static const auto table =
        MemberTable<TestServer>()
            .method("Ping", [](TestServer&, Arguments& a) { return Variant(Variant(a.int16(0) + 1).toInt16()); })
            .method("Echo",
                    [](TestServer&, Arguments& a) {
                      a.expectCount(1);
                      return a.out(0);
                    })
            .method("Swap",
                    [](TestServer&, Arguments& a) {
                      a.expectCount(2);
                      // Exchanges the argument slots in place; only a slot the caller passed by
                      // reference carries its new value back.
                      std::swap(a.out(0), a.out(1));
                      return Variant(int16_t(0));
                    })
            .method("Split",
                    [](TestServer&, Arguments& a) {
                      // Split(text, count, parts): the words of text as a 1-based array.
                      const std::string text = a.text(0);
                      std::vector<Variant> words;
                      std::size_t start = 0;
                      // The comparison includes the text's size, so a trailing blank yields an
                      // empty last word and an empty text yields one empty word. For "a bb ccc"
                      // (size 8) the words start at 0, 2 and 5; the last search finds no blank,
                      // min makes its end 8, and start becomes 9, which ends the loop.
                      while (start <= text.size()) {
                        const std::size_t end = std::min(text.find(' ', start), text.size());
                        words.emplace_back(text.substr(start, end - start));
                        start = end + 1;
                      }
                      // The count has to be taken before the next statement moves the words away.
                      a.out(1) = Variant(int16_t(words.size()));
                      a.out(2) = VariantArray::vector(std::move(words), 1);
                      return Variant(true);
                    })
            .property(
                "Name", [](TestServer& s, Arguments&) { return Variant(s.name_); },
                [](TestServer& s, Arguments&, const Variant& value) { s.name_ = value.toString(); })
            .property("Child",
                      [](TestServer& s, Arguments& a) {
                        // Every read makes a new child, even for a name used before.
                        // shared_from_this needs the server to be held by a shared_ptr already, as
                        // serve() does.
                        return Variant(std::make_shared<TestChild>(
                            std::static_pointer_cast<TestServer>(s.shared_from_this()), a.text(0)));
                      })
            .method("Fail",
                    [](TestServer&, Arguments& a) -> Variant {
                      const int32_t code = a.int32(0);
                      // The text keeps the number as it was passed while the code is the converted
                      // one: -4009 gives "Failure -4009" with code -2147221504 + 4009 =
                      // -2147217495.
                      throw AutomationError(objectErrorCode(code), "Failure " + std::to_string(code));
                    })
            .method("Sleep",
                    [](TestServer&, Arguments& a) {
                      waitWithEvents(a.int32(0));
                      return Variant(a.int32(0));
                    })
            .method("CallBack",
                    [](TestServer&, Arguments& a) { return call(*a.object(0), a.text(1), {a.required(2)}); })
            .method("UpperVectorHalvesInUse",
                    [](TestServer&, Arguments&) {
                      const auto inUse = vexa::win::testing::upperVectorHalvesInUse();
                      // Three answers in one number: 1 in use, 0 not in use, -1 where the state
                      // cannot be read, on which the calling test skips itself.
                      return Variant(int16_t(inUse ? *inUse : -1));
                    })
            .method("GetProcessID", [](TestServer&, Arguments&) { return Variant(int32_t(::getpid())); })
            .method("ExportedObjects", [](TestServer&, Arguments&) { return Variant(int32_t(exportedObjectCount())); })
            .method("ObjectsMade", [](TestServer& s, Arguments&) { return Variant(s.made); })
            .method("ShutDown", [](TestServer&, Arguments&) {
              // Ends after the answer has gone out.
              QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
              return Variant(int16_t(0));
            });
    return table.invoke(*this, member, kind, args);
  }

 private:
  std::string name_ = "Test server";
};

// Defined down here because turning parent_ into a Dispatch pointer needs the complete TestServer,
// which in turn creates TestChild objects.
Variant TestChild::invoke(std::string_view member, CallKind kind, std::span<Argument> args) {
  static const auto table =
      MemberTable<TestChild>()
          .property(
              "Name", [](TestChild& c, Arguments&) { return Variant(c.name_); },
              [](TestChild& c, Arguments&, const Variant& value) { c.name_ = value.toString(); })
          .property("Parent", [](TestChild& c, Arguments&) { return Variant(std::shared_ptr<Dispatch>(c.parent_)); })
          .method("Add", [](TestChild&, Arguments& a) { return Variant(a.number(0) + a.number(1)); });
  return table.invoke(*this, member, kind, args);
}

// GetObject and CreateObject lead to the same object, the first through the active object, the
// second through the factory, which counts each request in `made`. The exit code is 3 when the
// class cannot be served, otherwise that of the event loop.
int serve() {
  auto server = std::make_shared<TestServer>();
  setActiveObject("Vexa.TestServer", server);
  if (!serveClass("Vexa.TestServer", [server] {
        ++server->made;
        return server;
      }))
    return 3;
  // Started for one client, the server ends with it.
  QTimer clientCheck;
  QObject::connect(&clientCheck, &QTimer::timeout, [] {
    if (oneClientGone()) QCoreApplication::quit();
  });
  // Without a single client the timer is never started, so this check cannot end a server that
  // others may share.
  if (servesOneClient()) clientCheck.start(50);
  const int result = QCoreApplication::exec();
  stopServingClass("Vexa.TestServer");
  return result;
}

// Ends after COUNT messages or at the time-out, whichever comes first, and then prints "heard N".
// A COUNT of 0 is never met, since the first message already makes the tally 1, so only the
// time-out ends such a run.
int listen(const char* name, int count, int timeoutMs) {
  const uint32_t message = registerWindowMessage(name);
  std::printf("id %u\n", message);
  int heard = 0;
  WindowMessageListener listener(message, [&](uint64_t wParam, int64_t lParam) {
    std::printf("message %llu %lld\n", static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    // Output to a pipe is buffered in blocks; without the flush the test would not see the line
    // until the process ends.
    std::fflush(stdout);
    if (++heard == count) QCoreApplication::quit();
  });
  QTimer::singleShot(timeoutMs, QCoreApplication::instance(), &QCoreApplication::quit);
  // Printed only once the listener exists: a test that has read this line may broadcast.
  std::printf("ready\n");
  std::fflush(stdout);
  QCoreApplication::exec();
  std::printf("heard %d\n", heard);
  return 0;
}

// The exit code is 0 either way, so the printed line alone tells the outcome. A failing
// GetProcessID call is reported just like a failing lookup.
int find(bool create, const char* progId) {
  try {
    const auto object = create ? createObject(progId) : getObject(progId);
    std::printf("ok %d\n", call(*object, "GetProcessID").toInt32());
  } catch (const AutomationError& error) {
    std::printf("error %d\n", error.code());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A sender like the spreadsheet host: no application object and no event loop. It lives on until its
  // input ends, as listeners ask the bus about a sender when its broadcast arrives.
  if (argc == 5 && std::strcmp(argv[1], "send") == 0) {
    // W is read as unsigned and L as signed, so "-2147483648" arrives as a negative lParam.
    const bool sent = broadcastWindowMessage(registerWindowMessage(argv[2]), std::strtoull(argv[3], nullptr, 10),
                                             std::strtoll(argv[4], nullptr, 10));
    std::printf(sent ? "sent\n" : "not sent\n");
    // Needed before the wait below: the test reads this line first and closes the input
    // afterwards.
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  QCoreApplication app(argc, argv);
  // Comes before the listed commands, so a start for automation serves whatever else the command
  // line holds.
  if (startedForAutomation(argc, argv)) return serve();
  if (argc == 5 && std::strcmp(argv[1], "listen") == 0) return listen(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc == 3 && std::strcmp(argv[1], "create") == 0) return find(true, argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "get") == 0) return find(false, argv[2]);
  std::fprintf(stderr,
               "usage: %s --automation | listen NAME COUNT TIMEOUT_MS | create PROGID | get PROGID | send NAME W L\n",
               argv[0]);
  return 2;
}
