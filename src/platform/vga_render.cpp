// The picture a monitor shows, computed from the registers alone: the CRTC's
// walk over the displayed lines (start address, preset row scan, the line
// compare split, panning), text through the ROM fonts and graphics from the
// planes, then the attribute controller and the DAC. Front ends call
// VgaRender and VgaTextView.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/font.h"
#include "platform/memory.h"
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

// A DAC entry's six-bit components widened to eight, as 0x00RRGGBB.
uint32_t Rgb8(const Rgb6& e) {
  auto to8 = [](uint8_t v) { return uint32_t((v & 0x3F) << 2 | (v & 0x3F) >> 4); };
  return to8(e.r) << 16 | to8(e.g) << 8 | to8(e.b);
}

// The row the CRTC fetches for each displayed line: the memory address
// counter at the start of that character row and the row scan line within it.
struct LineSource {
  uint16_t row_address = 0;
  uint8_t row_scan = 0;
  bool below_split = false;  // after the line compare
};

struct Geometry {
  int chars = 80;          // character clocks per displayed line
  int lines = 400;         // displayed scan lines
  int max_scan = 15;       // Maximum Scan Line bits 0-4
  bool double_scan = false;
  int pitch = 80;          // address counter advance per character row
};

Geometry ComputeGeometry() {
  const auto& c = vga.crtc;
  Geometry g;
  g.chars = c[0x01] + 1;
  g.lines = std::clamp(VgaVerticalDisplayEnd() + 1, 1, 1024);
  g.max_scan = c[0x09] & 0x1F;
  g.double_scan = (c[0x09] & 0x80) != 0;
  g.pitch = c[0x13] * 2;
  return g;
}

// Walks the displayed lines as the CRTC does: start address and preset row
// scan at the top; after the line whose number equals Line Compare the
// address counter and the row scan both restart at 0 (the split screen).
void WalkLines(const Geometry& g, std::vector<LineSource>& out) {
  out.resize(size_t(g.lines));
  uint16_t row = uint16_t(vga.crtc[0x0C] << 8 | vga.crtc[0x0D]);
  int scan = vga.crtc[0x08] & 0x1F;
  int line_compare = VgaLineCompare();
  bool second_half = false;
  bool split = false;
  for (int line = 0; line < g.lines; ++line) {
    if (line > 0 && line - 1 == line_compare) {
      row = 0;
      scan = 0;
      second_half = false;
      split = true;
    }
    out[size_t(line)] = {row, uint8_t(scan), split};
    if (g.double_scan) {
      second_half = !second_half;
      if (second_half) continue;
    }
    if (scan == g.max_scan) {
      scan = 0;
      row = uint16_t(row + g.pitch);
    } else {
      scan = (scan + 1) & 0x1F;
    }
  }
}

std::vector<LineSource> line_scratch;
std::vector<uint8_t> pan_scratch;  // one line and one character more, for panning

// Horizontal Pel Panning (attribute 13h, bits 0-3): how many dots the picture
// moves left. 9-dot text counts 8, 0, 1 ... 7 for 0 ... 8 dots; 256-colour
// modes move in whole pixels of two dots. With Pixel Panning Mode (attribute
// 10h bit 5) the part below the line compare split is not panned.
int PanDots(const LineSource& src, int cell_w, bool colour256) {
  if (src.below_split && (vga.attr[0x10] & 0x20)) return 0;
  const int pan = vga.attr[0x13] & 0x0F;
  if (cell_w == 9) return pan >= 8 ? 0 : pan + 1;
  if (colour256) return (pan & 7) >> 1;
  return pan & 7;
}

void FillPalette(Frame& out) {
  for (size_t i = 0; i < 256; ++i) {
    const Rgb6& e = vga.dac[i];
    out.palette[i] = Rgb8(e);
  }
}

std::span<const uint8_t> FontForHeight(int height) {
  if (height <= 8) return RomFont8x8();
  if (height <= 14) return RomFont8x14();
  return RomFont8x16();
}

constexpr uint64_t kByteLanes = 0x0101010101010101ull;

// For each glyph row byte, a mask with byte i set to FFh where dot i (bit
// 7 - i, the leftmost dot in bit 7) is on; laid out for a little-endian store.
constexpr std::array<uint64_t, 256> MakeDotMasks() {
  std::array<uint64_t, 256> t{};
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i)
      if (bits & (0x80 >> i)) t[size_t(bits)] |= uint64_t{0xFF} << (8 * i);
  return t;
}
constexpr std::array<uint64_t, 256> kDotMasks = MakeDotMasks();

static_assert(std::endian::native == std::endian::little, "the dot masks assume a little-endian host");

