// Renders a song the way the magazine plays it: MusicInit, a load into
// SongBuffer, MusicSetPlaying(true), the machine's clock running while the
// timer interrupt ticks the player, MusicSetPlaying(false).
#include "music/song_render.h"

#include <algorithm>
#include <cstring>

#include "music/music.h"
#include "music/song_format.h"
#include "platform/machine.h"

namespace song {

SongRenderOutput SongRender(std::span<const uint8_t> image, int64_t sample_count) {
  SongRenderOutput out;
  if (sample_count < 0) sample_count = 0;
  platform::MachineReset();

  // Every write the card takes, with the sample it lands before (the card
  // renders up to the present before it applies a write).
  bool logging = true;
  fmlog::Recorder recorder([&](const fmlog::ChipWrite& w) {
    if (logging && w.sample < sample_count) out.writes.push_back(w);
  });
  // Whatever way this ends (a ProgramExit included), the audio tap goes, as
  // the recorder's does: both refer to this frame.
  struct Restore {
    ~Restore() { platform::AudioSetTap(nullptr); }
  } restore;

  out.samples.reserve(size_t(sample_count));
  platform::AudioSetEnabled(true);
  platform::AudioSetTap([&](std::span<const int16_t> block) {
    for (int16_t s : block) {
      if (int64_t(out.samples.size()) >= sample_count) break;
      out.samples.push_back(s);
    }
  });

  MusicInit();
  // A fresh machine: nothing of an earlier song is left behind the image.
  std::memset(SongBuffer, 0, kSongBufferBytes);
  MusicLoadImage(image);
  MusicSetPlaying(true);

  // The first moment at which every sample before `sample_count` is due.
  platform::TimeNs end_ns = platform::MulDiv(sample_count, platform::kNsPerSecond, platform::kAudioRateHz);
  while (platform::AudioSampleAt(end_ns) < sample_count) ++end_ns;
  if (platform::Now() < end_ns) platform::SleepUntil(end_ns);
  platform::AudioRenderUpTo(std::max(end_ns, platform::Now()));

  logging = false;
  MusicSetPlaying(false);
  out.samples.resize(size_t(sample_count), 0);
  return out;
}

}  // namespace song
