// The music options window over a menu-like page: what it draws, the song
// change on F1..F3, the keys it ignores, and the page given back on Esc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "assets/music_options_image.h"
#include "menu/fields_harness.h"
#include "menu/music_options.h"
#include "music/music.h"
#include "music/player.h"
#include "music/song_format.h"
#include "pack/pack.h"
#include "pack/pack_writer.h"
#include "platform/timer.h"
#include "vga/palette.h"
#include "assets/content_pack.h"

namespace {

namespace fs = std::filesystem;
using Page = std::array<uint8_t, 4000>;

std::vector<uint8_t> TinySong(uint8_t tempo, uint8_t marker) {
  std::vector<uint8_t> s(song::ImageBytes(1), 0);
  s[0] = marker;
  s[song::kSongLengthOffset] = 1;
  s[song::kInitialTempoOffset] = tempo;
  s[song::kChannelMaskOffset + 1] = 0x80;  // channel 0
  return s;
}

Page CurrentPage() {
  Page p{};
  auto text = platform::TextMemory();
  std::copy_n(text.begin(), p.size(), p.begin());
  return p;
}

std::string RowText(const Page& p, int row, int column, int length) {
  std::string s;
  for (int c = column; c < column + length; ++c) s += char(p[size_t(row * 160 + c * 2)]);
  return s;
}
uint8_t Attr(const Page& p, int column, int row) { return p[size_t(row * 160 + column * 2 + 1)]; }

class MusicOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora_options_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(PackBuildImage({{"INGAME.SAT", TinySong(125, 'I')},
                                {"RAINBOW.SAT", TinySong(255, 'R')},
                                {"SCALES.SAT", TinySong(6, 'S')}},
                               false, image, error))
        << error;
    std::ofstream(kContentPackName, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                             std::streamsize(image.size()));
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  // Runs the window on a fresh machine with song 2 playing under a page of
  // menu-like cells; `snapshot_ms` times at which the page is copied.
  void Run(const std::string& script, std::vector<int> snapshot_ms = {}) {
    ScriptedMachine machine(script);
    CapturePalette();
    PackInit();
    MusicInit();
    MusicLoadSong(2);
    MusicSetPlaying(true);
    auto text = platform::TextMemory();
    for (size_t i = 0; i < 4000; i += 2) {
      text[i] = uint8_t('a' + (i / 2) % 26);
      text[i + 1] = uint8_t(0x17 + (i / 160) % 3);
    }
    before_ = CurrentPage();
    snapshots_.assign(snapshot_ms.size(), std::nullopt);
    machine.host->SetFrameHook([&] {
      for (size_t i = 0; i < snapshot_ms.size(); ++i) {
        if (!snapshots_[i] && platform::Now() >= snapshot_ms[i] * platform::kNsPerMs) snapshots_[i] = CurrentPage();
      }
    });
    ShowMusicOptions();
    after_ = CurrentPage();
    playing_after_ = MusicPlaying;
    row_after_ = SongSlots[0].row;
    close_ms_ = platform::Now() / platform::kNsPerMs;
    EXPECT_TRUE(machine.host->ScriptUsedUp());
    MusicSetPlaying(false);
  }

  fs::path dir_, old_dir_;
  Page before_{}, after_{};
  std::vector<std::optional<Page>> snapshots_;
  bool playing_after_ = false;
  int row_after_ = 0;
  int64_t close_ms_ = 0;
};

