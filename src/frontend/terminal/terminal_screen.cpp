// The terminal's picture of the emulated screen. Text mode maps each code
// page 437 character to its Unicode form and each attribute to the colours the
// VGA would show; graphics modes are boxed down to the terminal, two pixels
// per cell with the upper half block (fg the upper pixel, bg the lower).
#include "frontend/terminal/terminal_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/vga.h"

namespace frontend {
namespace {

// The VGA's 16 text colours and where each sits among the ANSI colours
// (the VGA counts blue, green, red; ANSI red, green, blue).
constexpr std::array<uint32_t, 16> kVgaTextColours{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr std::array<uint8_t, 16> kVgaToAnsi{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// The 256-colour palette's 6 x 6 x 6 cube levels.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

int Distance(uint32_t a, uint32_t b) {
  const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
  const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
  const int db = int(a & 0xFF) - int(b & 0xFF);
  // Weighted as the eye sees differences: green most, blue least.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The nearest of the 16 text colours: {distance, ANSI index}.
std::pair<int, uint8_t> NearestText(uint32_t rgb) {
  std::pair<int, uint8_t> best{Distance(rgb, kVgaTextColours[0]), kVgaToAnsi[0]};
  for (size_t i = 1; i < kVgaTextColours.size(); ++i) {
    const int d = Distance(rgb, kVgaTextColours[i]);
    if (d < best.first) best = {d, kVgaToAnsi[i]};
  }
  return best;
}

int NearestCubeStep(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[size_t(i)] - v) < std::abs(kCubeLevels[size_t(best)] - v)) best = i;
  return best;
}

// The colour a terminal key stands for in the given depth: the RGB value in
// 24-bit, the palette index otherwise.
uint32_t KeyOf(TerminalColours colours, uint32_t rgb) {
  switch (colours) {
    case TerminalColours::k16: return NearestAnsi16(rgb);
    case TerminalColours::k256: return NearestXterm256(rgb);
    default: return rgb;
  }
}

// One SGR sequence setting the foreground (when `set_fg`) and the background
// (when `set_bg`) to colour keys of the given depth.
void AppendSgr(std::string& out, TerminalColours colours, bool set_fg, uint32_t fg, bool set_bg, uint32_t bg) {
  if (!set_fg && !set_bg) return;
  char buf[64];
  int n = 0;
  auto one = [&](bool background, uint32_t key) {
    const char* sep = n > 2 ? ";" : "";
    switch (colours) {
      case TerminalColours::k16:
        n += std::snprintf(buf + n, sizeof buf - size_t(n), "%s%u", sep,
                           (key < 8 ? 30 : 90 - 8) + key + (background ? 10 : 0));
        break;
      case TerminalColours::k256:
        n += std::snprintf(buf + n, sizeof buf - size_t(n), "%s%d;5;%u", sep, background ? 48 : 38, key);
        break;
      default:
        n += std::snprintf(buf + n, sizeof buf - size_t(n), "%s%d;2;%u;%u;%u", sep, background ? 48 : 38,
                           unsigned(key >> 16) & 0xFF, unsigned(key >> 8) & 0xFF, unsigned(key) & 0xFF);
    }
  };
  std::memcpy(buf, "\x1b[", 2);
  n = 2;
  if (set_fg) one(false, fg);
  if (set_bg) one(true, bg);
  out.append(buf, size_t(n));
  out += 'm';
}

void AppendMove(std::string& out, int column, int row) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
  out += buf;
}

}  // namespace

TerminalColours TerminalColoursFromEnvironment(const char* colorterm, const char* term) {
  const std::string_view ct = colorterm ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") return TerminalColours::k24Bit;
  const std::string_view t = term ? term : "";
  if (t.find("256color") != std::string_view::npos) return TerminalColours::k256;
  return TerminalColours::k16;
}

std::optional<TerminalColours> TerminalColoursFromName(std::string_view name) {
  if (name == "16") return TerminalColours::k16;
  if (name == "256") return TerminalColours::k256;
  if (name == "24bit") return TerminalColours::k24Bit;
  return std::nullopt;
}

uint8_t NearestAnsi16(uint32_t rgb) { return NearestText(rgb).second; }

uint8_t NearestXterm256(uint32_t rgb) {
  // The 16 system colours first, so the text colours keep their own entries.
  auto [best_d, best] = NearestText(rgb);
  const int r = NearestCubeStep(int((rgb >> 16) & 0xFF)), g = NearestCubeStep(int((rgb >> 8) & 0xFF)),
            b = NearestCubeStep(int(rgb & 0xFF));
  const uint32_t cube = uint32_t(kCubeLevels[size_t(r)] << 16 | kCubeLevels[size_t(g)] << 8 | kCubeLevels[size_t(b)]);
  if (const int d = Distance(rgb, cube); d < best_d) {
    best_d = d;
    best = uint8_t(16 + 36 * r + 6 * g + b);
  }
  // The grey ramp: 8, 18, ... 238.
  const int average = int(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
  const int step = std::clamp((average - 8 + 5) / 10, 0, 23);
  const uint32_t grey = uint32_t(8 + 10 * step) * 0x010101u;
  if (Distance(rgb, grey) < best_d) best = uint8_t(232 + step);
  return best;
}

bool RedrawPacer::Due(int64_t now_ns) {
  if (!started_) return true;
  tokens_ = std::min(kBurstBytes, tokens_ + double(now_ns - refilled_ns_) * 1e-9 * kBytesPerSecond);
  refilled_ns_ = now_ns;
  return tokens_ > 0 && now_ns - drawn_ns_ >= kMinIntervalNs;
}

void RedrawPacer::Sent(int64_t now_ns, size_t bytes) {
  if (!started_) refilled_ns_ = now_ns;
  started_ = true;
  drawn_ns_ = now_ns;
  tokens_ -= double(bytes);
}

void TerminalScreen::SetColours(TerminalColours colours) {
  if (colours != colours_) valid_ = false;
  colours_ = colours;
}

void TerminalScreen::SetTerminalSize(int columns, int rows) {
  columns = std::max(1, columns);
  rows = std::max(1, rows);
  if (columns != columns_ || rows != rows_) valid_ = false;
  columns_ = columns;
  rows_ = rows;
}

bool TerminalScreen::Update(platform::TimeNs when) {
  // Whatever the picture does not cover shows the overscan colour, as the
  // border of a monitor does.
  const uint32_t border_rgb = platform::VgaBorderColour();
  cells_.assign(size_t(columns_) * size_t(rows_), TerminalCell{U' ', 0xAAAAAA, border_rgb});
  cursor_column_ = cursor_row_ = -1;
  if (platform::VgaGraphicsMode())
    ComputeGraphics(when);
  else
    ComputeText(when);
  EmitDiff();
  return !out_.empty();
}

std::string TerminalScreen::TakeOutput() {
  std::string s;
  s.swap(out_);
  return s;
}

std::string TerminalScreen::PartingText(TerminalColours depth) {
  if (platform::VgaGraphicsMode()) return {};
  platform::TextView view;
  platform::VgaTextView(view);
  const auto colours = platform::VgaTextColours();
  int rows = view.rows;
  if (view.cursor_row >= 0) {
    rows = view.cursor_row;
  } else {
    while (rows > 0) {  // drop blank rows at the bottom
      bool blank = true;
      for (int c = 0; c < view.columns && blank; ++c) {
        const auto& v = view.cells[size_t((rows - 1) * view.columns + c)];
        blank = (v.ch == ' ' || v.ch == 0) && colours[size_t((v.attr >> 4) & 0x07)] == 0;
      }
      if (!blank) break;
      --rows;
    }
  }
  std::string out;
  for (int r = 0; r < rows; ++r) {
    // Trailing blanks on black are left out, so a narrower terminal wraps less.
    int end = view.columns;
    while (end > 0) {
      const auto& v = view.cells[size_t(r * view.columns + end - 1)];
      if (!((v.ch == ' ' || v.ch == 0) && colours[size_t((v.attr >> 4) & 0x07)] == 0)) break;
      --end;
    }
    uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;
    for (int c = 0; c < end; ++c) {
      const auto& v = view.cells[size_t(r * view.columns + c)];
      const uint32_t f = colours[size_t(v.attr & 0x0F)];
      const uint32_t b = colours[size_t(view.blink_enabled ? (v.attr >> 4) & 0x07 : v.attr >> 4)];
      const uint32_t fk = KeyOf(depth, f), bk = KeyOf(depth, b);
      AppendSgr(out, depth, fk != fg, fk, bk != bg, bk);
      fg = fk;
      bg = bk;
      char32_t ch = platform::Cp437ToUnicode(v.ch);
      platform::AppendUtf8(out, ch == 0 || ch == 0xA0 ? U' ' : ch);
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

void TerminalScreen::ComputeText(platform::TimeNs when) {
  platform::TextView view;
  platform::VgaTextView(view);
  if (columns_ < std::min(view.columns, kTextMinColumns) || rows_ < std::min(view.rows, kTextMinRows)) {
    ShowSizeMessage(std::min(view.columns, kTextMinColumns), std::min(view.rows, kTextMinRows));
    return;
  }
  const auto colours = platform::VgaTextColours();
  const bool blink_visible = platform::VgaBlinkVisible(when);
  const int cols = std::min(view.columns, columns_);
  const int rows = std::min(view.rows, rows_);
  // A terminal of fewer rows (80 x 24 is common) loses rows at the top, not
  // the bottom one, which holds the menu's key help and the viewer's status.
  const int first = view.rows - rows;
  // Centred, as the graphics modes are.
  const int x0 = (columns_ - cols) / 2, y0 = (rows_ - rows) / 2;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const platform::TextCellView& v = view.cells[size_t((r + first) * view.columns + c)];
      const int fg = v.attr & 0x0F;
      const int bg = view.blink_enabled ? (v.attr >> 4) & 0x07 : v.attr >> 4;
      char32_t ch = platform::Cp437ToUnicode(v.ch);
      if (ch == 0 || ch == 0xA0) ch = U' ';
      if (view.blink_enabled && (v.attr & 0x80) && !blink_visible) ch = U' ';
      cells_[size_t((r + y0) * columns_ + c + x0)] = {ch, colours[size_t(fg)], colours[size_t(bg)]};
    }
  }
  if (view.cursor_row >= first && view.cursor_row - first < rows && view.cursor_column < cols) {
    cursor_row_ = view.cursor_row - first + y0;
    cursor_column_ = view.cursor_column + x0;
  }
}

void TerminalScreen::ShowSizeMessage(int need_columns, int need_rows) {
  char text[128];
  std::snprintf(text, sizeof text, "velmora needs a terminal of at least %d x %d (this one is %d x %d)",
                need_columns, need_rows, columns_, rows_);
  const std::string_view line(text);
  std::fill(cells_.begin(), cells_.end(), TerminalCell{U' ', 0xAAAAAA, 0});
  const int length = std::min(int(line.size()), columns_);
  const int x0 = (columns_ - length) / 2, y0 = rows_ / 2;
  for (int i = 0; i < length; ++i) cells_[size_t(y0 * columns_ + x0 + i)] = {char32_t(line[size_t(i)]), 0xAAAAAA, 0};
}

void TerminalScreen::ComputeGraphics(platform::TimeNs when) {
  platform::Frame frame;
  platform::VgaRender(frame, when);
  // Half-block pixels are about square: a 4:3 picture is 8/3 cells wide per
  // cell of height.
  int rows = rows_;
  int cols = std::max(1, (rows * 8 + 1) / 3);
  if (cols > columns_) {
    cols = columns_;
    rows = std::max(1, (cols * 3 + 4) / 8);
  }
  const int x_offset = (columns_ - cols) / 2;
  const int w = frame.width, h = frame.height;
  if (w <= 0 || h <= 0) return;
  const int pixel_rows = rows * 2;
  auto average = [&](int ox, int oy) {
    const int x0 = ox * w / cols, x1 = std::max(x0 + 1, (ox + 1) * w / cols);
    const int y0 = oy * h / pixel_rows, y1 = std::max(y0 + 1, (oy + 1) * h / pixel_rows);
    uint32_t r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        const uint32_t rgb = frame.palette[frame.pixels[size_t(y * w + x)]];
        r += (rgb >> 16) & 0xFF;
        g += (rgb >> 8) & 0xFF;
        b += rgb & 0xFF;
        ++n;
      }
    if (n == 0) return uint32_t{0};
    return (r / n) << 16 | (g / n) << 8 | (b / n);
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      cells_[size_t(r * columns_ + c + x_offset)] = {U'\u2580', average(c, r * 2), average(c, r * 2 + 1)};
}

void TerminalScreen::EmitDiff() {
  const bool full = !valid_ || shown_.size() != cells_.size();
  if (full) {
    out_ += "\x1b[0m\x1b[2J";
    shown_.assign(cells_.size(), TerminalCell{U'\0', 0xFFFFFFFF, 0xFFFFFFFF});
    shown_keys_.assign(cells_.size(), ShownKeys{});
    shown_cursor_column_ = shown_cursor_row_ = -2;
    valid_ = true;
  }
  uint32_t fg = kNoColour, bg = kNoColour;  // the terminal's current colours, as keys
  int at_column = -1, at_row = -1;  // where the terminal's cursor is, when known
  bool drew = false;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      const size_t i = size_t(r * columns_ + c);
      const TerminalCell& cell = cells_[i];
      if (cell == shown_[i]) continue;
      shown_[i] = cell;
      // What the terminal would show: colours as the depth has them; a blank
      // (or a half block of one colour) is its background alone.
      char32_t ch = cell.ch;
      uint32_t fk = ColourKey(cell.fg), bk = ColourKey(cell.bg);
      if (ch == U'\u2580' && fk == bk) ch = U' ';
      if (ch == U' ') fk = kNoColour;
      const ShownKeys keys{ch, fk, bk};
      if (keys == shown_keys_[i]) continue;
      // The bottom-right cell is left alone: writing it scrolls some terminals.
      if (r == rows_ - 1 && c == columns_ - 1) continue;
      shown_keys_[i] = keys;
      if (at_column != c || at_row != r) AppendMove(out_, c, r);
      const bool set_fg = fk != kNoColour && fk != fg, set_bg = bk != bg;
      AppendSgr(out_, colours_, set_fg, fk, set_bg, bk);
      if (set_fg) fg = fk;
      bg = bk;
      platform::AppendUtf8(out_, ch);
      drew = true;
      // Only ASCII is sure to be one column wide in every terminal; after
      // anything else the next cell is addressed explicitly.
      at_row = r;
      at_column = ch < 0x80 ? c + 1 : -1;
    }
  }
  if (drew || cursor_column_ != shown_cursor_column_ || cursor_row_ != shown_cursor_row_) {
    if (cursor_row_ >= 0) {
      AppendMove(out_, cursor_column_, cursor_row_);
      out_ += "\x1b[?25h";
    } else if (drew || shown_cursor_row_ != -1) {
      out_ += "\x1b[?25l";
    }
    shown_cursor_column_ = cursor_column_;
    shown_cursor_row_ = cursor_row_;
  }
}

uint32_t TerminalScreen::ColourKey(uint32_t rgb) {
  if (colours_ == TerminalColours::k24Bit) return rgb;
  // Fades bring few distinct colours at a time; remembering them saves the search.
  if (key_cache_.size() > 65536) key_cache_.clear();
  auto [it, added] = key_cache_.try_emplace(rgb, 0);
  if (added) it->second = KeyOf(colours_, rgb);
  return it->second;
}

}  // namespace frontend
