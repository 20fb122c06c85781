#pragma once

#include <QObject>
#include <QPoint>
#include <string>

#include "window/followed_folder.h"
#include "window/form1.h"

// Files in and out of the window by drag and drop, as a file manager offers and takes them.
// In: one local wave file dropped on the window is opened as `waveloop FILE` opens it (its folder
// listed, the file selected, so it loads and loops); one local folder is listed with nothing
// selected. Anything else (several files, a remote address, a file that is not a playable wave
// file) is refused while it is dragged, so the drop cursor says no and nothing changes.
// Out: a row of the list dragged away offers its file's address (text/uri-list).
class FileDragAndDrop : public QObject {
 public:
  FileDragAndDrop(Form1& form, FollowedFolder& folder);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool DragIn(QEvent* event);
  bool DragOut(QEvent* event);

  Form1& form_;
  FollowedFolder& folder_;
  QPoint pressedAt_;
  std::string pressedName_;  // the file of the row the left button went down on; empty: none
};
