// Tests of the YM3812 model against the chip's documented behaviour: pitch
// from F-number/block/multiplier, envelope levels and rates, waveforms,
// LFO depths, connections, and the register-log renderer.
#include "platform/fm_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {

constexpr double kRate = FmChip::kSampleRateHz;

// One operator's registers, in the chip's fields.
struct OpSetup {
  uint8_t mult = 1;
  bool sustained = true;
  bool ksr = false;
  bool am = false;
  bool vib = false;
  uint8_t ksl = 0;
  uint8_t tl = 0;
  uint8_t ar = 15, dr = 0, sl = 0, rr = 0;
  uint8_t wave = 0;
};

constexpr uint8_t kOpOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0a, 0x10, 0x11, 0x12};

void WriteOp(FmChip& chip, int offset, const OpSetup& s) {
  chip.WriteReg(uint8_t(0x20 + offset),
                uint8_t((s.am ? 0x80 : 0) | (s.vib ? 0x40 : 0) | (s.sustained ? 0x20 : 0) | (s.ksr ? 0x10 : 0) | s.mult));
  chip.WriteReg(uint8_t(0x40 + offset), uint8_t(s.ksl << 6 | s.tl));
  chip.WriteReg(uint8_t(0x60 + offset), uint8_t(s.ar << 4 | s.dr));
  chip.WriteReg(uint8_t(0x80 + offset), uint8_t(s.sl << 4 | s.rr));
  chip.WriteReg(uint8_t(0xe0 + offset), s.wave);
}

// A channel whose carrier sounds alone: FM connection with the modulator at
// total level 63 and never keyed loud enough to matter is still a
// modulator, so use the additive connection with a fully silent modulator.
void SetupCarrierOnly(FmChip& chip, int ch, const OpSetup& carrier) {
  OpSetup silent;
  silent.tl = 63;
  silent.ar = 0;  // never leaves full attenuation
  WriteOp(chip, kOpOffset[ch], silent);
  WriteOp(chip, kOpOffset[ch] + 3, carrier);
  chip.WriteReg(uint8_t(0xc0 + ch), 0x01);
}

void KeyOn(FmChip& chip, int ch, int fnum, int block) {
  chip.WriteReg(uint8_t(0xa0 + ch), uint8_t(fnum & 0xff));
  chip.WriteReg(uint8_t(0xb0 + ch), uint8_t(0x20 | block << 2 | fnum >> 8));
}

void KeyOff(FmChip& chip, int ch, int fnum, int block) {
  chip.WriteReg(uint8_t(0xb0 + ch), uint8_t(block << 2 | fnum >> 8));
}

std::vector<int16_t> Render(FmChip& chip, size_t n) {
  std::vector<int16_t> out(n);
  chip.Generate(out);
  return out;
}

// The carrier's own output, without the silent modulator's 0/-1 that the
// additive connection adds to the sum.
std::vector<int16_t> RenderCarrier(FmChip& chip, size_t n, int ch = 0) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < n; ++i) {
    chip.NextSample();
    out.push_back(int16_t(chip.OperatorOutput(ch, 1)));
  }
  return out;
}

// Frequency from rising zero crossings, interpolated between samples.
double MeasureHz(const std::vector<int16_t>& s, size_t from, size_t to) {
  double first = -1, last = -1;
  int cycles = -1;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++cycles;
    }
  }
  if (cycles < 1) return 0;
  return cycles * kRate / (last - first);
}

double ExpectedHz(int fnum, int block, int mult) {
  double m = mult == 0 ? 0.5 : std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15}[mult];
  return fnum * std::pow(2.0, block) * m * kRate / (1 << 20);
}

TEST(FmChip, PowerOnIsSilent) {
  FmChip chip;
  for (int16_t s : Render(chip, 5000)) ASSERT_EQ(s, 0);
  for (int r = 0; r < 256; ++r) EXPECT_EQ(chip.Reg(uint8_t(r)), 0);
}

