#pragma once

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>

#include "window/busy_indication.h"
#include "window/work_in_turn.h"
#include "window/wrapping_button.h"

// The program's one window: the wave files of the working directory on the left; on the right, in
// Frame1, the buttons and bars that act on the loop. Frame1 is disabled until the first file has
// been loaded and started. Each handler forwards one user action to the wave and playback
// procedures, which run in turn off the window's thread (WorkInTurn), so the window stays alive.
class Form1 : public QWidget {
  Q_OBJECT

 public:
  // Why a close is requested, told to Form_QueryUnload.
  enum class UnloadMode { UserClose, ProgramClose };

  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  QListWidget* const File1;
  QFrame* const Frame1;
  WrappingButton* const Command3;  // "Add noise"
  WrappingButton* const Command2;  // "Add echo"
  WrappingButton* const Command1;  // "Stop"
  QLabel* const Label1;            // "Speed"
  QScrollBar* const HScroll1;      // the Speed bar
  QLabel* const Label2;            // "Volume"
  QScrollBar* const HScroll2;      // the Volume bar

  // Selects the listed file whose name on disk is `name` as a click on it does (it loads and
  // loops); does nothing when the list does not show it.
  void SelectFile(const std::string& name);

  // Waits until every action asked so far has been carried out (up to `bound` when given one),
  // then takes in what the work reported; false when work still ran at the bound.
  bool WaitForWork(std::optional<std::chrono::milliseconds> bound = std::nullopt);

  void File1_Click();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void HScroll1_Change();
  void HScroll2_Change();
  void Form_QueryUnload(bool& Cancel, UnloadMode mode);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillFileList();
  void ConnectEvents();

  BusyIndication busy_;
  WorkInTurn work_;  // after busy_, which its reports reach
};
