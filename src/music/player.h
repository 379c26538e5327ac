// The FM player: nine song slots, the per-channel sequencer state, one
// PlayerTick per timer interrupt, and the single entry point PlayerCall with
// functions 0..10. The music control layer (music.cpp) uses 1, 2, 3, 4, 6, 10.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "music/fm_driver.h"

// A song image bound to a slot: read in place, never copied. Every read is
// held inside these bytes.
using SongImage = std::span<const uint8_t>;

struct PlayerChannel {
  bool active = false;
  uint8_t instrument = 0;
  uint8_t struck_note = 0;
  uint8_t current_note = 0;
  uint8_t modulator_level = 0;
  uint8_t carrier_level = 0;
  uint8_t vibrato_position = 0;
  uint8_t vibrato_speed = 0;
  uint8_t vibrato_depth = 0;
  uint16_t EffectWord = 0;  // effect number low byte, parameter high byte
  uint16_t current_frequency = 0;
  int16_t slide_offset = 0;
  uint16_t portamento_target = 0;
  uint16_t portamento_speed = 0;
  uint8_t sequence_speed = 0;
  uint8_t sequence_position = 0;
  int8_t sequence_countdown = 0;
  uint8_t volume_slide_remainder = 0;
  uint8_t owner = 0;
};

struct SongSlot {
  uint8_t order_position = 0;
  uint8_t speed = 6;
  uint8_t tick = 0;
  uint8_t row = 0;
  uint8_t pattern = 0;
  bool jump_flag = false;
  uint8_t jump_target = 0;
  uint8_t break_row = 0;
  bool break_flag = false;
  bool bound = false;
  SongImage song;
  bool stopped = true;
};

constexpr int kPlayerSlots = 9;
extern std::array<PlayerChannel, kFmChannels> PlayerChannels;
extern std::array<SongSlot, kPlayerSlots> SongSlots;
extern const std::array<uint8_t, 32> SineTable;

struct PlayerResult {
  bool ok = true;
  uint8_t error_code = 0;  // meaningful only for a failure of functions 0 and 7
};

enum PlayerFunction : uint8_t {
  kPlayerDetect = 0,
  kPlayerInitialise = 1,
  kPlayerBindSong = 2,
  kPlayerReleaseSong = 3,
  kPlayerStartSong = 4,
  kPlayerTickFunction = 5,
  kPlayerStartTimer = 6,
  kPlayerSetMasterVolume = 7,
  kPlayerShutdown = 10,
};

PlayerResult PlayerCall(uint8_t function, uint8_t slot_or_volume = 0, SongImage song = {});

// One tick for every active channel and playing slot (run by TimerHandler).
void PlayerTick();
void ResetPlayerState();
void SetSpeedOrTempo(uint8_t value);
// The interrupt 08h handler while music plays: one tick, then end-of-interrupt.
void TimerHandler();

// Program-start state of the player and its driver: every slot free, the
// timer locked, no vector saved, shadow zero. For start-up and tests.
void PlayerPowerOn();
// Whether TimerHandler is what the vector table holds for interrupt 08h.
bool PlayerTimerInstalled();
// The timer-locked flag and the stored initial tempo (tests, tools).
bool PlayerTimerLocked();
uint16_t PlayerStoredTempo();
// PIT divisor for a tempo above 31 (values up to 50 count as 50).
uint16_t TimerDivisorForTempo(uint8_t tempo);
