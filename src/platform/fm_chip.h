// A sample-by-sample model of the Yamaha YM3812 (OPL2) FM synthesiser: nine
// two-operator channels computed with the chip's own integer pipeline. Used by
// the FM card behind ports 388h/389h and by the tools' chip-write logs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {

class FmChip {
 public:
  static constexpr int kClockHz = 3579545;
  static constexpr int kSampleRateHz = 49716;  // clock / 72
  static constexpr int kChannels = 9;
  static constexpr int kOperators = 18;

  FmChip() { Reset(); }

  // Power-on state: every register 0, every envelope at full attenuation.
  void Reset();
  void WriteReg(uint8_t reg, uint8_t value);
  // The registers as the chip took them (E0h-F5h writes it dropped are not here).
  uint8_t Reg(uint8_t reg) const { return regs_[reg]; }

  int16_t NextSample();
  void Generate(std::span<int16_t> out);

  // Observation for tests: the attenuation the operator's envelope applied
  // to its last sample (0..511, 0.1875 dB each, with total level, key-scale
  // level and tremolo), and its last output value.
  int OperatorAttenuation(int channel, int op) const;
  int OperatorOutput(int channel, int op) const;

 private:
  enum class EgState : uint8_t { kAttack, kDecay, kSustain, kRelease };

  // Index into a row of the envelope step table (see Tables in the .cpp):
  // 0..63 are rates (rate / 4 at most 15, x 4, + rate % 4), then these two.
  static constexpr uint8_t kRateOff = 64;      // register rate 0: never moves
  static constexpr uint8_t kRateAlways = 65;   // always takes the full envelope path

  struct Operator {
    // register fields
    bool am = false, vib = false, sustained = false, ksr = false;
    uint8_t mult = 0, ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, wave = 0;
    // derived from the registers (and the channel's pitch): see Derive()
    uint8_t rate[4] = {};     // step-table index by envelope state; a restart uses the attack's
    uint8_t am_mask = 0;      // 0xff with tremolo, else 0
    uint16_t base_att = 0;    // total level x 4 + key-scale level
    uint32_t increment = 0;   // phase step, vibrato included
    const uint16_t* wave_table = nullptr;
    // The rate whose step decides whether this sample needs the full
    // envelope path: the current state's while Quiet(), else kRateAlways.
    uint8_t gate = kRateAlways;
    // state
    bool key = false;
    EgState state = EgState::kRelease;
    uint16_t level = 0x1ff;    // 9-bit envelope attenuation
    uint16_t eg_out = 0x1ff;   // level + total level + key scale + tremolo
    uint32_t phase = 0;        // 19-bit accumulator, top 10 bits are the phase
    int16_t out = 0;           // last output
    int16_t prev_out = 0;      // the one before (feedback averages the two)
  };

  struct Channel {
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t feedback = 0;
    bool additive = false;
  };

  // Longest run of samples made in one pass over the channels: the tremolo
  // changes only every 64 samples, vibrato every 1024, so a run never needs
  // to look at them in between.
  static constexpr int kRun = 64;

  void WriteOperator(int op_index, uint8_t reg_group, uint8_t value);
  void Derive(int op_index);
  void DeriveChannel(int channel);
  static bool Quiet(const Operator& op);
  static void UpdateGate(Operator& op);
  static bool MoveEnvelope(Operator& op, const uint8_t* steps);
  void DerivePhaseStep(Operator& op, const Channel& ch) const;
  void RenderRun(int16_t* out, int n);
  struct Voice;
  void RenderVoices(const uint8_t* const* steps, int tremolo, int16_t* out, int n);
  void StepLfos(int n);

  const int16_t* magnitude_ = nullptr;  // the shared exponent look-up
  std::array<uint8_t, 256> regs_{};
  std::array<Operator, kOperators> ops_{};  // channel c: ops 2c (modulator), 2c+1 (carrier)
  std::array<Channel, kChannels> channels_{};
  bool wave_enable_ = false;   // 01h bit 5
  bool note_select_ = false;   // 08h bit 6
  bool deep_tremolo_ = false;  // BDh bit 7
  bool deep_vibrato_ = false;  // BDh bit 6

  int64_t sample_count_ = 0;
  // Envelope clock: the rate counter advances on every second sample.
  bool eg_tick_ = false;
  uint64_t eg_counter_ = 0;
  uint8_t eg_add_ = 0;      // 1 + trailing zero bits of the counter (0 if none within 13)
  uint8_t eg_counter_lo_ = 0;
  uint8_t slow_add_ = 0;    // eg_add_ on tick samples, else 0
  // LFOs
  uint8_t tremolo_pos_ = 0;  // 0..209
  uint8_t tremolo_ = 0;      // attenuation added by AM operators
  uint8_t vibrato_pos_ = 0;  // 0..7
};

}  // namespace platform
