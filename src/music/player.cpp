// The FM player (see player.h): the sequencer tick with its effects and
// instrument sequences, the player functions behind PlayerCall, and the timer
// interrupt handler with the PIT programming. Runs inside interrupt 08h.
#include "music/player.h"

#include <algorithm>

#include "music/fm_driver.h"
#include "music/song_format.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/ports.h"

std::array<PlayerChannel, kFmChannels> PlayerChannels{};
std::array<SongSlot, kPlayerSlots> SongSlots{};

const std::array<uint8_t, 32> SineTable = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                           224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                           212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

namespace {

constexpr uint8_t kPitChannel0Mode3 = 0x36;  // channel 0, low then high byte, square wave, binary
constexpr uint32_t kTempoDividend = 2982950;  // PIT clock x 5 / 2: tempo t gives t x 2 / 5 ticks a second
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kTimerVector = 0x08;

uint8_t current_slot = 0;
uint8_t current_tick = 0;
uint8_t row_effect = 0;
bool timer_locked = true;
uint16_t stored_initial_tempo = 0;
platform::FarAddress saved_timer_vector{};
bool vector_saved = false;

// --- reading the bound image; everything outside it reads as 0 -------------
uint8_t SongByte(const SongSlot& slot, size_t offset) {
  return offset < slot.song.size() ? slot.song[offset] : uint8_t{0};
}

uint16_t SongWord(SongImage song, size_t offset) {
  uint8_t lo = offset < song.size() ? song[offset] : uint8_t{0};
  uint8_t hi = offset + 1 < song.size() ? song[offset + 1] : uint8_t{0};
  return uint16_t(lo | hi << 8);
}

uint16_t ChannelMask(SongImage song) { return SongWord(song, song::kChannelMaskOffset); }
bool MaskHas(uint16_t mask, int channel) { return (mask & song::ChannelMaskBit(channel)) != 0; }

song::InstrumentRecord ReadInstrument(const SongSlot& slot, uint8_t k) {
  std::array<uint8_t, song::kInstrumentBytes> bytes{};
  if (k < 1 || k > song::kInstrumentCount) return {};
  size_t base = song::InstrumentOffset(k);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = SongByte(slot, base + i);
  return song::InstrumentRecord::FromBytes(bytes.data());
}

// Order positions past the 130-entry list (a long song length, a far restart
// or jump) are taken as position 0.
uint8_t NormalOrderPosition(uint8_t position) {
  return position < song::kOrderListLength ? position : uint8_t{0};
}

uint8_t OrderEntry(const SongSlot& slot, uint8_t position) {
  return SongByte(slot, song::kOrderListOffset + NormalOrderPosition(position));
}

// A pattern number above 63 names no tracks: its rows leave every channel alone.
uint8_t PatternTrack(const SongSlot& slot, int channel) {
  if (slot.pattern >= song::kPatternCount) return 0;
  return SongByte(slot, song::PatternEntryOffset(slot.pattern, channel));
}

// A track beyond the image (above 159 in SongBuffer) reads as empty rows.
song::TrackRow ReadTrackRow(const SongSlot& slot, uint8_t track, uint8_t row) {
  size_t offset = song::TrackRowOffset(track, row % song::kTrackRows);
  if (offset + 2 >= slot.song.size()) return {};
  return song::DecodeTrackRow(slot.song[offset], slot.song[offset + 1], slot.song[offset + 2]);
}

uint16_t NoteWord(unsigned note) { return NoteTable[std::min(note, unsigned(song::kMaxNote))]; }

uint8_t Op(int c) { return OperatorOffsets[c]; }

// --- shared operations ------------------------------------------------------
void SetChannelLevels(int c, uint8_t modulator, uint8_t carrier) {
  PlayerChannel& ch = PlayerChannels[c];
  ch.modulator_level = modulator % 64;
  ch.carrier_level = carrier % 64;
  WriteLevels(uint8_t(c), ch.modulator_level, ch.carrier_level);
}

void LoadInstrument(int c, uint8_t k) {
  PlayerChannel& ch = PlayerChannels[c];
  auto record = ReadInstrument(SongSlots[ch.owner], k);
  ch.sequence_position = record.sequence_start;
  ch.sequence_speed = record.sequence_speed == 0 ? uint8_t{1} : record.sequence_speed;
  ch.sequence_countdown = 0;
  WriteInstrument(uint8_t(c), record, ch.modulator_level, ch.carrier_level);
}

void SlidePitch(int c, uint16_t base) {
  PlayerChannel& ch = PlayerChannels[c];
  int d = ch.slide_offset;
  uint16_t word = d >= 0 ? RaiseFrequency(base, uint16_t(d)) : LowerFrequency(base, uint16_t(-d));
  WriteFrequency(uint8_t(c), word);
  ch.current_frequency = word;
}

void PortamentoStep(int c) {
  PlayerChannel& ch = PlayerChannels[c];
  uint16_t cur = uint16_t(FmShadow[0xB0 + c] << 8 | FmShadow[0xA0 + c]);
  uint16_t tgt = ch.portamento_target;
  if (cur == tgt) return;
  uint16_t next;
  // The word is split at bit 11, not at the block boundary, and compared in
  // these two stages; a step across the target's block can overshoot and be
  // brought back by the following steps.
  if (cur < tgt) {
    next = RaiseFrequency(cur, ch.portamento_speed);
    if ((next & 0x3800) < (tgt & 0x3800)) {
    } else if ((next & 0x07FF) < (tgt & 0x07FF)) {
    } else {
      next = tgt;
    }
  } else {
    next = LowerFrequency(cur, ch.portamento_speed);
    if ((next & 0x3800) > (tgt & 0x3800)) {
    } else if ((next & 0x07FF) > (tgt & 0x07FF)) {
    } else {
      next = tgt;
    }
  }
  WriteFrequency(uint8_t(c), next);
  ch.current_frequency = next;
}

void VibratoStep(int c) {
  PlayerChannel& ch = PlayerChannels[c];
  ch.vibrato_position = uint8_t(ch.vibrato_position + ch.vibrato_speed);
  uint16_t k = uint16_t(ch.vibrato_depth * SineTable[ch.vibrato_position % 32] / 128);
  uint16_t word = (ch.vibrato_position & 0x20) ? RaiseFrequency(ch.current_frequency, k)
                                                : LowerFrequency(ch.current_frequency, k);
  WriteFrequency(uint8_t(c), word);
}

void VolumeSlide(int c, uint8_t p) {
  PlayerChannel& ch = PlayerChannels[c];
  int8_t d;
  if (current_tick == 0) {
    // The first tick turns the parameter into a signed amount and leaves it in
    // the effect word for the row's later ticks.
    d = p < 0x10 ? int8_t(p) : int8_t(-(p / 16));
    ch.EffectWord = uint16_t((ch.EffectWord & 0x00FF) | uint8_t(d) << 8);
    ch.volume_slide_remainder = 0;
  } else {
    d = int8_t(p);
  }
  int a = ch.volume_slide_remainder + d;
  int step = a >> 2;  // arithmetic: rounds down for negative amounts too
  ch.volume_slide_remainder = uint8_t(a - 4 * step);
  uint8_t modulator = uint8_t(std::clamp(ch.modulator_level + step, 0, 63));
  uint8_t carrier = uint8_t(std::clamp(ch.carrier_level + step, 0, 63));
  SetChannelLevels(c, modulator, carrier);
}

uint8_t VolumeToLevel(uint8_t v) { return v >= 63 ? uint8_t{0} : uint8_t(63 - v); }

void SequenceStep(int c) {
  PlayerChannel& ch = PlayerChannels[c];
  if (ch.sequence_position == 0) return;
  ch.sequence_countdown = int8_t(ch.sequence_countdown - 1);
  if (ch.sequence_countdown > 0) return;
  const SongSlot& slot = SongSlots[ch.owner];
  uint8_t p = ch.sequence_position;
  uint8_t cmd = SongByte(slot, song::kSequenceCommandsOffset + p);
  if (cmd == song::kSeqEnd) {
    ch.sequence_position = 0;
    return;
  }
  if (cmd == song::kSeqJump) {
    // The target's own command is performed at once; a jump or end there
    // counts as a plain note step.
    p = SongByte(slot, song::kSequenceNotesOffset + p);
    ch.sequence_position = p;
    cmd = SongByte(slot, song::kSequenceCommandsOffset + p);
  }
  uint8_t v = SongByte(slot, song::kSequenceNotesOffset + p);
  bool note_step = true;
  if (cmd >= 1 && cmd <= 44) {
    uint8_t units = cmd % 10;
    uint8_t tens = cmd / 10;
    if (units != 0) FmWrite(uint8_t(0xE0 + Op(c)), uint8_t(units - 1));
    if (tens != 0) FmWrite(uint8_t(0xE3 + Op(c)), uint8_t(tens - 1));
  } else if (cmd == song::kSeqSetVolumeKeyOn) {
    uint8_t level = VolumeToLevel(v);
    SetChannelLevels(c, level, level);
    KeyOn(uint8_t(c));
    note_step = false;
  } else if (cmd == song::kSeqSetVolume) {
    uint8_t level = VolumeToLevel(v);
    SetChannelLevels(c, level, level);
  } else if (cmd == song::kSeqKeyOff) {
    KeyOff(uint8_t(c));
  }
  if (note_step) {
    unsigned n = v <= 100 ? unsigned(ch.struck_note) + v : unsigned(v) - song::kSeqAbsoluteNoteBase;
    n = std::min(n, unsigned(song::kMaxNote));
    ch.current_note = uint8_t(n);
    SlidePitch(c, NoteWord(n));
  }
  ch.sequence_countdown = int8_t(ch.sequence_speed);
  ch.sequence_position = uint8_t(p + 1);
}

void RunEffect(int c) {
  PlayerChannel& ch = PlayerChannels[c];
  SongSlot& slot = SongSlots[current_slot];
  uint8_t effect = uint8_t(ch.EffectWord & 0xFF);
  uint8_t p = uint8_t(ch.EffectWord >> 8);
  uint8_t x = p >> 4;
  uint8_t y = p & 0x0F;
  switch (effect) {
    case song::kEffectArpeggio: {
      unsigned n = ch.current_note;
      unsigned phase = current_tick % 3;
      if (phase == 1) n += x;
      if (phase == 2) n += y;
      uint16_t word = NoteWord(n);
      WriteFrequency(uint8_t(c), word);
      ch.current_frequency = word;
      break;
    }
    case song::kEffectSlideUp:
      // Held at the 16-bit limits instead of wrapping round to the other end.
      ch.slide_offset = int16_t(std::min(int(ch.slide_offset) + p, 32767));
      SlidePitch(c, NoteWord(ch.current_note));
      break;
    case song::kEffectSlideDown:
      ch.slide_offset = int16_t(std::max(int(ch.slide_offset) - p, -32767));
      SlidePitch(c, NoteWord(ch.current_note));
      break;
    case song::kEffectPortamento:
      if (current_tick == 0) {
        if (p != 0) ch.portamento_speed = p;
        if (ch.struck_note != 0) ch.portamento_target = NoteWord(ch.struck_note);
      }
      PortamentoStep(c);
      break;
    case song::kEffectVibrato:
      if (current_tick == 0 && p != 0) {
        ch.vibrato_speed = x;
        ch.vibrato_depth = y;
      }
      VibratoStep(c);
      break;
    case song::kEffectPortamentoVolumeSlide:
      VolumeSlide(c, p);
      PortamentoStep(c);
      break;
    case song::kEffectVibratoVolumeSlide:
      VolumeSlide(c, p);
      VibratoStep(c);
      break;
    case song::kEffectKeyOff:
      KeyOff(uint8_t(c));
      ch.EffectWord = 0;
      break;
    case song::kEffectVolumeSlide:
      VolumeSlide(c, p);
      break;
    case song::kEffectPositionJump:
      slot.jump_flag = true;
      slot.jump_target = p;
      slot.break_row = 0;
      slot.break_flag = true;
      ch.EffectWord = 0;
      break;
    case song::kEffectSetVolume: {
      uint8_t level = VolumeToLevel(p);
      SetChannelLevels(c, level, level);
      break;
    }
    case song::kEffectPatternBreak: {
      // A row beyond the pattern's 64 (a decimal reading above 63) starts the
      // next pattern at its top.
      unsigned row = x * 10u + y;
      slot.break_flag = true;
      slot.break_row = row < song::kTrackRows ? uint8_t(row) : uint8_t{0};
      ch.EffectWord = 0;
      break;
    }
    case song::kEffectSpeedTempo:
      SetSpeedOrTempo(p);
      ch.EffectWord = 0;
      break;
    default:  // 7, 9, 14
      break;
  }
}

void TickChannel(int c) {
  PlayerChannel& ch = PlayerChannels[c];
  current_slot = ch.owner;
  SongSlot& slot = SongSlots[current_slot];
  current_tick = slot.tick;
  if (current_tick == 0) {
    uint8_t track = PatternTrack(slot, c);
    if (track == 0) return;
    song::TrackRow row = ReadTrackRow(slot, track, slot.row);
    row_effect = row.effect;
    if (row.instrument != 0) {
      ch.instrument = row.instrument;
      auto record = ReadInstrument(slot, row.instrument);
      SetChannelLevels(c, record.modulator_level & 0x3F, record.carrier_level & 0x3F);
    }
    if (row.note != 0) {
      // 97..112 sound as 96 through the table's copies; above lies nothing.
      uint8_t note = std::min<uint8_t>(row.note, song::kMaxNote);
      ch.struck_note = note;
      ch.current_note = note;
      if (row_effect != song::kEffectPortamento) {
        // A note on a channel that never named an instrument is struck with
        // whatever the channel's registers hold.
        if (ch.instrument != 0) LoadInstrument(c, ch.instrument);
        ch.vibrato_position = 0;
        NoteOn(uint8_t(c), NoteTable[note]);
        ch.current_frequency = NoteTable[note];
        ch.slide_offset = 0;
      }
    }
    ch.EffectWord = uint16_t(row.parameter << 8 | row.effect);
  }
  SequenceStep(c);
  if (ch.EffectWord != 0) RunEffect(c);
}

void AdvanceSlot(SongSlot& slot) {
  ++slot.tick;
  if (slot.tick < slot.speed) return;
  slot.tick = 0;
  ++slot.row;
  if (slot.row < song::kTrackRows && !slot.break_flag) return;
  uint8_t length = std::min<uint8_t>(SongByte(slot, song::kSongLengthOffset), song::kOrderListLength);
  slot.order_position = uint8_t(slot.order_position + 1);
  if (slot.order_position >= length) slot.order_position = SongByte(slot, song::kRestartOffset);
  if (slot.jump_flag) slot.order_position = slot.jump_target;
  slot.order_position = NormalOrderPosition(slot.order_position);
  slot.pattern = OrderEntry(slot, slot.order_position);
  slot.row = slot.break_row;
  slot.break_row = 0;
  slot.break_flag = false;
  slot.jump_flag = false;
}

// --- the player functions ---------------------------------------------------
PlayerResult Fail(uint8_t code = 0) { return {false, code}; }

PlayerResult Initialise() {
  FmResetChip();
  ResetPlayerState();
  // Only the first time: a second initialisation would otherwise save our own
  // handler as the one to restore.
  if (!vector_saved) {
    saved_timer_vector = platform::DosGetVector(kTimerVector);
    vector_saved = true;
  }
  return {};
}

PlayerResult BindSong(uint8_t slot_number, SongImage image) {
  if (slot_number >= kPlayerSlots || SongSlots[slot_number].bound) return Fail();
  uint16_t mask = ChannelMask(image);
  for (int c = 0; c < kFmChannels; ++c) {
    if (MaskHas(mask, c) && PlayerChannels[c].active) return Fail();
  }
  for (int c = 0; c < kFmChannels; ++c) {
    if (MaskHas(mask, c)) {
      PlayerChannels[c].active = false;
      PlayerChannels[c].owner = slot_number;
    }
  }
  SongSlot& slot = SongSlots[slot_number];
  slot.stopped = true;
  slot.song = image;
  slot.bound = true;
  stored_initial_tempo = SongWord(image, song::kInitialTempoOffset);
  return {};
}

PlayerResult ReleaseSong(uint8_t slot_number) {
  if (slot_number >= kPlayerSlots || !SongSlots[slot_number].bound) return Fail();
  SongSlot& slot = SongSlots[slot_number];
  SongImage image = slot.song;
  slot.song = {};
  slot.bound = false;
  uint16_t mask = ChannelMask(image);
  for (int c = 0; c < kFmChannels; ++c) {
    if (MaskHas(mask, c) && (!PlayerChannels[c].active || PlayerChannels[c].owner != slot_number)) return Fail();
  }
  for (int c = 0; c < kFmChannels; ++c) {
    if (!MaskHas(mask, c)) continue;
    PlayerChannels[c].active = false;
    PlayerChannels[c].owner = 0;
    FmSilenceChannel(uint8_t(c));
  }
  slot.stopped = true;
  return {};
}

PlayerResult StartSong(uint8_t slot_number) {
  if (slot_number >= kPlayerSlots || !SongSlots[slot_number].bound) return Fail();
  SongSlot& slot = SongSlots[slot_number];
  slot.order_position = 0;
  slot.pattern = OrderEntry(slot, 0);
  slot.row = 0;
  slot.speed = 6;
  slot.break_flag = false;
  slot.tick = 0;
  slot.jump_flag = false;
  slot.stopped = false;
  uint16_t mask = ChannelMask(slot.song);
  for (int c = 0; c < kFmChannels; ++c) {
    if (MaskHas(mask, c)) PlayerChannels[c].active = true;
  }
  return {};
}

void ProgramStandardTimerRate() {
  platform::DisableInterrupts();
  platform::PortOut8(platform::kPortPitControl, kPitChannel0Mode3);
  platform::PortOut8(platform::kPortPitChannel0, 0);  // divisor 0 counts as 65536: 18.2 a second
  platform::PortOut8(platform::kPortPitChannel0, 0);
  platform::EnableInterrupts();
}

PlayerResult StartTimer() {
  timer_locked = false;
  platform::DisableInterrupts();
  SetSpeedOrTempo(uint8_t(stored_initial_tempo & 0xFF));
  platform::DosSetVector(kTimerVector, platform::DosNativeHandler(TimerHandler));
  platform::EnableInterrupts();
  return {};
}

PlayerResult SetMasterVolume(uint8_t volume) {
  if (volume > 64) return Fail(0);
  if (volume == MasterVolume) return {};
  MasterVolume = volume;
  for (int c = 0; c < kFmChannels; ++c) {
    const PlayerChannel& ch = PlayerChannels[c];
    if (ch.active) WriteLevels(uint8_t(c), ch.modulator_level, ch.carrier_level);
  }
  return {};
}

PlayerResult Shutdown() {
  platform::DisableInterrupts();
  FmSilenceAll();
  FmResetChip();
  ResetPlayerState();
  platform::EnableInterrupts();
  if (vector_saved) platform::DosSetVector(kTimerVector, saved_timer_vector);
  ProgramStandardTimerRate();
  return {};
}

}  // namespace