TEST(FmChip, SineLandsOnFrequencyOfFnumBlockMultiplier) {
  struct Case {
    int fnum, block, mult;
    double tolerance = 1e-4;
  } cases[] = {
      {577, 4, 1},   // A, about 437.7 Hz
      {343, 2, 2},   // C at block 2, doubled
      {512, 5, 0},   // multiplier 0 is one half
      {300, 3, 11},  // 11 multiplies by 10, like 10
      {300, 3, 13},  // 13 by 12
      {200, 3, 14},  // 14 by 15
      // Block 0 halves the F-number and drops its lowest bit: 511.
      {1023, 0, 1, 1.0 - 511.0 / 511.5 + 1e-4},
      {400, 6, 4},  // about 4.85 kHz
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fnum " << c.fnum << " block " << c.block << " mult " << c.mult);
    FmChip chip;
    OpSetup car;
    car.mult = uint8_t(c.mult);
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, c.fnum, c.block);
    auto s = Render(chip, 2 * 49716);
    double want = ExpectedHz(c.fnum, c.block, c.mult);
    double got = MeasureHz(s, 100, s.size());
    EXPECT_NEAR(got / want, 1.0, c.tolerance) << "got " << got << " Hz, want " << want;
  }
}

TEST(FmChip, FullLevelSinePeaksAtChipMaximum) {
  FmChip chip;
  SetupCarrierOnly(chip, 0, OpSetup{});
  KeyOn(chip, 0, 577, 4);
  auto s = RenderCarrier(chip, 20000);
  // 2 x (1018 + 1024): the exponent table's top entry plus its hidden bit;
  // the negative half is the one's complement, one lower.
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 4084);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -4085);
}

TEST(FmChip, TotalLevelAttenuatesInThreeQuarterDecibelSteps) {
  for (int tl : {0, 1, 8, 16, 32, 48, 63}) {
    SCOPED_TRACE(testing::Message() << "TL " << tl);
    FmChip chip;
    OpSetup car;
    car.tl = uint8_t(tl);
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, 577, 4);
    auto s = RenderCarrier(chip, 10000);
    EXPECT_EQ(chip.OperatorAttenuation(0, 1), tl * 4);  // 0.1875 dB units
    int peak = *std::max_element(s.begin(), s.end());
    // Nominally 0.75 dB per step (TL 63: -47.25 dB); in the chip 32 units
    // halve the amplitude exactly, so a step is 6.02 / 8 dB.
    double want = 4084.0 * std::pow(2.0, -tl * 4 / 32.0);
    EXPECT_NEAR(peak, want, std::max(1.0, want * 0.01));
    EXPECT_NEAR(20 * std::log10(peak / 4084.0), -0.75 * tl, 0.01 * tl + 0.4);
  }
}

TEST(FmChip, AttackThenDecayToSustainLevel) {
  FmChip chip;
  OpSetup car;
  car.ar = 10;
  car.dr = 8;
  car.sl = 4;  // 3 dB per step: 12 dB
  SetupCarrierOnly(chip, 0, car);
  KeyOn(chip, 0, 577, 4);
  std::vector<int> att;
  for (int i = 0; i < 49716; ++i) {
    chip.NextSample();
    att.push_back(chip.OperatorAttenuation(0, 1));
  }
  // The attack falls steadily to 0 (full level)...
  auto peak = std::find(att.begin(), att.end(), 0);
  ASSERT_NE(peak, att.end());
  EXPECT_TRUE(std::is_sorted(att.begin(), peak, std::greater<int>()));
  EXPECT_GT(peak - att.begin(), 100);  // attack rate 10 is not instant
  // ...the decay climbs to the sustain level, 12 dB = 64 units, and stays.
  EXPECT_TRUE(std::is_sorted(peak, att.end()));
  EXPECT_EQ(att.back(), 64);
  EXPECT_EQ(att[att.size() / 2], 64);
}

TEST(FmChip, SustainLevelFifteenIsNinetyThreeDecibels) {
  FmChip chip;
  OpSetup car;
  car.dr = 12;
  car.sl = 15;
  SetupCarrierOnly(chip, 0, car);
  KeyOn(chip, 0, 577, 4);
  Render(chip, 20000);
  // The decay stops when the level's top bits match 31 (93 dB), i.e. at 496.
  EXPECT_EQ(chip.OperatorAttenuation(0, 1), 496);
}

