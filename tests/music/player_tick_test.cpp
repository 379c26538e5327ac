// PlayerTick on small hand-made song images: speed and row reading, each
// effect family, instrument sequences, the order list with restart, jumps
// and breaks, and the cases where a song names things that are not there.
#include <gtest/gtest.h>

#include <vector>

#include "music/fm_driver.h"
#include "music/player.h"
#include "music/song_format.h"
#include "music/song_builder.h"
#include "platform/machine.h"

namespace {

class PlayerTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineReset();
    PlayerPowerOn();
    PlayerCall(kPlayerInitialise);
    song_.Channels({0}).Order({0}).Pattern(0, 0, 1).Instrument(1, TestInstrument());
  }
  void Start() {
    image_ = song_.bytes();
    ASSERT_TRUE(PlayerCall(kPlayerBindSong, 0, image_).ok);
    ASSERT_TRUE(PlayerCall(kPlayerStartSong, 0).ok);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) PlayerTick();
  }
  uint16_t ChipWord(int c) const { return uint16_t(FmShadow[0xB0 + c] << 8 | FmShadow[0xA0 + c]); }
  int ChipF(int c) const { return ChipWord(c) & 0x3FF; }
  int ChipBlock(int c) const { return ChipWord(c) >> 10 & 7; }
  uint8_t CarrierLevel(int c) const { return FmShadow[0x43 + OperatorOffsets[c]] & 0x3F; }
  uint8_t ModulatorLevel(int c) const { return FmShadow[0x40 + OperatorOffsets[c]] & 0x3F; }
  const PlayerChannel& Ch(int c) const { return PlayerChannels[c]; }
  const SongSlot& Slot() const { return SongSlots[0]; }

  SongBuilder song_{8};
  std::vector<uint8_t> image_;
};

TEST_F(PlayerTickTest, SpeedSixReadsARowEverySixTicks) {
  song_.Row(1, 0, 49, 1).Row(1, 1, 51, 0).Row(1, 2, 53, 0);
  Start();
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[49]);
  for (int t = 1; t <= 5; ++t) {
    PlayerTick();
    EXPECT_EQ(ChipWord(0), NoteTable[49]) << "tick " << t;
  }
  EXPECT_EQ(Slot().row, 1);
  EXPECT_EQ(Slot().tick, 0);
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[51]);
}

TEST_F(PlayerTickTest, SpeedOneReadsARowEveryTick) {
  song_.Row(1, 0, 49, 1, 15, 1).Row(1, 1, 51, 0).Row(1, 2, 53, 0);
  Start();
  PlayerTick();
  EXPECT_EQ(Slot().speed, 1);
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[51]);
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[53]);
  EXPECT_EQ(Slot().row, 3);
}

TEST_F(PlayerTickTest, NoteWithInstrumentLoadsItAndStrikes) {
  song_.Row(1, 0, 13, 1);
  Start();
  PlayerTick();
  EXPECT_EQ(FmShadow[0xC0], 0x0E);
  EXPECT_EQ(FmShadow[0x20], 0x21);
  EXPECT_EQ(FmShadow[0x23], 0x22);
  EXPECT_EQ(FmShadow[0xE0], 0x01);
  EXPECT_EQ(FmShadow[0xE3], 0x02);
  EXPECT_EQ(FmShadow[0x40], 0x40 | 10);
  EXPECT_EQ(FmShadow[0x43], 0x80 | 20);
  EXPECT_EQ(ChipWord(0), 0x2557);
  EXPECT_EQ(Ch(0).instrument, 1);
  EXPECT_EQ(Ch(0).struck_note, 13);
  EXPECT_EQ(Ch(0).current_frequency, 0x2557);
}