TEST_F(MusicOptionsTest, DrawsTheWindowOverABlackPage) {
  Run("wait 1500\nkey Esc", {1400});
  ASSERT_TRUE(snapshots_[0]);
  const Page& p = *snapshots_[0];
  EXPECT_EQ(RowText(p, 5, 22, 13), "Music options");
  EXPECT_EQ(Attr(p, 22, 5), 0x9B);
  EXPECT_EQ(RowText(p, 7, 21, 13), "Current track");
  EXPECT_EQ(Attr(p, 21, 7), 0x0B);  // the first letter in light cyan
  EXPECT_EQ(Attr(p, 22, 7), 0x09);
  EXPECT_EQ(p[7 * 160 + 35 * 2], '[');
  EXPECT_EQ(p[7 * 160 + 57 * 2], ']');
  EXPECT_EQ(RowText(p, 7, 36, 14), "by Olan Tavisk");
  EXPECT_EQ(Attr(p, 36, 7), 0x09);
  EXPECT_EQ(RowText(p, 9, 21, 4), "[F1]");
  EXPECT_EQ(RowText(p, 10, 21, 4), "[F2]");
  EXPECT_EQ(RowText(p, 11, 21, 4), "[F3]");
  EXPECT_EQ(RowText(p, 9, 28, 14), "by Olan Tavisk");
  EXPECT_EQ(RowText(p, 10, 28, 14), "Rainbow       ");
  EXPECT_EQ(RowText(p, 11, 28, 14), "Scales of joy ");
  EXPECT_EQ(Attr(p, 28, 10), 0x09);
  // The box's corners in single lines.
  EXPECT_EQ(p[8 * 160 + 20 * 2], 0xDA);
  EXPECT_EQ(p[12 * 160 + 20 * 2], 0xC0);
  // Everything outside columns 18..60, rows 5..13 is character 0 on black.
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (row >= 5 && row <= 13 && col >= 18 && col <= 60) continue;
      ASSERT_EQ(p[size_t(row * 160 + col * 2)], 0) << col << "," << row;
      ASSERT_EQ(Attr(p, col, row), 0) << col << "," << row;
    }
  }
  // Each window row is exactly 43 cells wide: its right edge is drawn.
  for (int row = 5; row <= 13; ++row) EXPECT_NE(p[size_t(row * 160 + 60 * 2)], 0) << row;
  EXPECT_EQ(after_, before_);
}

TEST_F(MusicOptionsTest, FunctionKeysChangeTheSongAtOnce) {
  struct {
    const char* key;
    uint8_t song;
    const char* title;
    uint32_t divisor;
  } cases[] = {{"F1", 2, "by Olan Tavisk", 23863}, {"F2", 3, "Rainbow       ", 11697}, {"F3", 4, "Scales of joy ", 65536}};
  for (const auto& c : cases) {
    Run(std::string("wait 1000\nkey ") + c.key + "\nwait 500\nkey Esc", {1300});
    ASSERT_TRUE(snapshots_[0]) << c.key;
    EXPECT_EQ(CurrentSong, c.song) << c.key;
    EXPECT_EQ(RowText(*snapshots_[0], 7, 36, 14), c.title) << c.key;
    EXPECT_TRUE(playing_after_) << c.key;
    EXPECT_EQ(SongBuffer[0], c.key[1] == '1' ? 'I' : c.key[1] == '2' ? 'R' : 'S');
    EXPECT_EQ(after_, before_) << c.key;
  }
}

TEST_F(MusicOptionsTest, AnFKeyRestartsTheSongAndTurnsMusicBackOn) {
  // Music switched off before the window: F1 loads song 2 anew and plays it.
  ScriptedMachine machine("wait 800\nkey F1\nwait 50\nkey Esc");
  CapturePalette();
  PackInit();
  MusicInit();
  MusicLoadSong(4);
  MusicSetPlaying(false);
  ShowMusicOptions();
  EXPECT_TRUE(MusicPlaying);
  EXPECT_EQ(CurrentSong, 2);
  EXPECT_EQ(platform::TimerDivisor(), 23863u);
  // 50 ms at 50 ticks a second plus the closing fades: still early rows.
  EXPECT_LT(SongSlots[0].row, 8);
  MusicSetPlaying(false);
}

TEST_F(MusicOptionsTest, F1OnThePlayingSongRestartsIt) {
  Run("wait 1500\nkey F1\nwait 10\nkey Esc");
  // Tempo 125, speed 6: 8.3 rows a second. Had the song gone on from its
  // start before the window opened, it would be far beyond the rows played
  // since the F1 at 1.5 s.
  double rows_since_f1 = (close_ms_ - 1500) / 1000.0 * 50 / 6;
  EXPECT_LE(row_after_, int(rows_since_f1) + 1);
  EXPECT_EQ(CurrentSong, 2);
  EXPECT_TRUE(playing_after_);
}

TEST_F(MusicOptionsTest, OtherKeysAreIgnored) {
  Run("wait 800\nkey F4 F9 Enter Space F10 Up\nwait 200\nkey Esc", {1000});
  ASSERT_TRUE(snapshots_[0]);
  EXPECT_EQ(CurrentSong, 2);
  EXPECT_TRUE(playing_after_);
  EXPECT_EQ(RowText(*snapshots_[0], 5, 22, 13), "Music options");
  EXPECT_EQ(after_, before_);
}

}  // namespace
