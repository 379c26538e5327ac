// The scroll loop's arithmetic, one pass at a time on the virtual clock:
// speed keys and their limits, slowing down, the bounce at both ends, page
// changes, Home, Space, the keys that end the loop, and the CRTC writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/crt.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "viewer/viewer.h"

namespace {

constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kDown = 0x50, kPgDn = 0x51;

class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineReset();
    platform::CrtReset();
  }
  static void PushExtended(uint8_t scan) { platform::KeyboardPush({scan, 0}); }
  static void PushChar(uint8_t ch) { platform::KeyboardPush({0x39, ch}); }
  static uint16_t StartAddress() {
    return uint16_t(platform::Vga().crtc[0x0C] << 8 | platform::Vga().crtc[0x0D]);
  }
};

struct SpeedCase {
  int8_t start;
  uint8_t scan;
  int8_t want;
};

TEST_F(ScrollTest, SpeedKeysActOnlyUpTo16) {
  const SpeedCase cases[] = {
      {0, kDown, 2},    {16, kDown, 18},  {17, kDown, 17},   {18, kDown, 18},  {-16, kDown, -14},
      {0, kUp, -2},     {-16, kUp, -18},  {-17, kUp, -17},   {16, kUp, 14},    {16, kPgDn, 32},
      {17, kPgDn, 17},  {-16, kPgUp, -32}, {-17, kPgUp, -17}, {10, kPgUp, -6},  {5, kLeft, 5},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.start) << " key " << int(c.scan));
    ScrollState state;
    state.position = 800;
    state.velocity = c.start;
    PushExtended(c.scan);
    EXPECT_TRUE(ScrollPass(state, 400));
    EXPECT_EQ(state.velocity, c.want);
    EXPECT_EQ(state.position, 800 + c.want);
    EXPECT_EQ(state.last_key, c.scan);
  }
}

TEST_F(ScrollTest, HoldingDownReachesEighteenAndPgDnThirtyTwo) {
  ScrollState state;
  state.position = 300;
  for (int i = 0; i < 20; ++i) {
    PushExtended(kDown);
    state.frame_count = 0;  // no slowing in between: keys every frame
    ScrollPass(state, 400);
  }
  EXPECT_EQ(state.velocity, 18);
  state.velocity = 16;
  PushExtended(kPgDn);
  ScrollPass(state, 400);
  EXPECT_EQ(state.velocity, 32);
}

TEST_F(ScrollTest, CoastingSlowsByOneEveryThirdFrame) {
  ScrollState state;
  state.position = 500;
  state.velocity = 10;
  const int32_t want_positions[] = {510, 520, 530, 539, 548, 557, 565, 573, 581};
  for (int32_t want : want_positions) {
    ScrollPass(state, 400);
    EXPECT_EQ(state.position, want);
  }
  EXPECT_EQ(state.velocity, 8);
}

TEST_F(ScrollTest, SpaceStopsAtOnce) {
  ScrollState state;
  state.position = 700;
  state.velocity = -25;
  PushChar(' ');
  EXPECT_TRUE(ScrollPass(state, 400));
  EXPECT_EQ(state.velocity, 0);
  EXPECT_EQ(state.position, 700);
}

struct BounceCase {
  const char* name;
  uint16_t row_count;
  int32_t position;
  int8_t velocity;
  int32_t want_position;
  int8_t want_velocity;
};

TEST_F(ScrollTest, BouncesHalveAndReverseTruncatingTowardZero) {
  const BounceCase cases[] = {
      // Bottom of a 26-row article: row 1 at the top line is as far as it goes.
      {"26 rows, before the end", 26, 46, 4, 50, 4},
      {"26 rows, at position 50", 26, 50, 4, 44, -2},
      {"bottom 32", 100, 1240, 32, 1192, -16},
      {"bottom 3", 100, 1240, 3, 1236, -1},
      {"bottom -10 (moving up already: it goes on)", 100, 1240, -10, 1230, -10},
      {"top -10", 100, 20, -10, 37, 5},
      {"top -1", 100, 31, -1, 32, 0},
      {"top -32", 100, 0, -32, 16 + 32, 16},
  };
  for (const BounceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollState state;
    state.position = c.position;
    state.velocity = c.velocity;
    state.last_step = c.velocity;  // the view came here at this speed
    ScrollPass(state, c.row_count);
    EXPECT_EQ(state.position, c.want_position);
    EXPECT_EQ(state.velocity, c.want_velocity);
  }
}

