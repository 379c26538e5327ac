// Renders a song the way the magazine plays it: MusicInit, a load into
// SongBuffer, MusicSetPlaying(true), the machine's clock running while the
// timer interrupt ticks the player, MusicSetPlaying(false).
#include "music/song_render.h"

#include <algorithm>
#include <cstring>

#include "music/music.h"
#include "music/song_format.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace song {
namespace {


}  // namespace

SongRenderOutput SongRender(std::span<const uint8_t> image, int64_t sample_count) {
  SongRenderOutput out;
  if (sample_count < 0) sample_count = 0;
  platform::MachineReset();

  // An observer in front of the FM card: remembers the register number
  // written to 388h and logs each data byte written to 389h with the sample
  // it lands before (the card renders up to the present before it applies a
  // write).
  auto card_read = platform::PortReadHandler(platform::kPortFmAddress);
  auto card_write = platform::PortWriteHandler(platform::kPortFmAddress);
  auto data_read = platform::PortReadHandler(platform::kPortFmData);
  auto data_write = platform::PortWriteHandler(platform::kPortFmData);
  uint8_t address = 0;
  bool logging = true;
  platform::PortRegister(platform::kPortFmAddress, card_read, [&](uint16_t port, uint8_t value) {
    address = value;
    if (card_write) card_write(port, value);
  });
  platform::PortRegister(platform::kPortFmData, data_read, [&](uint16_t port, uint8_t value) {
    int64_t sample = platform::AudioSampleAt(platform::Now());
    if (logging && sample < sample_count) out.writes.push_back({sample, address, value});
    if (data_write) data_write(port, value);
  });

  // Whatever way this ends (a ProgramExit included), the card gets its own
  // handlers back and the tap goes: both refer to this frame.
  struct Restore {
    platform::PortRead card_read, data_read;
    platform::PortWrite card_write, data_write;
    ~Restore() {
      platform::AudioSetTap(nullptr);
      platform::PortRegister(platform::kPortFmAddress, card_read, card_write);
      platform::PortRegister(platform::kPortFmData, data_read, data_write);
    }
  } restore{card_read, data_read, card_write, data_write};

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
