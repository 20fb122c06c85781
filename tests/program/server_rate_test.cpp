// The program's stream runs at the rate of the sound server's output, whatever it is, so that the
// server converts no rate: a file at that rate reaches it untouched, any other is converted once,
// in the program.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cstdint>

#include "listening.h"
#include "program_test.h"

using namespace std::chrono_literals;

namespace {

using namespace listening;

struct RateCase {
  const char* name;
  int sinkRate;
  std::uint32_t fileRate;
};

void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

class StreamRate : public ProgramTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(StreamRate, IsTheServerOutputsRate) {
  const RateCase& c = GetParam();
  ASSERT_TRUE(folder_.isValid());
  // A whole number of 1000 Hz periods at each rate, so the loop has no seam.
  ASSERT_TRUE(WriteMonoWave(folder_.filePath("tone.wav"), c.fileRate, 8,
                            ToneSamples(1000, ToneLevel, c.fileRate, c.fileRate)));
  ASSERT_NO_FATAL_FAILURE(StartServers());
  const QString sink = QString("out%1").arg(c.sinkRate);
  // A name of its own: clients tell outputs apart by their descriptions.
  ASSERT_TRUE(sound_->pactl({"load-module", "module-null-sink", "sink_name=" + sink,
                             QString("rate=%1").arg(c.sinkRate),
                             "sink_properties=device.description=" + sink}));
  ASSERT_TRUE(sound_->pactl({"set-default-sink", sink}));
  recorder_ = std::make_unique<SinkRecorder>(*sound_, sink);
  ASSERT_TRUE(recorder_->ready()) << recorder_->failure().toStdString();
  ASSERT_NO_FATAL_FAILURE(StartProgram());

  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(HearWithin(*recorder_, 5s, 200ms, [](auto s) { return IsTone(s, 1000); }))
      << "no tone after selecting the file; " << programOutput();
  // At its pitch: a voice made for another rate than the stream opened with is made again for it.
  EXPECT_NEAR(DominantFrequency(RecordNext(*recorder_, 1000ms), 100, 5000, SinkRecorder::Rate),
              1000, 0.3);
  const std::optional<QByteArray> streams = sound_->pactl({"list", "sink-inputs"});
  ASSERT_TRUE(streams);
  const QRegularExpressionMatch format =
      QRegularExpression(R"((\S+) (\d+)ch (\d+)Hz)").match(QString::fromUtf8(*streams));
  ASSERT_TRUE(format.hasMatch()) << "no stream of the program on the server: "
                                 << streams->toStdString();
  EXPECT_EQ(format.captured(3).toInt(), c.sinkRate) << streams->toStdString();
  // Float: the program's samples reach the server as it computed them.
  EXPECT_EQ(format.captured(1), "float32le");

  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

INSTANTIATE_TEST_SUITE_P(Servers, StreamRate,
                         ::testing::Values(RateCase{"FileAt44100OnA44100Server", 44100, 44100},
                                           RateCase{"FileAt44100OnA48000Server", 48000, 44100},
                                           RateCase{"FileAt22050OnA48000Server", 48000, 22050}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