TEST_F(PlayerTickTest, RowBitsNoteInstrumentEffectParameter) {
  // Instruments 16 and above carry their top bit in the note byte.
  auto high = TestInstrument(5, 6);
  high.feedback_connection = 0x0B;
  song_.Instrument(17, high).Instrument(31, TestInstrument(7, 8));
  song_.Row(1, 0, 96, 17, 10, 0x21).Row(1, 1, 1, 31, 15, 0xFF);
  Start();
  PlayerTick();
  EXPECT_EQ(Ch(0).instrument, 17);
  EXPECT_EQ(FmShadow[0xC0], 0x0B);
  EXPECT_EQ(Ch(0).struck_note, 96);
  EXPECT_EQ(Ch(0).EffectWord & 0xFF, 10);
  Ticks(5);
  PlayerTick();
  EXPECT_EQ(Ch(0).instrument, 31);
  EXPECT_EQ(Ch(0).struck_note, 1);
  EXPECT_EQ(ChipWord(0), NoteTable[1]);
}

TEST_F(PlayerTickTest, InstrumentWithoutNoteOnlyResetsLevels) {
  auto second = TestInstrument(30, 40);
  second.feedback_connection = 0x05;
  song_.Instrument(2, second).Row(1, 0, 25, 1, 12, 0).Row(1, 1, 0, 2);
  Start();
  Ticks(6);
  EXPECT_EQ(CarrierLevel(0), 63);  // set volume 0 on the first row
  uint16_t sounding = ChipWord(0);
  PlayerTick();
  EXPECT_EQ(ModulatorLevel(0), 30);
  EXPECT_EQ(CarrierLevel(0), 40);
  EXPECT_EQ(ChipWord(0), sounding);
  EXPECT_EQ(FmShadow[0xC0], 0x0E);  // instrument 2's registers were not loaded
  EXPECT_EQ(Ch(0).instrument, 2);
}

TEST_F(PlayerTickTest, EmptyRowOnlyReplacesTheEffect) {
  song_.Row(1, 0, 25, 1, 1, 4).Row(1, 1, 0, 0, 2, 3);
  Start();
  Ticks(6);
  EXPECT_EQ(Ch(0).slide_offset, 24);
  PlayerTick();
  EXPECT_EQ(Ch(0).slide_offset, 21);
  EXPECT_EQ(Ch(0).struck_note, 25);
}

TEST_F(PlayerTickTest, ArpeggioCyclesThreeNotes) {
  song_.Row(1, 0, 37, 1, 0, 0x47);
  Start();
  const int expected[] = {37, 41, 44, 37, 41, 44};
  for (int t = 0; t < 6; ++t) {
    PlayerTick();
    EXPECT_EQ(ChipWord(0), NoteTable[expected[t]]) << "tick " << t;
  }
}

TEST_F(PlayerTickTest, ArpeggioAboveTheTopStaysOnNoteNinetySix) {
  song_.Row(1, 0, 95, 1, 0, 0xF1);
  Start();
  Ticks(2);
  EXPECT_EQ(ChipWord(0), NoteTable[96]);
}

TEST_F(PlayerTickTest, SlidesMoveTheFNumberEveryTick) {
  song_.Row(1, 0, 37, 1, 1, 10).Row(1, 1, 37, 1, 2, 20);
  Start();
  for (int t = 1; t <= 6; ++t) {
    PlayerTick();
    EXPECT_EQ(ChipF(0), 343 + 10 * t);
    EXPECT_EQ(ChipBlock(0), 3);
  }
  PlayerTick();  // a struck note clears the slide offset before sliding down
  EXPECT_EQ(Ch(0).slide_offset, -20);
  EXPECT_EQ(ChipBlock(0), 2);
  EXPECT_EQ(ChipF(0), (343 - 20) * 2);
}

TEST_F(PlayerTickTest, PortamentoGlidesToTheRowNoteWithoutStrikingIt) {
  song_.Row(1, 0, 37, 1).Row(1, 1, 39, 0, 3, 20);
  Start();
  Ticks(6);
  ASSERT_EQ(ChipWord(0), NoteTable[37]);
  PlayerTick();
  EXPECT_EQ(Ch(0).portamento_target, NoteTable[39]);
  EXPECT_EQ(Ch(0).struck_note, 39);
  EXPECT_EQ(ChipF(0), 363);  // one step of 20, the key still down
  EXPECT_TRUE(FmShadow[0xB0] & 0x20);
  PlayerTick();
  EXPECT_EQ(ChipF(0), 383);
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[39]);  // 403 would pass 385: held at the target
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[39]);
}

