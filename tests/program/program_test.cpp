/*
 * Starts the fixture's pieces in the order a test needs them: the sound server (after checking the
 * X server made with the fixture), a recorder on its sink, then the program with the sound
 * server's environment. Each step asserts that its piece is ready and reports that piece's failure
 * message, so a caller wraps it in ASSERT_NO_FATAL_FAILURE to stop at the first piece that failed.
 */
#include "program_test.h"

#include "listening.h"

void ProgramTest::StartServers(bool programSocket, SoundServerKind kind) {
  ASSERT_TRUE(x_.ready()) << x_.failure().toStdString();
  sound_ = std::make_unique<PrivateSoundServer>(kind, programSocket);
  ASSERT_TRUE(sound_->ready()) << sound_->failure().toStdString();
}

// Needs sound_ from StartServers; the sink is restarted only once the recorder is ready, so the
// recording already runs when real-time playback begins.
void ProgramTest::StartRecorder(bool restartSink) {
  recorder_ = std::make_unique<SinkRecorder>(*sound_);
  ASSERT_TRUE(recorder_->ready()) << recorder_->failure().toStdString();
  if (restartSink) {
    ASSERT_TRUE(sound_->restartSink());
  }
}

void ProgramTest::StartProgram(const QStringList& command, const QProcessEnvironment& environment) {
  QProcessEnvironment programs = sound_->programEnvironment();
  // The caller's variables replace the sound server's ones of the same name.
  for (const QString& name : environment.keys()) programs.insert(name, environment.value(name));
  program_ = std::make_unique<RunningProgram>(folder_.path(), x_.display(), sound_->address(),
                                              command, programs);
  ASSERT_TRUE(program_->ready()) << program_->failure().toStdString();
}

void ProgramTest::StartWithTwoTones(SoundServerKind server) {
  ASSERT_TRUE(folder_.isValid());
  // Listed in this order: "tone-a" first.
  ASSERT_TRUE(listening::WriteTone(folder_.filePath("tone-a-1000Hz.wav"), 1000));
  ASSERT_TRUE(listening::WriteTone(folder_.filePath("tone-b-750Hz.wav"), 750));
  ASSERT_NO_FATAL_FAILURE(StartServers(true, server));
  ASSERT_NO_FATAL_FAILURE(StartRecorder());
  ASSERT_NO_FATAL_FAILURE(StartProgram());
}

std::string ProgramTest::programOutput() const {
  return "program stderr: " + program_->standardError().toStdString();
}

// Passes recorder_ as it is, null when the test never started a recorder.
void ProgramTest::TearDown() { listening::SaveHeardOnFailure(recorder_.get()); }