void RenderText(Frame& out, TimeNs when, const Geometry& g) {
  const int cell_w = (vga.seq[1] & 0x01) ? 8 : 9;
  const int cell_h = g.max_scan + 1;
  const int glyph_h = cell_h <= 8 ? 8 : cell_h <= 14 ? 14 : 16;
  std::span<const uint8_t> font = FontForHeight(cell_h);
  const bool font_ok = font.size() >= size_t(256 * glyph_h);
  out.width = g.chars * cell_w;
  out.height = g.lines;
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  out.text_mode = true;

  uint8_t colours[16];
  const uint8_t mask = vga.dac_pel_mask;
  for (int i = 0; i < 16; ++i) colours[i] = uint8_t(VgaAttributeColour(i) & mask);
  const bool blink_mode = (vga.attr[0x10] & 0x08) != 0;
  const bool line_graphics = (vga.attr[0x10] & 0x04) != 0;
  const bool blink_on = VgaBlinkVisible(when);
  const bool cursor_phase = VgaCursorBlinkVisible(when);
  const uint16_t cursor_at = uint16_t(vga.crtc[0x0E] << 8 | vga.crtc[0x0F]);
  const int cursor_start = vga.crtc[0x0A] & 0x1F;
  const int cursor_end = vga.crtc[0x0B] & 0x1F;
  const bool cursor_enabled = !(vga.crtc[0x0A] & 0x20) && cursor_start <= cursor_end && cursor_phase;

  WalkLines(g, line_scratch);
  auto text = TextMemory();
  pan_scratch.resize(size_t(g.chars + 1) * size_t(cell_w));
  for (int y = 0; y < g.lines; ++y) {
    const LineSource src = line_scratch[size_t(y)];
    uint8_t* const line_out = out.pixels.data() + size_t(y) * size_t(out.width);
    const int pan = PanDots(src, cell_w, false);
    // A panned line is drawn one character wider and shown from `pan` on.
    uint8_t* dst = pan ? pan_scratch.data() : line_out;
    const int chars = pan ? g.chars + 1 : g.chars;
    const bool cursor_line = cursor_enabled && src.row_scan >= cursor_start && src.row_scan <= cursor_end;
    for (int cx = 0; cx < chars; ++cx) {
      const uint16_t address = uint16_t(src.row_address + cx);
      const size_t byte = (size_t(address) * 2) & (kTextWindowBytes - 1);
      const uint8_t ch = text[byte];
      const uint8_t attr = text[byte + 1];
      int fg = attr & 0x0F;
      int bg = blink_mode ? (attr >> 4) & 0x07 : attr >> 4;
      uint8_t bits = (font_ok && src.row_scan < glyph_h) ? font[size_t(ch) * size_t(glyph_h) + src.row_scan] : 0;
      if (blink_mode && (attr & 0x80) && !blink_on) bits = 0;
      // The ninth dot repeats the eighth for the line-drawing characters C0-DF.
      bool ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF && (bits & 1);
      if (cursor_line && address == cursor_at) {
        bits = 0xFF;
        ninth = true;
      }
      const uint8_t f = colours[fg], b = colours[bg];
      // Eight dots at once: each glyph bit widened to a byte mask.
      const uint64_t m = kDotMasks[bits];
      const uint64_t dots = (m & (f * kByteLanes)) | (~m & (b * kByteLanes));
      std::memcpy(dst, &dots, 8);
      if (cell_w == 9) dst[8] = ninth ? f : b;
      dst += cell_w;
    }
    if (pan) std::memcpy(line_out, pan_scratch.data() + pan, size_t(out.width));
  }
}

