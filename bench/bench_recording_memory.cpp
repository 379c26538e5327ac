// Memory of a run that records its sound (--record-audio): the recording is
// streamed to its file, so the peak resident size after ten minutes of
// program time is the same as after one. Reports the peak after each run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "frontend/common/wav.h"
#include "frontend/headless/headless.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/issue/issue.h"

namespace {

double PeakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_RecordingPeakMemory(benchmark::State& state) {
  const int64_t minutes = state.range(0);
  const std::string path = "/tmp/velmora-bench-recording-" + std::to_string(getpid()) + ".wav";
  for (auto _ : state) {
    platform::MachineSetHost(nullptr);
    platform::MachineReset();
    platform::DosMapName("velmora.vlm", VELMORA_BINARY_DIR "/velmora.vlm");
    std::string error;
    // Into the menu, where the song plays on.
    auto script = frontend::ParseScript("key Space\nwait 21000\nkey Space\nwait " +
                                            std::to_string(minutes * 60'000) + "\ntextshot /dev/null\n",
                                        error);
    frontend::HeadlessHost host(std::move(*script));
    host.SetIdleLimitAfterScript(0);
    frontend::WavStream recording;
    if (!recording.Open(path, platform::kAudioRateHz, error)) state.SkipWithError(error.c_str());
    platform::AudioSetEnabled(true);
    platform::AudioSetTap([&](std::span<const int16_t> s) { recording.Append(s); });
    platform::MachineSetHost(&host);
    try {
      RunIssue();
    } catch (const platform::ProgramExit&) {
    }
    platform::MachineSetHost(nullptr);
    platform::AudioSetTap(nullptr);
    state.counters["recorded_s"] = double(recording.samples()) / platform::kAudioRateHz;
    recording.Close();
    state.counters["peak_resident_mb"] = PeakResidentMb();
  }
  unlink(path.c_str());
}
// Shortest first: the peak can only grow from one run to the next.
BENCHMARK(BM_RecordingPeakMemory)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
