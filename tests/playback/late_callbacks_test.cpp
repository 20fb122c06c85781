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
  for (int start : startsInMicroseconds) late.push_back(lateness.Late(zero + microseconds(start), 480));
  return late;
}

}  // namespace

TEST(LateCallbacks, OnTimeOrEarlyIsNeverLate) {
  EXPECT_EQ(LateOnes({0, 10'000, 20'000, 30'000}), (std::vector<bool>{false, false, false, false}));
  // A burst at the start (the device filling its queue) then steady calls.
  EXPECT_EQ(LateOnes({0, 100, 200, 30'000, 40'000}), (std::vector<bool>{false, false, false, false, false}));
}

TEST(LateCallbacks, JitterWithinOneBufferIsNotLate) {
  // The third call comes 19.9 ms after the second: 29.9 ms of play against 20 ms handed + 10 ms slack.
  EXPECT_EQ(LateOnes({0, 10'000, 29'900, 30'000}), (std::vector<bool>{false, false, false, false}));
}

TEST(LateCallbacks, ACallbackAfterTheDeviceRanDryIsLateOnce) {
  // 30.1 ms after the start only 20 ms had been handed over (with 10 ms slack): late. Counting
  // then starts afresh from that call, so the steady calls after it are on time again.
  EXPECT_EQ(LateOnes({0, 10'000, 30'100, 40'100, 50'100}), (std::vector<bool>{false, false, true, false, false}));
}

TEST(LateCallbacks, SmallDelaysThatAddUpAreLate) {
  // Each call 12 ms after the last, 10 ms of sound each: the debt grows 2 ms a call, and passes the
  // slack of one buffer at the seventh call.
  std::vector<int> starts;
  for (int i = 0; i < 8; ++i) starts.push_back(i * 12'000);
  EXPECT_EQ(LateOnes(starts), (std::vector<bool>{false, false, false, false, false, false, true, false}));
}
