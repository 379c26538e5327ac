// The song image: the byte layout of a ".SAT" song as the player reads it in
// place from SongBuffer, and the 15-byte instrument record. Shared by the
// player (src/music/player.cpp) and the song text compiler (song_text.cpp).
//
// All offsets count from the first byte of the member; the two 16-bit fields
// (initial tempo, channel mask) are little-endian. A member may end after its
// last track; nothing beyond the bytes actually present is ever read.
//
// Playing an image on the virtual clock (what `vlm song render` does):
//   platform::MachineReset();            // PIT, PIC, FM card installed
//   MusicInit();                         // SongBuffer
//   MusicLoadImage(bytes);               // copies into SongBuffer, like a load
//   MusicSetPlaying(true);               // init, bind slot 0, start, timer
//   platform::SleepUntil(platform::Now() + seconds * 1e9);  // ticks run here
//   MusicSetPlaying(false);              // silence, timer handed back
// (see music.h). The ticks then run from the timer interrupt exactly as in
// the magazine, at the rate the song's tempo sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace song {

// --- the image ------------------------------------------------------------
constexpr size_t kHeaderOffset = 0;        // 5 bytes, not read by the player
constexpr size_t kHeaderBytes = 5;
constexpr size_t kInstrumentsOffset = 5;   // 31 records of 15 bytes
constexpr int kInstrumentCount = 31;       // numbered 1..31
constexpr size_t kInstrumentBytes = 15;
constexpr size_t kUnusedOffset = 470;      // 496 bytes, not read by the player
constexpr size_t kUnusedBytes = 496;
constexpr size_t kOrderListOffset = 966;   // one pattern number per position
constexpr int kOrderListLength = 130;
constexpr size_t kSongLengthOffset = 1096;     // positions played
constexpr size_t kRestartOffset = 1097;        // position after the last one
constexpr size_t kInitialTempoOffset = 1098;   // 16-bit word; low byte used
constexpr size_t kSequenceNotesOffset = 1100;  // 256 note values
constexpr size_t kSequenceCommandsOffset = 1356;  // 256 commands
constexpr int kSequenceSteps = 256;
constexpr size_t kPatternTableOffset = 1612;   // 64 patterns x 9 track numbers
constexpr int kPatternCount = 64;              // patterns 0..63
constexpr int kChannelCount = 9;  // a song has a track for each of the chip's channels
constexpr size_t kChannelMaskOffset = 2188;    // 16-bit word, see below
constexpr size_t kTracksOffset = 2190;         // track t at 2190 + 192 (t - 1)
constexpr int kTrackRows = 64;
constexpr size_t kTrackRowBytes = 3;
constexpr size_t kTrackBytes = kTrackRows * kTrackRowBytes;  // 192

// The player's buffer: 32767 bytes, so tracks 1 to 159 fit.
constexpr size_t kSongBufferBytes = 32767;
constexpr int kMaxTracksInBuffer = int((kSongBufferBytes - kTracksOffset) / kTrackBytes);  // 159

constexpr size_t InstrumentOffset(int k) { return kInstrumentsOffset + kInstrumentBytes * size_t(k - 1); }
constexpr size_t PatternEntryOffset(int pattern, int channel) {
  return kPatternTableOffset + size_t(kChannelCount * pattern + channel);
}
constexpr size_t TrackOffset(int track) { return kTracksOffset + kTrackBytes * size_t(track - 1); }
constexpr size_t TrackRowOffset(int track, int row) { return TrackOffset(track) + kTrackRowBytes * size_t(row); }
// Minimum image size holding tracks 1..track_count.
constexpr size_t ImageBytes(int track_count) { return kTracksOffset + kTrackBytes * size_t(track_count); }

// Channel mask word: bit 15 is channel 0, bit 14 channel 1, ... bit 7 channel 8.
constexpr uint16_t ChannelMaskBit(int channel) { return uint16_t(0x8000u >> channel); }

