// The FM chip driver (see fm_driver.h): register writes with their shadow and
// the card's address-to-data delay, and the register-level operations the
// sequencer is built from.
#include "music/fm_driver.h"

#include "platform/ports.h"

using platform::PortIn8;
using platform::PortOut8;

std::array<uint8_t, 256> FmShadow{};
uint8_t MasterVolume = 64;

const std::array<uint8_t, kFmChannels> OperatorOffsets = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

namespace {

constexpr uint16_t kKeyOnBit = 0x2000;
constexpr uint16_t kFNumberMask = 0x03FF;
constexpr uint16_t kBlockMask = 0x1C00;
constexpr int kLowestF = 343;   // C
constexpr int kHighestF = 647;  // B

constexpr std::array<uint16_t, 113> BuildNoteTable() {
  constexpr uint16_t kSemitones[12] = {343, 363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647};
  std::array<uint16_t, 113> table{};
  for (int n = 1; n <= 96; ++n) {
    table[n] = uint16_t(kKeyOnBit | (((n - 1) / 12) << 10) | kSemitones[(n - 1) % 12]);
  }
  // Notes 97..112 sound as note 96; a few songs name them.
  for (int n = 97; n <= 112; ++n) table[n] = table[96];
  return table;
}

// Address, then the status reads that let the card latch it, then data.
void WritePorts(uint8_t reg, uint8_t value) {
  PortOut8(platform::kPortFmAddress, reg);
  for (int i = 0; i < kFmWriteStatusReads; ++i) (void)PortIn8(platform::kPortFmAddress);
  PortOut8(platform::kPortFmData, value);
}

uint8_t Op(uint8_t channel) { return OperatorOffsets[channel % kFmChannels]; }

}  // namespace

const std::array<uint16_t, 113> NoteTable = BuildNoteTable();

void FmDriverPowerOn() {
  FmShadow.fill(0);
  MasterVolume = 64;
}

void FmWrite(uint8_t reg, uint8_t value) {
  if (FmShadow[reg] == value) return;
  FmWriteAlways(reg, value);
}

void FmWriteAlways(uint8_t reg, uint8_t value) {
  FmShadow[reg] = value;
  WritePorts(reg, value);
}

void FmResetChip() {
  for (int reg = 0x01; reg <= 0xF5; ++reg) FmWriteAlways(uint8_t(reg), 0);
  FmWriteAlways(0x01, 0x20);  // waveform selection enabled
  // The chip ignores waveform writes while selection is off, so the zeros
  // above left the previous song's waveforms in place: write them again now
  // that it is on, and the chip holds what the shadow says.
  for (int reg = 0xE0; reg <= 0xF5; ++reg) FmWriteAlways(uint8_t(reg), 0);
  FmWriteAlways(0x08, 0x40);  // note select on, composite sine off
  FmWriteAlways(0xBD, 0xC0);  // deep tremolo and vibrato, no rhythm
  MasterVolume = 64;
}

void FmSilenceChannel(uint8_t channel) {
  channel %= kFmChannels;
  uint8_t op = Op(channel);
  FmWrite(uint8_t(0x60 + op), 0xFF);
  FmWrite(uint8_t(0x63 + op), 0xFF);
  FmWrite(uint8_t(0x80 + op), 0xFF);
  FmWrite(uint8_t(0x83 + op), 0xFF);
  // A key-on at block 0 followed by key-off sends both envelopes straight
  // into the (now fastest) release.
  FmWrite(uint8_t(0xB0 + channel), 0x20);
  FmWrite(uint8_t(0x40 + op), FmShadow[0x40 + op] | 0x3F);
  FmWrite(uint8_t(0xB0 + channel), 0x00);
}

void FmSilenceAll() {
  for (uint8_t c = 0; c < kFmChannels; ++c) FmSilenceChannel(c);
}

bool FmDetect(uint8_t* error_code) {
  // Timer 1 is started with preset FFh: it overflows after one 80 us count,
  // which the 210 data-port reads are long enough to cover.
  WritePorts(0x01, 0x00);
  WritePorts(0x04, 0x60);
  WritePorts(0x04, 0x80);
  uint8_t first = PortIn8(platform::kPortFmAddress) & 0xE0;
  WritePorts(0x02, 0xFF);
  WritePorts(0x04, 0x21);
  for (int i = 0; i < kFmDetectWaitReads; ++i) (void)PortIn8(platform::kPortFmData);
  uint8_t second = PortIn8(platform::kPortFmAddress) & 0xE0;
  WritePorts(0x04, 0x60);
  WritePorts(0x04, 0x80);
  bool present = first == 0x00 && second == 0xC0;
  if (!present && error_code != nullptr) *error_code = kFmErrorNoChip;
  return present;
}