TEST(FmChip, DecayRateDoublesWithEachStep) {
  // Time from key-on to a 24 dB (128 unit) decay, for DR 4 to 12.
  std::vector<double> samples_to_24db;
  for (int dr = 4; dr <= 12; ++dr) {
    FmChip chip;
    OpSetup car;
    car.dr = uint8_t(dr);
    car.sl = 8;
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, 577, 4);
    Render(chip, 2);  // the instant attack
    int n = 0;
    while (chip.OperatorAttenuation(0, 1) < 128 && n < 10'000'000) {
      chip.NextSample();
      ++n;
    }
    samples_to_24db.push_back(n);
  }
  for (size_t i = 1; i < samples_to_24db.size(); ++i)
    EXPECT_NEAR(samples_to_24db[i - 1] / samples_to_24db[i], 2.0, 0.05) << "DR " << 4 + i;
}

TEST(FmChip, KeyScaleRateSpeedsUpHighNotes) {
  auto decay_samples = [](bool ksr, int block) {
    FmChip chip;
    OpSetup car;
    car.dr = 6;
    car.sl = 8;
    car.ksr = ksr;
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, 512, block);
    Render(chip, 2);  // the instant attack
    int n = 0;
    while (chip.OperatorAttenuation(0, 1) < 128) {
      chip.NextSample();
      ++n;
    }
    return double(n);
  };
  // With KSR the rate grows by block x 2 + F-number bit 9 quarter steps:
  // block 6 with bit 9 clear is 12 quarters = 3 doublings faster than block 0.
  EXPECT_NEAR(decay_samples(true, 0) / decay_samples(true, 6), 8.0, 0.4);
  // Without it only the top two of those four bits count: 12 >> 2 = 3
  // quarters: 7 level moves where there were 4.
  EXPECT_NEAR(decay_samples(false, 0) / decay_samples(false, 6), 1.75, 0.03);
}

TEST(FmChip, NoteSelectPicksTheFnumberBitForKeyScaleRate) {
  auto decay_samples = [](bool note_select, int fnum) {
    FmChip chip;
    chip.WriteReg(0x08, note_select ? 0x40 : 0x00);
    OpSetup car;
    car.dr = 6;
    car.sl = 8;
    car.ksr = true;
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, fnum, 0);
    Render(chip, 2);
    int n = 0;
    while (chip.OperatorAttenuation(0, 1) < 128) {
      chip.NextSample();
      ++n;
    }
    return double(n);
  };
  // F-number 100h: bit 8 set, bit 9 clear. Only with 08h bit 6 does it
  // count, raising the rate by one quarter step: 5 level moves where there
  // were 4.
  EXPECT_EQ(decay_samples(false, 0x100), decay_samples(false, 0x000));
  EXPECT_NEAR(decay_samples(true, 0x000) / decay_samples(true, 0x100), 1.25, 0.02);
  // F-number 200h: bit 9 counts without note select, bit 8 (clear) with it.
  EXPECT_NEAR(decay_samples(false, 0x000) / decay_samples(false, 0x200), 1.25, 0.02);
  EXPECT_EQ(decay_samples(true, 0x200), decay_samples(true, 0x000));
}

TEST(FmChip, KeyScaleLevelFollowsTheManualTable) {
  // Block 7, F-number top bits 1111: 42 dB at 6 dB/octave (KSL 3), half of
  // that at KSL 1 (3 dB/octave), a quarter at KSL 2 (1.5 dB/octave). One
  // block lower takes 6 dB (32 units) off the full value.
  struct Case {
    int ksl, fnum, block, units;
  } cases[] = {
      {0, 1023, 7, 0},   {3, 1023, 7, 224}, {1, 1023, 7, 112}, {2, 1023, 7, 56},
      {3, 1023, 6, 192}, {3, 64, 7, 96},    {3, 0, 7, 0},      {3, 64, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "KSL " << c.ksl << " fnum " << c.fnum << " block " << c.block);
    FmChip chip;
    OpSetup car;
    car.ksl = uint8_t(c.ksl);
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, c.fnum, c.block);
    Render(chip, 100);
    EXPECT_EQ(chip.OperatorAttenuation(0, 1), c.units);
  }
}