TEST_F(PlayerTickTest, PortamentoZeroKeepsTheLastSpeedAndFiveStrikes) {
  song_.Row(1, 0, 53, 1).Row(1, 1, 47, 0, 3, 5).Row(1, 2, 45, 0, 3, 0).Row(1, 3, 53, 1, 5, 0x01);
  Start();
  Ticks(6);
  PlayerTick();
  EXPECT_EQ(ChipF(0), 432 - 5);
  Ticks(5);
  PlayerTick();
  EXPECT_EQ(Ch(0).portamento_speed, 5);
  EXPECT_EQ(Ch(0).portamento_target, NoteTable[45]);
  Ticks(5);
  // Effect 5 with a note strikes it; the glide then goes on toward 45.
  PlayerTick();
  EXPECT_EQ(Ch(0).struck_note, 53);
  EXPECT_EQ(Ch(0).portamento_target, NoteTable[45]);
  EXPECT_EQ(ChipF(0), (NoteTable[53] & 0x3FF) - 5);
}

TEST_F(PlayerTickTest, PortamentoComparesInTwoStagesAcrossBlocks) {
  // From C at block 3 (343) down to B at block 2 (647): the lowering wraps
  // the F-number into block 2 and the two-stage comparison then settles.
  song_.Row(1, 0, 37, 1).Row(1, 1, 36, 0, 3, 40);
  Start();
  Ticks(6);
  PlayerTick();
  uint16_t w = ChipWord(0);
  // 343 - 40 doubles to 606 at block 2: the blocks compare equal and 606
  // lies below the target's 647, so the step is held at the target.
  EXPECT_EQ(w, NoteTable[36]);
}

TEST_F(PlayerTickTest, PortamentoUpAcrossABlockBoundary) {
  // From A# at block 2 (611) up to C at block 3 (343): the word is compared
  // at bit 11 first, then with the block's low bit as part of the F-number.
  song_.Row(1, 0, 35, 1).Row(1, 1, 37, 0, 3, 10);
  Start();
  Ticks(6);
  const int f[] = {621, 631, 641, 325, 335};
  const int block[] = {2, 2, 2, 3, 3};
  for (int t = 0; t < 5; ++t) {
    PlayerTick();
    EXPECT_EQ(ChipF(0), f[t]) << "tick " << t;
    EXPECT_EQ(ChipBlock(0), block[t]) << "tick " << t;
  }
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[37]);
}

TEST_F(PlayerTickTest, PortamentoStartsFromThePitchInTheChip) {
  // Vibrato leaves the chip above the channel's current frequency; the glide
  // on the next row starts from what the chip plays.
  song_.Row(1, 0, 41, 1, 4, 0x8F).Row(1, 1, 43, 0, 3, 1);
  Start();
  Ticks(6);
  ASSERT_EQ(ChipF(0), 461);  // position 48: 432 raised by 15 x 255 / 128
  ASSERT_EQ(Ch(0).current_frequency & 0x3FF, 432);
  PlayerTick();
  EXPECT_EQ(ChipF(0), 462);  // toward 485, one unit up from the chip's 461
}

TEST_F(PlayerTickTest, VibratoSwingsAroundTheCurrentFrequency) {
  song_.Row(1, 0, 53, 1, 4, 0x4F).Row(1, 1, 0, 0, 4, 0).Row(1, 2, 0, 0, 4, 0x21);
  Start();
  const uint16_t base = NoteTable[53];  // E, F 432 at block 4
  for (int t = 1; t <= 6; ++t) {
    PlayerTick();
    int pos = 4 * t;
    int k = 15 * SineTable[pos % 32] / 128;
    int f = (pos & 0x20) ? 432 + k : 432 - k;
    EXPECT_EQ(ChipF(0), f) << "tick " << t;
    EXPECT_EQ(Ch(0).current_frequency, base);
  }
  PlayerTick();  // parameter 0 keeps speed and depth
  EXPECT_EQ(Ch(0).vibrato_speed, 4);
  EXPECT_EQ(Ch(0).vibrato_depth, 15);
  Ticks(5);
  PlayerTick();
  EXPECT_EQ(Ch(0).vibrato_speed, 2);
  EXPECT_EQ(Ch(0).vibrato_depth, 1);
}

