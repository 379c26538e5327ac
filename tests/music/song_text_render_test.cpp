// Rendering a song on the virtual clock: the same bytes on every run, a
// register log that reproduces the audio through the chip model alone, and
// the timer rate that the song's tempo sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "music/song_render.h"
#include "music/song_text.h"
#include "platform/fm_chip.h"
#include "platform/machine.h"

namespace {

std::vector<uint8_t> Compile(const std::string& text) {
  auto r = song::SongTextCompile(text);
  EXPECT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
  return r.image;
}

// A note on every row of channel 0 (speed 1 unless the text says otherwise).
std::string RepeatingNotes(const std::string& tempo_line) {
  std::string t = tempo_line +
                  "\nchannels 0\norder 0\n"
                  "instrument 1 \"Beep\"\n"
                  "  connection fm feedback 0\n"
                  "  modulator mult 1 level 30 ksl 0 attack 15 decay 0 sustain 0 release 15 wave 0\n"
                  "  carrier mult 1 level 0 ksl 0 attack 15 decay 0 sustain 0 release 15 wave 0 hold\n"
                  "end\n"
                  "pattern 0 1 0 0 0 0 0 0 0 0\n"
                  "track 1\n";
  for (int r = 0; r < 64; ++r) {
    char line[32];
    // Row 0 sets speed 1, so that a tempo above 31 only changes the rate.
    std::snprintf(line, sizeof line, "  %02d %s 01 %s\n", r, r % 2 ? "C-4" : "G-4", r == 0 ? "F01" : "...");
    t += line;
  }
  return t + "end\n";
}

// Sample positions of the key-on writes of channel 0 (B0h with bit 5 set).
std::vector<int64_t> KeyOns(const std::vector<fmlog::ChipWrite>& writes) {
  std::vector<int64_t> at;
  for (const auto& w : writes)
    if (w.reg == 0xB0 && (w.value & 0x20)) at.push_back(w.sample);
  return at;
}

class SongRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::MachineSetHost(nullptr); }
};

TEST_F(SongRenderTest, SameBytesOnEveryRunAndNotSilent) {
  auto image = Compile(RepeatingNotes("speed 3"));
  auto a = song::SongRender(image, platform::kAudioRateHz);
  auto b = song::SongRender(image, platform::kAudioRateHz);
  ASSERT_EQ(a.samples.size(), size_t(platform::kAudioRateHz));
  EXPECT_EQ(a.samples, b.samples);
  ASSERT_EQ(a.writes.size(), b.writes.size());
  for (size_t i = 0; i < a.writes.size(); ++i) {
    EXPECT_EQ(a.writes[i].sample, b.writes[i].sample);
    EXPECT_EQ(a.writes[i].reg, b.writes[i].reg);
    EXPECT_EQ(a.writes[i].value, b.writes[i].value);
  }
  int peak = 0;
  for (int16_t s : a.samples) peak = std::max(peak, std::abs(int(s)));
  EXPECT_GT(peak, 1000);
}

TEST_F(SongRenderTest, RegisterLogReproducesTheAudio) {
  auto image = Compile(RepeatingNotes("speed 2"));
  auto out = song::SongRender(image, platform::kAudioRateHz / 2);
  ASSERT_FALSE(out.writes.empty());
  auto again = fmlog::Render(out.writes, int64_t(out.samples.size()));
  EXPECT_EQ(again, out.samples);
}

// Speed 1 reads a row every tick: key-ons come at the timer's rate, 18.2 Hz
// by default and tempo x 2 / 5 per second when the song's tempo is above 31.
TEST_F(SongRenderTest, TempoSetsTheTimerRate) {
  struct Case {
    const char* tempo;
    double ticks_per_second;
  } cases[] = {{"speed 1", 1193182.0 / 65536.0}, {"tempo 125", 50.0}, {"tempo 255", 102.0}, {"tempo 40", 20.0}};
  for (const auto& c : cases) {
    auto out = song::SongRender(Compile(RepeatingNotes(c.tempo)), 2 * platform::kAudioRateHz);
    auto at = KeyOns(out.writes);
    ASSERT_GE(at.size(), 10u) << c.tempo;
    double per_tick = double(at.back() - at[1]) / double(at.size() - 2);
    EXPECT_NEAR(per_tick, platform::kAudioRateHz / c.ticks_per_second, 2.0) << c.tempo;
  }
}

TEST_F(SongRenderTest, NothingIsLoggedAfterTheEnd) {
  auto out = song::SongRender(Compile(RepeatingNotes("speed 1")), 1000);
  ASSERT_EQ(out.samples.size(), 1000u);
  for (const auto& w : out.writes) EXPECT_LT(w.sample, 1000);
}

}  // namespace
