#pragma once

#include <string>
#include <variant>

// What the command line leaves for the window to do once it is shown.
struct StartRequest {
  std::string select;  // the name (bytes on disk) of a listed file to select at once; empty: none
};

// Reads `waveloop [FILE | DIR]`, --help and --version, before any window or display exists.
// A folder becomes the working directory; a wave file makes its folder the working directory and
// asks for it to be selected. When the program should end instead, this prints what it has to say
// (help and version on standard output, one line naming the problem on standard error) and
// returns the exit status.
std::variant<StartRequest, int> ReadCommandLine(int argc, char** argv);
