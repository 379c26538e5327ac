// The web edition's sound module: the window's AudioStream compiled on its own
// to a small WebAssembly module that the page's audio worklet runs (see
// page/audio.js). The worklet both pushes the machine's samples as they arrive
// and pulls what the audio context takes, on the context's clock, so the
// context's pace sets the pace as a sound card's does in the window.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frontend/common/audio_stream.h"

namespace {

// The samples going in or out: the worklet copies them here and back.
constexpr size_t kExchangeSamples = 1 << 16;

std::unique_ptr<frontend::AudioStream> stream;
std::vector<int16_t> exchange(kExchangeSamples);

// The stream's state since the worklet last asked, gathered at every pull.
frontend::AudioStream::Stats gathered{};
bool gathered_level = false;

void Gather(const frontend::AudioStream::Stats& s) {
  // No level noted in that stretch leaves both extremes at zero.
  if (s.level_min_ms != 0 || s.level_max_ms != 0) {
    gathered.level_min_ms = gathered_level ? std::min(gathered.level_min_ms, s.level_min_ms) : s.level_min_ms;
    gathered.level_max_ms = gathered_level ? std::max(gathered.level_max_ms, s.level_max_ms) : s.level_max_ms;
    gathered_level = true;
  }
  gathered.ratio_min = std::min(gathered.ratio_min, s.ratio_min);
  gathered.ratio_max = std::max(gathered.ratio_max, s.ratio_max);
  gathered.underruns += s.underruns;
  gathered.skips += s.skips;
}

void StartGathering() {
  gathered = frontend::AudioStream::Stats{};
  gathered.ratio_min = gathered.ratio_max = stream->Ratio();
  gathered_level = false;
}

// What the worklet reads after SoundTakeStats, in this order.
struct StatsOut {
  double level_min_ms, level_max_ms, ratio_min, ratio_max, underruns, skips, target_ms;
};
StatsOut stats_out{};

}  // namespace

#define SOUND_EXPORT(name) extern "C" __attribute__((export_name(name), used))

// Starts a stream from the machine's rate to the context's; returns where the
// samples go in and come out.
SOUND_EXPORT("sound_open") int16_t* SoundOpen(int in_rate_hz, int out_rate_hz, int device_chunk, double margin_ms) {
  stream = std::make_unique<frontend::AudioStream>(in_rate_hz, out_rate_hz, device_chunk, margin_ms);
  StartGathering();
  return exchange.data();
}

SOUND_EXPORT("sound_exchange_samples") int SoundExchangeSamples() { return int(kExchangeSamples); }

// The machine's `count` samples, put in the exchange, go into the queue.
SOUND_EXPORT("sound_push") void SoundPush(int count, double now_s) {
  stream->Push(std::span<const int16_t>(exchange.data(), size_t(count)), now_s);
}

// The page's sound was muted: the pause until the next push is no lateness.
SOUND_EXPORT("sound_pause_on_purpose") void SoundPauseOnPurpose() { stream->PauseOnPurpose(); }

// The exchange's first `count` samples become what the context plays next.
SOUND_EXPORT("sound_pull") void SoundPull(int count, double now_s) {
  stream->Pull(std::span<int16_t>(exchange.data(), size_t(count)), now_s);
  Gather(stream->TakeStats());
}

// The stream's state since the last call; returns where it was written.
SOUND_EXPORT("sound_take_stats") const StatsOut* SoundTakeStats() {
  const frontend::AudioStream::Stats& s = gathered;
  stats_out = {s.level_min_ms, s.level_max_ms, s.ratio_min, s.ratio_max,
               double(s.underruns), double(s.skips), stream->TargetMs()};
  StartGathering();
  return &stats_out;
}
