// The resampler and the queue-level controller between the machine's sound
// and a device's clock; see audio_stream.h. The SDL window uses it.
#include "frontend/common/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace frontend {
namespace {

// Kaiser window shape: about 80 dB of stop-band rejection.
constexpr double kKaiserBeta = 8.0;
// Half the transition band of a 32-tap Kaiser filter at that beta, in cycles
// per input sample: the cut-off sits this far below the output's Nyquist
// frequency so that nothing above it folds back.
constexpr double kHalfTransition = 0.08;

// The controller: an integral part finds the device's drift; a
// proportional part on the smoothed level keeps the queue near its target.
// The loop is critically damped. For its first seconds it is quick (a time
// constant of 2 s: a device 3% off its rate pulls the level at most 22 ms
// away from the target); then slow (7 s), so that the machine's late frames
// and a device's hiccups move the pitch by no more than a fraction of a
// percent, and a real device's drift by a few hundredths of one.
struct LoopGains {
  double proportional_per_s, integral_per_s2;
  double max_proportional;  // the most the proportional part alone moves the pitch
};
constexpr LoopGains kFinding{1.0, 0.25, AudioStream::kMaxCorrection};
constexpr LoopGains kHolding{0.3, 0.0225, 0.015};
constexpr double kFindingS = 10;
// Smoothing of the level the machine's side sees once a frame.
constexpr double kLevelSmoothingS = 0.5;
// A pull this much later than the device's pace means it was away (a
// suspended machine, a stopped process): whatever it played last was cut
// off there.
constexpr double kAwayS = 0.1;
// The queue holds this much at most; beyond it the oldest samples go (a
// device stopped for this long is met by a skip anyway).
constexpr double kRingS = 2.0;
// After the queue ran dry, the margin grows by this many times the delay
// beyond it, and by this much more.
constexpr double kMarginGrowth = 1.5;
constexpr double kMarginRoomMs = 20;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// Raised-cosine gain for sample `k` of a fade of `length` going up.
float FadeGain(int k, int length) {
  return float(0.5 - 0.5 * std::cos(std::numbers::pi * (double(k) + 0.5) / double(length)));
}

}  // namespace

Resampler::Resampler(double in_rate_hz, double out_rate_hz)
    : step_(in_rate_hz / out_rate_hz), table_(size_t(kPhases + 1) * kTaps) {
  // Cut-off in cycles per input sample, under the lower of the two Nyquist
  // frequencies.
  const double cutoff = 0.5 * std::min(1.0, out_rate_hz / in_rate_hz) - kHalfTransition;
  const double half = kTaps / 2;
  const double i0_beta = BesselI0(kKaiserBeta);
  for (int p = 0; p <= kPhases; ++p) {
    const double frac = double(p) / kPhases;
    float* row = &table_[size_t(p) * kTaps];
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
      const double x = double(k - (kTaps / 2 - 1)) - frac;  // distance from the output point
      const double arg = 2 * cutoff * x;
      const double sinc = arg == 0 ? 1 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
      const double r = x / half;
      const double window = r * r < 1 ? BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / i0_beta : 0;
      row[k] = float(sinc * window);
      sum += row[k];
    }
    for (int k = 0; k < kTaps; ++k) row[k] = float(row[k] / sum);  // unit gain at DC in every phase
  }
  // The window reaches back kTaps/2 - 1 samples: start on silence.
  history_.assign(kTaps / 2 - 1, 0.0f);
  position_ = kTaps / 2 - 1;
}

