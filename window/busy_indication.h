#pragma once

#include <QTimer>
#include <QWidget>

// Shows the user that the program is working once work has gone on for about half a second: a busy
// cursor over the window, and the work's progress on the program's entry in the desktop's
// launcher or task manager (the launcher entry signal that KDE's task manager and the common GNOME
// docks show). Nothing of the window's layout changes. Window thread only.
class BusyIndication {
 public:
  explicit BusyIndication(QWidget& window);
  ~BusyIndication();
  BusyIndication(const BusyIndication&) = delete;
  BusyIndication& operator=(const BusyIndication&) = delete;

  // Work has begun (true) or ended (false).
  void Busy(bool busy);
  // The share of the work done, 0 to 1.
  void Progress(double share);

 private:
  void Show();
  void Hide();

  QWidget& window_;
  QTimer delay_;  // single shot: the half second before anything is shown
  bool shown_ = false;
  int percent_ = 0;  // of the progress last shown
};
