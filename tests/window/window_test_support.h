#pragma once

#include <QApplication>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/captured_stderr.h"
#include "window/form1.h"

// A fresh directory that the test works in: created and entered on construction, left and removed
// on destruction.
class WorkingDirectory {
 public:
  WorkingDirectory();
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, std::span<const std::uint8_t> bytes) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// A Form1 shown and active, as after the program's start in the current directory.
std::unique_ptr<Form1> ShowForm();

// Where on a bar a click lands: its arrows, the trough on either side of the thumb, the thumb.
QRect BarPart(QScrollBar* bar, QStyle::SubControl part);

// Clicks the list entry with this text (by its shown text), and waits for the load and play it
// asks for.
void ClickFileEntry(Form1& form, const QString& text);

// A canonical 8-bit mono 22050 Hz wave image with these sample bytes (the first at index 44).
std::vector<std::uint8_t> Canonical8BitWave(std::span<const std::uint8_t> samples);
