#pragma once

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>

#include "child_process.h"
#include "x_input.h"

// A control's rectangle in the window's client area, in twips (15 to a pixel at 96 dpi).
struct TwipRect {
  int left;
  int top;
  int width;
  int height;
};

// Window geometry is given in twips, 15 to a pixel at the program's 96 dots per inch.
inline constexpr int TwipsPerPixel = 15;
inline constexpr int Pixels(int twips) { return twips / TwipsPerPixel; }

// Where the window's controls are, in the client area (the frame's children offset by the frame).
namespace controls {
inline constexpr TwipRect File1{120, 120, 1455, 2235};
inline constexpr TwipRect Command3{1680 + 240, 120 + 240, 615, 615};    // "Add noise"
inline constexpr TwipRect Command2{1680 + 1080, 120 + 240, 615, 615};   // "Add echo"
inline constexpr TwipRect Command1{1680 + 1920, 120 + 240, 615, 615};   // "Stop"
inline constexpr TwipRect HScroll1{1680 + 240, 120 + 1200, 2295, 255};  // Speed
inline constexpr TwipRect HScroll2{1680 + 240, 120 + 1800, 2295, 255};  // Volume
inline constexpr int ClientWidth = 4470;
inline constexpr int ClientHeight = 2565;
}  // namespace controls

// The waveloop program, started in `folder` on the given X server and sound server, with its
// window found. Stopped (if it still runs) when this object goes. `command` replaces the bare
// program: its arguments, or a wrapper that starts it (by exec, so signals reach it); `environment`
// adds to or replaces the program's variables.
class RunningProgram {
 public:
  RunningProgram(const QString& folder, const QString& display, const QString& pulseServer,
                 const QStringList& command = {WAVELOOP_PROGRAM},
                 const QProcessEnvironment& environment = {});

  bool ready() const { return window_.has_value(); }
  QString failure() const { return failure_; }
  const XInput& input() const { return input_; }
  QString window() const { return window_.value_or(QString()); }

  // Left clicks, each at a point of the client area given in pixels.
  bool clickAt(int x, int y) const;
  bool clickCentre(const TwipRect& control) const;
  bool clickFirstRow(const TwipRect& list) const;
  bool clickLeftArrow(const TwipRect& bar) const;
  bool clickRightArrow(const TwipRect& bar) const;
  bool clickTroughRightEnd(const TwipRect& bar) const;  // just left of the right arrow
  bool clickTroughLeftEnd(const TwipRect& bar) const;   // just right of the left arrow

  bool focusWindow() const { return input_.focus(window()); }
  bool requestClose() const { return input_.requestClose(window()); }
  bool running() const { return program_->running(); }
  bool signal(int signal) const { return program_->signal(signal); }
  qint64 processId() const { return program_->processId(); }
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    return program_->waitForExit(timeout);
  }
  QString standardError() const;  // what the program wrote there so far

 private:
  QTemporaryDir home_;
  XInput input_;
  std::unique_ptr<ChildProcess> program_;
  std::optional<QString> window_;
  XInput::Geometry client_;
  QString failure_;
};
