// The music control layer: loading songs from a real pack into SongBuffer
// (missing members, over-long members), starting and stopping through the
// player, each song's own tempo, restarts, and handing the timer back on
// every way out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "music/music.h"
#include "music/player.h"
#include "music/song_builder.h"
#include "pack/pack.h"
#include "pack/pack_writer.h"
#include "platform/dos.h"
#include "platform/fm_card.h"
#include "platform/fm_chip.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "assets/content_pack.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Song(uint16_t tempo, uint8_t marker, uint8_t first_note,
                          const song::InstrumentRecord& instrument = TestInstrument()) {
  SongBuilder b(2);
  b.Channels({0, 1}).Order({0}).Pattern(0, 0, 1).Tempo(tempo).Instrument(1, instrument);
  b.Row(1, 0, first_note, 1).Row(1, 32, 52, 1);
  b.Set(0, marker);  // the header is not read: a place to tell songs apart
  return b.bytes();
}

class MusicControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora_music_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    ingame_ = Song(125, 'I', 49);
    rainbow_ = Song(255, 'R', 55);
    scales_ = Song(6, 'S', 60);
    long_.resize(70000);
    for (size_t i = 0; i < long_.size(); ++i) long_[i] = uint8_t(i * 7 + 3);
    WritePack({{"INGAME.SAT", ingame_}, {"RAINBOW.SAT", rainbow_}, {"SCALES.SAT", scales_}});
    platform::MachineReset();
    PackInit();
    MusicInit();
    original_vector_ = platform::DosGetVector(8);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  void WritePack(const std::vector<PackMemberSource>& members) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(PackBuildImage(members, false, image, error)) << error;
    std::ofstream(kContentPackName, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                             std::streamsize(image.size()));
  }
  bool VectorIsOriginal() const {
    auto v = platform::DosGetVector(8);
    return v.segment == original_vector_.segment && v.offset == original_vector_.offset;
  }
  bool BufferStartsWith(const std::vector<uint8_t>& bytes) const {
    return std::equal(bytes.begin(), bytes.end(), SongBuffer);
  }

  fs::path dir_, old_dir_;
  std::vector<uint8_t> ingame_, rainbow_, scales_, long_;
  platform::FarAddress original_vector_{};
};

TEST(SongTableRows, NamesAndTitles) {
  EXPECT_EQ(SongTable[1].file, "SYNTH.SAT");
  EXPECT_EQ(SongTable[1].title, "");
  EXPECT_EQ(SongTable[2].file, "INGAME.SAT");
  EXPECT_EQ(SongTable[2].title, "by Olan Tavisk");
  EXPECT_EQ(SongTable[3].file, "RAINBOW.SAT");
  EXPECT_EQ(SongTable[3].title, "Rainbow       ");
  EXPECT_EQ(SongTable[4].file, "SCALES.SAT");
  EXPECT_EQ(SongTable[4].title, "Scales of joy ");
  for (int row = 2; row <= 4; ++row) EXPECT_EQ(SongTable[row].title.size(), 14u);
}

TEST_F(MusicControlTest, LoadCopiesTheMemberAndSetsCurrentSong) {
  EXPECT_EQ(CurrentSong, 0);
  EXPECT_TRUE(MusicLoadSong(3));
  EXPECT_EQ(CurrentSong, 3);
  EXPECT_TRUE(BufferStartsWith(rainbow_));
  EXPECT_EQ(PackBlockSink, &SongSink);
}

TEST_F(MusicControlTest, MissingMemberStillSetsCurrentSongAndKeepsTheBuffer) {
  MusicLoadSong(2);
  EXPECT_FALSE(MusicLoadSong(1));  // no SYNTH.SAT in this pack
  EXPECT_EQ(CurrentSong, 1);
  EXPECT_TRUE(BufferStartsWith(ingame_));
  MusicSetPlaying(true);
  EXPECT_EQ(platform::TimerDivisor(), 23863u);  // the old song plays on, at its tempo
  MusicSetPlaying(false);
}

TEST_F(MusicControlTest, MissingPackChangesNothingButCurrentSong) {
  MusicLoadSong(4);
  fs::remove(kContentPackName);
  EXPECT_FALSE(MusicLoadSong(3));
  EXPECT_EQ(CurrentSong, 3);
  EXPECT_TRUE(BufferStartsWith(scales_));
}

