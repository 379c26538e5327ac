// The resampler and the queue-level controller between the machine's sound
// and a device's clock, on a virtual clock: a machine that pushes a frame of
// samples 70 times a second and a device that pulls its buffer at a rate a
// few percent off the nominal one, stalls on either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "frontend/common/audio_stream.h"

namespace {

using frontend::AudioStream;
using frontend::Resampler;

constexpr int kInRate = 49716;
constexpr double kFrameS = 1.0 / 70.0;
constexpr double kToneHz = 441;
constexpr double kAmplitude = 12000;

struct StreamRun {
  std::vector<int16_t> out;    // everything the device played
  std::vector<double> ratio;   // the ratio after every push
  std::vector<double> push_s;  // and when
  std::vector<double> target_ms;  // and the level kept then
  size_t resumed_at = 0;       // where the device's output went on after it stalled
  int64_t underruns = 0, skips = 0;
};

struct StreamSetup {
  int out_rate = kInRate;
  int chunk = 1024;
  double margin_ms = 40;
  double device_speed = 1.0;  // the device's real rate over its nominal one
  double seconds = 40;
  double frame_jitter_s = 0;  // the machine's frames come up to this late
  // A stall: from `stall_at_s` for `stall_s`, the machine (or the device)
  // does not run; a stalled machine goes on where it stopped, without
  // catching up. With `stall_every_s`, again and again.
  double stall_at_s = -1, stall_s = 0, stall_every_s = 0;
  bool device_stalls = false;
};

// Drives a stream with a steady tone, the machine's frames and the device's
// pulls interleaved by time.
StreamRun Simulate(const StreamSetup& s) {
  AudioStream stream(kInRate, s.out_rate, s.chunk, s.margin_ms);
  StreamRun run;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(0, s.frame_jitter_s);
  const double pull_every_s = s.chunk / (s.out_rate * s.device_speed);
  double next_frame_s = 0, next_pull_s = 0.003;
  int64_t machine_sample = 0;
  std::vector<int16_t> frame, buffer(size_t(s.chunk));
  // The end of the stall that `t` falls in; negative outside one.
  auto stall_end = [&](double t) {
    if (s.stall_at_s < 0 || t < s.stall_at_s) return -1.0;
    const double k = s.stall_every_s > 0 ? std::floor((t - s.stall_at_s) / s.stall_every_s) : 0;
    const double end = s.stall_at_s + k * s.stall_every_s + s.stall_s;
    return t < end ? end : -1.0;
  };
  double behind_s = 0;  // the machine's clock behind the wall's after its stalls
  for (int64_t k = 1; next_frame_s < s.seconds || next_pull_s < s.seconds;) {
    if (next_frame_s <= next_pull_s) {
      double at = next_frame_s;
      if (const double end = stall_end(at); !s.device_stalls && end >= 0) {
        behind_s += end - at;
        at = end;
      }
      const int64_t upto = int64_t(double(k) * kFrameS * kInRate);
      frame.clear();
      for (; machine_sample < upto; ++machine_sample)
        frame.push_back(int16_t(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * machine_sample / kInRate)));
      stream.Push(frame, at);
      run.ratio.push_back(stream.Ratio());
      run.push_s.push_back(at);
      run.target_ms.push_back(stream.TargetMs());
      // The next frame is due on the machine's clock; a late one does not
      // move the ones after it.
      ++k;
      next_frame_s = std::max(at, double(k - 1) * kFrameS + behind_s + jitter(rng));
    } else {
      if (const double end = stall_end(next_pull_s); s.device_stalls && end >= 0) {
        next_pull_s = end;
        run.resumed_at = run.out.size();
        continue;  // the machine's frames up to then come first
      }
      stream.Pull(buffer, next_pull_s);
      run.out.insert(run.out.end(), buffer.begin(), buffer.end());
      next_pull_s += pull_every_s;
    }
    const AudioStream::Stats st = stream.TakeStats();
    run.underruns += st.underruns;
    run.skips += st.skips;
  }
  return run;
}

// Runs of silence of at least 1 ms, from `from` on.
int CountGaps(const std::vector<int16_t>& s, size_t from, int rate) {
  int gaps = 0;
  size_t zeros = 0;
  for (size_t i = from; i < s.size(); ++i) {
    zeros = s[i] == 0 ? zeros + 1 : 0;
    gaps += zeros == size_t(rate / 1000);
  }
  return gaps;
}

