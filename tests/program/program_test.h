#pragma once

// The base of the whole-program tests: a private X server, a private sound server, a recorder of
// its sink and the program, each started by the test's fixture in the order it needs.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "private_servers.h"
#include "running_program.h"

class ProgramTest : public testing::Test {
 protected:
  // Checks the X server (it starts with the fixture) and starts the sound server of `kind`; with
  // `programSocket` false the program finds no sound server until sound_->openProgramSocket().
  void StartServers(bool programSocket = true, SoundServerKind kind = SoundServerKind::PulseAudio);
  // A new recorder of the sink, started before the program so that it hears all the program
  // plays. With `restartSink` the sink then plays in real time from now on: for a program that
  // plays at once, or a sound server that has just started.
  void StartRecorder(bool restartSink = false);
  // The program in folder_ on these servers, reaching the sound server as its kind says: `command`
  // and `environment` as RunningProgram takes them.
  void StartProgram(const QStringList& command = {WAVELOOP_PROGRAM},
                    const QProcessEnvironment& environment = {});

  // Everything, in order, for a program started in a folder of two tone files: "tone-a-1000Hz.wav"
  // (listed first) and "tone-b-750Hz.wav".
  void StartWithTwoTones(SoundServerKind server = SoundServerKind::PulseAudio);

  // What the program wrote on standard error so far, for a failure's message.
  std::string programOutput() const;

  // A failed test leaves what was heard in the artifacts folder, named after the test.
  void TearDown() override;

  QTemporaryDir folder_;  // where the program starts
  PrivateXServer x_;
  std::unique_ptr<PrivateSoundServer> sound_;
  std::unique_ptr<SinkRecorder> recorder_;
  std::unique_ptr<RunningProgram> program_;
};

// How a row of a test run on each sound server is printed, and named.
inline void PrintTo(SoundServerKind kind, std::ostream* out) { *out << NameOf(kind); }
inline std::string SoundServerRowName(const testing::TestParamInfo<SoundServerKind>& row) {
  return NameOf(row.param);
}