TEST_F(MusicControlTest, LongMemberIsCutAtTheBufferEnd) {
  WritePack({{"INGAME.SAT", long_}});
  // The guard bytes around the buffer are the heap's own; what can be seen
  // here is that the copy stopped at 32767 and never wrapped round to the
  // start (70000 bytes would pass 65536 in a 16-bit fill position).
  MusicLoadSong(2);
  EXPECT_TRUE(std::equal(long_.begin(), long_.begin() + song::kSongBufferBytes, SongBuffer));
}

TEST_F(MusicControlTest, SinkHoldsTheFillPositionAtTheEnd) {
  // Twenty blocks of 4096, each of its own value: 81920 bytes in all, past
  // where a 16-bit fill position would wrap.
  MusicLoadImage({});  // fill position back to 0
  std::vector<uint8_t> block(4096);
  for (int i = 0; i < 20; ++i) {
    std::fill(block.begin(), block.end(), uint8_t(i + 1));
    SongSink(block.data(), uint16_t(block.size()));
  }
  SongSink(nullptr, 0);
  EXPECT_EQ(SongBuffer[0], 1);
  EXPECT_EQ(SongBuffer[4096], 2);
  EXPECT_EQ(SongBuffer[song::kSongBufferBytes - 1], 8);
}

TEST_F(MusicControlTest, EveryStartTakesTheTempoOfTheSongInTheBuffer) {
  struct {
    uint8_t row;
    uint32_t divisor;
    uint8_t speed;
  } cases[] = {{2, 23863, 6}, {3, 11697, 6}, {4, 65536, 6}, {2, 23863, 6}};
  for (const auto& c : cases) {
    MusicSetPlaying(false);
    MusicLoadSong(c.row);
    MusicSetPlaying(true);
    EXPECT_EQ(platform::TimerDivisor(), c.divisor) << int(c.row);
    EXPECT_EQ(SongSlots[0].speed, c.speed) << int(c.row);
    EXPECT_TRUE(MusicPlaying);
    EXPECT_TRUE(PlayerTimerInstalled());
  }
  MusicSetPlaying(false);
}

