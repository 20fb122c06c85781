// The program's command line: a folder or a wave file to open, --help and --version, one line on
// standard error for anything it cannot open; and SIGTERM and SIGINT, which end it as a close does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "listening.h"
#include "private_servers.h"
#include "program_test.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

struct Finished {
  std::optional<int> status;
  QByteArray output;
  QByteArray error;
};

// Runs `command` in `folder` to its end with no display of any kind: no DISPLAY, no
// WAYLAND_DISPLAY. A program that got as far as its window would abort there.
Finished RunWithoutDisplay(const QStringList& command, const QString& folder) {
  QTemporaryDir home;
  ChildProcess::Options options;
  options.environment = IsolatedEnvironment(home.filePath("home"));
  options.workingDirectory = folder;
  ChildProcess child(command.front(), command.mid(1), options);
  Finished finished;
  finished.status = child.waitForExit(30s);
  finished.output = child.readStandardOutput(0ms);
  finished.error = child.readStandardError();
  return finished;
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  QTemporaryDir folder;
  for (const QString option : {"--help", "-h"}) {
    const Finished help = RunWithoutDisplay({WAVELOOP_PROGRAM, option}, folder.path());
    EXPECT_EQ(help.status, std::optional<int>(0)) << help.error.toStdString();
    EXPECT_TRUE(help.output.startsWith("Usage: " WAVELOOP_PROGRAM " [options] [FILE | DIR]\n"))
        << help.output.toStdString();
    EXPECT_TRUE(help.output.contains("--version")) << help.output.toStdString();
    EXPECT_EQ(help.error, "");
  }
  for (const QString option : {"--version", "-v"}) {
    const Finished version = RunWithoutDisplay({WAVELOOP_PROGRAM, option}, folder.path());
    EXPECT_EQ(version.status, std::optional<int>(0)) << version.error.toStdString();
    EXPECT_EQ(version.output, "waveloop " WAVELOOP_VERSION "\n");
    EXPECT_EQ(version.error, "");
  }
}

// Arguments the program cannot open, each in a folder holding a good wave file, a FIFO and a text
// file under names the list would and would not show, and a folder nobody may read.
struct Unusable {
  const char* what;
  QStringList arguments;
  const char* named;  // what the error line must name
};

void PrintTo(const Unusable& c, std::ostream* out) { *out << c.what; }

class UnusableArgument : public testing::TestWithParam<Unusable> {};

TEST_P(UnusableArgument, EndsWithOneLineOnStandardErrorAndStatusTwo) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(WriteTone(folder.filePath("tone.wav"), 1000));
  ASSERT_EQ(mkfifo(folder.filePath("fifo.wav").toLocal8Bit().constData(), 0600), 0);
  QFile text(folder.filePath("notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("not a sound\n") > 0);
  text.close();
  ASSERT_TRUE(QDir(folder.path()).mkdir("locked"));
  ASSERT_EQ(chmod(folder.filePath("locked").toLocal8Bit().constData(), 0), 0);

  // Root reads any folder: it runs the program without the capabilities that override permissions.
  QStringList command;
  if (geteuid() == 0)
    command << "setpriv"
            << "--inh-caps=-dac_override,-dac_read_search"
            << "--bounding-set=-dac_override,-dac_read_search";
  command << WAVELOOP_PROGRAM << GetParam().arguments;
  const Finished run = RunWithoutDisplay(command, folder.path());
  chmod(folder.filePath("locked").toLocal8Bit().constData(), 0700);  // so the folder can be removed

  EXPECT_EQ(run.status, std::optional<int>(2)) << run.error.toStdString();
  EXPECT_EQ(run.output, "");
  const std::string error = run.error.toStdString();
  EXPECT_TRUE(error.starts_with("waveloop: ")) << error;
  EXPECT_NE(error.find(GetParam().named), std::string::npos) << error;
  ASSERT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "not one line: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UnusableArgument,
    testing::Values(
        Unusable{"Missing", {"missing.wav"}, "'missing.wav': No such file or directory"},
        Unusable{"TwoArguments", {"tone.wav", "."}, "too many arguments"},
        Unusable{"UnknownOption", {"--loud", "tone.wav"}, "'loud'"},
        Unusable{"Fifo", {"fifo.wav"}, "'fifo.wav' is neither a wave file nor a folder"},
        Unusable{"NotListed", {"notes.txt"}, "'notes.txt' is not a wave file"},
        Unusable{"UnreadableFolder", {"locked"}, "'locked': Permission denied"}),
    [](const testing::TestParamInfo<Unusable>& info) { return std::string(info.param.what); });

// The program with its servers, started in a folder of its own (`folder_`) with a tone of 500 Hz
// that must never be heard, given arguments that lead elsewhere: `other_` holds a 1000 Hz tone
// listed first and a 750 Hz tone, under a name that is not UTF-8.
class OpeningWithSound : public ProgramTest {
 protected:
  static constexpr char OddName[] = "tone-\xff\xfe-750Hz.wav";

  void SetUp() override {
    ASSERT_TRUE(folder_.isValid() && other_.isValid());
    ASSERT_TRUE(WriteTone(folder_.filePath("start-500Hz.wav"), 500));
    ASSERT_TRUE(WriteTone(other_.filePath("a-1000Hz.wav"), 1000));
    ASSERT_TRUE(WriteTone(other_.filePath("tone.tmp"), 750));
    std::error_code renamed;
    std::filesystem::rename(other_.filePath("tone.tmp").toStdString(),
                            other_.path().toStdString() + '/' + OddName, renamed);
    ASSERT_FALSE(renamed) << renamed.message();
    ASSERT_NO_FATAL_FAILURE(StartServers());
    // A file given plays at once: in real time from the start.
    ASSERT_NO_FATAL_FAILURE(StartRecorder(/*restartSink=*/true));
  }

  // The program given the odd name's bytes: QProcess passes only text, so a shell decodes the
  // octal escapes into the argument and execs the program with it.
  QStringList OddNameCommand() const {
    return {"/bin/sh", "-c", "exec \"$0\" \"$(printf '%b' \"$1\")\"", WAVELOOP_PROGRAM,
            other_.path() + "/tone-\\0377\\0376-750Hz.wav"};
  }

  QTemporaryDir other_;
};

TEST_F(OpeningWithSound, AFolderIsListedWithNothingSelected) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({WAVELOOP_PROGRAM, other_.path()}));
  EXPECT_TRUE(IsSilent(RecordNext(*recorder_, 700ms))) << "sound before any selection";
  // The list's first row is the other folder's file, loaded by its name alone: the folder became
  // the working directory.
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(HearTone(*recorder_, 5s, 1000))
      << "the other folder's first file is not heard; " << programOutput();
  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

