// velmora's entry: reads the command line, finds the content pack, picks a
// front end, powers the emulated PC on and runs the issue on it. The program
// itself takes no input but the keyboard and opens "velmora.vlm", which the
// front end points at the pack it found.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/end_signal.h"
#include "frontend/common/front_ends.h"
#include "frontend/common/keys_help.h"
#include "frontend/common/pack_search.h"
#include "frontend/common/wav.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/issue/issue.h"
#include "tools/fmlog/fm_log.h"

#ifndef VELMORA_DATA_DIR
#define VELMORA_DATA_DIR ""
#endif

namespace {

constexpr const char* kVersion = "velmora " VELMORA_VERSION " (VELMORA Issue \"The Last One\")";

std::vector<std::string> DisplayNames() {
  std::vector<std::string> names;
  for (const frontend::FrontEnd& f : frontend::FrontEnds()) names.emplace_back(f.name);
  return names;
}

// The command line. New options go here and into frontend::Options.
void DescribeOptions(CLI::App& app, frontend::Options& opt) {
  app.description(
      "Starts the magazine. The content pack is the --pack FILE, else velmora.vlm in the current\n"
      "folder, next to the program, or in the installed data folder.");
  app.set_version_flag("--version", kVersion);
  app.add_option("--display", opt.display,
                 "front end: a window (sdl), the terminal, or headless with --script; default: a window "
                 "when a display is there, else the terminal")
      ->check(CLI::IsMember(DisplayNames()).description(""))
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

int UsageError(const std::string& what) {
  std::fprintf(stderr, "velmora: %s (see velmora --help)\n", what.c_str());
  return 2;
}

// Which front end to run on: the one asked for, else the first that can
// show the magazine here. Null after printing why there is none.
const frontend::FrontEnd* PickFrontEnd(const frontend::Options& opt) {
  if (!opt.display.empty()) return frontend::FindFrontEnd(opt.display);  // the parser checked the name
  const frontend::FrontEnd* front_end = frontend::DefaultFrontEnd();
  if (!front_end) {
    std::fputs(
        "velmora: no display and no terminal to show the magazine on; "
        "use --display headless --script FILE to run it without one\n",
        stderr);
  }
  return front_end;
}

// The recordings the command line asks for. They are created before
// anything runs, so a path that cannot be written stops the program at once.
class Recordings {
 public:
  bool Open(const frontend::Options& opt, std::string& error) {
    if (!opt.record_audio.empty() && !audio_.Open(opt.record_audio, platform::kAudioRateHz, error)) return false;
    if (!opt.record_fm.empty()) {
      if (!fm_.Open(opt.record_fm, error)) {
        error = "--record-fm: " + error;
        return false;
      }
      fm_recorder_ = std::make_unique<fmlog::Recorder>([this](const fmlog::ChipWrite& w) { fm_.Add(w); });
    }
    return true;
  }
  bool records_audio() const { return audio_.is_open(); }
  void TapAudio() {
    if (audio_.is_open()) platform::AudioSetTap([this](std::span<const int16_t> s) { audio_.Append(s); });
  }
  // The chip's writes end with the program.
  bool CloseFm(std::string& error) {
    fm_recorder_.reset();
    if (!fm_.IsOpen() || fm_.Close(error)) return true;
    error = "--record-fm: " + error;
    return false;
  }
  // The sound ends when the host has gone.
  bool CloseAudio(std::string& error) {
    platform::AudioSetTap(nullptr);
    return !audio_.is_open() || audio_.Close(&error);
  }

 private:
  frontend::WavStream audio_;
  fmlog::Writer fm_;
  std::unique_ptr<fmlog::Recorder> fm_recorder_;
};

// How a run ended: the first exit code and message that came.
struct Outcome {
  int code = 0;
  std::string message;
  void Note(int new_code, const std::string& new_message) {
    if (code == 0) code = new_code;
    if (message.empty()) message = new_message;
  }
};

// Runs the issue on `host` and hands back what it took over; the host then
// finishes its work on the last screen (the script's captures, the window's
// closing picture).
Outcome RunOn(platform::Host& host, Recordings& recordings) {
  Outcome outcome;
  platform::MachineSetHost(&host);
  try {
    RunIssue();
  } catch (const platform::ProgramExit& e) {
    outcome.Note(e.code, e.message);
  }
  try {
    platform::DosRunExitProcs();
    platform::AudioRenderUpTo(platform::Now());
  } catch (const platform::ProgramExit& e) {
    outcome.Note(e.code, e.message);
  }
  std::string error;
  if (!recordings.CloseFm(error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    outcome.Note(1, {});
  }
  try {
    host.OnProgramEnd();  // the window keeps the last screen until a key
  } catch (const platform::ProgramExit& e) {
    outcome.Note(e.code, e.message);
  }
  if (const int sig = frontend::EndSignal(); sig != 0) outcome.Note(128 + sig, {});  // ended while it waited
  platform::MachineSetHost(nullptr);
  return outcome;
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
  const frontend::FrontEnd* front_end = PickFrontEnd(opt);
  if (!front_end) return 2;
  if (!opt.script.empty() && std::string_view(front_end->name) != "headless")
    return UsageError("--script goes with --display headless");

  std::vector<std::string> looked_in;
  const auto pack = frontend::FindPack(
      opt.pack, frontend::PackSearchDirs(frontend::ExecutablePath(argv[0]), VELMORA_DATA_DIR), looked_in);
  if (!pack) {
    std::string places;
    for (const auto& p : looked_in) places += (places.empty() ? "" : ", ") + p;
    std::fprintf(stderr, "velmora: no content pack found (looked for %s)\n", places.c_str());
    return 1;
  }

  Recordings recordings;
  if (!recordings.Open(opt, error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return 1;
  }

  frontend::InstallEndSignalHandlers();
  platform::MachineReset();
  platform::DosMapName(frontend::kPackName, *pack);
  std::unique_ptr<platform::Host> host = front_end->create(opt, error);
  if (!host) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return front_end->failed_exit_code;
  }
  platform::AudioSetEnabled((front_end->plays_sound && !opt.mute) || recordings.records_audio());
  recordings.TapAudio();

  Outcome outcome = RunOn(*host, recordings);
  host.reset();  // restores the terminal / closes the window
  if (!recordings.CloseAudio(error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    outcome.Note(1, {});
  }
  if (!outcome.message.empty()) std::fprintf(stderr, "velmora: %s\n", outcome.message.c_str());
  return outcome.code;
}