// The largest step from one sample to the next: a tone's own is about
// 2 pi f A / rate; a cut or a jump in the wave is far more.
int LargestStep(const std::vector<int16_t>& s, size_t from) {
  int largest = 0;
  for (size_t i = from + 1; i < s.size(); ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
  return largest;
}

// The tone's frequency in the output between two sample indices, in cycles
// per output sample, from rising zero crossings.
double CyclesPerSample(const std::vector<int16_t>& s, size_t from, size_t to) {
  size_t first = 0, last = 0;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings > 1 ? double(crossings - 1) / double(last - first) : 0;
}

size_t FirstSound(const std::vector<int16_t>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0) return i;
  return s.size();
}

// A tone's largest step at the machine's rate, with room for the stretches;
// a cut or a jump in the wave is several times larger.
const int kToneStep = int(1.5 * 2 * std::numbers::pi * kToneHz * kAmplitude / kInRate);

// What the device played from its first sound on holds `gaps` runs of
// silence and never jumps.
void ExpectGapsAndNoClick(const StreamRun& run, int rate, int gaps) {
  const size_t start = FirstSound(run.out);
  EXPECT_EQ(CountGaps(run.out, start, rate), gaps);
  EXPECT_LE(LargestStep(run.out, start), kToneStep);
}

}  // namespace

TEST(Resampler, KeepsATonesPitchAndLevelAcrossRatesAndStretches) {
  struct Case {
    double out_rate, stretch;
  } cases[] = {{49716, 1.0}, {49716, 1.03}, {49716, 0.97}, {48000, 1.0}, {44100, 1.01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.out_rate << " Hz, stretch " << c.stretch);
    Resampler r(kInRate, c.out_rate);
    std::vector<int16_t> in, out;
    for (int i = 0; i < kInRate; ++i) in.push_back(int16_t(kAmplitude * std::sin(2 * std::numbers::pi * 1000 * i / kInRate)));
    // In frames of uneven size, as the machine hands them over.
    for (size_t at = 0; at < in.size();) {
      const size_t n = std::min(in.size() - at, size_t(500 + at % 433));
      r.Process(std::span<const int16_t>(in).subspan(at, n), c.stretch, out);
      at += n;
    }
    const double expected_len = kInRate * c.out_rate / kInRate * c.stretch;
    EXPECT_NEAR(double(out.size()), expected_len, 40);
    const double expected_cycles = 1000.0 / (c.out_rate * c.stretch);
    EXPECT_NEAR(CyclesPerSample(out, 1000, out.size() - 1000), expected_cycles, expected_cycles * 1e-3);
    int peak = 0;
    for (size_t i = 1000; i < out.size() - 1000; ++i) peak = std::max(peak, std::abs(int(out[i])));
    EXPECT_NEAR(peak, kAmplitude, kAmplitude * 0.01);
  }
}

TEST(Resampler, StopsWhatLiesAboveTheOutputsNyquistFrequency) {
  // 24.5 kHz is fine at 49716 Hz but would fold back to 23.5 kHz at 48 kHz.
  Resampler r(kInRate, 48000);
  std::vector<int16_t> in, out;
  for (int i = 0; i < kInRate / 2; ++i)
    in.push_back(int16_t(kAmplitude * std::sin(2 * std::numbers::pi * 24500 * i / kInRate)));
  r.Process(in, 1.0, out);
  int peak = 0;
  for (size_t i = 500; i < out.size(); ++i) peak = std::max(peak, std::abs(int(out[i])));
  EXPECT_LT(peak, kAmplitude / 1000);
}

TEST(AudioStream, FollowsADeviceThatRunsFastOrSlowWithoutAGap) {
  struct Case {
    int out_rate, chunk;
    double speed;
  } cases[] = {{49716, 1024, 1.03}, {49716, 1024, 0.97}, {49716, 2048, 1.03},
               {48000, 512, 0.97},  {44100, 1024, 1.0005}, {49716, 1024, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.out_rate << " Hz, " << c.chunk << " a pull, speed " << c.speed);
    StreamSetup s;
    s.out_rate = c.out_rate;
    s.chunk = c.chunk;
    s.device_speed = c.speed;
    StreamRun run = Simulate(s);
    EXPECT_EQ(run.underruns, 0);
    EXPECT_EQ(run.skips, 0);
    const size_t start = FirstSound(run.out);
    ASSERT_LT(start, size_t(c.out_rate) / 5) << "sound starts within 200 ms";
    EXPECT_EQ(CountGaps(run.out, start, c.out_rate), 0);
    EXPECT_LE(LargestStep(run.out, start), kToneStep * 49716 / c.out_rate);
    // The ratio has found the device's speed within 20 s and stays there,
    // and the tone keeps its pitch at the device's real rate.
    for (size_t i = 0; i < run.ratio.size(); ++i) {
      if (run.push_s[i] > 20) {
        ASSERT_NEAR(run.ratio[i], c.speed, 0.002) << "at " << run.push_s[i] << " s";
      }
    }
    const size_t late = run.out.size() - size_t(c.out_rate) * 10;
    EXPECT_NEAR(CyclesPerSample(run.out, late, run.out.size()) * c.out_rate * c.speed, kToneHz, 0.5);
  }
}

