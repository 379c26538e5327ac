// The FM driver against the chip's ports: the shadow, the address-to-data
// wait, reset and silencing, presence test, note table, block arithmetic,
// level scaling, key control and instrument writes.
#include <gtest/gtest.h>

#include <vector>

#include "music/fm_driver.h"
#include "platform/fm_card.h"
#include "platform/fm_chip.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace {

struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess&) const = default;
};

// Replaces the card with a recorder of every access to 388h/389h.
class FmDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineReset();
    FmDriverPowerOn();
    for (uint16_t port : {platform::kPortFmAddress, platform::kPortFmData}) {
      platform::PortRegister(
          port,
          [this](uint16_t p) {
            log_.push_back({false, p, 0});
            return uint8_t{0};
          },
          [this](uint16_t p, uint8_t v) { log_.push_back({true, p, v}); });
    }
  }
  // The register writes (address, data) in order, reads dropped.
  std::vector<std::pair<uint8_t, uint8_t>> Writes() const {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    uint8_t reg = 0;
    for (const auto& a : log_) {
      if (!a.write) continue;
      if (a.port == platform::kPortFmAddress) reg = a.value;
      else out.emplace_back(reg, a.value);
    }
    return out;
  }
  std::vector<PortAccess> log_;
};

TEST(NoteTable, WordsOfTheScale) {
  EXPECT_EQ(NoteTable[0], 0x0000);
  EXPECT_EQ(NoteTable[1], 0x2157);
  EXPECT_EQ(NoteTable[13], 0x2557);
  EXPECT_EQ(NoteTable[96], 0x3E87);
  for (int n = 97; n <= 112; ++n) EXPECT_EQ(NoteTable[n], 0x3E87) << n;
  // Every octave repeats the twelve F-numbers one block higher.
  for (int n = 1; n <= 84; ++n) {
    EXPECT_EQ(NoteTable[n + 12] & 0x3FF, NoteTable[n] & 0x3FF);
    EXPECT_EQ((NoteTable[n + 12] >> 10 & 7), (NoteTable[n] >> 10 & 7) + 1);
  }
}

TEST_F(FmDriverTest, WriteIsAddressThirtyFiveStatusReadsThenData) {
  FmWrite(0xA3, 0x57);
  ASSERT_EQ(log_.size(), 37u);
  EXPECT_EQ(log_.front(), (PortAccess{true, platform::kPortFmAddress, 0xA3}));
  for (size_t i = 1; i <= 35; ++i) EXPECT_EQ(log_[i], (PortAccess{false, platform::kPortFmAddress, 0})) << i;
  EXPECT_EQ(log_.back(), (PortAccess{true, platform::kPortFmData, 0x57}));
  EXPECT_EQ(FmShadow[0xA3], 0x57);
}

TEST_F(FmDriverTest, ShadowSkipsUnchangedValuesButWriteAlwaysDoesNot) {
  FmWrite(0x20, 0x11);
  log_.clear();
  FmWrite(0x20, 0x11);
  EXPECT_TRUE(log_.empty());
  FmWriteAlways(0x20, 0x11);
  EXPECT_EQ(log_.size(), 37u);
  // A fresh shadow is all zero: writing 0 is skipped.
  log_.clear();
  FmWrite(0x21, 0x00);
  EXPECT_TRUE(log_.empty());
}

TEST_F(FmDriverTest, ResetWritesEveryRegisterThenTheThreeModes) {
  MasterVolume = 10;
  FmWrite(0x40, 0x3F);
  log_.clear();
  FmResetChip();
  auto w = Writes();
  // The waveforms (E0h-F5h) are written a second time once selection is on.
  ASSERT_EQ(w.size(), 245u + 1u + 22u + 2u);
  for (int r = 0x01; r <= 0xF5; ++r) EXPECT_EQ(w[r - 1], std::make_pair(uint8_t(r), uint8_t(0)));
  EXPECT_EQ(w[245], std::make_pair(uint8_t(0x01), uint8_t(0x20)));
  for (int r = 0xE0; r <= 0xF5; ++r) EXPECT_EQ(w[246 + r - 0xE0], std::make_pair(uint8_t(r), uint8_t(0)));
  EXPECT_EQ(w[268], std::make_pair(uint8_t(0x08), uint8_t(0x40)));
  EXPECT_EQ(w[269], std::make_pair(uint8_t(0xBD), uint8_t(0xC0)));
  EXPECT_EQ(MasterVolume, 64);
  EXPECT_EQ(FmShadow[0x40], 0);
  EXPECT_EQ(FmShadow[0x01], 0x20);
}

