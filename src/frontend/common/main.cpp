// velmora's entry: picks a front end, powers the emulated PC on and runs the
// issue on it. The program itself takes no input but the keyboard and looks
// for velmora.vlm in the current directory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/common/host_factory.h"
#include "frontend/common/png.h"
#include "frontend/headless/headless.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/issue/issue.h"
#include "tools/fmlog/fm_log.h"

namespace {

constexpr const char* kVersion = "velmora 1.31 (VELMORA Issue \"The Last One\")";

void Usage(FILE* out) {
  std::fputs(
      "usage: velmora [options]\n"
      "Starts the magazine; velmora.vlm is read from the current directory.\n"
      "  --display sdl|terminal|headless  front end (default: a window when a display\n"
      "                                   is there, else the terminal)\n"
      "  --script FILE        headless: keys, waits and screen captures to run\n"
      "  --scale N            window: N times the picture's size\n"
      "  --integer-scale      window: whole-number scaling only (letterboxed)\n"
      "  --fullscreen         window: start full screen (Alt+Enter toggles)\n"
      "  --record-audio FILE  write the sound the machine made to FILE.wav\n"
      "  --record-fm FILE     write every FM chip write to FILE as it happens\n"
      "                       (the log that vlm chip render reads)\n"
      "  --mute               no sound output\n"
      "  --help, --version\n",
      out);
}

#ifdef VELMORA_HAVE_SDL
bool SdlAvailable() { return frontend::SdlDisplayAvailable(); }
std::unique_ptr<platform::Host> CreateWindowHost(const frontend::Options& opt, std::string& error) {
  return frontend::CreateSdlHost(opt, error);
}
#else
bool SdlAvailable() { return false; }
std::unique_ptr<platform::Host> CreateWindowHost(const frontend::Options&, std::string& error) {
  error = "this build has no window front end (SDL2 was not found)";
  return nullptr;
}
#endif

int UsageError(const std::string& what) {
  std::fprintf(stderr, "velmora: %s\n", what.c_str());
  Usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  frontend::Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    } else if (a == "--display") {
      if (!value(opt.display)) return UsageError("--display needs sdl, terminal or headless");
    } else if (a == "--script") {
      if (!value(opt.script)) return UsageError("--script needs a file");
    } else if (a == "--record-audio") {
      if (!value(opt.record_audio)) return UsageError("--record-audio needs a file");
    } else if (a == "--record-fm") {
      if (!value(opt.record_fm)) return UsageError("--record-fm needs a file");
    } else if (a == "--scale") {
      std::string n;
      if (!value(n) || std::atoi(n.c_str()) < 1) return UsageError("--scale needs a whole number of 1 or more");
      opt.scale = std::atoi(n.c_str());
    } else if (a == "--fullscreen") {
      opt.fullscreen = true;
    } else if (a == "--integer-scale") {
      opt.integer_scale = true;
    } else if (a == "--mute") {
      opt.mute = true;
    } else {
      return UsageError("unknown option '" + a + "'");
    }
  }
  if (opt.display.empty()) {
    if (SdlAvailable()) {
      opt.display = "sdl";
    } else if (isatty(STDOUT_FILENO)) {
      opt.display = "terminal";
    } else {
      std::fputs(
          "velmora: no display and no terminal to show the magazine on; "
          "use --display headless --script FILE to run it without one\n",
          stderr);
      return 2;
    }
  }
  if (opt.display != "sdl" && opt.display != "terminal" && opt.display != "headless")
    return UsageError("--display takes sdl, terminal or headless");
  if (!opt.script.empty() && opt.display != "headless") return UsageError("--script goes with --display headless");

  // The FM record is made before anything runs, so a path that cannot be
  // written stops the run at once.
  fmlog::Writer fm_record;
  std::unique_ptr<fmlog::Recorder> fm_recorder;
  if (!opt.record_fm.empty()) {
    std::string error;
    if (!fm_record.Open(opt.record_fm, error)) {
      std::fprintf(stderr, "velmora: --record-fm: %s\n", error.c_str());
      return 1;
    }
    fm_recorder = std::make_unique<fmlog::Recorder>([&](const fmlog::ChipWrite& w) { fm_record.Add(w); });
  }

  platform::MachineReset();
  std::unique_ptr<platform::Host> host;
  frontend::HeadlessHost* headless = nullptr;
  std::string error;
  if (opt.display == "headless") {
    std::string text;
    if (!opt.script.empty()) {
      std::ifstream in(opt.script, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "velmora: cannot read script %s\n", opt.script.c_str());
        return 2;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    }
    auto script = frontend::ParseScript(text, error);
    if (!script) {
      std::fprintf(stderr, "velmora: %s: %s\n", opt.script.c_str(), error.c_str());
      return 2;
    }
    auto h = std::make_unique<frontend::HeadlessHost>(std::move(*script));
    headless = h.get();
    host = std::move(h);
    platform::AudioSetEnabled(!opt.record_audio.empty());
  } else {
    host = opt.display == "sdl" ? CreateWindowHost(opt, error) : frontend::CreateTerminalHost(opt, error);
    if (!host) {
      std::fprintf(stderr, "velmora: %s\n", error.c_str());
      return 1;
    }
    // The terminal has no sound output: the chip only runs for a recording.
    bool plays_sound = opt.display == "sdl" && !opt.mute;
    platform::AudioSetEnabled(plays_sound || !opt.record_audio.empty());
  }

  std::vector<int16_t> recording;
  if (!opt.record_audio.empty())
    platform::AudioSetTap([&](std::span<const int16_t> s) { recording.insert(recording.end(), s.begin(), s.end()); });

  platform::MachineSetHost(host.get());
  int code = 0;
  std::string message;
  try {
    RunIssue();
  } catch (const platform::ProgramExit& e) {
    code = e.code;
    message = e.message;
  }
  // The program has ended: hand back what it took over, then finish the
  // script's captures on the last screen.
  try {
    platform::DosRunExitProcs();
    platform::AudioRenderUpTo(platform::Now());
    if (headless) headless->FinishScript();
  } catch (const platform::ProgramExit& e) {
    if (code == 0) code = e.code;
    if (message.empty()) message = e.message;
  }
  fm_recorder.reset();
  if (fm_record.IsOpen() && !fm_record.Close(error)) {
    std::fprintf(stderr, "velmora: --record-fm: %s\n", error.c_str());
    if (code == 0) code = 1;
  }
  host->OnProgramEnd();  // the window keeps the last screen until a key
  platform::MachineSetHost(nullptr);
  host.reset();  // restores the terminal / closes the window
  if (!opt.record_audio.empty() &&
      !frontend::WriteWavMono16(opt.record_audio, platform::kAudioRateHz, recording, &error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    if (code == 0) code = 1;
  }
  if (!message.empty()) std::fprintf(stderr, "velmora: %s\n", message.c_str());
  return code;
}
