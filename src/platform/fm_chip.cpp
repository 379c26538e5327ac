// The YM3812 model: register decoding, the per-sample operator pipeline
// (envelope, phase, log-sine and exponent look-ups) and the chip's global
// envelope and LFO counters. Called by fm_card.cpp and the chip render tool.
//
// One sample, channel by channel, modulator before carrier; for each
// operator: the envelope gives this sample's attenuation from the level
// before its step, then steps; the phase generator gives the phase before
// its step (a key-on restart zeroes the accumulator), then steps; the output
// is exp(logsin(phase + modulation) + attenuation x 8). The carrier's
// modulation is the modulator's output of the same sample, the modulator's
// the scaled sum of its own last two outputs. After all channels the LFOs
// and the envelope rate counter advance.
//
// Between register writes nothing but those global counters couples the
// channels, so samples are made in runs: the counters' values for the run
// are worked out first, then each channel runs through all of its samples
// in one tight loop, adding into a mix buffer.
#include "platform/fm_chip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

// The chip stores a quarter of a sine wave as -log2(sin) in 4.8 fixed point
// and turns attenuation back into a linear value with a 2^-x table; both
// ROMs are 256 words and follow these formulas exactly.
struct Tables {
  std::array<uint16_t, 256> log_sin{};
  std::array<uint16_t, 256> exp{};
  // Per waveform and 10-bit phase: the log-sine attenuation (0x1000 where
  // the waveform is flat zero), plus kNegative for the negative half.
  static constexpr uint16_t kNegative = 0x2000;
  std::array<std::array<uint16_t, 1024>, 4> wave{};
  // The output for every attenuation a 0..8191 (4.8 fixed point, in units
  // of -6 dB): ((exp[~a] + 1024) * 2) >> (a >> 8); then the same for the
  // negative half, where the sign inverts every bit (one's complement), so
  // the negative half of a silent sine reads -1, not 0. A wave entry plus
  // the envelope's attenuation x 8 (at most 0x1000 + 0x1ff x 8 = 8184)
  // stays within its half, so one look-up gives the signed output.
  std::array<int16_t, 2 * 8192> magnitude{};
  // Envelope step (0 none, else the level moves by 2^(step-1) on decay) for
  // every state of the envelope clock and every rate index (FmChip's rate
  // indexes 0..63, then kRateOff and kRateAlways); see StepRow().
  static constexpr int kClockStates = 14 * 4 * 2;  // add 0..13, counter bits 0..3, tick
  std::array<std::array<uint8_t, 66>, kClockStates> steps{};