TEST_F(PlayerTickTest, VolumeSlideDownInQuarterSteps) {
  song_.Instrument(1, TestInstrument(10, 20)).Row(1, 0, 49, 1, 10, 0x05);
  Start();
  const int growth[] = {1, 1, 1, 2, 1, 1};
  int level = 20;
  for (int t = 0; t < 6; ++t) {
    PlayerTick();
    level += growth[t];
    EXPECT_EQ(CarrierLevel(0), level) << "tick " << t;
    EXPECT_EQ(ModulatorLevel(0), level - 10) << "tick " << t;
  }
}

TEST_F(PlayerTickTest, VolumeSlideUpInQuarterSteps) {
  song_.Instrument(1, TestInstrument(10, 20)).Row(1, 0, 49, 1, 10, 0x30);
  Start();
  const int fall[] = {1, 1, 1, 0, 1, 1};
  int level = 20;
  for (int t = 0; t < 6; ++t) {
    PlayerTick();
    level -= fall[t];
    EXPECT_EQ(CarrierLevel(0), level) << "tick " << t;
  }
}

TEST_F(PlayerTickTest, VolumeSlideStopsAtTheEnds) {
  song_.Instrument(1, TestInstrument(0, 62)).Row(1, 0, 49, 1, 10, 0x0F).Row(1, 1, 0, 0, 10, 0xF0);
  Start();
  Ticks(6);
  EXPECT_EQ(CarrierLevel(0), 63);
  Ticks(6);
  EXPECT_EQ(ModulatorLevel(0), 0);
  EXPECT_LT(CarrierLevel(0), 63);
}

TEST_F(PlayerTickTest, PortamentoAndVibratoWithVolumeSlide) {
  song_.Row(1, 0, 37, 1, 4, 0x44).Row(1, 1, 39, 0, 3, 2).Row(1, 2, 0, 0, 5, 0x08).Row(1, 3, 0, 0, 6, 0x10);
  Start();
  Ticks(12);
  int level_before = CarrierLevel(0);
  uint16_t before = ChipWord(0);
  PlayerTick();  // effect 5: slide down 8/4 = 2 levels and one glide step of 10
  EXPECT_EQ(CarrierLevel(0), level_before + 2);
  EXPECT_NE(ChipWord(0), before);
  Ticks(5);
  level_before = CarrierLevel(0);
  PlayerTick();  // effect 6: louder, and the vibrato kept from row 0 moves on
  EXPECT_EQ(CarrierLevel(0), level_before - 1);  // -1 shifted right by 2 is -1
  EXPECT_EQ(Ch(0).vibrato_speed, 4);
}

TEST_F(PlayerTickTest, SetVolumeTable) {
  struct {
    uint8_t p, level;
  } cases[] = {{0, 63}, {1, 62}, {32, 31}, {62, 1}, {63, 0}, {64, 0}, {255, 0}};
  for (const auto& c : cases) {
    SetUp();
    song_.Row(1, 0, 49, 1, 12, c.p);
    Start();
    PlayerTick();
    EXPECT_EQ(CarrierLevel(0), c.level) << int(c.p);
    EXPECT_EQ(ModulatorLevel(0), c.level) << int(c.p);
    EXPECT_EQ(Ch(0).EffectWord, 12 | c.p << 8);  // stays set for the row's ticks
    TearDown();
  }
}

TEST_F(PlayerTickTest, KeyOffEffect) {
  song_.Row(1, 0, 49, 1).Row(1, 1, 0, 0, 8, 0);
  Start();
  Ticks(6);
  EXPECT_TRUE(FmShadow[0xB0] & 0x20);
  PlayerTick();
  EXPECT_FALSE(FmShadow[0xB0] & 0x20);
  EXPECT_EQ(Ch(0).EffectWord, 0);
}

