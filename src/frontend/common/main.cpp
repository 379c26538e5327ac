// velmora's entry: reads the command line, finds the content pack, picks a
// front end, powers the emulated PC on and runs the issue on it. The program
// itself takes no input but the keyboard and opens "velmora.vlm", which the
// front end points at the pack it found.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/common/end_signal.h"
#include "frontend/common/host_factory.h"
#include "frontend/common/keys_help.h"
#include "frontend/common/pack_search.h"
#include "frontend/common/wav_stream.h"
#include "frontend/headless/headless.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/issue/issue.h"
#include "tools/fmlog/fm_log.h"

#ifndef VELMORA_DATA_DIR
#define VELMORA_DATA_DIR ""
#endif

namespace {

constexpr const char* kVersion = "velmora " VELMORA_VERSION " (VELMORA Issue \"The Last One\")";

// The command line. New options go here and into frontend::Options.
void DescribeOptions(CLI::App& app, frontend::Options& opt) {
  app.description(
      "Starts the magazine. The content pack is the --pack FILE, else velmora.vlm in the current\n"
      "folder, next to the program, or in the installed data folder.");
  app.set_version_flag("--version", kVersion);
  app.add_option("--display", opt.display,
                 "front end: a window (sdl), the terminal, or headless with --script; default: a window "
                 "when a display is there, else the terminal")
      ->check(CLI::IsMember({"sdl", "terminal", "headless"}).description(""))
      ->type_name("sdl|terminal|headless");
  app.add_option("--pack", opt.pack, "the content pack to read")->type_name("FILE");
  app.add_option("--script", opt.script, "headless: keys, waits and screen captures to run")->type_name("FILE");
  app.add_option("--scale", opt.scale, "window: start at N times the picture's size")
      ->check(CLI::Validator(
          [](std::string& n) {
            const bool whole = !n.empty() && n.size() < 4 && n.find_first_not_of("0123456789") == std::string::npos;
            return whole && std::stoi(n) >= 1 ? std::string() : n + " is not a whole number of 1 or more";
          },
          ""))
      ->type_name("N");
  app.add_flag("--integer-scale", opt.integer_scale, "window: whole-number scaling only (letterboxed)");
  app.add_flag("--fullscreen", opt.fullscreen, "window: start full screen (Alt+Enter toggles)");
  app.add_option("--colors", opt.colors, "terminal: colour depth (default: from COLORTERM and TERM)")
      ->check(CLI::IsMember({"16", "256", "24bit"}).description(""))
      ->type_name("16|256|24bit");
  app.add_option("--record-audio", opt.record_audio,
                 "write the sound the machine made to FILE.wav (mono, 16-bit, 49716 Hz) as it plays")
      ->type_name("FILE");
  app.add_option("--record-fm", opt.record_fm,
                 "write every FM chip write to FILE as it happens (the log vlm chip render reads)")
      ->type_name("FILE");
  app.add_flag("--mute", opt.mute, "no sound output");
  app.footer(frontend::kKeysHelp);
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
  std::fprintf(stderr, "velmora: %s (see velmora --help)\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  frontend::Options opt;
  std::string error;
  CLI::App app("", "velmora");
  DescribeOptions(app, opt);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    return UsageError(e.what());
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
  if (!opt.script.empty() && opt.display != "headless") return UsageError("--script goes with --display headless");

  std::vector<std::string> looked_in;
  const auto pack = frontend::FindPack(
      opt.pack, frontend::PackSearchDirs(frontend::ExecutablePath(argv[0]), VELMORA_DATA_DIR), looked_in);
  if (!pack) {
    std::string places;
    for (const auto& p : looked_in) places += (places.empty() ? "" : ", ") + p;
    std::fprintf(stderr, "velmora: no content pack found (looked for %s)\n", places.c_str());
    return 1;
  }

  // Recordings are created before anything runs, so a path that cannot be
  // written stops the program at once.
  frontend::WavStream recording;
  if (!opt.record_audio.empty() && !recording.Open(opt.record_audio, platform::kAudioRateHz, error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return 1;
  }

  fmlog::Writer fm_record;
  std::unique_ptr<fmlog::Recorder> fm_recorder;
  if (!opt.record_fm.empty()) {
    if (!fm_record.Open(opt.record_fm, error)) {
      std::fprintf(stderr, "velmora: --record-fm: %s\n", error.c_str());
      return 1;
    }
    fm_recorder = std::make_unique<fmlog::Recorder>([&](const fmlog::ChipWrite& w) { fm_record.Add(w); });
  }

  frontend::InstallEndSignalHandlers();
  platform::MachineReset();
  platform::DosMapName(frontend::kPackName, *pack);
  std::unique_ptr<platform::Host> host;
  frontend::HeadlessHost* headless = nullptr;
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
      return opt.display == "sdl" ? 2 : 1;  // asked for a window where none can open
    }
    // The terminal has no sound output: the chip only runs for a recording.
    bool plays_sound = opt.display == "sdl" && !opt.mute;
    platform::AudioSetEnabled(plays_sound || !opt.record_audio.empty());
  }

  if (recording.is_open()) platform::AudioSetTap([&](std::span<const int16_t> s) { recording.Append(s); });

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
  if (const int sig = frontend::EndSignal(); sig != 0 && code == 0) code = 128 + sig;  // ended while it waited
  platform::MachineSetHost(nullptr);
  host.reset();  // restores the terminal / closes the window
  platform::AudioSetTap(nullptr);
  if (recording.is_open() && !recording.Close(&error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    if (code == 0) code = 1;
  }
  if (!message.empty()) std::fprintf(stderr, "velmora: %s\n", message.c_str());
  return code;
}
