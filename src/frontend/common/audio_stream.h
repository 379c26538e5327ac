// Carries the machine's sound to a sound device that plays at its own pace.
// The real-time front ends push the samples of each frame in; the device's
// thread pulls what it needs. The device's consumption sets the pace: the
// samples are resampled with a ratio that follows the queue level slowly, so
// the queue stays near its target without silence put in or samples dropped.
// Plain C++ (no SDL), so the web edition can use it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <vector>

namespace frontend {

// Band-limited resampling of a mono stream by a ratio that may change from
// call to call: a Kaiser-windowed sinc, read from a table of phases.
class Resampler {
 public:
  // `in_rate_hz` to `out_rate_hz` at stretch 1.
  Resampler(double in_rate_hz, double out_rate_hz);
  // Appends to `out` the output for `in`, stretched by `stretch` (above 1:
  // more output per input, for a device that plays faster than its rate).
  void Process(std::span<const int16_t> in, double stretch, std::vector<int16_t>& out);

  static constexpr int kTaps = 32;
  static constexpr int kPhases = 256;

 private:
  double step_;                  // input samples per output sample at stretch 1
  std::vector<float> table_;     // (kPhases + 1) rows of kTaps coefficients
  std::vector<float> history_;   // input not yet passed by the filter's window
  double position_ = 0;          // next output's place in history_, in input samples
};

class AudioStream {
 public:
  // `device_chunk` is the number of samples the device is expected to take
  // at a time (larger pulls raise it); `margin_ms` is kept queued beyond one
  // such chunk for the moments the machine gets the CPU late. When the
  // machine once comes later than that, the margin grows to cover such a
  // delay, and shrinks back over the following minutes.
  AudioStream(int in_rate_hz, int out_rate_hz, int device_chunk, double margin_ms);

  // The machine's side: resamples `in` and queues it. `now_s` is a steady
  // clock in seconds, the same one Pull sees.
  void Push(std::span<const int16_t> in, double now_s);
  // The device's side (its own thread): fills `out` completely (silence while the queue
  // refills after running dry).
  void Pull(std::span<int16_t> out, double now_s);
  // The machine's sound stops on purpose for a while (muted, fast forward):
  // the queue plays out and fades as it would, but the pause until the next
  // Push is not taken for a late machine to make room for.
  void PauseOnPurpose();

  struct Stats {
    double level_min_ms = 0, level_max_ms = 0;  // queued ahead of the speaker, while playing
    double ratio_min = 1, ratio_max = 1;        // the stretch applied
    int64_t underruns = 0;                      // the queue ran dry: faded out, refilled, faded in
    int64_t skips = 0;                          // the device stalled: faded past the backlog
  };
  // What happened since the last call (the extremes start again).
  Stats TakeStats();
  // The level the controller keeps, measured just after a frame came in.
  double TargetMs() const;
  double Ratio() const { return ratio_; }

  // The fade at a stall, either way.
  static constexpr double kFadeMs = 8;
  // Corrections never go further than this from the nominal rate.
  static constexpr double kMaxCorrection = 0.06;
  // A backlog this far above the target means the device stopped for a while.
  static constexpr double kSkipExcessMs = 250;
  // The margin grows to at most this after the machine came late; a machine
  // later than a second has really stalled, and the margin stays.
  static constexpr double kLargestMarginMs = 400;
  static constexpr double kLongestDelayMs = 1000;
  // Time constant of the margin's return to the one asked for.
  static constexpr double kMarginReturnS = 600;

 private:
  double LevelSamplesLocked(double now_s) const;
  double TargetSamplesLocked() const;
  bool AwayLocked(double now_s) const;
  void AdaptMarginLocked(double now_s, double dt_s);
  void NoteLevelLocked(double level);
  // Leaves the queue's surplus over the target behind and fades in on the rest.
  void SkipBacklogLocked();

  const int in_rate_hz_, out_rate_hz_;
  const double base_margin_samples_;
  const int fade_samples_;
  Resampler resampler_;
  std::vector<int16_t> resampled_;  // the machine's side only

  // The controller, on the machine's side.
  double ratio_ = 1;
  double drift_ = 0;         // the slow part: how far the device runs from its rate
  double level_smooth_ = 0;  // samples
  double played_s_ = 0;      // machine time the controller has run for
  bool smooth_valid_ = false;

  mutable std::mutex mutex_;  // guards everything below
  double margin_samples_;     // kept beyond a chunk now
  bool paused_on_purpose_ = false;  // until the next Push
  double dry_s_ = -1;         // when the queue last ran dry, until the machine came back
  std::vector<int16_t> ring_;
  size_t head_ = 0, count_ = 0;
  bool playing_ = false;
  int fade_in_left_ = 0;
  // Running dry or skipping a backlog: the fade-out under way (it may span
  // pulls smaller than it).
  int fade_out_left_ = 0, fade_out_length_ = 0;
  bool skipping_ = false;  // the fade-out ends in a skip, not in silence
  int chunk_ = 0;             // the largest pull seen
  int last_pull_ = 0;         // samples taken by the last pull
  double last_pull_s_ = -1;   // when it came (negative: none yet)
  double last_push_s_ = -1;   // when the machine's last frame came
  size_t last_frame_ = 0;     // and how many samples it brought
  bool resync_ = true;        // the controller starts its smoothing afresh
  Stats stats_;
  bool stats_level_seen_ = false;
};

// Writes the stream's state once a second to a file, for measurements: the
// time, the queue's and the ratio's range in that second, the stalls so far
// and the target.
class AudioLog {
 public:
  explicit AudioLog(const char* path);  // null or empty: no log
  ~AudioLog();
  AudioLog(const AudioLog&) = delete;
  AudioLog& operator=(const AudioLog&) = delete;
  void Note(AudioStream& stream, double now_s);

 private:
  std::FILE* file_ = nullptr;
  double start_s_ = -1;
  double next_s_ = 0;
  int64_t underruns_ = 0, skips_ = 0;
};

}  // namespace frontend