TEST_F(PlayerTickTest, SpeedEffect) {
  struct {
    uint8_t p, speed;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}, {31, 31}};
  for (const auto& c : cases) {
    SetUp();
    song_.Row(1, 0, 49, 1, 15, c.p);
    Start();
    PlayerTick();
    EXPECT_EQ(Slot().speed, c.speed) << int(c.p);
    EXPECT_EQ(Ch(0).EffectWord, 0);
    TearDown();
  }
}

TEST_F(PlayerTickTest, OrderListWithRestart) {
  // Patterns 0, 1, 2 on positions 0..2; restart at 1.
  song_.Order({0, 1, 2}).Restart(1).Pattern(1, 0, 2).Pattern(2, 0, 3);
  song_.Row(1, 0, 0, 0, 15, 1);  // speed 1
  Start();
  std::vector<int> positions;
  for (int i = 0; i < 64 * 5; ++i) {
    PlayerTick();
    if (Slot().row == 0 && Slot().tick == 0) positions.push_back(Slot().order_position);
  }
  std::vector<int> expected = {1, 2, 1, 2, 1};
  EXPECT_EQ(positions, expected);
  EXPECT_EQ(Slot().pattern, 1);
}

TEST_F(PlayerTickTest, SongLengthZeroPlaysPositionZeroThenRestart) {
  song_.Order({5, 7}).Length(0).Restart(1);
  song_.Pattern(5, 0, 1);
  song_.Row(1, 0, 0, 0, 15, 1);
  Start();
  EXPECT_EQ(Slot().pattern, 5);
  Ticks(64);
  EXPECT_EQ(Slot().order_position, 1);
  EXPECT_EQ(Slot().pattern, 7);
}

TEST_F(PlayerTickTest, PatternBreakGoesToTheDecimalRowOfTheNextPosition) {
  song_.Order({0, 1}).Pattern(1, 0, 2);
  song_.Row(1, 0, 49, 1, 15, 1).Row(1, 1, 0, 0, 13, 0x12);
  Start();
  Ticks(2);
  EXPECT_EQ(Slot().order_position, 1);
  EXPECT_EQ(Slot().row, 12);
  EXPECT_FALSE(Slot().break_flag);
}

TEST_F(PlayerTickTest, PatternBreakBeyondTheTrackStartsAtRowZero) {
  song_.Order({0, 1}).Pattern(1, 0, 2);
  song_.Row(1, 0, 49, 1, 15, 1).Row(1, 1, 0, 0, 13, 0x99).Row(2, 0, 50, 1);
  Start();
  Ticks(2);
  EXPECT_EQ(Slot().order_position, 1);
  EXPECT_EQ(Slot().row, 0);
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[50]);
}

TEST_F(PlayerTickTest, PositionJumpAndLaterChannelWins) {
  // Channel 0 breaks to row 12, channel 1 jumps to position 2 on the same
  // row: the jump comes later and resets the break row to 0.
  song_.Channels({0, 1}).Order({0, 1, 3}).Pattern(0, 1, 2).Pattern(3, 0, 3);
  song_.Row(1, 0, 49, 1, 15, 1).Row(1, 1, 0, 0, 13, 0x12).Row(2, 1, 0, 0, 11, 2);
  Start();
  Ticks(2);
  EXPECT_EQ(Slot().order_position, 2);
  EXPECT_EQ(Slot().pattern, 3);
  EXPECT_EQ(Slot().row, 0);
}

TEST_F(PlayerTickTest, JumpToPositionZero) {
  song_.Order({0, 1}).Pattern(1, 0, 2);
  song_.Row(1, 0, 49, 1, 15, 1).Row(2, 5, 0, 0, 11, 0);
  Start();
  Ticks(64 + 6);
  EXPECT_EQ(Slot().order_position, 0);
  EXPECT_EQ(Slot().row, 0);
}