TEST(FmChip, KeyOffReleasesToSilence) {
  FmChip chip;
  OpSetup car;
  car.rr = 10;
  SetupCarrierOnly(chip, 0, car);
  KeyOn(chip, 0, 577, 4);
  Render(chip, 2000);
  ASSERT_EQ(chip.OperatorAttenuation(0, 1), 0);
  KeyOff(chip, 0, 577, 4);
  std::vector<int16_t> s;
  std::vector<int> att;
  for (int i = 0; i < 49716; ++i) {
    chip.NextSample();
    s.push_back(int16_t(chip.OperatorOutput(0, 1)));
    att.push_back(chip.OperatorAttenuation(0, 1));
  }
  EXPECT_TRUE(std::is_sorted(att.begin(), att.end()));
  EXPECT_EQ(att.back(), 511);
  // Release rate 10 takes about 0.08 s to silence, not an instant.
  EXPECT_LT(att[1000], 511);
  // Silent: 0 on the positive half wave, -1 (one's complement) on the negative.
  for (size_t i = s.size() - 2000; i < s.size(); ++i) ASSERT_TRUE(s[i] == 0 || s[i] == -1) << s[i];
}

TEST(FmChip, ReleaseRateZeroHoldsTheNoteAfterKeyOff) {
  FmChip chip;
  SetupCarrierOnly(chip, 0, OpSetup{});
  KeyOn(chip, 0, 577, 4);
  Render(chip, 100);
  KeyOff(chip, 0, 577, 4);
  Render(chip, 20000);
  EXPECT_EQ(chip.OperatorAttenuation(0, 1), 0);
}

TEST(FmChip, PercussiveEnvelopeKeepsDecayingWhileKeyed) {
  for (bool sustained : {true, false}) {
    FmChip chip;
    OpSetup car;
    car.sustained = sustained;
    car.dr = 10;
    car.sl = 2;
    car.rr = 9;
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, 577, 4);
    Render(chip, 3 * 49716);
    EXPECT_EQ(chip.OperatorAttenuation(0, 1), sustained ? 32 : 511) << "sustained " << sustained;
  }
}

TEST(FmChip, KeyOnAgainRestartsAttackAndPhase) {
  FmChip chip;
  OpSetup car;
  car.ar = 12;
  car.rr = 15;
  SetupCarrierOnly(chip, 0, car);
  KeyOn(chip, 0, 577, 4);
  auto first = Render(chip, 3000);
  KeyOff(chip, 0, 577, 4);
  Render(chip, 5000);  // released to silence
  KeyOn(chip, 0, 577, 4);
  auto second = Render(chip, 3000);
  // The phase restarts from 0 with the envelope: the note sounds the same
  // both times.
  EXPECT_EQ(first, second);
}

struct WaveStats {
  int min = 0, max = 0;
  double zero_fraction = 0;
};

WaveStats MeasureWave(bool enable, int wave) {
  FmChip chip;
  chip.WriteReg(0x01, enable ? 0x20 : 0x00);
  OpSetup car;
  car.wave = uint8_t(wave);
  SetupCarrierOnly(chip, 0, car);
  KeyOn(chip, 0, 512, 4);  // 388 Hz: many whole cycles
  auto s = RenderCarrier(chip, 49716);
  WaveStats st;
  st.min = *std::min_element(s.begin() + 10, s.end());
  st.max = *std::max_element(s.begin() + 10, s.end());
  st.zero_fraction = double(std::count(s.begin() + 10, s.end(), 0)) / double(s.size() - 10);
  return st;
}

