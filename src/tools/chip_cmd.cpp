// vlm chip: renders a log of FM chip register writes (as `vlm song render
// --regs` and `velmora --record-fm` write it) through the YM3812 model
// alone, to WAV or raw samples.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/common/wav.h"
#include "platform/fm_chip.h"
#include "tools/command_line.h"
#include "tools/fmlog/fm_log.h"
#include "tools/tool_common.h"
#include "tools/vlm.h"

namespace {

using vlm::kExitFailed;
using vlm::kExitOk;

// Help text that `chip render --help` prints after its usage line. It is registered through
// AddCommand.
const char kRenderHelp[] =
    "Renders a log of FM chip writes through the YM3812 model, mono 16-bit at\n"
    "49716 Hz (the chip's own rate, clock / 72), starting from the power-on\n"
    "state with every register 0.\n"
    "Exit codes: 0 written, 1 the log cannot be read or is malformed (the\n"
    "message names the line) or the output cannot be written, 2 usage.\n";

// Compares the last strlen(suffix) characters of `s` and folds only ASCII capitals in `s`, so
// `suffix` must be written in lower case. For example "OUT.WAV" matches ".wav", and a string
// shorter than the suffix never matches.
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

// Filled in by the options that AddChipCommands binds. The --samples check only admits 0 up to
// kMostSamples, so -1 is left only when the option is absent.
struct RenderArgs {
  std::string log_path, out_path;
  long long samples = -1;  // -1: up to the last write and a second on
};

// Reads the whole log, parses it, settles the length, renders and writes. It returns kExitFailed
// at the first step that fails, and nothing is written unless parsing succeeded.
int Render(const RenderArgs& args) {
  const std::string& log_path = args.log_path;
  const std::string& out_path = args.out_path;
  long long samples = args.samples;
  // The option's validator has already required .wav or .raw, so any name that does not end in
  // .wav is written raw.
  const bool wav = EndsWith(out_path, ".wav");
  std::ifstream in(log_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vlm chip render: cannot read %s\n", log_path.c_str());
    return kExitFailed;
  }
  // Parse takes the complete text at once, so the file is read into memory whole before parsing.
  std::stringstream text;
  text << in.rdbuf();
  std::vector<fmlog::ChipWrite> writes;
  std::string error;
  if (!fmlog::Parse(text.str(), writes, error)) {
    std::fprintf(stderr, "vlm chip render: %s: %s\n", log_path.c_str(), error.c_str());
    return kExitFailed;
  }
  if (samples < 0) {
    // The same limit as --samples (a WAV file's size field): a log whose
    // last write lies further out is refused rather than rendered.
    const long long last = writes.empty() ? 0 : writes.back().sample;
    // The last write is compared against the limit less one second, so the sum of the two is never
    // formed past kMostSamples. An empty log counts as a last write at sample 0.
    if (last > kMostSamples - platform::FmChip::kSampleRateHz) {
      std::fprintf(stderr, "vlm chip render: %s: the last write is at sample %lld, past the %lld a render can hold\n",
                   log_path.c_str(), last, kMostSamples);
      return kExitFailed;
    }
    // At 49716 Hz, a last write at sample 1000 gives 1000 + 49716 = 50716 samples. With no writes
    // the output is one second of the power-on state.
    samples = last + platform::FmChip::kSampleRateHz;
  }

  // Writes at or beyond `samples` are dropped here, which is how an explicit --samples shorter
  // than the log cuts it.
  std::vector<int16_t> out = fmlog::Render(writes, samples);
  // Only the WAV header carries the chip's rate. A .raw file holds the same samples with no
  // header, so its reader must know the rate.
  const bool written = wav ? frontend::WriteWavMono16(out_path, platform::FmChip::kSampleRateHz, out)
                           : frontend::WriteRawMono16(out_path, out);
  if (!written) {
    std::fprintf(stderr, "vlm chip render: cannot write %s\n", out_path.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Registers `chip render` under `vlm`. The args object is owned by the run callback and so lives
// as long as the program.
void AddChipCommands(CLI::App& vlm) {
  CLI::App* chip = vlm::AddCommand(vlm, "chip", "render a log of FM chip writes");
  const auto render =
      vlm::AddCommand(*chip, "render", "render a log of chip writes to WAV or raw samples", kRenderHelp, Render);
  vlm::AddInput(render.app, "LOG", render.args->log_path,
                "one write per line: SAMPLE REG VALUE, the sample\n"
                "index in decimal from 0 and register and value as\n"
                "two hex digits each; the write lands before that\n"
                "sample is produced. Sample indexes must not\n"
                "decrease. Blank lines and lines starting with #\n"
                "are skipped.");
  vlm::AddOutput(render.app, render.args->out_path, "OUT.wav|OUT.raw",
                 "a .wav file (RIFF, PCM) or a .raw file (little-endian\n"
                 "samples, no header), chosen by the name's ending")
      ->check(CLI::Validator(
          [](std::string& out) {
            // A CLI11 validator accepts a value by returning an empty string; any other string is
            // the error message shown.
            return EndsWith(out, ".wav") || EndsWith(out, ".raw") ? std::string() : "must end in .wav or .raw: " + out;
          },
          ""));
  // CLI::Range admits 0 through kMostSamples, both included. An empty description keeps the range
  // text out of the help.
  render.app
      ->add_option("--samples", render.args->samples,
                   "render exactly N samples; writes at sample N or later\n"
                   "are not applied. Without it: up to the last write's\n"
                   "sample plus one second (49716 samples), so that its\n"
                   "note can ring out")
      ->type_name("N")
      ->check(CLI::Range(0LL, kMostSamples).description(""));
}
