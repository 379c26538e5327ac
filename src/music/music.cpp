// Music control: the song list, SongBuffer, loading a song from the content
// pack and switching playback on and off through the player's functions.
// Called by the intro, the shell, the menu (F4) and the music options window.
#include "music/music.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "music/player.h"
#include "music/song_format.h"
#include "pack/pack.h"
#include "platform/dos.h"
#include "assets/content_pack.h"

// SongTable is made from content/songs/songs.txt at build time.

uint8_t* SongBuffer = nullptr;
bool MusicPlaying = false;
uint8_t CurrentSong = 0;

namespace {

uint16_t fill_position = 0;

SongImage BufferImage() { return {SongBuffer, song::kSongBufferBytes}; }

}  // namespace

void MusicInit() {
  // Allocated once and kept for the whole run; zeroed so that a start before
  // any load plays silence the same way on every run.
  if (SongBuffer == nullptr) {
    static std::unique_ptr<uint8_t[]> buffer;
    buffer = std::make_unique<uint8_t[]>(song::kSongBufferBytes);
    SongBuffer = buffer.get();
  }
  fill_position = 0;
  CurrentSong = 0;
  MusicPlaying = false;
  PlayerPowerOn();
  // Whatever way the program ends (the run-time error exit included), the
  // timer interrupt and its rate go back to the system.
  platform::DosAddExitProc(MusicShutdownForExit);
}

void SongSink(const uint8_t* data, uint16_t count) {
  // A member longer than the buffer is cut at its end; the fill position
  // stays there, so it can never wrap round and write over the song's start.
  size_t room = song::kSongBufferBytes - fill_position;
  size_t n = std::min<size_t>(count, room);
  if (n > 0) std::memcpy(SongBuffer + fill_position, data, n);
  fill_position = uint16_t(fill_position + n);
}

bool MusicLoadSong(uint8_t number) {
  if (number < 1 || number > kSongCount || SongBuffer == nullptr) return false;
  fill_position = 0;
  CurrentSong = number;  // even when the member turns out to be missing
  PackBlockSink = SongSink;
  PackOpen(kContentPackName);
  std::string found;
  bool ok = PackFind(SongTable[number].file.view(), found);
  if (ok) ok = PackExtract(found);
  PackClose();
  return ok;
}

void MusicLoadImage(std::span<const uint8_t> image) {
  if (SongBuffer == nullptr) return;
  fill_position = 0;
  while (!image.empty()) {
    size_t n = std::min<size_t>(image.size(), 4096);
    SongSink(image.data(), uint16_t(n));
    image = image.subspan(n);
  }
}

void MusicSetPlaying(bool on) {
  if (on) {
    if (SongBuffer == nullptr) return;  // MusicInit not run: nothing to play
    PlayerCall(kPlayerInitialise);
    // Freeing slot 0 first makes the bind read the initial tempo of the song
    // now in the buffer; otherwise the bind would be refused and every song
    // would keep the tempo of the first one ever started. (After the
    // initialisation every channel is inactive, so the release frees the
    // slot and reports the channels as not its own; that is expected.)
    PlayerCall(kPlayerReleaseSong, 0);
    PlayerCall(kPlayerBindSong, 0, BufferImage());
    PlayerCall(kPlayerStartSong, 0);
    PlayerCall(kPlayerStartTimer);
  } else {
    PlayerCall(kPlayerShutdown);
  }
  MusicPlaying = on;
}

void MusicShutdownForExit() {
  if (MusicPlaying || PlayerTimerInstalled()) MusicSetPlaying(false);
}
