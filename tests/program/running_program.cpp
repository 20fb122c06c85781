/*
 * Starts the program in an isolated environment aimed at the given X display and PulseAudio
 * server, then finds its window by title and checks that its client area has the layout's size
 * before ready() turns true. Each click turns a twip rectangle of the layout into a pixel offset
 * from the client area's corner kept in client_. Standard output and error go to files in home_,
 * and standardError() reads that file again on each call.
 */
#include "running_program.h"

#include <QFile>

#include "private_servers.h"

using namespace std::chrono_literals;

RunningProgram::RunningProgram(const QString& folder, const QString& display,
                               const QString& pulseServer, const QStringList& command,
                               const QProcessEnvironment& environment)
    : input_(display) {
  ChildProcess::Options options;
  options.environment = IsolatedEnvironment(home_.filePath("home"));
  options.environment.insert("DISPLAY", display);
  options.environment.insert("QT_QPA_PLATFORM", "xcb");
  options.environment.insert("PULSE_SERVER", pulseServer);
  // Applied last, so the caller's values replace DISPLAY, QT_QPA_PLATFORM, PULSE_SERVER and
  // anything IsolatedEnvironment set.
  for (const QString& name : environment.keys())
    options.environment.insert(name, environment.value(name));
  options.workingDirectory = folder;
  options.standardOutputFile = home_.filePath("stdout.txt");
  options.standardErrorFile = home_.filePath("stderr.txt");
  // The first word is the program or wrapper to run; the rest are its arguments.
  program_ = std::make_unique<ChildProcess>(command.front(), command.mid(1), options);
  if (!program_->started()) {
    failure_ = "could not start " + program_->describe();
    return;
  }
  std::optional<QString> found;
  // Polls for up to 15 s and stops early when the program exits; found then stays empty, and the
  // failure message carries what the program wrote on standard error.
  PollUntil(15s, [&] {
    found = input_.findWindow("PlaySound");
    return found.has_value() || !program_->running();
  });
  if (!found) {
    failure_ = "no visible window titled PlaySound; the program wrote: " + standardError();
    return;
  }
  const auto geometry = input_.geometry(*found);
  if (!geometry) {
    failure_ = "the window's geometry cannot be read";
    return;
  }
  // Every click below is placed by the layout in twips; a client area of another size (another
  // scale) would put them elsewhere.
  if (geometry->width != Pixels(controls::ClientWidth) ||
      geometry->height != Pixels(controls::ClientHeight)) {
    // At 15 twips a pixel, the expected area is 298 x 171 pixels (4470 and 2565 twips).
    failure_ = QString("the client area is %1 x %2 pixels, not %3 x %4")
                   .arg(geometry->width)
                   .arg(geometry->height)
                   .arg(Pixels(controls::ClientWidth))
                   .arg(Pixels(controls::ClientHeight));
    return;
  }
  client_ = *geometry;
  // Set last, only after every check has passed, because ready() reads window_.
  window_ = found;
}

bool RunningProgram::clickAt(int x, int y) const {
  return input_.click(client_.x + x, client_.y + y);
}

bool RunningProgram::clickCentre(const TwipRect& control) const {
  // For Command1: (3600 + 307) / 15 = 260 and (360 + 307) / 15 = 44, because integer division
  // truncates.
  return clickAt(Pixels(control.left + control.width / 2),
                 Pixels(control.top + control.height / 2));
}

bool RunningProgram::clickFirstRow(const TwipRect& list) const {
  // A row is at least one text line high: 10 px below the list's top is inside the first row.
  return clickAt(Pixels(list.left) + 20, Pixels(list.top) + 10);
}

bool RunningProgram::clickLeftArrow(const TwipRect& bar) const {
  const int side = Pixels(bar.height);  // arrows are square, as high as the bar
  return clickAt(Pixels(bar.left) + side / 2, Pixels(bar.top) + side / 2);
}

bool RunningProgram::clickRightArrow(const TwipRect& bar) const {
  const int side = Pixels(bar.height);
  // For HScroll1 the bar ends at (1920 + 2295) / 15 = 281 px and the side is 17 px, so x = 281 - 8
  // - 1 = 272; the - 1 keeps the point inside the last pixel column, and y = 88 + 8 = 96.
  return clickAt(Pixels(bar.left + bar.width) - side / 2 - 1, Pixels(bar.top) + side / 2);
}

bool RunningProgram::clickTroughRightEnd(const TwipRect& bar) const {
  const int side = Pixels(bar.height);
  // Three pixels inside the trough beyond the square arrow: for HScroll1, 281 - 17 - 3 = 261.
  return clickAt(Pixels(bar.left + bar.width) - side - 3, Pixels(bar.top) + side / 2);
}

bool RunningProgram::clickTroughLeftEnd(const TwipRect& bar) const {
  const int side = Pixels(bar.height);
  return clickAt(Pixels(bar.left) + side + 3, Pixels(bar.top) + side / 2);
}

QString RunningProgram::standardError() const {
  QFile file(home_.filePath("stderr.txt"));
  // A file that cannot be opened gives an empty string.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(file.readAll());
}