void Resampler::Process(std::span<const int16_t> in, double stretch, std::vector<int16_t>& out) {
  for (int16_t s : in) history_.push_back(float(s));
  const double step = step_ / stretch;
  constexpr int kBack = kTaps / 2 - 1;
  for (;;) {
    const double whole = std::floor(position_);
    const size_t first = size_t(whole) - kBack;
    if (first + kTaps > history_.size()) break;
    const double phase = (position_ - whole) * kPhases;
    const int p = std::min(int(phase), kPhases - 1);
    const float a = float(phase - p);
    const float* lo = &table_[size_t(p) * kTaps];
    const float* hi = lo + kTaps;
    const float* x = &history_[first];
    float acc = 0;
    for (int k = 0; k < kTaps; ++k) acc += x[k] * (lo[k] + a * (hi[k] - lo[k]));
    out.push_back(int16_t(std::clamp(std::lround(acc), -32768L, 32767L)));
    position_ += step;
  }
  // Keep only what the window still needs.
  const size_t keep_from = size_t(std::floor(position_)) - kBack;
  if (keep_from > 0) {
    const size_t drop = std::min(keep_from, history_.size());
    history_.erase(history_.begin(), history_.begin() + std::ptrdiff_t(drop));
    position_ -= double(drop);
  }
}

AudioStream::AudioStream(int in_rate_hz, int out_rate_hz, int device_chunk, double margin_ms)
    : in_rate_hz_(in_rate_hz),
      out_rate_hz_(out_rate_hz),
      base_margin_samples_(margin_ms * out_rate_hz / 1000.0),
      fade_samples_(std::max(1, int(kFadeMs * out_rate_hz / 1000.0))),
      resampler_(in_rate_hz, out_rate_hz),
      margin_samples_(base_margin_samples_),
      ring_(size_t(kRingS * out_rate_hz)),
      chunk_(device_chunk) {}

void AudioStream::AdaptMarginLocked(double now_s, double dt_s) {
  if (dry_s_ >= 0) {
    // The machine is back after the queue ran dry: it came this much later
    // than the margin allowed for. The margin grows to cover such a delay
    // with room to spare, unless the program had really stalled.
    const double late = (now_s - dry_s_) * out_rate_hz_;
    dry_s_ = -1;
    if (!paused_on_purpose_ && late <= kLongestDelayMs * out_rate_hz_ / 1000.0) {
      margin_samples_ = std::min(std::max(margin_samples_, base_margin_samples_) + kMarginGrowth * late +
                                     kMarginRoomMs * out_rate_hz_ / 1000.0,
                                 std::max(base_margin_samples_, kLargestMarginMs * out_rate_hz_ / 1000.0));
    }
  } else if (playing_) {
    margin_samples_ = base_margin_samples_ + (margin_samples_ - base_margin_samples_) * std::exp(-dt_s / kMarginReturnS);
  }
}

double AudioStream::LevelSamplesLocked(double now_s) const {
  // What the device took last is still being played out of its own buffer.
  double in_device = 0;
  if (last_pull_s_ >= 0) in_device = std::max(0.0, last_pull_ - (now_s - last_pull_s_) * out_rate_hz_);
  return double(count_) + in_device;
}

void AudioStream::NoteLevelLocked(double level) {
  const double ms = level * 1000.0 / out_rate_hz_;
  if (!stats_level_seen_) {
    stats_.level_min_ms = stats_.level_max_ms = ms;
    stats_level_seen_ = true;
  }
  stats_.level_min_ms = std::min(stats_.level_min_ms, ms);
  stats_.level_max_ms = std::max(stats_.level_max_ms, ms);
}

bool AudioStream::AwayLocked(double now_s) const {
  return last_pull_s_ >= 0 && now_s - last_pull_s_ > std::max(kAwayS, 3.0 * last_pull_ / out_rate_hz_);
}

double AudioStream::TargetSamplesLocked() const {
  // Measured just after a frame: a frame above the lowest point, which is
  // the margin above what the device takes at once.
  return double(chunk_) + margin_samples_ + double(last_frame_);
}

double AudioStream::TargetMs() const {
  std::lock_guard lock(mutex_);
  return TargetSamplesLocked() * 1000.0 / out_rate_hz_;
}