TEST_F(PlayerTickTest, ChannelWithoutTrackKeepsItsEffectAfterTheFirstTick) {
  song_.Order({0, 1});  // pattern 1 gives channel 0 no track
  song_.Row(1, 63, 37, 1, 1, 3);
  Start();
  Ticks(63 * 6 + 6);
  int f = ChipF(0);
  PlayerTick();  // tick 0 of pattern 1: channel finished, nothing runs
  EXPECT_EQ(ChipF(0), f);
  PlayerTick();  // tick 1: the old slide goes on
  EXPECT_EQ(ChipF(0), f + 3);
}

// --- instrument sequences ---------------------------------------------------

TEST_F(PlayerTickTest, SequenceStepsWaveformsNotesAndEnd) {
  auto inst = TestInstrument();
  inst.sequence_start = 10;
  inst.sequence_speed = 2;
  song_.Instrument(1, inst).Row(1, 0, 37, 1);
  song_.Step(10, 12, 0)     // carrier waveform 0, modulator waveform 1, note + 0
      .Step(11, 30, 12)     // carrier waveform 2, note + 12
      .Step(12, 0, 160)     // absolute note 61
      .Step(13, 255, 0);    // end
  Start();
  PlayerTick();  // the first step runs with the note
  EXPECT_EQ(FmShadow[0xE3], 0);
  EXPECT_EQ(FmShadow[0xE0], 1);
  EXPECT_EQ(ChipWord(0), NoteTable[37]);
  PlayerTick();
  EXPECT_EQ(Ch(0).sequence_position, 11);
  PlayerTick();
  EXPECT_EQ(FmShadow[0xE3], 2);
  EXPECT_EQ(FmShadow[0xE0], 1);
  EXPECT_EQ(ChipWord(0), NoteTable[49]);
  EXPECT_EQ(Ch(0).current_note, 49);
  Ticks(2);
  EXPECT_EQ(ChipWord(0), NoteTable[61]);
  Ticks(2);
  EXPECT_EQ(Ch(0).sequence_position, 0);
  EXPECT_EQ(ChipWord(0), NoteTable[61]);  // the end touches no pitch
}

TEST_F(PlayerTickTest, SequenceJumpPerformsTheTargetAndDoesNotJumpTwice) {
  auto inst = TestInstrument();
  inst.sequence_start = 1;
  inst.sequence_speed = 1;
  song_.Instrument(1, inst).Row(1, 0, 37, 1);
  song_.Step(1, 0, 2)      // note + 2
      .Step(2, 254, 5)     // jump to 5
      .Step(5, 254, 4);    // a jump at the target: plain note step with value 4
  Start();
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[39]);
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[41]);
  EXPECT_EQ(Ch(0).sequence_position, 6);
}

TEST_F(PlayerTickTest, SequenceVolumeAndKeyCommands) {
  auto inst = TestInstrument();
  inst.sequence_start = 1;
  inst.sequence_speed = 0;  // counts as 1
  song_.Instrument(1, inst).Row(1, 0, 37, 1);
  song_.Step(1, 253, 0)     // key off, then note
      .Step(2, 251, 40)     // volume 40, key on again, no note step
      .Step(3, 252, 63)     // volume 63 (level 0), then note + 63
      .Step(4, 0, 200);     // note 101 becomes 96
  Start();
  PlayerTick();
  EXPECT_FALSE(FmShadow[0xB0] & 0x20);
  PlayerTick();
  EXPECT_TRUE(FmShadow[0xB0] & 0x20);
  EXPECT_EQ(CarrierLevel(0), 23);
  EXPECT_EQ(Ch(0).current_note, 37);
  PlayerTick();
  EXPECT_EQ(CarrierLevel(0), 0);
  EXPECT_EQ(Ch(0).current_note, 96);  // 37 + 63 = 100, above 96
  PlayerTick();
  EXPECT_EQ(Ch(0).current_note, 96);
}

TEST_F(PlayerTickTest, SequenceAtPosition255WrapsToTheEnd) {
  auto inst = TestInstrument();
  inst.sequence_start = 255;
  song_.Instrument(1, inst).Row(1, 0, 37, 1);
  song_.Step(255, 0, 1);
  Start();
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[38]);
  EXPECT_EQ(Ch(0).sequence_position, 0);
}

// --- what a song names that is not there -------------------------------------