void PlayerTick() {
  for (int c = 0; c < kFmChannels; ++c) {
    if (PlayerChannels[c].active) TickChannel(c);
  }
  for (SongSlot& slot : SongSlots) {
    if (slot.bound && !slot.stopped) AdvanceSlot(slot);
  }
}

void ResetPlayerState() {
  for (int i = 0; i < kPlayerSlots; ++i) {
    SongSlot& slot = SongSlots[i];
    slot.stopped = true;
    slot.speed = 6;
    slot.row = 0;
    slot.break_row = 0;
    slot.break_flag = false;
    slot.jump_flag = false;
    PlayerChannel& ch = PlayerChannels[i];
    uint8_t owner = ch.owner;
    ch = PlayerChannel{};
    ch.owner = owner;
  }
  MasterVolume = 64;
}

uint16_t TimerDivisorForTempo(uint8_t tempo) {
  uint32_t t = tempo <= 50 ? 50u : tempo;
  return uint16_t(kTempoDividend / t);
}

void SetSpeedOrTempo(uint8_t value) {
  if (value == 0) value = 1;
  if (value <= 31) {
    SongSlots[current_slot].speed = value;
    return;
  }
  if (timer_locked) return;
  uint16_t divisor = TimerDivisorForTempo(value);
  platform::DisableInterrupts();
  platform::PortOut8(platform::kPortPitControl, kPitChannel0Mode3);
  platform::PortOut8(platform::kPortPitChannel0, uint8_t(divisor & 0xFF));
  platform::PortOut8(platform::kPortPitChannel0, uint8_t(divisor >> 8));
  platform::EnableInterrupts();
}

