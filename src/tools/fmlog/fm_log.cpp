// The FM chip write log: writer, parser, renderer and the card's recorder.
#include "tools/fmlog/fm_log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/fm_card.h"
#include "platform/fm_chip.h"
#include "platform/machine.h"

namespace fmlog {

// Closes an open file without reporting anything; only Close tells whether every write reached the
// file.
Writer::~Writer() {
  if (file_) std::fclose(file_);
}

// A file that is already open is closed unchecked, and failed_ is cleared so the new log starts
// clean. Mode "wb" creates the file or empties an existing one.
bool Writer::Open(const std::string& path, std::string& error) {
  if (file_) std::fclose(file_);
  path_ = path;
  failed_ = false;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Does nothing before Open. A failed fprintf sets failed_, which stays set until Close reports it.
// For example {100, 0xB0, 0x2A} becomes the line "100 B0 2A".
void Writer::Add(const ChipWrite& w) {
  if (!file_) return;
  if (std::fprintf(file_, "%lld %02X %02X\n", static_cast<long long>(w.sample), w.reg, w.value) < 0) failed_ = true;
}

// Without an open file it returns !failed_, which is true on a Writer that was never opened.
bool Writer::Close(std::string& error) {
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_) error = "cannot write " + path_;
  return !failed_;
}

namespace {

// Accepts exactly two hex digits in either case, which from_chars must consume fully. So "7" and
// "1G" fail, and "1f" gives 31.
bool ParseHexByte(std::string_view s, uint8_t& out) {
  if (s.size() != 2) return false;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = uint8_t(v);
  return true;
}

}  // namespace

// Splits on '\n' and drops one trailing '\r', so CRLF logs parse. Fields are runs without spaces
// or tabs. `writes` is cleared first, so on failure it holds the lines before the bad one.
bool Parse(std::string_view text, std::vector<ChipWrite>& writes, std::string& error) {
  writes.clear();
  int line_no = 0;
  int64_t last_sample = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A final line without '\n' is still read, and a trailing '\n' ends the loop without an extra
    // empty line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    // A line is skipped as a comment when its first field starts with '#', so indented comments
    // are skipped too.
    if (fields.empty() || fields[0][0] == '#') continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(line_no) + ": " + what;
      return false;
    };
    if (fields.size() != 3) return fail("expected 'SAMPLE REG VALUE'");
    ChipWrite w;
    // The whole field must be decimal digits. A sign, trailing letters or a value past int64 make
    // from_chars fail or stop short.
    auto [p, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), w.sample, 10);
    if (ec != std::errc() || p != fields[0].data() + fields[0].size() || w.sample < 0)
      return fail("bad sample index '" + std::string(fields[0]) + "'");
    if (!ParseHexByte(fields[1], w.reg)) return fail("bad register '" + std::string(fields[1]) + "' (two hex digits)");
    if (!ParseHexByte(fields[2], w.value)) return fail("bad value '" + std::string(fields[2]) + "' (two hex digits)");
    // Equal indexes are allowed, so many writes can land before the same sample.
    if (w.sample < last_sample) return fail("sample index goes backwards");
    last_sample = w.sample;
    writes.push_back(w);
  }
  return true;
}

// Writes due at or before `pos` are applied, then samples are generated up to the next write's
// sample. For example, with writes at 0 and 100 and a count of 150: apply the first, generate
// 0..99, apply the second, generate 100..149. Writes at `sample_count` or later are never reached.
std::vector<int16_t> Render(std::span<const ChipWrite> writes, int64_t sample_count) {
  std::vector<int16_t> out(size_t(std::max<int64_t>(sample_count, 0)));
  platform::FmChip chip;
  size_t next = 0;
  int64_t pos = 0;
  while (pos < sample_count) {
    while (next < writes.size() && writes[next].sample <= pos) {
      chip.WriteReg(writes[next].reg, writes[next].value);
      ++next;
    }
    int64_t until = next < writes.size() ? std::min(writes[next].sample, sample_count) : sample_count;
    chip.Generate(std::span<int16_t>(out.data() + pos, size_t(until - pos)));
    pos = until;
  }
  return out;
}

// Installs a write tap on the FM card for the Recorder's lifetime. Each write is stamped with the
// audio sample at the machine's current time; the destructor removes the tap.
Recorder::Recorder(std::function<void(const ChipWrite&)> sink) {
  platform::FmCardSetWriteTap([sink = std::move(sink)](uint8_t reg, uint8_t value) {
    sink({platform::AudioSampleAt(platform::Now()), reg, value});
  });
}

Recorder::~Recorder() { platform::FmCardSetWriteTap(nullptr); }

}  // namespace fmlog