TEST_F(ScrollTest, PageChangesDropTheOvershoot) {
  ScrollState state;
  state.position = 1630;
  state.velocity = 8;
  ScrollPass(state, 300);
  EXPECT_EQ(state.position, 1638);
  EXPECT_EQ(state.page, 0);
  ScrollPass(state, 300);  // 1638 is past 1632: page 1, back on its top row
  EXPECT_EQ(state.page, 1);
  EXPECT_EQ(state.position, 32 + 8);
  EXPECT_EQ(StartAddress(), 2 * 80);
  EXPECT_EQ(platform::Vga().crtc[0x08], 8);

  state.position = 20;
  state.velocity = -8;
  ScrollPass(state, 300);
  EXPECT_EQ(state.page, 0);
  EXPECT_EQ(state.position, 1632 - 8);

  // On page 0 a position above the window is the top bounce, not a page.
  state.position = 20;
  state.velocity = -8;
  state.frame_count = 0;
  ScrollPass(state, 300);
  EXPECT_EQ(state.page, 0);
  EXPECT_EQ(state.position, 32 + 4);
}

TEST_F(ScrollTest, BottomOfALaterPage) {
  // 300 rows: the view holds once row 275 (from 0) is in the top line, which
  // on page 2 is position (275 - 200 + 2) * 16.
  ScrollState state;
  state.page = 2;
  state.position = 77 * 16 - 6;
  state.velocity = 6;
  ScrollPass(state, 300);
  EXPECT_EQ(state.position, 77 * 16);
  ScrollPass(state, 300);
  EXPECT_EQ(state.velocity, -3);
  EXPECT_EQ(state.position, 77 * 16 - 6 - 3);
}

TEST_F(ScrollTest, HomeReturnsToTheFirstRowFromAnyPage) {
  ScrollState state;
  state.page = 2;
  state.position = 900;
  state.velocity = 12;
  PushExtended(kHome);
  ScrollPass(state, 350);
  EXPECT_EQ(state.page, 0);
  EXPECT_EQ(state.velocity, 0);
  EXPECT_EQ(state.position, 32);
  EXPECT_EQ(StartAddress(), 2 * 80);
  EXPECT_EQ(platform::Vga().crtc[0x08], 0);
}

TEST_F(ScrollTest, EscEnterAndTheirExtendedTwinsEndTheLoop) {
  struct EndCase {
    platform::KeyCode key;
    bool goes_on;
  };
  const EndCase cases[] = {
      {{0x01, 0x1B}, false}, {{0x1C, 0x0D}, false}, {{0x1B, 0x00}, false},
      {{0x0D, 0x00}, false}, {{0x1E, 'a'}, true},   {{0x48, 0x00}, true},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(int(c.key.Word()));
    ScrollState state;
    state.position = 500;
    platform::KeyboardPush(c.key);
    EXPECT_EQ(ScrollPass(state, 400), c.goes_on);
  }
}

TEST_F(ScrollTest, SetScrollPositionWritesStartAddressAndRowScan) {
  const uint16_t positions[] = {0, 15, 16, 32, 47, 1632, 2015};
  for (uint16_t p : positions) {
    SCOPED_TRACE(p);
    SetScrollPosition(p);
    EXPECT_EQ(StartAddress(), p / 16 * 80);
    EXPECT_EQ(platform::Vga().crtc[0x08], p % 16);
    // It returns at the start of a vertical retrace, which paces the loop.
    EXPECT_TRUE(platform::VgaInRetrace(platform::Now()));
  }
  // One pass per displayed frame.
  ScrollState state;
  state.position = 400;
  platform::TimeNs before = platform::Now();
  for (int i = 0; i < 10; ++i) ScrollPass(state, 400);
  platform::TimeNs period = platform::VgaFramePeriod();
  EXPECT_GE(platform::Now() - before, 9 * period);
  EXPECT_LE(platform::Now() - before, 11 * period);
}