void RenderGraphics(Frame& out, const Geometry& g) {
  const bool colour256 = (vga.attr[0x10] & 0x40) != 0;
  // Memory addressing of the CRTC: doubleword (14h bit 6), else word or byte (17h bit 6).
  int shift = (vga.crtc[0x14] & 0x40) ? 2 : (vga.crtc[0x17] & 0x40) ? 0 : 1;
  const int repeat = (g.max_scan + 1) * (g.double_scan ? 2 : 1);
  const int pixels_per_char = colour256 ? 4 : 8;
  out.width = g.chars * pixels_per_char;
  out.height = std::max(1, g.lines / repeat);
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  out.text_mode = false;
  const uint8_t mask = vga.dac_pel_mask;
  uint8_t colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = uint8_t(VgaAttributeColour(i) & mask);
  const uint8_t plane_enable = vga.attr[0x12] & 0x0F;

  WalkLines(g, line_scratch);
  const uint8_t* p0 = vga.planes[0].data();
  const uint8_t* p1 = vga.planes[1].data();
  const uint8_t* p2 = vga.planes[2].data();
  const uint8_t* p3 = vga.planes[3].data();
  pan_scratch.resize(size_t(g.chars + 1) * size_t(pixels_per_char));
  for (int y = 0; y < out.height; ++y) {
    const LineSource src = line_scratch[size_t(y * repeat)];
    uint8_t* const line_out = out.pixels.data() + size_t(y) * size_t(out.width);
    const int pan = PanDots(src, 8, colour256);
    uint8_t* dst = pan ? pan_scratch.data() : line_out;
    const int chars = pan ? g.chars + 1 : g.chars;
    for (int cx = 0; cx < chars; ++cx) {
      const size_t a = (size_t(uint16_t(src.row_address + cx)) << shift) & (kVgaPlaneBytes - 1);
      if (colour256) {
        dst[0] = p0[a] & mask;
        dst[1] = p1[a] & mask;
        dst[2] = p2[a] & mask;
        dst[3] = p3[a] & mask;
        dst += 4;
      } else {
        for (int px = 0; px < 8; ++px) {
          const int bit = 7 - px;
          int c = ((p0[a] >> bit) & 1) | ((p1[a] >> bit) & 1) << 1 | ((p2[a] >> bit) & 1) << 2 |
                  ((p3[a] >> bit) & 1) << 3;
          dst[px] = colours[c & plane_enable];
        }
        dst += 8;
      }
    }
    if (pan) std::memcpy(line_out, pan_scratch.data() + pan, size_t(out.width));
  }
}

}  // namespace

std::array<uint32_t, 16> VgaTextColours() {
  std::array<uint32_t, 16> out{};
  for (int i = 0; i < 16; ++i) {
    const Rgb6& e = vga.dac[VgaAttributeColour(i) & vga.dac_pel_mask];
    out[size_t(i)] = Rgb8(e);
  }
  return out;
}

uint32_t VgaBorderColour() {
  return Rgb8(vga.dac[vga.attr[0x11] & vga.dac_pel_mask]);
}

bool VgaGraphicsMode() { return (vga.attr[0x10] & 0x01) != 0; }

void VgaRender(Frame& out, TimeNs when) {
  FillPalette(out);
  out.border = uint8_t(vga.attr[0x11] & vga.dac_pel_mask);
  const Geometry g = ComputeGeometry();
  if (vga.attr[0x10] & 0x01)
    RenderGraphics(out, g);
  else
    RenderText(out, when, g);
  // With the palette address source bit clear the attribute controller
  // shows only the overscan colour.
  if (!(vga.attr_index & 0x20)) std::fill(out.pixels.begin(), out.pixels.end(), out.border);
}

void VgaTextView(TextView& out) {
  const Geometry g = ComputeGeometry();
  const int cell_h = g.max_scan + 1;
  out.columns = g.chars;
  out.rows = std::max(1, g.lines / cell_h);
  out.cells.assign(size_t(out.columns) * size_t(out.rows), TextCellView{});
  out.cursor_column = out.cursor_row = -1;
  out.blink_enabled = (vga.attr[0x10] & 0x08) != 0;
  if (vga.attr[0x10] & 0x01) return;  // graphics: no characters to show

  WalkLines(g, line_scratch);
  auto text = TextMemory();
  const uint16_t cursor_at = uint16_t(vga.crtc[0x0E] << 8 | vga.crtc[0x0F]);
  const bool cursor_on = !(vga.crtc[0x0A] & 0x20) && (vga.crtc[0x0A] & 0x1F) <= (vga.crtc[0x0B] & 0x1F);
  for (int r = 0; r < out.rows; ++r) {
    // A displayed row may be cut from two memory rows (preset row scan, the
    // split): it is shown as the memory row that covers most of its lines,
    // the upper one on a tie.
    uint16_t best_row = 0;
    int best_count = 0;
    for (int i = 0; i < cell_h; ++i) {
      const uint16_t candidate = line_scratch[size_t(r * cell_h + i)].row_address;
      int count = 0;
      for (int j = 0; j < cell_h; ++j)
        if (line_scratch[size_t(r * cell_h + j)].row_address == candidate) ++count;
      if (count > best_count) {
        best_count = count;
        best_row = candidate;
      }
    }
    for (int c = 0; c < out.columns; ++c) {
      const size_t byte = (size_t(uint16_t(best_row + c)) * 2) & (kTextWindowBytes - 1);
      out.cells[size_t(r * out.columns + c)] = {text[byte], text[byte + 1]};
    }
    if (cursor_on && out.cursor_row < 0 && uint16_t(cursor_at - best_row) < uint16_t(out.columns)) {
      out.cursor_row = r;
      out.cursor_column = cursor_at - best_row;
    }
  }
}

}  // namespace platform
