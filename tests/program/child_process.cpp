/*
 * Wraps QProcess so that each child a test starts ends with its owner. The constructor sets the
 * environment, working directory, output files and a null standard input, then starts the child
 * and waits up to 10 s for it. The destructor sends SIGTERM, then SIGKILL. RunCommand runs a short
 * command to its end under a deadline, and SleepFor gives PollUntil its 20 ms pauses.
 */
#include "child_process.h"

#include <sys/prctl.h>

#include <csignal>
#include <thread>

namespace {
// QProcess waits take int milliseconds, so 5s becomes 5000.
int Milliseconds(std::chrono::milliseconds duration) { return static_cast<int>(duration.count()); }
}  // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments,
                           const Options& options)
    : process_(std::make_unique<QProcess>()) {
  process_->setProcessEnvironment(options.environment);
  if (!options.workingDirectory.isEmpty()) process_->setWorkingDirectory(options.workingDirectory);
  if (!options.standardOutputFile.isEmpty())
    process_->setStandardOutputFile(options.standardOutputFile);
  if (!options.standardErrorFile.isEmpty())
    process_->setStandardErrorFile(options.standardErrorFile);
  // The child reads end of file at once instead of waiting on an input pipe.
  process_->setStandardInputFile(QProcess::nullDevice());
  // Should the test itself be killed (a timeout), the child is told to end too.
  process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process_->start(program, arguments);
  process_->waitForStarted(10'000);
}

ChildProcess::~ChildProcess() {
  // A child that has already ended, or never started, needs no signal.
  if (process_->state() == QProcess::NotRunning) return;
  process_->terminate();
  // The child gets 3 s to end by itself before SIGKILL.
  if (process_->waitForFinished(3'000)) return;
  process_->kill();
  process_->waitForFinished(3'000);
}

// Only a failure to start counts, so a child that crashed later still reads as started.
bool ChildProcess::started() const { return process_->error() != QProcess::FailedToStart; }

bool ChildProcess::running() const { return process_->state() != QProcess::NotRunning; }

bool ChildProcess::signal(int signal) const {
  // A child that is not running has a processId of 0, and kill(0) would signal the whole process
  // group.
  return running() && ::kill(static_cast<pid_t>(process_->processId()), signal) == 0;
}

qint64 ChildProcess::processId() const { return process_->processId(); }

QString ChildProcess::describe() const {
  return process_->program() + ' ' + process_->arguments().join(' ');
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (running() && !process_->waitForFinished(Milliseconds(timeout))) return std::nullopt;
  // A child ended by a signal such as SIGTERM has no exit code to report.
  if (process_->exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process_->exitCode();
}

QByteArray ChildProcess::readStandardOutput(std::chrono::milliseconds timeout) {
  // With a timeout of 0 ms this returns only what has already arrived.
  if (process_->bytesAvailable() == 0) process_->waitForReadyRead(Milliseconds(timeout));
  return process_->readAllStandardOutput();
}

QByteArray ChildProcess::readStandardError() { return process_->readAllStandardError(); }

std::optional<QByteArray> RunCommand(const QString& program, const QStringList& arguments,
                                     const QProcessEnvironment& environment,
                                     std::chrono::milliseconds timeout) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, arguments);
  // On timeout the command is killed and reaped, so nothing outlives the call.
  if (!process.waitForFinished(Milliseconds(timeout))) {
    process.kill();
    process.waitForFinished(3'000);
    return std::nullopt;
  }
  // A nonzero exit status counts as a failure, the same as a crash.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput();
}

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }
