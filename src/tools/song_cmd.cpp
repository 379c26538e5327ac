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

#include "frontend/common/png.h"
#include "music/song_check.h"
#include "music/song_format.h"
#include "music/song_render.h"
#include "music/song_text.h"
#include "platform/machine.h"
#include "tools/tool_common.h"
#include "tools/vlm.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: vlm song compile SRC.song -o OUT.SAT\n"
    "       vlm song decompile SONG.SAT [-o OUT.song]\n"
    "       vlm song render SONG.SAT --seconds N -o OUT.wav [--regs LOG]\n"
    "Run 'vlm song COMMAND --help' for one command.\n";

const char kCompileHelp[] =
    "usage: vlm song compile SRC.song -o OUT.SAT\n"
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
    "usage: vlm song decompile SONG.SAT [-o OUT.song]\n"
    "Writes the song image as song text (to standard output without -o).\n"
    "Compiling that text gives the same bytes back. A file that is not a song\n"
    "image (too short or long, no positions, patterns or tracks it does not\n"
    "hold) is refused with one line saying why, exit code 1.\n";

const char kRenderHelp[] =
    "usage: vlm song render SONG.SAT --seconds N -o OUT.wav [--regs LOG]\n"
    "Plays the song on the emulated PC (music control, player and timer\n"
    "interrupt on the virtual clock) into the FM chip model and writes N\n"
    "seconds from power-on as a mono 16-bit WAV at 49716 Hz. --regs writes\n"
    "every chip write as 'SAMPLE REG VALUE' (decimal sample index, the register\n"
    "and value as two hex digits); the write lands before that sample.\n"
    "SONG may also be song text (a file ending in .song). A file that is not a\n"
    "song image is refused with one line saying why, exit code 1.\n";

using vlm::IsHelp;

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) { return vlm::ReadWholeFile(path, out); }

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

// A file that is not a song image is refused with one line saying why.
bool IsSongImage(const std::string& path, const std::vector<uint8_t>& image) {
  std::string refusal = song::SongImageRefusal(image);
  if (refusal.empty()) return true;
  std::fprintf(stderr, "vlm song: %s: %s\n", path.c_str(), refusal.c_str());
  return false;
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Parses "SRC -o OUT [more options]" style command lines: positional
// arguments and options that take one value.
struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
  std::string error;
  const std::string* Get(const char* name) const {
    for (const auto& o : options)
      if (o.first == name) return &o.second;
    return nullptr;
  }
};