void TimerHandler() {
  PlayerTick();
  platform::PortOut8(platform::kPortPicCommand, kEndOfInterrupt);
}

PlayerResult PlayerCall(uint8_t function, uint8_t slot_or_volume, SongImage image) {
  switch (function) {
    case kPlayerDetect: {
      uint8_t code = 0;
      if (!FmDetect(&code)) return Fail(code);
      return {};
    }
    case kPlayerInitialise:
      return Initialise();
    case kPlayerBindSong:
      return BindSong(slot_or_volume, image);
    case kPlayerReleaseSong:
      return ReleaseSong(slot_or_volume);
    case kPlayerStartSong:
      return StartSong(slot_or_volume);
    case kPlayerTickFunction:
      PlayerTick();
      return {};
    case kPlayerStartTimer:
      return StartTimer();
    case kPlayerSetMasterVolume:
      return SetMasterVolume(slot_or_volume);
    case 8:
    case 9:
      return {};
    case kPlayerShutdown:
      return Shutdown();
    default:
      return Fail();
  }
}

void PlayerPowerOn() {
  PlayerChannels.fill(PlayerChannel{});
  SongSlots.fill(SongSlot{});
  current_slot = 0;
  current_tick = 0;
  row_effect = 0;
  timer_locked = true;
  stored_initial_tempo = 0;
  saved_timer_vector = {};
  vector_saved = false;
  FmDriverPowerOn();
}

bool PlayerTimerInstalled() {
  platform::FarAddress now = platform::DosGetVector(kTimerVector);
  platform::FarAddress ours = platform::DosNativeHandler(TimerHandler);
  return now.segment == ours.segment && now.offset == ours.offset;
}

bool PlayerTimerLocked() { return timer_locked; }
uint16_t PlayerStoredTempo() { return stored_initial_tempo; }