TEST_F(PlayerTickTest, NotesAboveNinetySixSoundAsNinetySix) {
  song_.Row(1, 0, 127, 1).Row(1, 1, 100, 1, 0, 0x0F);
  Start();
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[96]);
  EXPECT_EQ(Ch(0).struck_note, 96);
  Ticks(7);
  EXPECT_EQ(ChipWord(0), NoteTable[96]);
}

TEST_F(PlayerTickTest, TracksBeyondTheImageReadAsEmptyRows) {
  song_.Row(1, 0, 49, 1).Row(1, 63, 0, 0, 1, 2).Pattern(1, 0, 255).Order({0, 1});
  Start();
  Ticks(64 * 6);
  int f = ChipF(0);
  Ticks(6);  // track 255 lies far beyond the image: empty rows, effect gone
  EXPECT_EQ(Ch(0).EffectWord, 0);
  EXPECT_EQ(ChipF(0), f);
}

TEST_F(PlayerTickTest, PatternsAboveSixtyThreeHaveNoTracks) {
  song_.Order({0, 200}).Row(1, 0, 0, 0, 15, 1).Row(1, 63, 0, 0, 1, 2);
  // Bytes where pattern 200's entry would lie if the table went on.
  song_.Set(song::kPatternTableOffset + 9 * 200, 1);
  Start();
  Ticks(64);
  EXPECT_EQ(Slot().pattern, 200);
  PlayerTick();  // no track: the slide of the row before is still the effect
  EXPECT_EQ(Ch(0).EffectWord, 2 << 8 | 1);
  Ticks(63);
  EXPECT_EQ(Slot().order_position, 0);  // length 2: back to the start
}

TEST_F(PlayerTickTest, LongSongLengthAndFarRestartStayInTheOrderList) {
  song_.Length(255).Restart(200).Row(1, 0, 0, 0, 15, 1);
  Start();
  for (int i = 0; i < 64 * 140; ++i) PlayerTick();
  EXPECT_LT(Slot().order_position, song::kOrderListLength);
}

TEST_F(PlayerTickTest, NoteOnAChannelThatNeverNamedAnInstrument) {
  song_.Row(1, 0, 49, 0);
  Start();
  PlayerTick();
  EXPECT_EQ(ChipWord(0), NoteTable[49]);
  EXPECT_EQ(FmShadow[0xC0], 0);  // nothing loaded
}

TEST_F(PlayerTickTest, TinyImageIsReadAsZeros) {
  std::vector<uint8_t> tiny(100, 0xFF);
  ASSERT_TRUE(PlayerCall(kPlayerBindSong, 0, tiny).ok);
  ASSERT_TRUE(PlayerCall(kPlayerStartSong, 0).ok);
  Ticks(1000);
  // The mask lies beyond the image: no channel is played.
  for (const auto& ch : PlayerChannels) EXPECT_FALSE(ch.active);
  EXPECT_EQ(Slot().order_position, 0);
}

TEST_F(PlayerTickTest, ImageCutInsideATrack) {
  song_.Row(1, 0, 49, 1).Row(1, 40, 51, 1);
  image_ = song_.bytes();
  image_.resize(song::TrackRowOffset(1, 40) + 2);  // row 40 lacks its last byte
  ASSERT_TRUE(PlayerCall(kPlayerBindSong, 0, image_).ok);
  ASSERT_TRUE(PlayerCall(kPlayerStartSong, 0).ok);
  Ticks(40 * 6 + 1);
  EXPECT_EQ(ChipWord(0), NoteTable[49]);
}

TEST_F(PlayerTickTest, SlideOffsetHoldsAtItsLimit) {
  song_.Row(1, 0, 1, 1, 2, 255).Row(1, 1, 0, 0, 2, 255);
  for (int r = 1; r < 64; ++r) song_.Row(1, r, 0, 0, 2, 255);
  Start();
  Ticks(64 * 6 * 4);
  EXPECT_EQ(Ch(0).slide_offset, -32767);
  EXPECT_EQ(ChipWord(0) & 0x1FFF, NoteTable[1] & 0x1FFF);  // held at the bottom
}

}  // namespace