void AudioStream::Push(std::span<const int16_t> in, double now_s) {
  if (in.empty()) return;
  resampled_.clear();
  resampler_.Process(in, ratio_, resampled_);

  double level = 0, target = 0;
  bool playing = false, resync = false;
  {
    std::lock_guard lock(mutex_);
    if (playing_) NoteLevelLocked(LevelSamplesLocked(now_s));  // the lowest point, just before a frame
    const size_t capacity = ring_.size();
    for (int16_t s : resampled_) {
      if (count_ == capacity) {  // the device has stopped: the oldest go
        head_ = (head_ + 1) % capacity;
        --count_;
      }
      ring_[(head_ + count_) % capacity] = s;
      ++count_;
    }
    last_push_s_ = now_s;
    last_frame_ = resampled_.size();
    AdaptMarginLocked(now_s, double(in.size()) / in_rate_hz_);
    paused_on_purpose_ = false;
    // Measured with the frame in, the level is what it would be if the
    // machine's sound came continuously, whatever the frames' phase.
    level = LevelSamplesLocked(now_s);
    target = TargetSamplesLocked();
    // While the device is away the level says nothing about its pace.
    playing = playing_ && !AwayLocked(now_s);
    resync = resync_;
    resync_ = false;
    if (playing) {
      NoteLevelLocked(level);
      stats_.ratio_min = std::min(stats_.ratio_min, ratio_);
      stats_.ratio_max = std::max(stats_.ratio_max, ratio_);
    }
  }

  // The ratio for the next frame.
  const double dt_s = double(in.size()) / in_rate_hz_;
  if (playing) {
    if (resync || !smooth_valid_) {
      level_smooth_ = level;
      smooth_valid_ = true;
    } else {
      level_smooth_ += (level - level_smooth_) * std::min(1.0, dt_s / kLevelSmoothingS);
    }
    const LoopGains& gains = played_s_ < kFindingS ? kFinding : kHolding;
    played_s_ += dt_s;
    const double error_s = (level_smooth_ - target) / out_rate_hz_;
    const double proportional =
        std::clamp(-gains.proportional_per_s * error_s, -gains.max_proportional, gains.max_proportional);
    const double next_drift =
        std::clamp(drift_ - gains.integral_per_s2 * error_s * dt_s, -kMaxCorrection, kMaxCorrection);
    // Hold the slow part while the whole correction is at its limit, so it
    // does not wind up beyond what the device needs.
    if (std::abs(next_drift + proportional) < kMaxCorrection || std::abs(next_drift) < std::abs(drift_))
      drift_ = next_drift;
    ratio_ = std::clamp(1 + drift_ + proportional, 1 - kMaxCorrection, 1 + kMaxCorrection);
  } else {
    smooth_valid_ = false;
    ratio_ = 1 + drift_;
  }
}