TEST_F(OpeningWithSound, AWaveFileWhoseNameIsNotUtf8PlaysAtOnceSelectedInItsFolder) {
  ASSERT_NO_FATAL_FAILURE(StartProgram(OddNameCommand()));
  ASSERT_TRUE(HearTone(*recorder_, 5s, 750)) << "the file given is not heard; " << programOutput();
  const auto loop = RecordNext(*recorder_, 1000ms);
  EXPECT_NEAR(DominantFrequency(loop, 100, 5000, SinkRecorder::Rate), 750, 0.3);

  // The frame is enabled: Stop silences the loop.
  ASSERT_TRUE(program_->clickCentre(controls::Command1));
  ASSERT_TRUE(HearSilence(*recorder_, 2s)) << "still sound after Stop; " << programOutput();
  // The file is the list's current row, the second: back from Stop to the list (past the Speed
  // bar), Up selects the first, from the same folder.
  ASSERT_TRUE(program_->focusWindow());
  ASSERT_TRUE(program_->input().keys({"shift+Tab", "shift+Tab", "Up"}));
  ASSERT_TRUE(HearTone(*recorder_, 5s, 1000))
      << "Up did not select the folder's first file; " << programOutput();
  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

TEST_F(OpeningWithSound, AFileThatIsNotAWaveFileIsSelectedAndFailsToPlayWithItsReason) {
  QFile bad(other_.filePath("bad.wav"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly) && bad.write(QByteArray(4000, 'x')) > 0);
  bad.close();
  ASSERT_NO_FATAL_FAILURE(StartProgram({WAVELOOP_PROGRAM, other_.filePath("bad.wav")}));
  EXPECT_TRUE(IsSilent(RecordNext(*recorder_, 700ms)))
      << "sound from a file that is not a wave file";
  EXPECT_TRUE(PollUntil(5s, [&] {
    return program_->standardError().contains("'bad.wav' is not a playable wave file");
  })) << programOutput();
  // Its folder is listed: the first row is the tone there.
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(HearTone(*recorder_, 5s, 1000))
      << "the folder's first file is not heard; " << programOutput();
  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

// SIGTERM (a session's logout) and SIGINT (Ctrl+C) end the program as a close does: the loop
// stops and the status is 0, not a death by the signal.
struct Signal {
  const char* name;
  int number;
};

void PrintTo(const Signal& s, std::ostream* out) { *out << s.name; }

class EndingBySignal : public OpeningWithSound, public testing::WithParamInterface<Signal> {};

TEST_P(EndingBySignal, StopsTheSoundAndExitsWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({WAVELOOP_PROGRAM, other_.filePath("a-1000Hz.wav")}));
  ASSERT_TRUE(HearTone(*recorder_, 5s, 1000)) << "the file given is not heard; " << programOutput();
  ASSERT_TRUE(program_->signal(GetParam().number));
  EXPECT_TRUE(HearSilence(*recorder_, 3s)) << "still sound after the signal; " << programOutput();
  EXPECT_EQ(program_->waitForExit(10s), std::optional<int>(0)) << programOutput();
  EXPECT_TRUE(IsSilent(RecordNext(*recorder_, 300ms)));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, EndingBySignal,
                         testing::Values(Signal{"Sigterm", SIGTERM}, Signal{"Sigint", SIGINT}),
                         [](const testing::TestParamInfo<Signal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
