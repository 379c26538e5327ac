// Bytes the terminal front end sends for the fade from the full-screen
// picture to the menu in a 200 x 60 terminal: five seconds of program time
// from the key that ends the picture, redrawn at the terminal's own pace, in
// each colour depth. Over SSH this is what the user waits for. The scrolling
// of an article is counted beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/headless/headless.h"
#include "frontend/terminal/terminal_screen.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/issue/issue.h"

namespace {

// The key typed during the boot screen ends the logo as soon as it comes;
// the one at 21 s ends the picture.
constexpr platform::TimeNs kPictureEndsNs = 21'000 * platform::kNsPerMs;
constexpr platform::TimeNs kMeasuredNs = 5'000 * platform::kNsPerMs;

// Runs the issue with `script`, drawing a 200 x 60 terminal as the front end
// does, and counts what is sent between `from_ns` and `from_ns + kMeasuredNs`.
void CountTerminalBytes(benchmark::State& state, const std::string& script_text, platform::TimeNs from_ns) {
  const auto depth = frontend::TerminalColours(state.range(0));
  for (auto _ : state) {
    platform::MachineSetHost(nullptr);
    platform::MachineReset();
    platform::DosMapName("velmora.vlm", VELMORA_BINARY_DIR "/velmora.vlm");
    std::string error;
    auto script = frontend::ParseScript(script_text, error);
    frontend::HeadlessHost host(std::move(*script));
    host.SetIdleLimitAfterScript(0);
    frontend::TerminalScreen screen;
    screen.SetTerminalSize(200, 60);
    screen.SetColours(depth);
    frontend::RedrawPacer redraws;  // as the terminal front end paces itself
    size_t bytes = 0, frames = 0;
    host.SetFrameHook([&] {
      const platform::TimeNs now = platform::Now();
      if (!redraws.Due(now)) return;
      const bool measured = now >= from_ns && now < from_ns + kMeasuredNs;
      if (!screen.Update(now)) return;
      const size_t n = screen.TakeOutput().size();
      redraws.Sent(now, n);
      if (measured) {
        bytes += n;
        ++frames;
      }
    });
    platform::MachineSetHost(&host);
    try {
      RunIssue();
    } catch (const platform::ProgramExit&) {
    }
    platform::MachineSetHost(nullptr);
    state.counters["bytes"] = double(bytes);
    state.counters["frames_sent"] = double(frames);
  }
}

void BM_TerminalFadeBytes(benchmark::State& state) {
  CountTerminalBytes(state, "wait 1000\nkey Space\nwait 20000\nkey Space\nwait 5500\ntextshot /dev/null\n",
                     kPictureEndsNs);
}

// For comparison: five seconds of an article pushed down with PgDn, the
// scrolling the terminal shows most.
void BM_TerminalScrollBytes(benchmark::State& state) {
  std::string script = "wait 1000\nkey Space\nwait 20000\nkey Space\nwait 5000\nkey Down Down Down Down Enter\nwait 2000\n";
  for (int i = 0; i < 10; ++i) script += "key PgDn\nwait 500\n";
  script += "textshot /dev/null\n";
  CountTerminalBytes(state, script, 28'000 * platform::kNsPerMs);
}
BENCHMARK(BM_TerminalScrollBytes)
    ->Arg(int(frontend::TerminalColours::k24Bit))
    ->Arg(int(frontend::TerminalColours::k16))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TerminalFadeBytes)
    ->Arg(int(frontend::TerminalColours::k24Bit))
    ->Arg(int(frontend::TerminalColours::k256))
    ->Arg(int(frontend::TerminalColours::k16))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