void AudioStream::Pull(std::span<int16_t> out, double now_s) {
  std::lock_guard lock(mutex_);
  const size_t n = out.size();
  const size_t capacity = ring_.size();
  const bool was_away = AwayLocked(now_s);
  chunk_ = std::max(chunk_, int(n));
  last_pull_ = int(n);
  last_pull_s_ = now_s;
  const size_t target = size_t(TargetSamplesLocked());

  size_t written = 0;
  auto take = [&](float gain) {
    out[written++] = int16_t(std::lround(ring_[head_] * gain));
    head_ = (head_ + 1) % capacity;
    --count_;
  };

  if (!playing_) {
    // Refilling: start again only with the whole target in hand.
    if (count_ < target) {
      std::fill(out.begin(), out.end(), int16_t(0));
      return;
    }
    // Start on the target exactly, counting what the machine has made since
    // its last frame, so the controller starts calm; the surplus was never
    // heard.
    const double since_push =
        last_push_s_ >= 0 ? std::clamp((now_s - last_push_s_) * out_rate_hz_, 0.0, margin_samples_) : 0;
    const size_t keep = target - size_t(since_push);
    if (count_ > keep) {
      head_ = (head_ + count_ - keep) % capacity;
      count_ = keep;
    }
    playing_ = true;
    fade_in_left_ = fade_samples_;
    resync_ = true;
  } else if (fade_out_left_ == 0 && ((was_away && count_ > target + size_t(fade_samples_)) ||
                                     double(count_) > double(target) + kSkipExcessMs * out_rate_hz_ / 1000.0)) {
    // The device stood still while the machine went on: leave the backlog
    // behind and fade in on the present. Still playing, it first fades out
    // what it had; back from away, its sound was cut off already.
    if (was_away) {
      SkipBacklogLocked();
    } else {
      fade_out_length_ = fade_out_left_ = fade_samples_;
      skipping_ = true;
    }
  }

  while (written < n) {
    const size_t want = n - written;
    // Too little left for this pull and a whole fade after it: the fade-out
    // starts now, over what is there, so that it is never cut short by where
    // the device's buffers happen to fall.
    if (fade_out_left_ == 0 && count_ < want + size_t(fade_samples_)) {
      fade_out_length_ = fade_out_left_ = int(std::min(count_, size_t(fade_samples_)));
    }
    const bool fading_out = fade_out_length_ > 0;
    const size_t play = fading_out ? std::min(want, size_t(fade_out_left_)) : want;
    for (size_t i = 0; i < play; ++i) {
      float gain = 1;
      if (fade_in_left_ > 0) {
        gain = FadeGain(fade_samples_ - fade_in_left_, fade_samples_);
        --fade_in_left_;
      }
      if (fading_out) gain *= FadeGain(--fade_out_left_, fade_out_length_);
      take(gain);
    }
    if (!fading_out || fade_out_left_ > 0) break;
    fade_out_length_ = 0;
    if (skipping_) {
      // Faded out: go on from the present, fading in.
      SkipBacklogLocked();
      continue;
    }
    // Dry: silence until the queue holds the whole target again.
    std::fill(out.begin() + std::ptrdiff_t(written), out.end(), int16_t(0));
    dry_s_ = now_s;
    playing_ = false;
    fade_in_left_ = 0;
    resync_ = true;
    ++stats_.underruns;
    break;
  }
}

void AudioStream::SkipBacklogLocked() {
  const size_t target = size_t(TargetSamplesLocked());
  if (count_ > target) {
    head_ = (head_ + count_ - target) % ring_.size();
    count_ = target;
  }
  skipping_ = false;
  fade_in_left_ = fade_samples_;
  resync_ = true;
  ++stats_.skips;
}

void AudioStream::PauseOnPurpose() {
  std::lock_guard lock(mutex_);
  paused_on_purpose_ = true;
}

AudioStream::Stats AudioStream::TakeStats() {
  std::lock_guard lock(mutex_);
  Stats s = stats_;
  stats_ = Stats{};
  stats_.ratio_min = stats_.ratio_max = ratio_;
  stats_level_seen_ = false;
  return s;
}

AudioLog::AudioLog(const char* path) {
  if (!path || !*path) return;
  file_ = std::fopen(path, "w");
  if (file_) std::fputs("# t_s level_min_ms level_max_ms ratio_min ratio_max underruns skips target_ms\n", file_);
}

AudioLog::~AudioLog() {
  if (file_) std::fclose(file_);
}

void AudioLog::Note(AudioStream& stream, double now_s) {
  if (!file_) return;
  if (start_s_ < 0) {
    start_s_ = now_s;
    next_s_ = now_s + 1;
    stream.TakeStats();
    return;
  }
  if (now_s < next_s_) return;
  next_s_ += 1;
  const AudioStream::Stats s = stream.TakeStats();
  underruns_ += s.underruns;
  skips_ += s.skips;
  std::fprintf(file_, "%.2f %.2f %.2f %.5f %.5f %lld %lld %.2f\n", now_s - start_s_, s.level_min_ms, s.level_max_ms,
               s.ratio_min, s.ratio_max, static_cast<long long>(underruns_), static_cast<long long>(skips_),
               stream.TargetMs());
  std::fflush(file_);
}

}  // namespace frontend