TEST_F(FmDriverTest, SilenceChannelKeepsCarrierLevelAndModulatorKeyScale) {
  // Channel 4: operators at 09h and 0Ch.
  FmWrite(0x49, 0x85);
  FmWrite(0x4C, 0x47);
  FmWrite(0xB4, 0x31);
  log_.clear();
  FmSilenceChannel(4);
  std::vector<std::pair<uint8_t, uint8_t>> expected = {
      {0x69, 0xFF}, {0x6C, 0xFF}, {0x89, 0xFF}, {0x8C, 0xFF}, {0xB4, 0x20}, {0x49, 0xBF}, {0xB4, 0x00}};
  EXPECT_EQ(Writes(), expected);
  EXPECT_EQ(FmShadow[0x4C], 0x47);
}

// Whatever an earlier song left in the chip, after a reset the chip holds
// exactly what the shadow says, waveforms included (the chip drops waveform
// writes while selection is off).
TEST(FmDriverCard, ResetLeavesTheChipEqualToTheShadow) {
  struct Before {
    const char* name;
    uint8_t waveform_enable;  // 01h at the end
    uint8_t fill;             // every other register
  } cases[] = {{"waveforms set, selection on", 0x20, 0x03},
               {"waveforms set, selection off", 0x00, 0x01},
               {"every register FFh", 0xFF, 0xFF}};
  for (const Before& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MachineReset();
    FmDriverPowerOn();
    FmWriteAlways(0x01, 0x20);
    for (int r = 0x02; r <= 0xF5; ++r) FmWriteAlways(uint8_t(r), c.fill);
    FmWriteAlways(0x01, c.waveform_enable);
    FmResetChip();
    for (int r = 0x01; r <= 0xF5; ++r) {
      if (r >= 0x02 && r <= 0x04) continue;  // the timers are the card's, not the chip's
      EXPECT_EQ(platform::FmCardChip().Reg(uint8_t(r)), FmShadow[r]) << "register " << std::hex << r;
    }
  }
}

TEST(FmDriverCard, DetectFindsTheCardAndItsTimerTakesBusTime) {
  platform::MachineReset();
  FmDriverPowerOn();
  platform::TimeNs before = platform::Now();
  uint8_t code = 0;
  EXPECT_TRUE(FmDetect(&code));
  // 210 data-port reads plus the status reads of the eight writes: more than
  // the 80 us timer 1 needs to run out.
  EXPECT_GE(platform::Now() - before, 210 * platform::kFmPortReadNs);
  // Detection bypasses the shadow.
  EXPECT_EQ(FmShadow[0x02], 0);
  EXPECT_EQ(FmShadow[0x04], 0);
}

TEST_F(FmDriverTest, DetectReportsAbsenceWithCodeFour) {
  // The recorder answers 0 to every status read: no timer ever expires.
  uint8_t code = 0;
  EXPECT_FALSE(FmDetect(&code));
  EXPECT_EQ(code, kFmErrorNoChip);
  size_t data_reads = 0;
  for (const auto& a : log_) data_reads += (!a.write && a.port == platform::kPortFmData);
  EXPECT_EQ(data_reads, 210u);
  std::vector<std::pair<uint8_t, uint8_t>> expected = {{0x01, 0x00}, {0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF},
                                                       {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}};
  EXPECT_EQ(Writes(), expected);
}

TEST(FmDriverNoCard, OpenBusIsNoChip) {
  platform::MachineReset();
  platform::PortsReset();  // no card at all: every read gives FFh
  uint8_t code = 0;
  EXPECT_FALSE(FmDetect(&code));
  EXPECT_EQ(code, 4);
}

struct FrequencyCase {
  const char* what;
  bool raise;
  uint16_t word;
  uint16_t amount;
  uint16_t expected;
};

uint16_t Word(int block, int f, bool key_on = true) { return uint16_t((key_on ? 0x2000 : 0) | block << 10 | f); }

TEST(FmFrequency, BlockArithmetic) {
  const FrequencyCase cases[] = {
      {"note 48 up by 0 steps to the next block", true, NoteTable[48], 0, Word(4, 323)},
      {"note 37 down by 0 steps to the block below", false, NoteTable[37], 0, Word(2, 686)},
      {"inside the block", true, Word(3, 400), 100, Word(3, 500)},
      {"inside the block, down", false, Word(3, 500), 100, Word(3, 400)},
      {"key-off word keeps key off", true, Word(2, 600, false), 100, Word(3, 350, false)},
      {"block 7 at the top stays", true, Word(7, 600), 47, Word(7, 600)},
      {"block 7 just below the top moves", true, Word(7, 600), 46, Word(7, 646)},
      {"block 0 at the bottom stays", false, Word(0, 400), 57, Word(0, 400)},
      {"block 0 just above the bottom moves", false, Word(0, 400), 56, Word(0, 344)},
      {"two block steps up", true, Word(2, 1000), 1500, Word(4, 625)},
      {"halving lands exactly on the top F-number", true, Word(2, 600), 694, Word(3, 647)},
      {"limit reached after a block step up", true, Word(6, 1000), 1000, Word(6, 1000)},
      {"two block steps down", false, Word(3, 400), 300, Word(1, 400)},
      {"limit reached after a block step down", false, Word(1, 400), 300, Word(1, 400)},
      {"huge amount up climbs six blocks", true, Word(0, 343), 32767, Word(6, 517)},
      {"huge amount up from block 2 hits the limit", true, Word(2, 343), 32767, Word(2, 343)},
      {"huge amount down ends at the block limit", false, Word(7, 343), 32767, Word(7, 343)},
  };
  for (const auto& c : cases) {
    uint16_t got = c.raise ? RaiseFrequency(c.word, c.amount) : LowerFrequency(c.word, c.amount);
    EXPECT_EQ(got, c.expected) << c.what << std::hex << " got " << got;
  }
}