// F-number and the comparisons are signed; they are computed in 32 bits so
// that a very large amount walks up the blocks to the limit instead of
// wrapping round to a negative F-number.
uint16_t RaiseFrequency(uint16_t word, uint16_t amount) {
  int32_t f = int32_t(word & kFNumberMask) + int32_t(amount);
  int block = (word & kBlockMask) >> 10;
  if (f < kHighestF) return uint16_t((word & (kBlockMask | kKeyOnBit)) | uint16_t(f));
  do {
    if (block == 7) return word;
    f >>= 1;
    ++block;
  } while (f > kHighestF);
  return uint16_t((word & kKeyOnBit) | (block << 10) | uint16_t(f));
}

uint16_t LowerFrequency(uint16_t word, uint16_t amount) {
  int32_t f = int32_t(word & kFNumberMask) - int32_t(amount);
  int block = (word & kBlockMask) >> 10;
  if (f > kLowestF) return uint16_t((word & (kBlockMask | kKeyOnBit)) | uint16_t(f));
  do {
    if (block == 0) return word;
    f *= 2;
    --block;
  } while (f < kLowestF);
  // f started at most 343 and stopped at the first doubling reaching 343, so
  // it is below 686 and fits the 10 bits.
  return uint16_t((word & kKeyOnBit) | (block << 10) | uint16_t(f));
}

uint8_t ScaleLevel(uint8_t level) {
  unsigned attenuation = 63u - ((63u - (level & 0x3Fu)) * MasterVolume) / 64u;
  return uint8_t(attenuation);
}

void WriteLevels(uint8_t channel, uint8_t modulator_level, uint8_t carrier_level) {
  uint8_t op = Op(channel);
  FmWrite(uint8_t(0x40 + op), uint8_t((FmShadow[0x40 + op] & 0xC0) | ScaleLevel(modulator_level & 0x3F)));
  FmWrite(uint8_t(0x43 + op), uint8_t((FmShadow[0x43 + op] & 0xC0) | ScaleLevel(carrier_level & 0x3F)));
}

void WriteFrequency(uint8_t channel, uint16_t word) {
  channel %= kFmChannels;
  FmWrite(uint8_t(0xA0 + channel), uint8_t(word & 0xFF));
  // The key state stays what the chip has now, whatever the word carries.
  FmWrite(uint8_t(0xB0 + channel), uint8_t((FmShadow[0xB0 + channel] & 0x20) | ((word >> 8) & 0x1F)));
}

void KeyOff(uint8_t channel) {
  channel %= kFmChannels;
  uint8_t b0 = FmShadow[0xB0 + channel];
  if (b0 & 0x20) FmWriteAlways(uint8_t(0xB0 + channel), uint8_t(b0 & ~0x20));
}

void KeyOn(uint8_t channel) {
  channel %= kFmChannels;
  // A key already down must go up first or the envelope would not restart.
  if (FmShadow[0xB0 + channel] & 0x20) KeyOff(channel);
  FmWriteAlways(uint8_t(0xB0 + channel), uint8_t(FmShadow[0xB0 + channel] | 0x20));
}

void NoteOn(uint8_t channel, uint16_t word) {
  channel %= kFmChannels;
  KeyOff(channel);
  FmWrite(uint8_t(0xA0 + channel), uint8_t(word & 0xFF));
  FmWriteAlways(uint8_t(0xB0 + channel), uint8_t(word >> 8));
}

void WriteInstrument(uint8_t channel, const song::InstrumentRecord& record, uint8_t modulator_level,
                     uint8_t carrier_level) {
  channel %= kFmChannels;
  uint8_t op = Op(channel);
  FmWrite(uint8_t(0xC0 + channel), record.feedback_connection);
  FmWrite(uint8_t(0x20 + op), record.modulator_character);
  FmWrite(uint8_t(0x23 + op), record.carrier_character);
  FmWrite(uint8_t(0x60 + op), record.modulator_attack_decay);
  FmWrite(uint8_t(0x63 + op), record.carrier_attack_decay);
  FmWrite(uint8_t(0x80 + op), record.modulator_sustain_release);
  FmWrite(uint8_t(0x83 + op), record.carrier_sustain_release);
  FmWrite(uint8_t(0xE0 + op), record.modulator_waveform);
  FmWrite(uint8_t(0xE3 + op), record.carrier_waveform);
  // The key-scale bits come from the record, the level from the caller.
  FmWrite(uint8_t(0x40 + op), uint8_t((record.modulator_level & 0xC0) | ScaleLevel(modulator_level & 0x3F)));
  FmWrite(uint8_t(0x43 + op), uint8_t((record.carrier_level & 0xC0) | ScaleLevel(carrier_level & 0x3F)));
}
