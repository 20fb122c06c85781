#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

// Captures what is written to standard error (file descriptor 2, so std::cerr, stderr and the
// threads of SDL and Qt too) from its construction until Finish() or its destruction, which put
// standard error back. It allocates nothing on the heap when it starts, so it also works under an
// address-space limit.
class CapturedStderr {
 public:
  CapturedStderr() {
    Flush();
    captured_ = memfd_create("captured-stderr", MFD_CLOEXEC);  // a file with nothing to remove
    if (captured_ >= 0) saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(captured_, STDERR_FILENO) < 0)
      ADD_FAILURE() << "standard error cannot be captured";
  }
  ~CapturedStderr() { Finish(); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  // Ends the capture; what was written during it.
  std::string Finish() {
    std::string text;
    if (captured_ < 0) return text;
    Flush();
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    char block[4096];
    ssize_t got;
    for (off_t at = 0; (got = pread(captured_, block, sizeof block, at)) > 0; at += got)
      text.append(block, static_cast<std::size_t>(got));
    close(captured_);
    captured_ = -1;
    return text;
  }

 private:
  static void Flush() {
    std::cerr.flush();
    std::fflush(stderr);
  }

  int saved_ = -1;     // standard error as it was
  int captured_ = -1;  // the file it goes to meanwhile
};
