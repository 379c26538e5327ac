// The VGA BIOS's side of the card: the register tables of the two modes it
// sets (03h and 13h), the default palettes, the BIOS data area bytes DOS
// programs read, blink or bright background, overscan, and the cursor.
// INT 10h calls these services.
#include <algorithm>

#include "platform/memory.h"
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

// BIOS cursor position (page 0).
uint8_t cursor_column = 0, cursor_row = 0;

struct ModeTables {
  uint8_t misc;
  std::array<uint8_t, 5> seq;
  std::array<uint8_t, 25> crtc;
  std::array<uint8_t, 9> gc;
  std::array<uint8_t, 21> attr;
};

// Mode 03h: 80 x 25 text, 9-dot cells of 16 lines, 720 x 400 at 28.322 MHz.
constexpr ModeTables kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C,
     0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C,
     0x00, 0x0F, 0x08, 0x00},
};

// Mode 13h: 320 x 200 in 256 colours, chain-4, each line scanned twice.
constexpr ModeTables kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C,
     0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41,
     0x00, 0x0F, 0x00, 0x00},
};

// The 16-colour modes' DAC table: entry bits 0-2 blue, green, red at 2/3
// intensity, bits 3-5 the same at 1/3.
Rgb6 EgaColour(int i) {
  auto level = [&](int hi_bit, int lo_bit) {
    return uint8_t(((i >> hi_bit) & 1) * 0x2A + ((i >> lo_bit) & 1) * 0x15);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// The 256-colour default palette: the 16 EGA colours, 16 greys, nine rings of
// 24 hues (three intensities x three saturations), then 8 blacks.
std::array<Rgb6, 256> DefaultPalette256() {
  std::array<Rgb6, 256> p{};
  static constexpr int kEga16[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) p[size_t(i)] = EgaColour(kEga16[i]);
  static constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                         0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  for (int i = 0; i < 16; ++i) p[size_t(16 + i)] = {kGreys[i], kGreys[i], kGreys[i]};
  static constexpr uint8_t kRings[9][5] = {
      {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
      {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
      {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  // Around the ring: blue -> magenta -> red -> yellow -> green -> cyan -> blue,
  // each leg in four steps (v0 the floor, v4 the top).
  static constexpr uint8_t kRing[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int g = 0; g < 9; ++g)
    for (int k = 0; k < 24; ++k)
      p[size_t(32 + g * 24 + k)] = {kRings[g][kRing[k][0]], kRings[g][kRing[k][1]], kRings[g][kRing[k][2]]};
  return p;
}

void LoadTables(const ModeTables& t) {
  vga.misc_output = t.misc;
  for (size_t i = 0; i < t.seq.size(); ++i) vga.seq[i] = t.seq[i];
  vga.crtc.fill(0);
  for (size_t i = 0; i < t.crtc.size(); ++i) vga.crtc[i] = t.crtc[i];
  vga.gc.fill(0);
  for (size_t i = 0; i < t.gc.size(); ++i) vga.gc[i] = t.gc[i];
  vga.attr.fill(0);
  for (size_t i = 0; i < t.attr.size(); ++i) vga.attr[i] = t.attr[i];
  vga.attr_flipflop_data = false;
  vga.attr_index = 0x20;  // palette address source set: screen on
  vga.dac_pel_mask = 0xFF;
  vga.dac_write_index = vga.dac_read_index = 0;
  vga.dac_write_component = vga.dac_read_component = 0;
  vga.dac_state = 0;
  vga.latch.fill(0);
}

// BIOS data area bytes that DOS programs read (mode, columns, cursor, CRTC base).
void WriteBiosDataArea() {
  auto mem = ConventionalMemory();
  if (mem.size() < 0x500) return;
  bool text = vga.bios_mode != 0x13;
  mem[0x449] = vga.bios_mode;
  mem[0x44A] = text ? 80 : 40;
  mem[0x44B] = 0;
  mem[0x450] = cursor_column;
  mem[0x451] = cursor_row;
  mem[0x460] = vga.crtc[0x0B];
  mem[0x461] = vga.crtc[0x0A];
  mem[0x462] = 0;
  mem[0x463] = 0xD4;
  mem[0x464] = 0x03;
  mem[0x465] = text ? 0x29 : 0x09;
  mem[0x484] = 24;
  mem[0x485] = text ? 16 : 8;
}

void UpdateCursorLocation() {
  uint16_t location = uint16_t(cursor_row * 80 + cursor_column);
  vga.crtc[0x0E] = uint8_t(location >> 8);
  vga.crtc[0x0F] = uint8_t(location);
}

}  // namespace

void VgaBiosReset() { cursor_column = cursor_row = 0; }

void VgaSetMode(uint8_t mode) {
  const bool clear = !(mode & 0x80);
  mode &= 0x7F;
  if (mode == 0x02) mode = 0x03;
  if (mode != 0x03 && mode != 0x13) return;  // the only modes this card's BIOS offers
  vga.bios_mode = mode;
  if (mode == 0x03) {
    LoadTables(kMode03);
    // The text modes load the 64-entry EGA-compatible table; the attribute
    // controller picks the 16 text colours out of it (brown at 20, the
    // bright colours at 56-63).
    for (int i = 0; i < 64; ++i) vga.dac[size_t(i)] = EgaColour(i);
    for (size_t i = 64; i < 256; ++i) vga.dac[i] = {};
    if (clear) {
      auto text = TextMemory();
      for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = 0x20;
        text[i + 1] = 0x07;
      }
    }
  } else {
    LoadTables(kMode13);
    vga.dac = DefaultPalette256();
    if (clear)
      for (auto& p : vga.planes) std::fill(p.begin(), p.end(), 0);
  }
  cursor_column = cursor_row = 0;
  UpdateCursorLocation();
  VgaTimingRebase();
  WriteBiosDataArea();
}

void VgaSetBlink(bool blink) {
  // Attribute Mode Control bit 3: attribute bit 7 blinks (1) or selects bright backgrounds (0).
  vga.attr[0x10] = uint8_t((vga.attr[0x10] & ~0x08) | (blink ? 0x08 : 0));
  auto mem = ConventionalMemory();
  if (mem.size() > 0x465) mem[0x465] = uint8_t((mem[0x465] & ~0x20) | (blink ? 0x20 : 0));
}

void VgaSetOverscan(uint8_t colour) { vga.attr[0x11] = colour; }

void VgaSetCursorShape(uint8_t start, uint8_t end) {
  auto mem = ConventionalMemory();
  if (mem.size() > 0x461) {
    mem[0x460] = end;
    mem[0x461] = start;
  }
  uint8_t s = start & 0x3F, e = end & 0x1F;
  // Cursor emulation of the VGA BIOS: a shape given for 8-line CGA cells is
  // moved to the same place in the 16-line cells (6/7 becomes 0Dh/0Eh).
  const int cell_h = (vga.crtc[0x09] & 0x1F) + 1;
  if (!(s & 0x20) && vga.bios_mode == 0x03 && cell_h > 8 && s <= 7 && e <= 7 && s <= e) {
    const int bottom = cell_h - 2;  // the BIOS keeps the last line free
    const int new_end = bottom - (7 - e);
    if (s >= 3) {
      s = uint8_t(new_end - (e - s));
    }
    e = uint8_t(new_end);
  }
  vga.crtc[0x0A] = uint8_t((vga.crtc[0x0A] & 0xC0) | s);
  vga.crtc[0x0B] = uint8_t((vga.crtc[0x0B] & 0xE0) | e);
}

void VgaSetCursorPos(uint8_t column, uint8_t row) {
  cursor_column = column;
  cursor_row = row;
  UpdateCursorLocation();
  auto mem = ConventionalMemory();
  if (mem.size() > 0x451) {
    mem[0x450] = column;
    mem[0x451] = row;
  }
}

void VgaGetCursorPos(uint8_t& column, uint8_t& row) {
  column = cursor_column;
  row = cursor_row;
}

}  // namespace platform
