#include "playback/late_callbacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::microseconds;

// Callbacks of 480 frames at 48 kHz (10 ms each) at the given times; which ones are late.
std::vector<bool> LateOnes(const std::vector<int>& startsInMicroseconds) {
  LateCallbacks lateness(48000, 480);
  const LateCallbacks::Clock::time_point zero{};
  std::vector<bool> late;
  for (int start : startsInMicroseconds)
    late.push_back(lateness.Late(zero + microseconds(start), 480));
  return late;
}

}  // namespace

TEST(LateCallbacks, OnTimeOrEarlyIsNeverLate) {
  EXPECT_EQ(LateOnes({0, 10'000, 20'000, 30'000, 40'000}),
            (std::vector<bool>{false, false, false, false, false}));
  // A burst (the device filling its queue) then steady calls.
  EXPECT_EQ(LateOnes({0, 100, 200, 300, 30'000, 40'000}),
            (std::vector<bool>{false, false, false, false, false, false}));
}

TEST(LateCallbacks, TheDevicesStartIsNotCounted) {
  // Before the device plays, the second callback may come long after the first.
  EXPECT_EQ(LateOnes({0, 700'000, 710'000, 720'000}),
            (std::vector<bool>{false, false, false, false}));
  // From the second on, a gap is late.
  EXPECT_EQ(LateOnes({0, 10'000, 20'000, 700'000}), (std::vector<bool>{false, false, false, true}));
}

TEST(LateCallbacks, JitterWithinOneBufferIsNotLate) {
  // Counted from the second call: the fourth comes 19.9 ms after the third, 29.9 ms of play against
  // 20 ms handed over and 10 ms of slack.
  EXPECT_EQ(LateOnes({0, 0, 10'000, 29'900, 30'000}),
            (std::vector<bool>{false, false, false, false, false}));
}

TEST(LateCallbacks, ACallbackAfterTheDeviceRanDryIsLateOnce) {
  // 30.1 ms after the second call only 20 ms had been handed over (with 10 ms slack): late.
  // Counting then starts afresh from that call, so the steady calls after it are on time again.
  EXPECT_EQ(LateOnes({0, 0, 10'000, 30'100, 40'100, 50'100}),
            (std::vector<bool>{false, false, false, true, false, false}));
}

TEST(LateCallbacks, SmallDelaysThatAddUpAreLate) {
  // From the second call on, each 12 ms after the last, 10 ms of sound each: the debt grows 2 ms a
  // call, and passes the slack of one buffer six calls after the second.
  std::vector<int> starts{0};
  for (int i = 0; i < 8; ++i) starts.push_back(i * 12'000);
  EXPECT_EQ(LateOnes(starts),
            (std::vector<bool>{false, false, false, false, false, false, false, true, false}));
}