  Tables() {
    for (int i = 0; i < 256; ++i) {
      double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
      log_sin[i] = uint16_t(std::lround(-std::log2(s) * 256.0));
      exp[i] = uint16_t(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
    }
    constexpr uint16_t kZero = 0x1000;
    constexpr uint16_t kNeg = kNegative;
    for (int p = 0; p < 1024; ++p) {
      // Within each half wave the second quarter reads the table backwards.
      uint16_t mirrored = log_sin[(p & 0x100) ? ((p & 0xff) ^ 0xff) : (p & 0xff)];
      bool second_half = p & 0x200;
      wave[0][p] = second_half ? uint16_t(mirrored | kNeg) : mirrored;  // sine
      wave[1][p] = second_half ? kZero : mirrored;                      // half sine
      wave[2][p] = mirrored;                                            // absolute sine
      wave[3][p] = (p & 0x100) ? kZero : log_sin[p & 0xff];            // quarter pulses
    }
    for (int a = 0; a < 8192; ++a) {
      int shift = a >> 8;
      int m = ((exp[(a & 0xff) ^ 0xff] + 1024) << 1);
      magnitude[a] = int16_t(shift >= 16 ? 0 : (m >> shift));
      magnitude[8192 + a] = int16_t(~magnitude[a]);
    }
    for (int add = 0; add < 14; ++add)
      for (int lo2 = 0; lo2 < 4; ++lo2)
        for (int tick = 0; tick < 2; ++tick) {
          auto& row = steps[StepRow(add, lo2, tick)];
          for (int rate = 0; rate < 64; ++rate) row[rate] = uint8_t(Step(rate >> 2, rate & 3, add, lo2, tick));
          row[64] = 0;  // register rate 0
          row[65] = 1;  // a nonzero entry that sends the operator down the full path
        }
  }

  static int StepRow(int slow_add, int counter_lo, bool tick) { return (slow_add * 4 + counter_lo) * 2 + tick; }

  static int Step(int hi, int lo, int slow_add, int counter_lo, bool tick);
};

// Extra envelope steps for the fastest rates, by the rate's low two bits and
// the low two bits of the envelope counter.
constexpr uint8_t kRateStep[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

// The step a rate (hi = rate / 4, lo = rate % 4) takes on one sample, given
// the envelope clock at that sample.
int Tables::Step(int hi, int lo, int slow_add, int counter_lo, bool tick) {
  if (hi < 12) {
    // Slow rates move only on envelope ticks whose counter has the right
    // number of trailing zeros: rate 11 every 2nd tick, 10 every 4th, ...
    switch (hi + slow_add) {
      case 12: return 1;
      case 13: return (lo >> 1) & 1;
      case 14: return lo & 1;
      default: return 0;
    }
  }
  int step = (hi & 3) + kRateStep[lo][counter_lo];
  if (step & 4) step = 3;
  if (step == 0) step = tick ? 1 : 0;
  return step;
}

const Tables& T() {
  static const Tables kTables;
  return kTables;
}

// Frequency multiplier, doubled so that 1/2 stays an integer.
constexpr uint8_t kMultTimes2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level attenuation (in 0.75 dB) by the top four bits of the
// F-number, as it would be one block above the highest; each block below
// takes 6 dB off, never below zero (block 7, F-number 3FFh: 48 - 6 = 42 dB).
constexpr uint8_t kKeyScaleLevel[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// KSL register value 0..3 selects 0, 3, 1.5 or 6 dB per octave.
constexpr uint8_t kKeyScaleShift[4] = {8, 1, 2, 0};

// Register offsets 00h-15h to operator index (2 x channel + 0 modulator / 1
// carrier); -1 for the six unused offsets.
constexpr int8_t kOffsetToOperator[22] = {0, 2, 4, 1, 3, 5, -1, -1, 6, 8, 10, 7, 9, 11, -1, -1, 12, 14, 16, 13, 15, 17};

}  // namespace

void FmChip::Reset() {
  static_assert(std::tuple_size_v<decltype(Tables::steps)::value_type> == kRateAlways + 1);
  magnitude_ = T().magnitude.data();
  regs_.fill(0);
  ops_.fill(Operator{});
  channels_.fill(Channel{});
  wave_enable_ = note_select_ = deep_tremolo_ = deep_vibrato_ = false;
  sample_count_ = 0;
  eg_tick_ = false;
  eg_counter_ = 0;
  eg_add_ = 0;
  slow_add_ = 0;
  eg_counter_lo_ = 0;
  tremolo_pos_ = 0;
  tremolo_ = 0;
  vibrato_pos_ = 0;
  for (int i = 0; i < kOperators; ++i) Derive(i);
}

// Everything an operator needs per sample that only changes with a register
// write: its rates per envelope state (with key-scale rate), its fixed
// attenuation (total level, key-scale level), its phase step and waveform.
void FmChip::Derive(int op_index) {
  Operator& op = ops_[op_index];
  const Channel& ch = channels_[op_index / 2];
  int ksl_att = 0;
  if (op.ksl) {
    int k = (kKeyScaleLevel[ch.fnum >> 6] << 2) - ((8 - ch.block) << 5);
    if (k > 0) ksl_att = k >> kKeyScaleShift[op.ksl];
  }
  op.base_att = uint16_t((op.tl << 2) + ksl_att);

  // Key-scale rate: block and one F-number bit (9, or 8 with note select),
  // all four bits with KSR set, the top two without.
  int ksv = (ch.block << 1) | ((ch.fnum >> (note_select_ ? 8 : 9)) & 1);
  int ks = op.ksr ? ksv : ksv >> 2;
  const int regs[4] = {op.ar, op.dr, op.sustained ? 0 : op.rr, op.rr};
  for (int s = 0; s < 4; ++s) {
    int rate = regs[s] * 4 + ks;
    op.rate[s] = regs[s] == 0 ? kRateOff : uint8_t(std::min(rate >> 2, 15) * 4 + (rate & 3));
  }
  op.am_mask = op.am ? 0xff : 0;

  DerivePhaseStep(op, ch);
  UpdateGate(op);
  op.wave_table = T().wave[op.wave].data();
}

// The phase step from F-number, block and multiplier. Vibrato moves the
// F-number by up to 1/128 of itself (14 cents) or half that (7 cents),
// following the 8-step triangle of the vibrato position.
void FmChip::DerivePhaseStep(Operator& op, const Channel& ch) const {
  int fnum = ch.fnum;
  if (op.vib) {
    int range = (fnum >> 7) & 7;
    if ((vibrato_pos_ & 3) == 0) {
      range = 0;
    } else if (vibrato_pos_ & 1) {
      range >>= 1;
    }
    if (!deep_vibrato_) range >>= 1;
    if (vibrato_pos_ & 4) range = -range;
    fnum += range;
  }
  uint32_t base = (uint32_t(fnum) << ch.block) >> 1;
  op.increment = (base * kMultTimes2[op.mult]) >> 1;
}

void FmChip::DeriveChannel(int channel) {
  Derive(2 * channel);
  Derive(2 * channel + 1);
}

void FmChip::WriteReg(uint8_t reg, uint8_t value) {
  uint8_t group = reg & 0xe0;
  // With 01h bit 5 clear the chip drops writes to E0h-F5h; operators keep
  // the waveform written last while it was set (sine after power-on).
  if (group == 0xe0 && !wave_enable_) return;
  regs_[reg] = value;
  uint8_t low = reg & 0x1f;
  switch (group) {
    case 0x00:
      if (reg == 0x01) wave_enable_ = value & 0x20;  // bit 5: waveform select enable
      if (reg == 0x08) note_select_ = value & 0x40;  // bit 6: key-scale note select
      if (reg == 0x08)
        for (int i = 0; i < kOperators; ++i) Derive(i);
      // 02h-04h (timers) are the card's business; the chip's sound ignores them.
      return;
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x80:
    case 0xe0:
      if (low < 22 && kOffsetToOperator[low] >= 0) WriteOperator(kOffsetToOperator[low], group, value);
      return;
    case 0xa0:
      if (reg == 0xbd) {
        // BDh: bit 7 tremolo depth 4.8 dB (else 1 dB), bit 6 vibrato depth
        // 14 cents (else 7); bit 5 and bits 0-4 (rhythm) are not modelled.
        deep_tremolo_ = value & 0x80;
        deep_vibrato_ = value & 0x40;
        for (int i = 0; i < kOperators; ++i) DerivePhaseStep(ops_[i], channels_[i / 2]);
        return;
      }
      if ((reg & 0x0f) > 8) return;
      {
        int c = reg & 0x0f;
        Channel& ch = channels_[c];
        if (reg < 0xb0) {
          ch.fnum = uint16_t((ch.fnum & 0x300) | value);  // A0h: F-number bits 0-7
        } else {
          // B0h: bit 5 key-on, bits 2-4 block, bits 0-1 F-number bits 8-9.
          ch.fnum = uint16_t((ch.fnum & 0xff) | ((value & 3) << 8));
          ch.block = (value >> 2) & 7;
          bool key = value & 0x20;
          ops_[2 * c].key = key;
          ops_[2 * c + 1].key = key;
        }
        DeriveChannel(c);
      }
      return;
    case 0xc0:
      if (low <= 8) {
        // C0h: bits 1-3 modulator feedback, bit 0 additive connection.
        channels_[low].feedback = (value >> 1) & 7;
        channels_[low].additive = value & 1;
      }
      return;
    default:
      return;
  }
}

void FmChip::WriteOperator(int op_index, uint8_t reg_group, uint8_t value) {
  Operator& op = ops_[op_index];
  switch (reg_group) {
    case 0x20:  // tremolo, vibrato, sustained envelope, key-scale rate, multiplier
      op.am = value & 0x80;
      op.vib = value & 0x40;
      op.sustained = value & 0x20;
      op.ksr = value & 0x10;
      op.mult = value & 0x0f;
      break;
    case 0x40:  // key-scale level (bits 6-7), total level (0-5)
      op.ksl = value >> 6;
      op.tl = value & 0x3f;
      break;
    case 0x60:  // attack rate, decay rate
      op.ar = value >> 4;
      op.dr = value & 0x0f;
      break;
    case 0x80:  // sustain level, release rate; level 15 means 93 dB
      op.sl = value >> 4;
      if (op.sl == 15) op.sl = 31;
      op.rr = value & 0x0f;
      break;
    case 0xe0:  // waveform: sine, half sine, absolute sine, quarter pulses
      op.wave = value & 3;
      break;
    default:
      break;
  }
  Derive(op_index);
}

// True when an envelope step of size 0 would change nothing: no key-on
// pending, no key-off pending, no state boundary reached, not in the band
// near silence that snaps to full attenuation.
bool FmChip::Quiet(const Operator& op) {
  if (op.key == (op.state == EgState::kRelease)) return false;
  bool off = (op.level & 0x1f8) == 0x1f8;
  if (op.state != EgState::kAttack && off && op.level != 0x1ff) return false;
  if (op.state == EgState::kAttack && op.level == 0) return false;
  if (op.state == EgState::kDecay && (op.level >> 4) == op.sl) return false;
  return true;
}

// A quiet operator needs the full envelope path only on samples where its
// rate steps; any other operator needs it on every sample.
void FmChip::UpdateGate(Operator& op) { op.gate = Quiet(op) ? op.rate[int(op.state)] : kRateAlways; }

// One envelope step, for a sample where something may happen (the gate's
// step was nonzero). `steps` is the step table row for this sample's
// envelope clock. The caller has already taken this sample's attenuation
// from the level before the step. Returns true when a key-on restarted the
// envelope, which also resets the phase.
bool FmChip::MoveEnvelope(Operator& op, const uint8_t* steps) {
  bool restart = op.key && op.state == EgState::kRelease;
  int rate = op.rate[restart ? 0 : int(op.state)];
  int step = steps[rate];
  bool rate15 = rate >= 60 && rate < kRateOff;

  int level = op.level;
  bool off = (op.level & 0x1f8) == 0x1f8;  // within 7 steps of silence
  if (restart && rate15) level = 0;        // attack rate 15 jumps at key-on
  if (op.state != EgState::kAttack && !restart && off) level = 0x1ff;
  int inc = 0;
  switch (op.state) {
    case EgState::kAttack:
      if (op.level == 0) {
        op.state = EgState::kDecay;
      } else if (op.key && step > 0 && !rate15) {
        // Exponential approach: the step is a fraction of the distance to 0.
        inc = (~int(op.level)) >> (4 - step);
      }
      break;
    case EgState::kDecay:
      if ((op.level >> 4) == op.sl) {
        op.state = EgState::kSustain;
      } else if (!off && !restart && step > 0) {
        inc = 1 << (step - 1);
      }
      break;
    case EgState::kSustain:
    case EgState::kRelease:
      if (!off && !restart && step > 0) inc = 1 << (step - 1);
      break;
  }
  op.level = uint16_t((level + inc) & 0x1ff);
  if (restart) op.state = EgState::kAttack;
  if (!op.key) op.state = EgState::kRelease;
  UpdateGate(op);
  return restart;
}

namespace {

// exp(logsin(phase) + attenuation x 8), as the chip's output stage forms
// it, sign included (see Tables::magnitude).
inline int OperatorSample(const uint16_t* wave_table, const int16_t* magnitude, int phase, int att8) {
  return magnitude[wave_table[phase & 0x3ff] + att8];
}

// The envelope's attenuation for a sample: level + total level + key scale
// + tremolo, saturating at silence.
inline int Attenuation(int level, int base_att, int tremolo) { return std::min(level + base_att + tremolo, 0x1ff); }

// Tremolo: a 210-step triangle, up to 26 steps of 0.1875 dB (4.8 dB) or 6
// (1 dB).
inline int TremoloAttenuation(int pos, bool deep) {
  int tri = pos < 105 ? pos : 210 - pos;
  return tri >> (deep ? 2 : 4);
}

}  // namespace

// What one channel's inner loop touches, gathered in one place for a run:
// the registers cannot change within a run, so everything they decide is
// worked out once.
struct FmChip::Voice {
  Operator* mod = nullptr;
  Operator* car = nullptr;
  const uint16_t* mod_wave = nullptr;
  const uint16_t* car_wave = nullptr;
  uint32_t mod_inc = 0, car_inc = 0;
  // Phase accumulators: only bits 9-18 are ever read, so they may run on
  // past 19 bits and are masked when stored back.
  uint32_t mod_phase = 0, car_phase = 0;
  int mod_out = 0, mod_prev = 0, car_out = 0, car_prev = 0;
  // Attenuation x 8 for the coming sample. Within a run only an envelope
  // step changes it (the tremolo is fixed), so it is worked out again only
  // then; *_moved_at remembers the last sample that did, for eg_out.
  int mod_att8 = 0, car_att8 = 0;
  int mod_moved_at = -1, car_moved_at = -1;
  uint16_t mod_last_att = 0, car_last_att = 0;
  // Feedback: the average of the modulator's last two outputs, scaled; the
  // mask zeroes it when switched off (a shift alone would leave -1).
  int fb_shift = 0, fb_mask = 0;
  // FM: the modulator feeds the carrier; additive: both reach the output.
  int fm_mask = -1, add_mask = 0;
};

// All samples of a run, channel after channel within each sample: each
// modulator's output feeds its next sample through the feedback, a chain
// of dependent look-ups, and taking the nine channels side by side lets
// those chains overlap. The envelope's full path runs only on samples where
// its gate says it may move. `tremolo` is the LFO's attenuation for every
// sample of the run.
void FmChip::RenderVoices(const uint8_t* const* steps, int tremolo, int16_t* out, int n) {
  Voice voices[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    const Channel& ch = channels_[c];
    Voice& v = voices[c];
    Operator& mod = ops_[2 * c];
    Operator& car = ops_[2 * c + 1];
    v.mod = &mod;
    v.car = &car;
    v.mod_wave = mod.wave_table;
    v.car_wave = car.wave_table;
    v.mod_inc = mod.increment;
    v.car_inc = car.increment;
    v.mod_phase = mod.phase;
    v.car_phase = car.phase;
    v.mod_out = mod.out;
    v.mod_prev = mod.prev_out;
    v.car_out = car.out;
    v.car_prev = car.prev_out;
    v.mod_att8 = Attenuation(mod.level, mod.base_att, tremolo & mod.am_mask) << 3;
    v.car_att8 = Attenuation(car.level, car.base_att, tremolo & car.am_mask) << 3;
    v.fb_shift = ch.feedback ? 9 - ch.feedback : 0;
    v.fb_mask = ch.feedback ? -1 : 0;
    v.fm_mask = ch.additive ? 0 : -1;
    v.add_mask = ~v.fm_mask;
  }
  const int16_t* magnitude = magnitude_;

  for (int i = 0; i < n; ++i) {
    const uint8_t* step = steps[i];
    int32_t mix = 0;
    for (Voice& v : voices) {
      Operator& mod = *v.mod;
      int fb = ((v.mod_prev + v.mod_out) >> v.fb_shift) & v.fb_mask;
      v.mod_prev = v.mod_out;
      int att8 = v.mod_att8;
      int phase = int(v.mod_phase >> 9);
      v.mod_phase += v.mod_inc;
      if (step[mod.gate]) {
        if (MoveEnvelope(mod, step)) v.mod_phase = v.mod_inc;
        v.mod_att8 = Attenuation(mod.level, mod.base_att, tremolo & mod.am_mask) << 3;
        v.mod_moved_at = i;
        v.mod_last_att = uint16_t(att8 >> 3);
      }
      v.mod_out = OperatorSample(v.mod_wave, magnitude, phase + fb, att8);

      Operator& car = *v.car;
      v.car_prev = v.car_out;
      att8 = v.car_att8;
      phase = int(v.car_phase >> 9);
      v.car_phase += v.car_inc;
      if (step[car.gate]) {
        if (MoveEnvelope(car, step)) v.car_phase = v.car_inc;
        v.car_att8 = Attenuation(car.level, car.base_att, tremolo & car.am_mask) << 3;
        v.car_moved_at = i;
        v.car_last_att = uint16_t(att8 >> 3);
      }
      v.car_out = OperatorSample(v.car_wave, magnitude, phase + (v.mod_out & v.fm_mask), att8);

      mix += v.car_out + (v.mod_out & v.add_mask);
    }
    out[i] = int16_t(std::clamp(mix, -32768, 32767));
  }

  for (Voice& v : voices) {
    v.mod->phase = v.mod_phase & 0x7ffff;
    v.car->phase = v.car_phase & 0x7ffff;
    v.mod->out = int16_t(v.mod_out);
    v.mod->prev_out = int16_t(v.mod_prev);
    v.car->out = int16_t(v.car_out);
    v.car->prev_out = int16_t(v.car_prev);
    v.mod->eg_out = v.mod_moved_at == n - 1 ? v.mod_last_att : uint16_t(v.mod_att8 >> 3);
    v.car->eg_out = v.car_moved_at == n - 1 ? v.car_last_att : uint16_t(v.car_att8 >> 3);
  }
}

// The LFOs after a run of n samples. Runs end at multiples of 64 samples or
// earlier, so only the run's last sample can be the one that moves them.
void FmChip::StepLfos(int n) {
  int64_t last = sample_count_ + n - 1;
  // Tremolo: advanced every 64 samples (3.7 Hz).
  if ((last & 63) == 63) tremolo_pos_ = uint8_t((tremolo_pos_ + 1) % 210);
  tremolo_ = uint8_t(TremoloAttenuation(tremolo_pos_, deep_tremolo_));
  // Vibrato: 8 positions, one every 1024 samples (6.1 Hz).
  if ((last & 1023) == 1023) {
    vibrato_pos_ = (vibrato_pos_ + 1) & 7;
    for (int i = 0; i < kOperators; ++i)
      if (ops_[i].vib) DerivePhaseStep(ops_[i], channels_[i / 2]);
  }
  sample_count_ += n;
}

// n samples (1..kRun), none past the next multiple of 64.
void FmChip::RenderRun(int16_t* out, int n) {
  // The envelope clock for each sample of the run, as its step-table row.
  const Tables& t = T();
  const uint8_t* steps[kRun];
  for (int i = 0; i < n; ++i) {
    steps[i] = t.steps[Tables::StepRow(slow_add_, eg_counter_lo_, eg_tick_)].data();
    if (eg_tick_) {
      int zeros = std::min(std::countr_zero(eg_counter_), 13);
      eg_add_ = uint8_t(zeros > 12 ? 0 : zeros + 1);
      eg_counter_lo_ = uint8_t(eg_counter_ & 3);
      eg_counter_ = (eg_counter_ + 1) & 0xfffffffffULL;  // 36-bit counter
    }
    eg_tick_ = !eg_tick_;
    slow_add_ = eg_tick_ ? eg_add_ : 0;
  }
  // The tremolo each sample sees was worked out at the end of the sample
  // before, so the first sample of a run keeps the value from before a BDh
  // write; the rest use the current depth.
  int tremolo = TremoloAttenuation(tremolo_pos_, deep_tremolo_);
  if (tremolo == tremolo_) {
    RenderVoices(steps, tremolo, out, n);
  } else {
    RenderVoices(steps, tremolo_, out, 1);
    if (n > 1) RenderVoices(steps + 1, tremolo, out + 1, n - 1);
  }
  StepLfos(n);
}

int16_t FmChip::NextSample() {
  int16_t s = 0;
  RenderRun(&s, 1);
  return s;
}

void FmChip::Generate(std::span<int16_t> out) {
  size_t pos = 0;
  while (pos < out.size()) {
    int n = int(std::min<size_t>(out.size() - pos, size_t(kRun - (sample_count_ & (kRun - 1)))));
    RenderRun(out.data() + pos, n);
    pos += size_t(n);
  }
}

int FmChip::OperatorAttenuation(int channel, int op) const { return ops_[2 * channel + op].eg_out; }
int FmChip::OperatorOutput(int channel, int op) const { return ops_[2 * channel + op].out; }

}  // namespace platform