// --- the instrument record (15 bytes) ----------------------------------------
// Register names are the chip's; op is the channel's modulator offset, op+3
// its carrier.
struct InstrumentRecord {
  uint8_t feedback_connection = 0;  // 0: C0h+ch, feedback bits 1-3, connection bit 0
  uint8_t modulator_character = 0;  // 1: 20h+op tremolo, vibrato, sustain, KSR, multiplier
  uint8_t carrier_character = 0;    // 2: 23h+op
  uint8_t modulator_attack_decay = 0;  // 3: 60h+op
  uint8_t carrier_attack_decay = 0;    // 4: 63h+op
  uint8_t modulator_sustain_release = 0;  // 5: 80h+op
  uint8_t carrier_sustain_release = 0;    // 6: 83h+op
  uint8_t modulator_waveform = 0;  // 7: E0h+op
  uint8_t carrier_waveform = 0;    // 8: E3h+op
  uint8_t modulator_level = 0;  // 9: bits 6-7 key-scale level, bits 0-5 level (0 loudest)
  uint8_t carrier_level = 0;    // 10: same for the carrier
  uint8_t sequence_start = 0;   // 11: position in the sequence tables, 0 = no sequence
  uint8_t sequence_speed = 0;   // 12: ticks per step, 0 counts as 1
  uint8_t unused13 = 0;         // 13: not read
  uint8_t unused14 = 0;         // 14: not read

  std::array<uint8_t, kInstrumentBytes> Bytes() const {
    return {feedback_connection, modulator_character, carrier_character, modulator_attack_decay,
            carrier_attack_decay, modulator_sustain_release, carrier_sustain_release, modulator_waveform,
            carrier_waveform, modulator_level, carrier_level, sequence_start, sequence_speed, unused13,
            unused14};
  }
  static InstrumentRecord FromBytes(const uint8_t* b) {
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14]};
  }
};
static_assert(sizeof(InstrumentRecord) == kInstrumentBytes);

// --- track rows (3 bytes, read as 24 bits from the top of byte 0) ----------
// b0 bits 7-1 note (0 none, 1..96), b0 bit 0 + b1 bits 7-4 instrument (5 bits,
// 0 none), b1 bits 3-0 effect, b2 parameter.
struct TrackRow {
  uint8_t note = 0;
  uint8_t instrument = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};
constexpr TrackRow DecodeTrackRow(uint8_t b0, uint8_t b1, uint8_t b2) {
  return {uint8_t(b0 >> 1), uint8_t(((b0 & 1) << 4) | (b1 >> 4)), uint8_t(b1 & 0x0F), b2};
}
constexpr std::array<uint8_t, 3> EncodeTrackRow(const TrackRow& r) {
  return {uint8_t(((r.note & 0x7F) << 1) | ((r.instrument >> 4) & 1)),
          uint8_t(((r.instrument & 0x0F) << 4) | (r.effect & 0x0F)), r.parameter};
}

// Effects of a track row.
enum Effect : uint8_t {
  kEffectArpeggio = 0,
  kEffectSlideUp = 1,
  kEffectSlideDown = 2,
  kEffectPortamento = 3,
  kEffectVibrato = 4,
  kEffectPortamentoVolumeSlide = 5,
  kEffectVibratoVolumeSlide = 6,
  kEffectNone7 = 7,
  kEffectKeyOff = 8,
  kEffectNone9 = 9,
  kEffectVolumeSlide = 10,
  kEffectPositionJump = 11,
  kEffectSetVolume = 12,
  kEffectPatternBreak = 13,
  kEffectNone14 = 14,
  kEffectSpeedTempo = 15,
};

// Sequence commands (SequenceCommands): 0 note step; 1..44 waveforms (tens
// digit - 1 to the carrier, units digit - 1 to the modulator, digit 0 leaves
// it) then the note step; 45..250 note step; these four are special:
constexpr uint8_t kSeqSetVolumeKeyOn = 251;  // volume := note value, key on again, no note step
constexpr uint8_t kSeqSetVolume = 252;       // volume := note value, then the note step
constexpr uint8_t kSeqKeyOff = 253;          // key off, then the note step
constexpr uint8_t kSeqJump = 254;            // continue at the position in the note value
constexpr uint8_t kSeqEnd = 255;             // the sequence stops
// Note values: 0..100 add to the row's note, 101..255 mean note v - 99; above 96 is 96.
constexpr uint8_t kSeqAbsoluteNoteBase = 99;

constexpr int kMaxNote = 96;

}  // namespace song
