// The stream's name as a sound server takes it: UTF-8 only, whatever bytes the file's name has.
#include "playback/stream_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  const char* what;
  std::string name;
  std::string shown;
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.what; }

class StreamNameText : public testing::TestWithParam<NameCase> {};

TEST_P(StreamNameText, KeepsWellFormedUtf8AndReplacesEveryOtherByte) {
  EXPECT_EQ(ValidUtf8(GetParam().name), GetParam().shown);
}

const std::string Replacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Names, StreamNameText,
    testing::Values(
        NameCase{"Ascii", "tone-a-1000Hz.wav", "tone-a-1000Hz.wav"}, NameCase{"Empty", "", ""},
        NameCase{"TwoThreeAndFourByteLetters", "\xC3\xA4-\xE2\x82\xAC-\xF0\x9F\x8E\xB5.wav",
                 "\xC3\xA4-\xE2\x82\xAC-\xF0\x9F\x8E\xB5.wav"},
        NameCase{"HighestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        // A Latin-1 name, as an old file system may hold: each such byte stands alone.
        NameCase{"Latin1Letter", "b\xE4r.wav", "b" + Replacement + "r.wav"},
        NameCase{"LoneContinuationByte", "a\x80z", "a" + Replacement + "z"},
        NameCase{"OverlongSlash", "\xC0\xAF", Replacement + Replacement},
        NameCase{"OverlongThreeBytes", "\xE0\x80\xAF", Replacement + Replacement + Replacement},
        NameCase{"Surrogate", "\xED\xA0\x80", Replacement + Replacement + Replacement},
        NameCase{"PastHighestCodePoint", "\xF4\x90\x80\x80",
                 Replacement + Replacement + Replacement + Replacement},
        // A sequence cut short by the name's end, or by another character.
        NameCase{"CutAtTheEnd", "x\xE2\x82", "x" + Replacement + Replacement},
        NameCase{"CutByAnotherCharacter", "\xE2\x82z", Replacement + Replacement + "z"}),
    [](const testing::TestParamInfo<NameCase>& row) { return std::string(row.param.what); });

}  // namespace