TEST_F(MusicControlTest, PlayingRunsFromTheTimerAndStopHandsItBack) {
  MusicLoadSong(2);
  EXPECT_FALSE(PlayerTimerInstalled());
  MusicSetPlaying(true);
  EXPECT_TRUE(PlayerTimerInstalled());
  platform::SleepFor(2 * 1'000'000'000LL);  // 100 ticks at tempo 125
  EXPECT_GE(SongSlots[0].row, 16);
  EXPECT_TRUE(PlayerChannels[0].active);
  MusicSetPlaying(false);
  EXPECT_FALSE(MusicPlaying);
  EXPECT_TRUE(VectorIsOriginal());
  EXPECT_EQ(platform::TimerDivisor(), 65536u);
  EXPECT_FALSE(PlayerChannels[0].active);
  // Stopping again is harmless.
  MusicSetPlaying(false);
  EXPECT_TRUE(VectorIsOriginal());
  EXPECT_EQ(platform::TimerDivisor(), 65536u);
}

TEST_F(MusicControlTest, OffAndOnRestartsTheSong) {
  MusicLoadSong(2);
  MusicSetPlaying(true);
  platform::SleepFor(1'000'000'000LL);
  ASSERT_GT(SongSlots[0].row, 0);
  MusicSetPlaying(false);
  MusicSetPlaying(true);
  EXPECT_EQ(SongSlots[0].row, 0);
  EXPECT_EQ(SongSlots[0].tick, 0);
  EXPECT_EQ(SongSlots[0].order_position, 0);
  MusicSetPlaying(false);
}

TEST_F(MusicControlTest, ChangingSongsPlaysTheNewOneFromItsStart) {
  MusicLoadSong(2);
  MusicSetPlaying(true);
  platform::SleepFor(1'000'000'000LL);
  MusicSetPlaying(false);
  MusicLoadSong(3);
  MusicSetPlaying(true);
  EXPECT_TRUE(BufferStartsWith(rainbow_));
  EXPECT_EQ(SongSlots[0].row, 0);
  platform::SleepFor(50'000'000LL);  // tempo 255: 102 ticks a second
  EXPECT_EQ(PlayerChannels[0].struck_note, 55);
  MusicSetPlaying(false);
}

// A song played after another one, or after F4 off and on, meets the chip
// as a freshly reset card has it: no waveform of the earlier song is left.
TEST_F(MusicControlTest, EveryStartMeetsTheChipOfAFreshCard) {
  song::InstrumentRecord sine = TestInstrument();
  sine.modulator_waveform = sine.carrier_waveform = 0;
  WritePack({{"INGAME.SAT", Song(125, 'I', 49, sine)}, {"RAINBOW.SAT", rainbow_}});
  auto chip_after_start = [] {
    MusicSetPlaying(true);
    platform::SleepFor(300'000'000LL);
    std::array<uint8_t, 256> regs;
    for (int r = 0; r < 256; ++r) regs[size_t(r)] = platform::FmCardChip().Reg(uint8_t(r));
    MusicSetPlaying(false);
    return regs;
  };
  MusicLoadSong(2);
  const auto fresh = chip_after_start();
  MusicLoadSong(3);  // waveforms 1 and 2
  chip_after_start();
  MusicLoadSong(2);
  EXPECT_EQ(chip_after_start(), fresh) << "after another song";
  MusicLoadSong(3);
  chip_after_start();
  MusicLoadSong(2);
  MusicSetPlaying(true);
  MusicSetPlaying(false);  // F4 off and on
  EXPECT_EQ(chip_after_start(), fresh) << "after F4 off and on";
}

TEST_F(MusicControlTest, TheChipSoundsWhilePlayingAndFallsSilentOnStop) {
  auto peak = [](const std::vector<int16_t>& s, size_t from) {
    int p = 0;
    for (size_t i = from; i < s.size(); ++i) p = std::max(p, std::abs(int(s[i])));
    return p;
  };
  platform::AudioSetEnabled(true);
  platform::AudioRenderUpTo(platform::Now());
  platform::AudioTake();
  MusicLoadSong(2);
  MusicSetPlaying(true);
  platform::SleepFor(1'000'000'000LL);
  platform::AudioRenderUpTo(platform::Now());
  auto playing = platform::AudioTake();
  EXPECT_GT(peak(playing, 0), 200);
  MusicSetPlaying(false);
  platform::SleepFor(500'000'000LL);
  platform::AudioRenderUpTo(platform::Now());
  auto stopped = platform::AudioTake();
  ASSERT_GT(stopped.size(), size_t(platform::kAudioRateHz / 4));
  // The fastest release dies away within a few milliseconds.
  EXPECT_LT(peak(stopped, platform::kAudioRateHz / 10), 16);
}

TEST_F(MusicControlTest, ImageFromAToolPlaysLikeALoadedSong) {
  MusicLoadImage(rainbow_);
  EXPECT_EQ(CurrentSong, 0);
  EXPECT_TRUE(BufferStartsWith(rainbow_));
  MusicSetPlaying(true);
  EXPECT_EQ(platform::TimerDivisor(), 11697u);
  MusicSetPlaying(false);
}

TEST_F(MusicControlTest, ExitProceduresHandTheTimerBack) {
  MusicLoadSong(3);
  MusicSetPlaying(true);
  platform::SleepFor(100'000'000LL);
  // The run-time error exit: the front end runs the exit procedures.
  try {
    platform::RunError(203, "heap overflow");
  } catch (const platform::ProgramExit&) {
    platform::DosRunExitProcs();
  }
  EXPECT_TRUE(VectorIsOriginal());
  EXPECT_EQ(platform::TimerDivisor(), 65536u);
  EXPECT_FALSE(MusicPlaying);
}

TEST_F(MusicControlTest, ShutdownForExitWhenStoppedDoesNothing) {
  MusicShutdownForExit();
  EXPECT_TRUE(VectorIsOriginal());
  EXPECT_FALSE(MusicPlaying);
  MusicLoadSong(2);
  MusicSetPlaying(true);
  MusicShutdownForExit();
  MusicShutdownForExit();
  EXPECT_TRUE(VectorIsOriginal());
}

TEST_F(MusicControlTest, InvalidRowsAreRefused) {
  MusicLoadSong(2);
  EXPECT_FALSE(MusicLoadSong(0));
  EXPECT_FALSE(MusicLoadSong(5));
  EXPECT_EQ(CurrentSong, 2);
  EXPECT_TRUE(BufferStartsWith(ingame_));
}

}  // namespace
