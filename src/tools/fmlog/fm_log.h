// The log of FM chip writes that `vlm song render --regs`, `vlm chip render`
// and `velmora --record-fm` share: one line `SAMPLE REG VALUE` per write, the
// sample index (49716 Hz, from power-on) in decimal, register and value as two
// hex digits. A write lands before that sample is produced. Here is the one
// record, its writer and parser, the renderer through the chip model and the
// recorder that takes the writes from the machine's FM card.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fmlog {

struct ChipWrite {
  int64_t sample = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
  bool operator==(const ChipWrite&) const = default;
};

// Writes a log line by line as the writes come (stdio buffering only), so a
// run of any length keeps memory flat.
class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();
  // Creates (or empties) the file. False with `error` set when it cannot.
  bool Open(const std::string& path, std::string& error);
  void Add(const ChipWrite& write);
  // Flushes and closes. False with `error` set when any write failed.
  bool Close(std::string& error);
  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
};

// Parses a whole log. Blank lines and lines starting with '#' are skipped.
// Sample indexes must not decrease. On failure returns false and sets
// `error` to a message that names the line.
bool Parse(std::string_view text, std::vector<ChipWrite>& writes, std::string& error);

// Renders `sample_count` samples from a freshly reset chip, applying each
// write before its sample. Writes at or beyond `sample_count` are not applied.
std::vector<int16_t> Render(std::span<const ChipWrite> writes, int64_t sample_count);

// While it lives, hands every write that reaches the machine's FM card to
// `sink`, stamped with the sample it lands before (machine resets included).
class Recorder {
 public:
  explicit Recorder(std::function<void(const ChipWrite&)> sink);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();
};

}  // namespace fmlog