TEST(AudioStream, ARealDeviceDriftMovesTheRatioOnlyAsFarAsNeeded) {
  StreamSetup s;
  s.device_speed = 1.0002;  // 200 ppm, a typical crystal's error
  StreamRun run = Simulate(s);
  double lo = 2, hi = 0;
  for (size_t i = 0; i < run.ratio.size(); ++i) {
    lo = std::min(lo, run.ratio[i]);
    hi = std::max(hi, run.ratio[i]);
  }
  EXPECT_GT(hi, 1.0001) << "it does follow";
  EXPECT_LT(hi, 1.0015);
  EXPECT_GT(lo, 0.9985);
}

TEST(AudioStream, KeepsUpWithAMachineWhoseFramesComeLate) {
  // Under load the machine's frames come up to 30 ms late and then catch up;
  // the margin covers that, the drift of the first second (before the ratio
  // has found the device's speed) and a whole fade-out.
  for (double speed : {1.03, 0.97}) {
    SCOPED_TRACE(speed);
    StreamSetup s;
    s.device_speed = speed;
    s.frame_jitter_s = 0.030;
    s.margin_ms = 50;
    StreamRun run = Simulate(s);
    EXPECT_EQ(run.underruns, 0);
    ExpectGapsAndNoClick(run, s.out_rate, 0);
    // Once the device's speed is found, late frames hardly move the pitch.
    double off = 0;
    for (size_t i = 0; i < run.ratio.size(); ++i)
      if (run.push_s[i] > 15) off = std::max(off, std::abs(run.ratio[i] - speed));
    EXPECT_LT(off, 0.003);
  }
}

