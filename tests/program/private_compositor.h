#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "child_process.h"

// A private Wayland compositor: weston, headless, drawing with pixman, its socket in a runtime
// folder of its own. Started with --debug, so that its scene graph can be read and screenshots
// taken. It has no seat: nothing can click or type there.
class PrivateCompositor {
 public:
  PrivateCompositor();
  bool ready() const { return ready_; }
  QString failure() const { return failure_; }
  // The client's value for WAYLAND_DISPLAY: the socket's full path.
  QString socket() const { return folder_.filePath("run/wayland-waveloop"); }

  // A top-level window on the screen, as weston's scene graph lists it.
  struct Toplevel {
    QString title;
    QString appId;
    qint64 pid = 0;
    int width = 0;  // the opaque area: the client's content, without its drawn decorations
    int height = 0;
  };
  // The first top-level window titled `title`, if one is mapped.
  std::optional<Toplevel> findToplevel(const QString& title) const;
  // The whole output as a PNG.
  bool screenshot(const QString& path) const;

 private:
  QProcessEnvironment clientEnvironment() const;

  QTemporaryDir folder_;
  std::unique_ptr<ChildProcess> server_;
  bool ready_ = false;
  QString failure_;
};