Args ParseArgs(int argc, char** argv, std::initializer_list<const char*> valued) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s.size() > 1 && s[0] == '-') {
      bool known = false;
      for (const char* v : valued) known = known || s == v;
      if (!known) {
        a.error = "unknown option '" + s + "'";
        return a;
      }
      if (i + 1 >= argc) {
        a.error = "option " + s + " needs a value";
        return a;
      }
      if (a.Get(s.c_str())) {
        a.error = "option " + s + " is given twice";
        return a;
      }
      a.options.push_back({s, argv[++i]});
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

int UsageError(const std::string& what, const char* help) {
  std::fprintf(stderr, "vlm song: %s\n%s", what.c_str(), help);
  return kExitUsage;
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

int Compile(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (IsHelp(argv[i])) return std::fputs(kCompileHelp, stdout), kExitOk;
  Args a = ParseArgs(argc, argv, {"-o"});
  if (!a.error.empty()) return UsageError(a.error, kCompileHelp);
  if (a.positional.size() != 1 || !a.Get("-o")) return UsageError("compile needs SRC and -o OUT", kCompileHelp);
  const std::string& src = a.positional[0];
  std::vector<uint8_t> text, image;
  if (!ReadFile(src, text)) {
    std::fprintf(stderr, "vlm song: cannot read %s: %s\n", src.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  if (!CompileText(src, text, image)) return kExitFailed;
  if (!WriteFile(*a.Get("-o"), image.data(), image.size())) {
    std::fprintf(stderr, "vlm song: cannot write %s\n", a.Get("-o")->c_str());
    return kExitFailed;
  }
  return kExitOk;
}

int Decompile(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (IsHelp(argv[i])) return std::fputs(kDecompileHelp, stdout), kExitOk;
  Args a = ParseArgs(argc, argv, {"-o"});
  if (!a.error.empty()) return UsageError(a.error, kDecompileHelp);
  if (a.positional.size() != 1) return UsageError("decompile needs one SONG.SAT", kDecompileHelp);
  std::vector<uint8_t> image;
  if (!ReadFile(a.positional[0], image)) {
    std::fprintf(stderr, "vlm song: cannot read %s: %s\n", a.positional[0].c_str(), std::strerror(errno));
    return kExitFailed;
  }
  if (!IsSongImage(a.positional[0], image)) return kExitFailed;
  std::string text = song::SongTextDecompile(image);
  if (const std::string* out = a.Get("-o")) {
    if (!WriteFile(*out, text.data(), text.size())) {
      std::fprintf(stderr, "vlm song: cannot write %s\n", out->c_str());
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

int Render(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (IsHelp(argv[i])) return std::fputs(kRenderHelp, stdout), kExitOk;
  Args a = ParseArgs(argc, argv, {"-o", "--seconds", "--regs"});
  if (!a.error.empty()) return UsageError(a.error, kRenderHelp);
  if (a.positional.size() != 1 || !a.Get("-o") || !a.Get("--seconds"))
    return UsageError("render needs SONG, --seconds N and -o OUT.wav", kRenderHelp);
  const std::string& seconds_text = *a.Get("--seconds");
  char* end = nullptr;
  double seconds = std::strtod(seconds_text.c_str(), &end);
  if (end == seconds_text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 3600)
    return UsageError("--seconds takes a number from 0 to 3600, not '" + seconds_text + "'", kRenderHelp);

  const std::string& src = a.positional[0];
  std::vector<uint8_t> image;
  if (!ReadFile(src, image)) {
    std::fprintf(stderr, "vlm song: cannot read %s: %s\n", src.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  if (EndsWith(src, ".song")) {
    std::vector<uint8_t> text = std::move(image);
    if (!CompileText(src, text, image)) return kExitFailed;
  }
  if (!IsSongImage(src, image)) return kExitFailed;

  // No host: the machine's waits end at once, so the song plays on the
  // virtual clock as fast as the chip model renders.
  platform::MachineSetHost(nullptr);
  int64_t count = std::llround(seconds * platform::kAudioRateHz);
  song::SongRenderOutput out;
  try {
    out = song::SongRender(image, count);
  } catch (const platform::ProgramExit& e) {
    std::fprintf(stderr, "vlm song: the song stopped the machine (exit %d) %s\n", e.code, e.message.c_str());
    return kExitFailed;
  }

  if (!WriteWav(*a.Get("-o"), out.samples)) {
    std::fprintf(stderr, "vlm song: cannot write %s\n", a.Get("-o")->c_str());
    return kExitFailed;
  }
  if (const std::string* regs = a.Get("--regs")) {
    fmlog::Writer log;
    std::string error;
    bool ok = log.Open(*regs, error);
    for (const auto& w : out.writes) log.Add(w);
    if (!ok || !log.Close(error)) {
      std::fprintf(stderr, "vlm song: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  return kExitOk;
}

}  // namespace

int VlmSongMain(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string cmd = argv[1];
  if (IsHelp(argv[1])) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (cmd == "compile") return Compile(argc - 1, argv + 1);
  if (cmd == "decompile") return Decompile(argc - 1, argv + 1);
  if (cmd == "render") return Render(argc - 1, argv + 1);
  std::fprintf(stderr, "vlm song: unknown command '%s'\n%s", cmd.c_str(), kUsage);
  return kExitUsage;
}