TEST(AudioStream, AStallOnEitherSideEndsInOneSoftFade) {
  struct Case {
    const char* what;
    bool device_stalls;
    double stall_s;
    int underruns, skips;
  } cases[] = {{"the machine stops for 300 ms", false, 0.3, 1, 0},
               {"the machine stops for 3 s", false, 3.0, 1, 0},
               {"the device stops for 1 s", true, 1.0, 0, 1},
               {"the device stops for 5 s", true, 5.0, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamSetup s;
    s.device_speed = 1.01;
    s.stall_at_s = 15;
    s.stall_s = c.stall_s;
    s.device_stalls = c.device_stalls;
    StreamRun run = Simulate(s);
    EXPECT_EQ(run.underruns, c.underruns);
    EXPECT_EQ(run.skips, c.skips);
    const size_t start = FirstSound(run.out);
    // No click anywhere: the wave never jumps, going quiet or coming back.
    // (Where the device stopped, its sound was cut off by the device itself.)
    if (c.device_stalls) {
      ASSERT_GT(run.resumed_at, start);
      std::vector<int16_t> before(run.out.begin(), run.out.begin() + std::ptrdiff_t(run.resumed_at));
      EXPECT_LE(LargestStep(before, start), kToneStep);
      EXPECT_LE(std::abs(run.out[run.resumed_at]), kToneStep) << "the device comes back to a fade-in";
      EXPECT_LE(LargestStep(run.out, run.resumed_at), kToneStep);
    } else {
      EXPECT_LE(LargestStep(run.out, start), kToneStep);
    }
    // The machine's stall is one stretch of silence; the device's own
    // leaves none in what it plays.
    EXPECT_EQ(CountGaps(run.out, start, s.out_rate), c.device_stalls ? 0 : 1);
    // Afterwards the ratio is back at the device's speed. The machine's
    // short stall left more room for the next (up to the largest margin);
    // a long one was no hiccup to make room for.
    EXPECT_NEAR(run.ratio.back(), 1.01, 0.002);
    const double grown = run.target_ms.back() - run.target_ms.front();
    if (c.device_stalls || c.stall_s > 1) {
      EXPECT_LT(std::abs(grown), 1);
    } else {
      EXPECT_GT(grown, 100);
      EXPECT_LT(grown, AudioStream::kLargestMarginMs - s.margin_ms);
    }
  }
}

TEST(AudioStream, AMachineLateOnceFindsRoomTheNextTimes) {
  // The margin asked for is 40 ms; the machine stops for 150 ms every 25 s.
  StreamSetup s;
  s.device_speed = 1.01;
  s.stall_at_s = 15;
  s.stall_s = 0.15;
  s.stall_every_s = 25;
  s.seconds = 110;
  StreamRun run = Simulate(s);
  // The first stall runs the queue dry, once, with a soft fade; the margin
  // then covers the others.
  EXPECT_EQ(run.underruns, 1);
  ExpectGapsAndNoClick(run, s.out_rate, 1);
  // The level kept rose by more than the delay, stays within its bounds and
  // shrinks back slowly between the stalls.
  const double before = run.target_ms.front();
  double highest = 0;
  for (size_t i = 1; i < run.target_ms.size(); ++i) {
    highest = std::max(highest, run.target_ms[i]);
    if (run.push_s[i] > 16) {
      ASSERT_GT(run.target_ms[i], before + 150) << "at " << run.push_s[i] << " s";
    }
    if (run.push_s[i] > 17) {
      ASSERT_LE(run.target_ms[i], run.target_ms[i - 1] + 1) << "at " << run.push_s[i] << " s";
    }
  }
  EXPECT_LT(highest, before - 40 + AudioStream::kLargestMarginMs);
  EXPECT_LT(run.target_ms.back(), highest - 5);
}

// However the device's buffers fall against the end of the queue, the sound
// fades out over the whole fade when the queue runs dry, not over whatever
// happened to be left for the last buffer.
TEST(AudioStream, RunningDryFadesOverTheWholeFade) {
  constexpr int16_t kLevel = 10000;
  const int fade = int(AudioStream::kFadeMs * kInRate / 1000);
  for (const int chunk : {512, 999, 1000, 1024, 1100, 1111, 1234, 1500}) {
    SCOPED_TRACE(chunk);
    AudioStream stream(kInRate, kInRate, chunk, 40);
    // Half a second of a steady level in frames, then nothing more from the
    // machine.
    std::vector<int16_t> frame(size_t(kFrameS * kInRate), kLevel), out;
    std::vector<int16_t> buffer(static_cast<size_t>(chunk));
    for (int k = 0; k < 35; ++k) stream.Push(frame, 0);
    double t = 0;
    while (stream.TakeStats().underruns == 0 && t < 2) {
      stream.Pull(buffer, t);
      out.insert(out.end(), buffer.begin(), buffer.end());
      t += double(chunk) / kInRate;
    }
    ASSERT_LT(t, 2) << "the queue never ran dry";
    size_t last = out.size();
    while (last > 0 && out[last - 1] == 0) --last;
    ASSERT_GT(last, size_t(fade));
    // The fade is the stretch below the level before the last sound.
    size_t fading = 0;
    while (fading < last && out[last - 1 - fading] < kLevel * 0.95) ++fading;
    EXPECT_GE(fading, size_t(fade * 0.7)) << "a cut-short fade is a click";
    EXPECT_LE(fading, size_t(fade));
  }
}

// A pause the reader chose (muted, fast forward) runs the queue dry like a
// late machine, but leaves no extra delay behind.
TEST(AudioStream, APauseOnPurposeLeavesTheMarginAlone) {
  for (const bool on_purpose : {false, true}) {
    SCOPED_TRACE(on_purpose ? "paused on purpose" : "the machine late");
    AudioStream stream(kInRate, kInRate, 1024, 40);
    std::vector<int16_t> frame(size_t(kFrameS * kInRate), 1000), buffer(1024);
    double next_pull_s = 0, before_ms = 0;
    int64_t underruns = 0;
    for (int k = 0; k < 700; ++k) {  // ten seconds of frames, a pause from the fifth
      const double t = k * kFrameS;
      const bool paused = t >= 5 && t < 5.3;
      if (k == 349) before_ms = stream.TargetMs();
      if (paused && on_purpose) stream.PauseOnPurpose();
      if (!paused) stream.Push(frame, t);
      for (; next_pull_s < t + kFrameS; next_pull_s += 1024.0 / kInRate) stream.Pull(buffer, next_pull_s);
      underruns += stream.TakeStats().underruns;
    }
    EXPECT_EQ(underruns, 1);
    if (on_purpose) {
      EXPECT_NEAR(stream.TargetMs(), before_ms, 1);
    } else {
      EXPECT_GT(stream.TargetMs(), before_ms + 100);
    }
  }
}
