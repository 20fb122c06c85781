#include "window/command_line.h"

#include <dirent.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "window/playable_wave.h"
#include "window/wave_file_list.h"

namespace {

constexpr int UsageError = 2;

int Fail(const std::string& message) {
  std::cerr << "waveloop: " << message << '\n';
  return UsageError;
}

std::string Quoted(const std::filesystem::path& path) { return '\'' + path.native() + '\''; }

// The argument's own bytes. The parser only sees text decoded from them, where bytes that are not
// UTF-8 became replacement characters, so the path is taken from argv. The options are flags, so
// the one positional argument is the last argv entry that decodes to it (an equal entry before it
// can only be an option or the "--" that ends them).
std::string RawArgument(int argc, char** argv, const QString& decoded) {
  for (int i = argc - 1; i > 0; --i)
    if (QString::fromLocal8Bit(argv[i]) == decoded) return argv[i];
  return decoded.toLocal8Bit().toStdString();
}

// Why the folder's entries cannot be read, or empty when they can. The list would be empty for a
// folder it cannot read; asked for by name, that is an error instead.
std::string UnreadableFolder(const std::filesystem::path& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(folder.c_str()), closedir);
  return entries ? std::string() : std::strerror(errno);
}

// Selecting a file the player cannot play plays nothing and says nothing, in the list as here;
// named on the command line, the user is told why. A file that cannot be read is left to the load,
// which prints its own reason.
void WarnIfNotPlayable(const std::string& name) {
  if (PlaysAsWave(name) == false)
    std::cerr << "waveloop: " << Quoted(name)
              << " is not a playable wave file: selected, it plays nothing\n";
}

// Checks the path and moves into the folder to list. A file is taken when the list shows it (a
// regular *.wav file) and selected as a click would select it, so a file that is not a wave file
// opens the window with its folder and fails to play, as any bad file in the list does (with its
// reason on standard error). A FIFO, a device or a file the list leaves out is an error before any
// window: there would be no entry to select.
std::variant<StartRequest, int> Open(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) return Fail("cannot open " + Quoted(path) + ": " + error.message());

  const bool isFolder = std::filesystem::is_directory(status);
  if (!isFolder && !std::filesystem::is_regular_file(status))
    return Fail(Quoted(path) + " is neither a wave file nor a folder");
  std::filesystem::path folder = isFolder ? path : path.parent_path();
  if (folder.empty()) folder = ".";
  if (const std::string reason = UnreadableFolder(folder); !reason.empty())
    return Fail("cannot read the folder " + Quoted(folder) + ": " + reason);
  std::filesystem::current_path(folder, error);  // loading resolves the listed names against it
  if (error) return Fail("cannot enter the folder " + Quoted(folder) + ": " + error.message());
  if (isFolder) return StartRequest{};

  const std::string name = path.filename().native();
  const auto listed = ListWaveFiles(".");
  if (std::ranges::none_of(listed, [&](const WaveFileEntry& entry) { return entry.name == name; }))
    return Fail(Quoted(path) + " is not a wave file: the list shows only *.wav files");
  WarnIfNotPlayable(name);
  return StartRequest{name};
}

}  // namespace

std::variant<StartRequest, int> ReadCommandLine(int argc, char** argv) {
  // Only for the parser, which names the program in its usage line after the application's first
  // argument; it needs no display, and it is gone before the window's application object comes.
  const QCoreApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Plays a wave file as an endless loop and changes its sound while it loops.\n"
      "\n"
      "The list follows its folder: files added, removed or renamed there show at once.\n"
      "In the window, besides its controls:\n"
      "  Ctrl+S            Save a copy... of the sound as it plays now, edits included\n"
      "                    (also in the file list's context menu: right click, Menu key)\n"
      "  drop a wave file  opens it as FILE does; drop a folder to list it\n"
      "  drag a row out    hands its file to a file manager or another program");
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(
      "FILE | DIR",
      "A wave file to play at once (its folder is listed), or a folder to list. "
      "By default the working folder is listed.",
      "[FILE | DIR]");
  // parse(), not process(): process() exits with status 1 and accepts extra arguments silently.
  if (!parser.parse(QCoreApplication::arguments())) return Fail(parser.errorText().toStdString());
  if (parser.isSet(help) || parser.isSet("help-all")) {
    std::cout << parser.helpText().toStdString();
    return 0;
  }
  if (parser.isSet(version)) {
    std::cout << "waveloop " WAVELOOP_VERSION "\n";
    return 0;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1)
    return Fail("too many arguments: give one wave file or folder (see --help)");
  if (positional.isEmpty()) return StartRequest{};
  return Open(RawArgument(argc, argv, positional.front()));
}