TEST(FmLevels, ScaleLevelFollowsMasterVolume) {
  FmDriverPowerOn();
  struct {
    uint8_t volume, level, expected;
  } cases[] = {{64, 0, 0}, {64, 17, 17}, {64, 63, 63}, {32, 0, 32}, {32, 63, 63}, {0, 0, 63},
               {0, 40, 63}, {48, 10, 24}, {1, 0, 63}, {63, 0, 1}};
  for (const auto& c : cases) {
    MasterVolume = c.volume;
    EXPECT_EQ(ScaleLevel(c.level), c.expected) << int(c.volume) << " " << int(c.level);
  }
  MasterVolume = 64;
}

TEST_F(FmDriverTest, WriteLevelsKeepsKeyScaleBits) {
  FmWrite(0x42, 0xC0);
  FmWrite(0x45, 0x40);
  MasterVolume = 32;
  WriteLevels(2, 0, 63);
  EXPECT_EQ(FmShadow[0x42], 0xC0 | 32);
  EXPECT_EQ(FmShadow[0x45], 0x40 | 63);
}

TEST_F(FmDriverTest, WriteFrequencyKeepsTheKeyState) {
  WriteFrequency(1, 0x2557);  // word with key-on, channel key off
  EXPECT_EQ(FmShadow[0xA1], 0x57);
  EXPECT_EQ(FmShadow[0xB1], 0x05);
  FmWrite(0xB1, 0x25);
  WriteFrequency(1, 0x0A11);  // word without key-on, channel key on
  EXPECT_EQ(FmShadow[0xA1], 0x11);
  EXPECT_EQ(FmShadow[0xB1], 0x2A);
}

TEST_F(FmDriverTest, KeyOnRestartsASoundingChannel) {
  FmWrite(0xB3, 0x15);
  log_.clear();
  KeyOn(3);
  std::vector<std::pair<uint8_t, uint8_t>> once = {{0xB3, 0x35}};
  EXPECT_EQ(Writes(), once);
  log_.clear();
  KeyOn(3);
  std::vector<std::pair<uint8_t, uint8_t>> twice = {{0xB3, 0x15}, {0xB3, 0x35}};
  EXPECT_EQ(Writes(), twice);
  log_.clear();
  KeyOff(3);
  KeyOff(3);  // already off: nothing
  std::vector<std::pair<uint8_t, uint8_t>> off = {{0xB3, 0x15}};
  EXPECT_EQ(Writes(), off);
}

TEST_F(FmDriverTest, NoteOnLiftsTheKeyThenWritesTheWord) {
  FmWrite(0xA0, 0x57);
  FmWrite(0xB0, 0x25);
  log_.clear();
  NoteOn(0, 0x2557);  // the same word again: A0 is skipped, B0 is not
  std::vector<std::pair<uint8_t, uint8_t>> expected = {{0xB0, 0x05}, {0xB0, 0x25}};
  EXPECT_EQ(Writes(), expected);
}

TEST_F(FmDriverTest, WriteInstrumentOrderAndLevels) {
  const uint8_t record[15] = {0x0E, 0x21, 0x22, 0xF3, 0xF4, 0x35, 0x36, 0x01, 0x02, 0x5A, 0x9B, 7, 3, 0xEE, 0xEE};
  MasterVolume = 32;
  WriteInstrument(8, song::InstrumentRecord::FromBytes(record), 0, 62);  // channel 8: operators 12h and 15h
  std::vector<std::pair<uint8_t, uint8_t>> expected = {
      {0xC8, 0x0E}, {0x32, 0x21}, {0x35, 0x22}, {0x72, 0xF3}, {0x75, 0xF4}, {0x92, 0x35},
      {0x95, 0x36}, {0xF2, 0x01}, {0xF5, 0x02}, {0x52, 0x40 | 32}, {0x55, 0x80 | 63}};
  EXPECT_EQ(Writes(), expected);
}

}  // namespace
