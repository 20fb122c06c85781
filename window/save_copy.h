#pragma once

#include <QAction>
#include <QObject>
#include <string>

#include "window/form1.h"

// "Save a copy..." (Ctrl+S, and in the file list's context menu): writes the loaded image as it
// is at that moment, every edit included, to a new file the user names in a save dialog, which
// proposes "<name> edited.wav" beside the original and asks before replacing any file. The bytes
// go to a temporary file in the target folder that is renamed into place once complete, so a
// failure (a read-only folder, a full disk, a name the file system refuses) leaves no partial
// file; it is said in a message box with its reason, and the image in memory is untouched.
class SaveCopy {
 public:
  explicit SaveCopy(Form1& form);
  SaveCopy(const SaveCopy&) = delete;
  SaveCopy& operator=(const SaveCopy&) = delete;

 private:
  void Save();

  Form1& form_;
  QAction* const action_;  // owned by the list
  std::string original_;   // the file selected last, as a path; empty before any selection
  QObject context_;        // of this object's connections, which end with it
};
