#include "program_test.h"

#include "listening.h"

void ProgramTest::StartServers(bool programSocket, SoundServerKind kind) {
  ASSERT_TRUE(x_.ready()) << x_.failure().toStdString();
  sound_ = std::make_unique<PrivateSoundServer>(kind, programSocket);
  ASSERT_TRUE(sound_->ready()) << sound_->failure().toStdString();
}

void ProgramTest::StartRecorder(bool restartSink) {
  recorder_ = std::make_unique<SinkRecorder>(*sound_);
  ASSERT_TRUE(recorder_->ready()) << recorder_->failure().toStdString();
  if (restartSink) {
    ASSERT_TRUE(sound_->restartSink());
  }
}

void ProgramTest::StartProgram(const QStringList& command, const QProcessEnvironment& environment) {
  QProcessEnvironment programs = sound_->programEnvironment();
  for (const QString& name : environment.keys()) programs.insert(name, environment.value(name));
  program_ = std::make_unique<RunningProgram>(folder_.path(), x_.display(), sound_->address(),
                                              command, programs);
  ASSERT_TRUE(program_->ready()) << program_->failure().toStdString();
}

std::string ProgramTest::programOutput() const {
  return "program stderr: " + program_->standardError().toStdString();
}

void ProgramTest::TearDown() { listening::SaveHeardOnFailure(recorder_.get()); }