TEST(FmChip, WaveformsAppearOnlyWithWaveSelectEnabled) {
  WaveStats sine = MeasureWave(true, 0);
  EXPECT_EQ(sine.max, 4084);
  EXPECT_EQ(sine.min, -4085);
  EXPECT_LT(sine.zero_fraction, 0.02);
  WaveStats half = MeasureWave(true, 1);  // negative half silenced
  EXPECT_EQ(half.max, 4084);
  EXPECT_EQ(half.min, 0);
  EXPECT_NEAR(half.zero_fraction, 0.5, 0.02);
  WaveStats abs_sine = MeasureWave(true, 2);  // negative half folded up
  EXPECT_EQ(abs_sine.max, 4084);
  // The log-sine table samples half a step off zero: the smallest output of
  // a full-level sine is 12, never 0.
  EXPECT_EQ(abs_sine.min, 12);
  EXPECT_EQ(abs_sine.zero_fraction, 0);
  WaveStats pulse = MeasureWave(true, 3);  // rising quarters only
  EXPECT_EQ(pulse.max, 4084);
  EXPECT_EQ(pulse.min, 0);
  EXPECT_NEAR(pulse.zero_fraction, 0.5, 0.02);
  // With 01h bit 5 clear the waveform writes do not take: a sine.
  for (int wave = 1; wave < 4; ++wave) {
    WaveStats off = MeasureWave(false, wave);
    EXPECT_EQ(off.min, -4085) << "wave " << wave;
    EXPECT_LT(off.zero_fraction, 0.02) << "wave " << wave;
  }
}

TEST(FmChip, WaveSelectEnableGatesWritesNotTheWaveform) {
  FmChip chip;
  OpSetup car;
  car.wave = 1;
  SetupCarrierOnly(chip, 0, car);  // E3h := 1 dropped: 01h bit 5 is clear
  EXPECT_EQ(chip.Reg(0xe3), 0);
  chip.WriteReg(0x01, 0x20);  // enabling later does not bring it back
  KeyOn(chip, 0, 512, 4);
  auto s = RenderCarrier(chip, 5000);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -4085);

  // Written while enabled, the waveform stays after the enable is cleared.
  chip.WriteReg(0xe3, 0x01);
  EXPECT_EQ(chip.Reg(0xe3), 1);
  chip.WriteReg(0x01, 0x00);
  s = RenderCarrier(chip, 5000);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), 0);
  chip.WriteReg(0xe3, 0x00);  // dropped again
  s = RenderCarrier(chip, 5000);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), 0);
}

TEST(FmChip, TremoloDepthsAndRate) {
  for (bool deep : {false, true}) {
    FmChip chip;
    chip.WriteReg(0xbd, deep ? 0x80 : 0x00);
    OpSetup car;
    car.am = true;
    car.tl = 8;
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, 577, 4);
    int lo = 511, hi = 0;
    std::vector<int> att;
    for (int i = 0; i < 3 * 13440; ++i) {
      chip.NextSample();
      att.push_back(chip.OperatorAttenuation(0, 1));
      if (i > 100) lo = std::min(lo, att.back()), hi = std::max(hi, att.back());
    }
    // 4.8 dB is 26 units of 0.1875 dB, 1 dB (rounded) 6 units.
    EXPECT_EQ(lo, 32);
    EXPECT_EQ(hi - lo, deep ? 26 : 6);
    // One LFO period is 210 steps of 64 samples (3.7 Hz).
    for (int i = 1000; i < 13440 + 1000; ++i) ASSERT_EQ(att[i], att[i + 13440]) << i;
  }
}

TEST(FmChip, VibratoDepthsOfSevenAndFourteenCents) {
  for (bool deep : {false, true}) {
    FmChip chip;
    chip.WriteReg(0xbd, deep ? 0x40 : 0x00);
    OpSetup car;
    car.vib = true;
    SetupCarrierOnly(chip, 0, car);
    KeyOn(chip, 0, 1023, 5);
    auto s = Render(chip, 8192);
    // The vibrato steps through 8 positions of 1024 samples: up at 2, down
    // at 6, by F-number/128 (deep) or half that, rounded down: 7 or 3 here.
    double base = MeasureHz(s, 16, 1000);
    double up = MeasureHz(s, 2 * 1024 + 16, 3 * 1024 - 16);
    double down = MeasureHz(s, 6 * 1024 + 16, 7 * 1024 - 16);
    int delta = deep ? 7 : 3;
    EXPECT_NEAR(base, ExpectedHz(1023, 5, 1), 0.05);
    EXPECT_NEAR(up, ExpectedHz(1023 + delta, 5, 1), 0.05);
    EXPECT_NEAR(down, ExpectedHz(1023 - delta, 5, 1), 0.05);
    double cents = 1200 * std::log2(up / base);
    EXPECT_NEAR(cents, deep ? 14 : 7, deep ? 2.5 : 2);
  }
}

