// vlm song: compile the readable song text into a ".SAT" image, decompile an
// image back to text, and render a song to a WAV file on the virtual clock
// (optionally with a log of every FM chip write).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/common/wav.h"
#include "music/song_check.h"
#include "music/song_format.h"
#include "music/song_render.h"
#include "music/song_text.h"
#include "platform/machine.h"
#include "tools/command_line.h"
#include "tools/tool_common.h"
#include "tools/vlm.h"

namespace {

using vlm::kExitFailed;
using vlm::kExitOk;

const char kCompileHelp[] =
    "Compiles song text into a song image. Errors name the line; the exit code\n"
    "is 1 when the text has errors, 2 for a wrong command line.\n"
    "The text format (one statement per line, ';' comments):\n"
    "  header \"ABCDE\" | speed 0..31 | tempo 32..255 | channels 0 1 .. 8\n"
    "  order P P ... | length N | restart POS | size BYTES | data OFFSET HH HH ..\n"
    "  instrument K \"name\" / connection fm|additive feedback F /\n"
    "    modulator|carrier mult level ksl attack decay sustain release wave\n"
    "    [tremolo vibrato hold ksr] / sequence POS speed TICKS / end\n"
    "  sequence POS / note +N|C-4|=N, wave MOD CAR V, volume V, retrigger V,\n"
    "    keyoff V, jump POS, stop, step CMD V / end\n"
    "  pattern P T0 .. T8\n"
    "  track T / ROW NOTE INS EFFECT  (00 C-4 01 ..., 04 --- .. A05) / end\n";

const char kDecompileHelp[] =
    "Writes the song image as song text (to standard output without -o).\n"
    "Compiling that text gives the same bytes back. A file that is not a song\n"
    "image (too short or long, no positions, patterns or tracks it does not\n"
    "hold) is refused with one line saying why, exit code 1.\n";

const char kRenderHelp[] =
    "Plays the song on the emulated PC (music control, player and timer\n"
    "interrupt on the virtual clock) into the FM chip model and writes N\n"
    "seconds from power-on as a mono 16-bit WAV at 49716 Hz. --regs writes\n"
    "every chip write as 'SAMPLE REG VALUE' (decimal sample index, the register\n"
    "and value as two hex digits); the write lands before that sample.\n"
    "SONG may also be song text (a file ending in .song). A file that is not a\n"
    "song image is refused with one line saying why, exit code 1.\n";

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) { return vlm::ReadWholeFile(path, out); }

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

// A file that is not a song image is refused with one line saying why.
bool IsSongImage(const char* command, const std::string& path, const std::vector<uint8_t>& image) {
  std::string refusal = song::SongImageRefusal(image);
  if (refusal.empty()) return true;
  std::fprintf(stderr, "vlm song %s: %s: %s\n", command, path.c_str(), refusal.c_str());
  return false;
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Compiles song text, printing errors and warnings prefixed with the file.
bool CompileText(const std::string& path, const std::vector<uint8_t>& text, std::vector<uint8_t>& image) {
  auto r = song::SongTextCompile(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  for (const auto& w : r.warnings) std::fprintf(stderr, "%s: warning: %s\n", path.c_str(), w.c_str());
  for (const auto& e : r.errors) std::fprintf(stderr, "%s: %s\n", path.c_str(), e.c_str());
  if (!r.ok) return false;
  image = std::move(r.image);
  return true;
}

// The command lines of the three commands: the song file, -o, and render's
// --seconds and --regs.
struct Args {
  std::string src, out, regs;
  double seconds = 0;
};

int Compile(const Args& a) {
  const std::string& src = a.src;
  std::vector<uint8_t> text, image;
  if (!ReadFile(src, text)) {
    std::fprintf(stderr, "vlm song compile: cannot read %s: %s\n", src.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  if (!CompileText(src, text, image)) return kExitFailed;
  if (!WriteFile(a.out, image.data(), image.size())) {
    std::fprintf(stderr, "vlm song compile: cannot write %s\n", a.out.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

int Decompile(const Args& a) {
  std::vector<uint8_t> image;
  if (!ReadFile(a.src, image)) {
    std::fprintf(stderr, "vlm song decompile: cannot read %s: %s\n", a.src.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  if (!IsSongImage("decompile", a.src, image)) return kExitFailed;
  std::string text = song::SongTextDecompile(image);
  if (!a.out.empty()) {
    if (!WriteFile(a.out, text.data(), text.size())) {
      std::fprintf(stderr, "vlm song decompile: cannot write %s\n", a.out.c_str());
      return kExitFailed;
    }
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return kExitOk;
}

// The song's sound as the machine plays it, at the machine's audio rate.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  return frontend::WriteWavMono16(path, platform::kAudioRateHz, samples);
}

int Render(const Args& a) {
  const double seconds = a.seconds;
  const std::string& src = a.src;
  std::vector<uint8_t> image;
  if (!ReadFile(src, image)) {
    std::fprintf(stderr, "vlm song render: cannot read %s: %s\n", src.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  if (EndsWith(src, ".song")) {
    std::vector<uint8_t> text = std::move(image);
    if (!CompileText(src, text, image)) return kExitFailed;
  }
  if (!IsSongImage("render", src, image)) return kExitFailed;

  // No host: the machine's waits end at once, so the song plays on the
  // virtual clock as fast as the chip model renders.
  platform::MachineSetHost(nullptr);
  int64_t count = std::llround(seconds * platform::kAudioRateHz);
  song::SongRenderOutput out;
  try {
    out = song::SongRender(image, count);
  } catch (const platform::ProgramExit& e) {
    std::fprintf(stderr, "vlm song render: the song stopped the machine (exit %d) %s\n", e.code, e.message.c_str());
    return kExitFailed;
  }

  if (!WriteWav(a.out, out.samples)) {
    std::fprintf(stderr, "vlm song render: cannot write %s\n", a.out.c_str());
    return kExitFailed;
  }
  if (!a.regs.empty()) {
    fmlog::Writer log;
    std::string error;
    bool ok = log.Open(a.regs, error);
    for (const auto& w : out.writes) log.Add(w);
    if (!ok || !log.Close(error)) {
      std::fprintf(stderr, "vlm song render: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  return kExitOk;
}

}  // namespace

void AddSongCommands(CLI::App& vlm) {
  CLI::App* song = vlm::AddCommand(vlm, "song", "compile, decompile and render songs");

  const auto compile = vlm::AddCommand(*song, "compile", "compile song text into a song image", kCompileHelp, Compile);
  vlm::AddInput(compile.app, "SRC.song", compile.args->src, "the song text");
  vlm::AddOutput(compile.app, compile.args->out, "OUT.SAT", "the song image to write");

  const auto decompile = vlm::AddCommand(*song, "decompile", "write a song image as song text", kDecompileHelp, Decompile);
  vlm::AddInput(decompile.app, "SONG.SAT", decompile.args->src, "the song image");
  vlm::AddOutput(decompile.app, decompile.args->out, "OUT.song", "the text file to write (default: standard output)",
                 false);

  const auto render = vlm::AddCommand(*song, "render", "play a song into a WAV file", kRenderHelp, Render);
  vlm::AddInput(render.app, "SONG.SAT", render.args->src, "the song image, or song text ending in .song");
  render.app->add_option("--seconds", render.args->seconds, "how long to play, from 0 to 3600")
      ->required()
      ->type_name("N")
      ->check(vlm::NumberFrom(0, 3600));
  vlm::AddOutput(render.app, render.args->out, "OUT.wav", "the WAV file to write");
  render.app->add_option("--regs", render.args->regs, "also write every chip write to LOG")->type_name("LOG");
}