TEST_F(ScrollTest, LineCompareSetsAllTenBits) {
  auto& crtc = platform::Vga().crtc;
  SetLineCompare(384);
  EXPECT_EQ(crtc[0x18], 0x80);
  EXPECT_EQ(crtc[0x07] & 0x10, 0x10);
  EXPECT_EQ(crtc[0x09] & 0x40, 0);
  EXPECT_EQ(crtc[0x09] & 0x1F, 15);  // the character height stays
  SetLineCompare(200);
  EXPECT_EQ(crtc[0x18], 200);
  EXPECT_EQ(crtc[0x07] & 0x10, 0);
}

}  // namespace

TEST_F(ScrollTest, EndsJustShortOfAPageBoundaryStopAtTheBottom) {
  // The last screen of these articles starts 0 to 2 rows before a page
  // boundary; the view must come to rest there and Up must bring it back.
  for (uint16_t rows : {123, 124, 125, 223, 225, 325}) {
    SCOPED_TRACE(testing::Message() << rows << " rows");
    ScrollState state;
    state.position = 32;
    const int32_t stop_row = rows - 25;
    int32_t lowest = 0;
    for (int pass = 0; pass < 2000; ++pass) {
      if (pass % 10 == 0) PushExtended(kPgDn);
      ScrollPass(state, rows);
      int32_t top_row = state.position / 16 + int32_t{state.page} * 100 - 2;
      lowest = std::max(lowest, top_row);
      ASSERT_LE(top_row, stop_row + 3) << "pass " << pass;
    }
    EXPECT_GE(lowest, stop_row - 1);
    PushChar(' ');
    ScrollPass(state, rows);
    int32_t at_bottom = state.position / 16 + int32_t{state.page} * 100 - 2;
    for (int pass = 0; pass < 60; ++pass) {
      if (pass % 10 == 0) PushExtended(kUp);
      ScrollPass(state, rows);
    }
    int32_t after_up = state.position / 16 + int32_t{state.page} * 100 - 2;
    EXPECT_LT(after_up, at_bottom) << "Up moves the view up";
  }
}

// A reader at the end of an article: PgDn to the bottom, then Down taps in
// an uneven rhythm to see the last lines, then Up and PgUp. The speed a key
// or the slowing changed before the bottom stop must not leave the view
// below the last screen, Up and PgUp must move it towards the start, and no
// frame may show a row outside the window (the status line or the black row
// above it, or past its end) while it scrolls, turns pages or bounces.
TEST_F(ScrollTest, TapsAtTheBottomNeverLeaveTheViewBelowTheLastScreen) {
  auto scan_line = [](const ScrollState& s) { return int32_t{s.page} * 1600 + s.position; };
  for (uint16_t rows : {60, 150, 260, 395}) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE(testing::Message() << rows << " rows, rhythm " << seed);
      std::mt19937 rng(seed);
      ScrollState state;
      int32_t highest_seen = kWindowTop;  // the scan line nearest the start
      auto passes = [&](int n) {
        for (int i = 0; i < n; ++i) {
          ScrollPass(state, rows);
          highest_seen = std::min(highest_seen, scan_line(state));
          const int32_t shown = StartAddress() / 80 * 16 + platform::Vga().crtc[0x08];
          ASSERT_GE(shown, kLowestShownPosition) << "a row above the window is shown";
          ASSERT_LE(shown, kHighestShownPosition) << "a row past the window is shown";
        }
      };
      for (int i = 0; i < 12; ++i) {
        PushExtended(kPgDn);
        passes(28);  // 400 ms
      }
      passes(280);
      for (int i = 0; i < 20; ++i) {
        PushExtended(kDown);
        passes(std::uniform_int_distribution<int>(7, 21)(rng));  // 100-300 ms
      }
      passes(210);
      ASSERT_EQ(state.velocity, 0);
      const int32_t top_row = state.position / 16 + int32_t{state.page} * 100 - 2;
      EXPECT_LE(top_row, rows - 25) << "the view rests below the last screen";
      for (uint8_t key : {kUp, kPgUp}) {
        const int32_t before = scan_line(state);
        PushExtended(key);
        passes(20);
        EXPECT_LT(scan_line(state), before) << (key == kUp ? "Up" : "PgUp") << " moves the view up";
      }
      // Back up to the top, through every page boundary, and bounce there.
      highest_seen = scan_line(state);
      for (int i = 0; i < 40; ++i) {
        PushExtended(kPgUp);
        passes(std::uniform_int_distribution<int>(3, 20)(rng));
      }
      EXPECT_LE(highest_seen, kWindowTop) << "the view went back to the first row";
    }
  }
}
