#include "wave/load_wave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "tests/wave/address_space_limit.h"
#include "tests/wave/wave_test_support.h"
#include "wave/effects.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh directory of its own, as the program runs in the directory it lists.
class LoadWaveTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wave_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }

  static void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
  }

  // Loads a good image first, so that each failure shows that it empties the buffer.
  static void LoadSomething() {
    WriteFile("good.wav", Bytes(100, 7));
    ASSERT_FALSE(LoadWave("good.wav").has_value());
    ASSERT_EQ(WaveBuffer->size(), 100u);
  }

  fs::path directory_, previous_;
};

TEST_F(LoadWaveTest, ReadsEveryByteOfTheFile) {
  std::mt19937 random(17);
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{44}, std::size_t{100000}, Chunk * 3 + 5,
        (std::size_t{9} << 20) + 3}) {  // the last one read in two halves at once
    const Bytes bytes = RandomBytes(size, random);
    WriteFile("a.wav", bytes);
    const auto failure = LoadWave("a.wav");
    ASSERT_FALSE(failure.has_value()) << failure->reason;
    EXPECT_EQ(WaveBytes(), bytes) << size;
  }
}

// A load watched from another thread, as the window's work runs it: its progress rises to the whole
// file, told by both reading threads; abandoned partway, it stops within a block of each, says so
// and leaves the buffer empty.
TEST_F(LoadWaveTest, TellsItsProgressAndStopsWhenAbandoned) {
  std::mt19937 random(23);
  const Bytes bytes = RandomBytes((std::size_t{64} << 20) + 11, random);  // read in two halves
  WriteFile("big.wav", bytes);
  std::mutex mutex;
  std::vector<double> shares;
  std::stop_source abandon;
  double abandonAt = 2;  // never
  LoadWatch watch{abandon.get_token(), [&](double share) {
                    const std::lock_guard lock(mutex);
                    shares.push_back(share);
                    if (share >= abandonAt) abandon.request_stop();
                  }};

  ASSERT_FALSE(LoadWave("big.wav", watch).has_value());
  EXPECT_EQ(WaveBytes(), bytes);
  ASSERT_GE(shares.size(), 30u) << "a share for each 2 MiB block";
  EXPECT_TRUE(std::all_of(shares.begin(), shares.end(), [](double s) { return s > 0 && s <= 1; }));
  EXPECT_EQ(*std::max_element(shares.begin(), shares.end()), 1.0);

  LoadSomething();
  shares.clear();
  abandonAt = 0.25;
  const auto failure = LoadWave("big.wav", watch);
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(failure->abandoned) << failure->reason;
  EXPECT_FALSE(failure->outOfMemory);
  EXPECT_EQ(WaveBuffer->size(), 0u);
  EXPECT_LT(*std::max_element(shares.begin(), shares.end()), 0.5) << "it read on";
}

TEST_F(LoadWaveTest, LoadingAgainUndoesEveryEdit) {
  std::mt19937 random(19);
  const Bytes bytes = RandomBytes(10000, random);
  WriteFile("loop.wav", bytes);
  ASSERT_FALSE(LoadWave("loop.wav").has_value());
  ChangeVolume(50);
  AddNoise();
  AddEcho();
  ASSERT_NE(WaveBytes(), bytes);
  ASSERT_FALSE(LoadWave("loop.wav").has_value());
  EXPECT_EQ(WaveBytes(), bytes);
}

// The name's bytes are used as they are: no re-encoding of a name that is not UTF-8.
TEST_F(LoadWaveTest, TakesTheNameBytesAsTheyAre) {
  const std::string name = "\xff\xfe-latin1-\xe9.wav";
  WriteFile(name, Bytes{1, 2, 3});
  const auto failure = LoadWave(name);
  ASSERT_FALSE(failure.has_value()) << failure->reason;
  EXPECT_EQ(WaveBytes(), (Bytes{1, 2, 3}));
}

