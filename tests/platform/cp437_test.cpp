// UTF-8 decoding and the conversion to code page 437 that the art sources,
// the headless script and the terminal share.
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace platform {
namespace {

TEST(Utf8, DecodeTellsCharactersFromBytesThatAreNone) {
  struct Case {
    std::string_view bytes;
    Utf8Step::Status status;
    char32_t cp;
    size_t length;
  } cases[] = {
      {"A", Utf8Step::kChar, U'A', 1},
      {"\xc3\xa9", Utf8Step::kChar, 0xE9, 2},
      {"\xe2\x96\x91", Utf8Step::kChar, 0x2591, 3},
      {"\xf0\x9f\x8e\xb5", Utf8Step::kChar, 0x1F3B5, 4},
      {"\xf4\x8f\xbf\xbf", Utf8Step::kChar, 0x10FFFF, 4},
      {"\xe2\x96", Utf8Step::kIncomplete, 0, 2},
      {"\xe9 ", Utf8Step::kMalformed, 0, 1},         // Latin-1 é before a blank
      {"\xa9", Utf8Step::kMalformed, 0, 1},          // a lone continuation byte
      {"\xc1\xbf", Utf8Step::kMalformed, 0, 1},      // overlong two-byte form
      {"\xe0\x9f\xbf", Utf8Step::kMalformed, 0, 1},  // overlong three-byte form
      {"\xed\xa0\x80", Utf8Step::kMalformed, 0, 1},  // a surrogate
      {"\xf4\x90\x80\x80", Utf8Step::kMalformed, 0, 1},  // past U+10FFFF
      {"\xf8\x88\x80\x80\x80", Utf8Step::kMalformed, 0, 1},
  };
  for (const auto& c : cases) {
    const Utf8Step step = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(step.status, c.status) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(step.length, c.length) << testing::PrintToString(std::string(c.bytes));
    if (c.status == Utf8Step::kChar) {
      EXPECT_EQ(step.cp, c.cp);
    }
  }
}

TEST(Utf8, ToCp437KeepsWhatFollowsAMalformedByte) {
  EXPECT_EQ(Utf8ToCp437("caf\xe9 ok"), "caf? ok");
  EXPECT_EQ(Utf8ToCp437("caf\xc3\xa9 \xe2\x95\x94\xe2\x82\xac"), "caf\x82 \xc9?");
  EXPECT_EQ(Utf8ToCp437("\xe2\x96"), "??");
  EXPECT_TRUE(IsValidUtf8("caf\xc3\xa9"));
  EXPECT_FALSE(IsValidUtf8("caf\xe9"));
  EXPECT_FALSE(IsValidUtf8("\xe2\x96"));
}

}  // namespace
}  // namespace platform
