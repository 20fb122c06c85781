#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

// One child process that is always gone when this object is: the destructor asks it to end
// (SIGTERM), waits a little, then kills it; and if the test process dies first, the child gets
// SIGTERM from the kernel. Used for every server, recorder and program a test starts, so a
// failing or killed test leaves nothing running.
class ChildProcess {
 public:
  struct Options {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString workingDirectory;    // empty: the test's own
    QString standardOutputFile;  // empty: kept in a pipe, readable with readStandardOutput
    QString standardErrorFile;   // empty: kept in a pipe, readable with readStandardError
  };

  ChildProcess(const QString& program, const QStringList& arguments, const Options& options);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool started() const;
  bool running() const;
  // Sends `signal` (SIGSTOP, SIGCONT, SIGKILL...) to the running child; false when it is not
  // running.
  bool signal(int signal) const;
  QString describe() const;  // program and arguments, for failure messages
  qint64 processId() const;

  // Waits up to `timeout` for the child to end. Its exit code when it ended by itself with one;
  // nullopt when it still runs or was ended by a signal.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

  // Waits up to `timeout` for output to read; returns what arrived (possibly nothing).
  QByteArray readStandardOutput(std::chrono::milliseconds timeout);
  QByteArray readStandardError();

 private:
  std::unique_ptr<QProcess> process_;
};

// Runs a short command to its end (at most `timeout`) and returns its standard output, or nullopt
// when it failed to start, failed, or took too long.
std::optional<QByteArray> RunCommand(const QString& program, const QStringList& arguments,
                                     const QProcessEnvironment& environment,
                                     std::chrono::milliseconds timeout);

// Calls `ready` every 20 ms until it returns true or `timeout` passes; returns its last answer.
template <typename Predicate>
bool PollUntil(std::chrono::milliseconds timeout, Predicate ready);

void SleepFor(std::chrono::milliseconds duration);

template <typename Predicate>
bool PollUntil(std::chrono::milliseconds timeout, Predicate ready) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    SleepFor(std::chrono::milliseconds(20));
  }
}