struct BadFile {
  const char* what;
  std::string name;
  void (*make)(const std::string& name);  // the smallest fixture that shows the failure
  const char* cause;                      // a word of the reason
};

void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.what; }

class LoadWaveFailure : public LoadWaveTest, public testing::WithParamInterface<BadFile> {};

TEST_P(LoadWaveFailure, EmptiesTheBufferAndGivesAOneLineReason) {
  const BadFile& bad = GetParam();
  LoadSomething();
  bad.make(bad.name);
  const auto failure = LoadWave(bad.name);
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(WaveBuffer->empty());
  const std::string& reason = failure->reason;
  EXPECT_NE(reason.find(bad.cause), std::string::npos) << reason;
  EXPECT_FALSE(failure->outOfMemory) << "loading again would not help";
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  const std::string shownName = bad.name.substr(0, bad.name.find_first_of(std::string("\n\0", 2)));
  EXPECT_NE(reason.find(shownName), std::string::npos) << reason;
  // Nothing to work on, and nothing breaks.
  ChangeVolume(50);
  AddNoise();
  AddEcho();
  EXPECT_TRUE(WaveBuffer->empty());
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, LoadWaveFailure,
    testing::Values(
        BadFile{"Missing", "missing.wav", [](const std::string&) {}, "No such file"},
        BadFile{"Directory", "x.wav", [](const std::string& n) { fs::create_directory(n); },
                "not a regular file"},
        // Opening a FIFO for reading would wait for a writer: the load must not.
        BadFile{"Fifo", "x.wav",
                [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0644), 0); },
                "not a regular file"},
        BadFile{"Empty", "empty.wav", [](const std::string& n) { std::ofstream{n}; }, "empty"},
        // Sparse: one byte more than a RIFF file can hold, taking no room on disk.
        BadFile{"TooLarge", "huge.wav",
                [](const std::string& n) {
                  std::ofstream{n};
                  fs::resize_file(n, (std::uintmax_t{1} << 32) + 9);
                },
                "larger"},
        BadFile{"NameWithNewline", "two\nlines.wav", [](const std::string&) {}, "\\x0alines.wav"},
        BadFile{"NameWithZeroByte", std::string("a\0b.wav", 7), [](const std::string&) {}, "zero"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.what); });

// Root reads whatever the permissions say, so this failure can only be shown as another user.
TEST_F(LoadWaveTest, ReportsAFileThatCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens unreadable files";
  LoadSomething();
  WriteFile("locked.wav", Bytes(50, 1));
  ASSERT_EQ(chmod("locked.wav", 0), 0);
  const auto failure = LoadWave("locked.wav");
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->reason.find("Permission denied"), std::string::npos) << failure->reason;
  EXPECT_TRUE(WaveBuffer->empty());
}

// A file larger than the address space left: the failure says memory was short, so that the caller
// knows freeing memory and loading again may help.
TEST_F(LoadWaveTest, MarksAFailureForWantOfMemory) {
  if (Sanitized)
    GTEST_SKIP() << "an address-space limit does not work beside a sanitizer's shadow memory";
  constexpr std::size_t Size = std::size_t{64} << 20;
  std::ofstream{"big.wav"};
  fs::resize_file("big.wav", Size);  // sparse: its zero bytes take no room on disk
  LoadSomething();

  std::optional<LoadFailure> failure;
  {
    const AddressSpaceLimit limit(AddressSpaceInUse() + Size / 4);
    failure = LoadWave("big.wav");
  }

  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(failure->outOfMemory);
  EXPECT_NE(failure->reason.find("not enough memory"), std::string::npos) << failure->reason;
  EXPECT_TRUE(WaveBuffer->empty());
  EXPECT_FALSE(LoadWave("big.wav").has_value()) << "with the limit gone it loads";
  EXPECT_EQ(WaveBuffer->size(), Size);
}

}  // namespace
