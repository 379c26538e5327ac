// The FM chip driver: every access to the YM3812 at ports 388h/389h goes
// through here. A shadow of every register skips rewrites of unchanged values;
// on top sit reset, silencing, the presence test, the note table with its
// block/F-number arithmetic, key control, scaled levels and instrument writes.
// Used by the sequencer and the player functions (player.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "music/song_format.h"

constexpr int kFmWriteStatusReads = 35;    // the card needs this long between address and data
constexpr int kFmDetectWaitReads = 210;    // 6 x 35, on the data port, for timer 1 to run out
constexpr uint8_t kFmErrorNoChip = 4;
constexpr int kFmChannels = 9;  // the chip's melodic channels, two operators each
static_assert(song::kChannelCount == kFmChannels, "a song's tracks are the chip's channels");

extern std::array<uint8_t, 256> FmShadow;
extern uint8_t MasterVolume;  // 0..64
extern const std::array<uint8_t, kFmChannels> OperatorOffsets;
// Frequency words: bits 0-9 F-number, 10-12 block, 13 key-on.
extern const std::array<uint16_t, 113> NoteTable;

// Program-start state of the driver: shadow all zero, MasterVolume 64. For
// start-up and tests; the chip itself is not touched.
void FmDriverPowerOn();

void FmWrite(uint8_t reg, uint8_t value);
void FmWriteAlways(uint8_t reg, uint8_t value);
void FmResetChip();
void FmSilenceChannel(uint8_t channel);
void FmSilenceAll();
// True when a chip answers; otherwise false and `error_code` := 4.
bool FmDetect(uint8_t* error_code = nullptr);

uint16_t RaiseFrequency(uint16_t word, uint16_t amount);
uint16_t LowerFrequency(uint16_t word, uint16_t amount);
uint8_t ScaleLevel(uint8_t level);
void WriteLevels(uint8_t channel, uint8_t modulator_level, uint8_t carrier_level);
void WriteFrequency(uint8_t channel, uint16_t word);
void KeyOff(uint8_t channel);
void KeyOn(uint8_t channel);
void NoteOn(uint8_t channel, uint16_t word);
void WriteInstrument(uint8_t channel, const song::InstrumentRecord& record, uint8_t modulator_level,
                     uint8_t carrier_level);
