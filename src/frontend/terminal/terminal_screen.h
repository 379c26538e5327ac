// What the terminal front end shows: the emulated screen as character cells
// (text mode as its characters, centred; graphics modes as half-block
// characters), and the escape sequences that bring the terminal from what it
// showed last to that, touching only the cells that changed, in the colours
// the terminal can show: 24-bit, the 256-colour palette or the 16 ANSI colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/machine.h"

namespace frontend {

enum class TerminalColours { k16, k256, k24Bit };

// 24-bit where COLORTERM says truecolor or 24bit, 256 where TERM ends in
// 256color, else 16. Either may be null.
TerminalColours TerminalColoursFromEnvironment(const char* colorterm, const char* term);
// "16", "256" or "24bit" (the --colors option).
std::optional<TerminalColours> TerminalColoursFromName(std::string_view name);
// The nearest colour of the 256-colour palette, and of the 16 ANSI colours
// (0-7 normal, 8-15 bright, in ANSI order: black red green yellow blue
// magenta cyan white). The VGA's 16 text colours land on their ANSI twins.
uint8_t NearestXterm256(uint32_t rgb);
uint8_t NearestAnsi16(uint32_t rgb);

// The text screen needs this much of the terminal (a terminal of 24 rows, a
// common default, loses the top row, which holds no key help or status).
constexpr int kTextMinColumns = 80;
constexpr int kTextMinRows = 24;

// When the terminal front end may draw: at most one update per
// kMinIntervalNs, and on average no more than kBytesPerSecond with bursts up
// to kBurstBytes. A fade that would rewrite the whole screen at every step
// is shown in fewer steps instead of flooding a slow line (SSH); the last
// step is always drawn once the budget allows. Times in nanoseconds on any
// steady clock.
class RedrawPacer {
 public:
  static constexpr int64_t kMinIntervalNs = 33'000'000;
  static constexpr double kBytesPerSecond = 150'000;
  static constexpr double kBurstBytes = 100'000;
  bool Due(int64_t now_ns);
  void Sent(int64_t now_ns, size_t bytes);

 private:
  double tokens_ = kBurstBytes;
  int64_t refilled_ns_ = 0, drawn_ns_ = 0;
  bool started_ = false;
};

struct TerminalCell {
  char32_t ch = U' ';
  uint32_t fg = 0xAAAAAA;  // 0x00RRGGBB
  uint32_t bg = 0;
  bool operator==(const TerminalCell&) const = default;
};

class TerminalScreen {
 public:
  void SetTerminalSize(int columns, int rows);
  void SetColours(TerminalColours colours);
  // Forget what the terminal shows: the next update redraws everything.
  void Invalidate() { valid_ = false; }
  // Computes the screen from the VGA now; returns true when there is output.
  bool Update(platform::TimeNs when);
  std::string TakeOutput();
  // What stays on the terminal's own screen after the program: the text
  // screen's rows above the cursor (all rows when it is hidden), as the DOS
  // prompt would find them, in colour, ending with the colours reset.
  static std::string PartingText(TerminalColours colours = TerminalColours::k24Bit);

  // The cells as last computed (rows x columns of the terminal).
  const std::vector<TerminalCell>& cells() const { return cells_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  void ComputeText(platform::TimeNs when);
  void ComputeGraphics(platform::TimeNs when);
  void EmitDiff();

  void ShowSizeMessage(int need_columns, int need_rows);
  uint32_t ColourKey(uint32_t rgb);

  // What a cell looks like on the terminal: its character and its colours
  // as the depth shows them (kNoColour: no matter).
  static constexpr uint32_t kNoColour = 0xFFFFFFFF;
  struct ShownKeys {
    char32_t ch = U'\0';
    uint32_t fg = kNoColour - 1, bg = kNoColour - 1;
    bool operator==(const ShownKeys&) const = default;
  };

  TerminalColours colours_ = TerminalColours::k24Bit;
  int columns_ = 80, rows_ = 25;
  std::vector<TerminalCell> cells_;
  std::vector<TerminalCell> shown_;
  std::vector<ShownKeys> shown_keys_;
  std::unordered_map<uint32_t, uint32_t> key_cache_;
  bool valid_ = false;
  int cursor_column_ = -1, cursor_row_ = -1;  // emulated cursor, -1 hidden
  int shown_cursor_column_ = -2, shown_cursor_row_ = -2;
  std::string out_;
};

}  // namespace frontend
