// Shared pieces of the automation tests: the application object every process using automation needs, and
// peer processes (the test peer program) whose output lines the tests read.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include <vexa/automation/errors.h>

namespace vexa::automation::testing {

// The error `action` throws; code 0 when it throws none.
inline AutomationError errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const AutomationError& error) {
    return error;
  }
  return AutomationError(0, "no error");
}

inline QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "automation_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop for a while (answers calls into this process, delivers broadcasts).
inline void runEvents(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

inline std::unique_ptr<QProcess> startPeer(
    const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  auto peer = std::make_unique<QProcess>();
  peer->setProcessEnvironment(environment);
  peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer->start(AUTOMATION_TEST_PEER, arguments);
  peer->waitForStarted(60000);
  return peer;
}

// The next line the peer writes, without its line end; empty after a minute or at its end.
inline std::string readLine(QProcess& peer) {
  QElapsedTimer clock;
  clock.start();
  while (!peer.canReadLine() && clock.elapsed() < 60000) {
    if (!peer.waitForReadyRead(100) && peer.state() == QProcess::NotRunning) break;
  }
  return peer.readLine().trimmed().toStdString();
}

}  // namespace vexa::automation::testing
