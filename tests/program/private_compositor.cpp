/*
 * Starts a private headless weston with a runtime folder of its own and waits until its scene
 * graph lists an output; otherwise the tail of its log becomes the failure text. Clients reach it
 * through an isolated environment whose WAYLAND_DISPLAY is the socket's full path. findToplevel
 * and screenshot each run a weston client tool against that server and read back what it printed
 * or wrote.
 */
#include "private_compositor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "private_servers.h"

using namespace std::chrono_literals;

PrivateCompositor::PrivateCompositor() {
  if (!folder_.isValid()) {
    failure_ = "no temporary folder";
    return;
  }
  ChildProcess::Options options;
  options.environment = IsolatedEnvironment(folder_.filePath("home"));
  options.environment.insert("XDG_RUNTIME_DIR", folder_.filePath("run"));
  QDir().mkpath(folder_.filePath("run"));
  // The runtime folder is made owner-only, as XDG runtime folders are by the base directory spec.
  QFile::setPermissions(folder_.filePath("run"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  options.standardErrorFile = folder_.filePath("weston.log");
  // Only the socket's file name is passed: weston creates it inside XDG_RUNTIME_DIR, folder/run,
  // so it lands at the full path socket() returns.
  server_ = std::make_unique<ChildProcess>(
      "weston",
      QStringList{"--backend=headless-backend.so", "--use-pixman", "--idle-time=0", "--debug",
                  "--socket=" + QFileInfo(socket()).fileName()},
      options);
  // Ready once its scene graph can be read (the socket alone appears before the shell is up).
  ready_ = PollUntil(10s, [&] {
    if (!server_->running()) return false;
    // Each try may take up to 3 s; a failed or timed-out try just counts as not ready, and polling
    // goes on until 10 s.
    const auto graph = RunCommand("weston-debug", {"scene-graph"}, clientEnvironment(), 3s);
    return graph && graph->contains("Output 0");
  });
  if (!ready_) {
    QFile log(folder_.filePath("weston.log"));
    log.open(QIODevice::ReadOnly);
    // Only the log's last 2000 bytes, where the reason for an early exit would be.
    failure_ = "weston did not come up: " + QString::fromLocal8Bit(log.readAll().right(2000));
  }
}

QProcessEnvironment PrivateCompositor::clientEnvironment() const {
  // The client gets a home apart from the server's, under the same temporary folder.
  QProcessEnvironment environment = IsolatedEnvironment(folder_.filePath("client"));
  environment.insert("WAYLAND_DISPLAY", socket());
  return environment;
}

std::optional<PrivateCompositor::Toplevel> PrivateCompositor::findToplevel(
    const QString& title) const {
  const auto graph = RunCommand("weston-debug", {"scene-graph"}, clientEnvironment(), 5s);
  if (!graph) return std::nullopt;
  // View 0 (role xdg_toplevel, PID 4331, surface ID 7, top-level window 'PlaySound' of APP_ID,
  // 0x...):
  //     position: (297, 347) -> (601, 551)
  //     [opaque: (300, 377) -> (598, 548)]
  static const QRegularExpression view(
      R"(PID (\d+), [^\n]*top-level window '([^\n]*)' of ([^\s,]*),[^\n]*\n[^\n]*\n\s*\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\])");
  for (const auto& match : view.globalMatch(QString::fromUtf8(*graph))) {
    // Titles are matched exactly; the first matching view wins.
    if (match.captured(2) != title) continue;
    // Captures 4 to 7 are the opaque corners: (300, 377) -> (598, 548) gives 298 by 171.
    return Toplevel{match.captured(2), match.captured(3), match.captured(1).toLongLong(),
                    match.captured(6).toInt() - match.captured(4).toInt(),
                    match.captured(7).toInt() - match.captured(5).toInt()};
  }
  return std::nullopt;
}

bool PrivateCompositor::screenshot(const QString& path) const {
  // weston-screenshooter writes wayland-screenshot-<time>.png into its working folder.
  QTemporaryDir shots;
  QProcess shooter;
  shooter.setProcessEnvironment(clientEnvironment());
  shooter.setWorkingDirectory(shots.path());
  shooter.start("weston-screenshooter", {});
  if (!shooter.waitForFinished(10'000) || shooter.exitCode() != 0) return false;
  const QStringList taken = QDir(shots.path()).entryList({"*.png"}, QDir::Files);
  // The scratch folder starts empty, so anything but exactly one PNG counts as failure.
  if (taken.size() != 1) return false;
  // QFile::copy will not overwrite an existing file, so an older one is removed first.
  QFile::remove(path);
  return QFile::copy(shots.filePath(taken.front()), path);
}