TEST(FmChip, FrequencyModulationNeedsTheModulatorAndFmConnection) {
  auto render = [](uint8_t connection, bool mod_sounds) {
    FmChip chip;
    OpSetup mod, car;
    if (!mod_sounds) mod.ar = 0;  // stays at full attenuation
    WriteOp(chip, 0, mod);
    WriteOp(chip, 3, car);
    chip.WriteReg(0xc0, connection);
    KeyOn(chip, 0, 577, 4);
    return Render(chip, 4000);
  };
  FmChip pure;
  SetupCarrierOnly(pure, 0, OpSetup{});
  KeyOn(pure, 0, 577, 4);
  auto sine = Render(pure, 4000);
  // A silent modulator leaves the carrier's sine alone (its output, 0 or -1,
  // shifts the carrier's phase by at most one step).
  auto fm_quiet = render(0x00, false);
  int max_diff = 0;
  for (size_t i = 0; i < sine.size(); ++i) max_diff = std::max(max_diff, std::abs(fm_quiet[i] - sine[i]));
  EXPECT_LT(max_diff, 100);
  // A loud one bends it far away.
  auto fm_loud = render(0x00, true);
  max_diff = 0;
  for (size_t i = 0; i < sine.size(); ++i) max_diff = std::max(max_diff, std::abs(fm_loud[i] - sine[i]));
  EXPECT_GT(max_diff, 3000);
  // Additive: two equal sines in phase, twice the amplitude.
  auto add = render(0x01, true);
  EXPECT_EQ(*std::max_element(add.begin(), add.end()), 2 * 4084);
}

TEST(FmChip, FeedbackChangesTheModulatorsOwnWave) {
  auto render = [](int feedback) {
    FmChip chip;
    OpSetup mod, car;
    car.tl = 63;
    car.ar = 0;
    WriteOp(chip, 0, mod);
    WriteOp(chip, 3, car);
    chip.WriteReg(0xc0, uint8_t(feedback << 1 | 1));  // additive: hear the modulator
    KeyOn(chip, 0, 577, 4);
    return Render(chip, 4000);
  };
  auto plain = render(0);
  auto fb1 = render(1);
  auto fb7 = render(7);
  EXPECT_NE(plain, fb1);
  // Strong feedback turns the sine towards a sawtooth/noise: its frequency
  // content rises, seen as many more sign changes than the pure tone.
  auto crossings = [](const std::vector<int16_t>& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
  };
  EXPECT_GT(crossings(fb7), 2 * crossings(plain));
}

TEST(FmChip, NineChannelsSumAndClip) {
  FmChip chip;
  for (int ch = 0; ch < 9; ++ch) {
    OpSetup full;
    WriteOp(chip, kOpOffset[ch], full);
    WriteOp(chip, kOpOffset[ch] + 3, full);
    chip.WriteReg(uint8_t(0xc0 + ch), 0x01);  // additive: 2 x 4084 per channel
    KeyOn(chip, ch, 577, 4);
  }
  auto s = Render(chip, 4000);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
}

TEST(FmChip, SameWritesGiveTheSameSamples) {
  auto run = [] {
    FmChip chip;
    chip.WriteReg(0x01, 0x20);
    chip.WriteReg(0xbd, 0xc0);
    for (int ch = 0; ch < 9; ++ch) {
      OpSetup mod, car;
      mod.tl = uint8_t(10 + ch);
      mod.am = true;
      mod.wave = uint8_t(ch & 3);
      car.vib = true;
      car.dr = 5;
      car.sl = 3;
      car.ar = uint8_t(8 + ch % 7);
      car.sustained = ch & 1;
      WriteOp(chip, kOpOffset[ch], mod);
      WriteOp(chip, kOpOffset[ch] + 3, car);
      chip.WriteReg(uint8_t(0xc0 + ch), uint8_t(ch << 1 & 0x0e));
      KeyOn(chip, ch, 343 + 30 * ch, 3 + ch % 3);
    }
    return Render(chip, 30000);
  };
  auto a = run();
  EXPECT_EQ(a, run());
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 1000);
}

}  // namespace
}  // namespace platform
