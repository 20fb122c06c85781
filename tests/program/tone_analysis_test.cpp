// What the sanitizer builds measure pitch and level on: the longest part of a recording that no
// dropout cuts.
#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct StretchCase {
  const char* name;
  std::vector<float> samples;
  std::size_t offset, length;  // of the stretch expected, dropouts being 3 zeros or more
};

void PrintTo(const StretchCase& c, std::ostream* out) { *out << c.name; }

class LongestStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(LongestStretch, IsTheLongestPartNoDropoutCuts) {
  const StretchCase& c = GetParam();
  const auto stretch = LongestStretchWithoutDropout(c.samples, 3);
  EXPECT_EQ(stretch.data() - c.samples.data(), static_cast<std::ptrdiff_t>(c.offset));
  EXPECT_EQ(stretch.size(), c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, LongestStretch,
    ::testing::Values(StretchCase{"LongerAfterTheDropout", {1, 1, 1, 0, 0, 0, 1, 1, 1, 1}, 6, 4},
                      StretchCase{"LongerBeforeTheDropout", {1, 1, 1, 1, 0, 0, 0, 1, 1}, 0, 4},
                      StretchCase{"ZeroCrossingsAreNoDropout", {1, 0, 0, 1, -1, 0, 1}, 0, 7},
                      StretchCase{"SilenceBeforeTheSound", {0, 0, 0, 0, 1, 1}, 4, 2},
                      StretchCase{"SilenceAfterTheSound", {1, 1, 0, 0, 0}, 0, 2},
                      StretchCase{"NothingButSilence", {0, 0, 0, 0}, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
