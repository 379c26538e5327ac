// vlm chip: renders a log of FM chip register writes (as `vlm song render
// --regs` and `velmora --record-fm` write it) through the YM3812 model
// alone, to WAV or raw samples.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/common/png.h"
#include "platform/fm_chip.h"
#include "tools/fmlog/fm_log.h"
#include "tools/vlm.h"

namespace {

void Usage(FILE* out) {
  std::fputs(
      "usage: vlm chip render LOG -o OUT.wav|OUT.raw [--samples N]\n"
      "\n"
      "Renders a log of FM chip writes through the YM3812 model, mono 16-bit at\n"
      "49716 Hz (the chip's own rate, clock / 72), starting from the power-on\n"
      "state with every register 0.\n"
      "\n"
      "LOG     one write per line: SAMPLE REG VALUE, the sample index in decimal\n"
      "        from 0 and register and value as two hex digits each; the write\n"
      "        lands before that sample is produced. Sample indexes must not\n"
      "        decrease. Blank lines and lines starting with # are skipped.\n"
      "-o OUT  a .wav file (RIFF, PCM) or a .raw file (little-endian samples,\n"
      "        no header), chosen by the name's ending.\n"
      "--samples N\n"
      "        render exactly N samples; writes at sample N or later are not\n"
      "        applied. Without it: up to the last write's sample plus one\n"
      "        second (49716 samples), so that its note can ring out.\n"
      "\n"
      "Exit codes: 0 written, 1 the log cannot be read or is malformed (the\n"
      "message names the line) or the output cannot be written, 2 usage.\n",
      out);
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The most samples one render makes: their bytes must fit a WAV file's size field.
constexpr long long kMostSamples = 1LL << 31;

int Render(int argc, char** argv) {
  std::string log_path, out_path;
  long long samples = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    }
    if (a == "-o" && i + 1 < argc) {
      out_path = argv[++i];
    } else if (a == "--samples" && i + 1 < argc) {
      std::string v = argv[++i];
      char* end = nullptr;
      samples = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || samples < 0 || samples > kMostSamples) {
        std::fprintf(stderr, "vlm chip render: bad sample count '%s'\n", v.c_str());
        return 2;
      }
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "vlm chip render: unknown option '%s'\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if (log_path.empty()) {
      log_path = a;
    } else {
      std::fprintf(stderr, "vlm chip render: more than one log given\n");
      return 2;
    }
  }
  if (log_path.empty() || out_path.empty()) {
    Usage(stderr);
    return 2;
  }
  bool wav = EndsWith(out_path, ".wav");
  if (!wav && !EndsWith(out_path, ".raw")) {
    std::fprintf(stderr, "vlm chip render: output must end in .wav or .raw: %s\n", out_path.c_str());
    return 2;
  }

  std::ifstream in(log_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vlm chip render: cannot read %s\n", log_path.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<fmlog::ChipWrite> writes;
  std::string error;
  if (!fmlog::Parse(text.str(), writes, error)) {
    std::fprintf(stderr, "vlm chip render: %s: %s\n", log_path.c_str(), error.c_str());
    return 1;
  }
  if (samples < 0) {
    // The same limit as --samples (a WAV file's size field): a log whose
    // last write lies further out is refused rather than rendered.
    const long long last = writes.empty() ? 0 : writes.back().sample;
    if (last > kMostSamples - platform::FmChip::kSampleRateHz) {
      std::fprintf(stderr, "vlm chip render: %s: the last write is at sample %lld, past the %lld a render can hold\n",
                   log_path.c_str(), last, kMostSamples);
      return 1;
    }
    samples = last + platform::FmChip::kSampleRateHz;
  }

  std::vector<int16_t> out = fmlog::Render(writes, samples);
  const bool written = wav ? frontend::WriteWavMono16(out_path, platform::FmChip::kSampleRateHz, out)
                           : frontend::WriteRawMono16(out_path, out);
  if (!written) {
    std::fprintf(stderr, "vlm chip render: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int VlmChipMain(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  std::string sub = argv[1];
  if (sub == "--help" || sub == "-h") {
    Usage(stdout);
    return 0;
  }
  if (sub == "render") return Render(argc - 1, argv + 1);
  std::fprintf(stderr, "vlm chip: unknown subcommand '%s'\n", sub.c_str());
  Usage(stderr);
  return 2;
}
