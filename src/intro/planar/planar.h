// The unchained 256-colour (mode X) drawing layer: mode set from a table of
// CRTC timings, rectangles, pixels, 8-pixel-wide glyphs and planar images,
// all written through the sequencer's Map Mask and the A000 window. Used by
// the C64-boot intro.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/counted_string.h"
#include "platform/font.h"
#include "vga/video.h"  // WaitVerticalRetrace paces the layer's drawing

constexpr int kPlanarModeCount = 18;

// A mode record: Miscellaneous Output value (0 = keep the mode set's), the
// number n of CRTC pairs, n little-endian words (low byte index, high byte
// value), then width and height as little-endian words.
extern const std::array<const uint8_t*, kPlanarModeCount> ModeTable;
// Size in bytes of a record, for whoever walks it.
size_t ModeRecordSize(const uint8_t* record);

// Map Mask values by x mod 4: the planes a fill touches in its first column
// and, indexed by the exclusive end x2 mod 4, in its last column.
constexpr std::array<uint8_t, 4> LeftEdgeMasks = {0x0F, 0x0E, 0x0C, 0x08};
constexpr std::array<uint8_t, 4> RightEdgeMasks = {0x0F, 0x01, 0x03, 0x07};
// b with its bits in reverse order: the ROM fonts keep the leftmost dot in
// bit 7, the layer draws bit 0 leftmost.
extern const std::array<uint8_t, 256> BitReverseTable;

// Where the current font's glyph rows live: the program's own data or the
// video ROM (read through the address space).
struct PlanarFont {
  const uint8_t* data = nullptr;   // user font glyph data, or nullptr
  platform::FarAddress rom{};      // ROM font, when data is nullptr
  uint8_t height = 0;
  uint8_t width = 0;               // 0: a width byte follows every glyph
  uint8_t first_code = 0;
  bool bit_reverse = false;
};

struct PlanarLayer {
  uint16_t video_segment = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t BytesPerRow = 0;  // logical width / 4
  PlanarFont font{};
  platform::FarAddress rom_font_8x8{};
  platform::FarAddress rom_font_8x14{};
  const uint8_t* user_font = nullptr;  // glyph data of the registered font
  uint8_t user_height = 0, user_width = 0, user_first_code = 0;
};
const PlanarLayer& PlanarState();

void SetPlanarMode(uint8_t mode, uint16_t logical_width);
void PlotPixel(uint16_t x, uint16_t y, uint16_t page_offset, uint8_t colour);
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page_offset, uint8_t colour);

void InitText();
// `font` is a UserFont: first code, unused byte, height, width, glyphs. It
// must stay alive while it is the current font.
void SetUserFont(const uint8_t* font);
void SelectFont(uint8_t number);  // 0 ROM 8x8, 1 ROM 8x14, 2 the user font
uint8_t DrawGlyph(uint8_t code, uint16_t x, uint16_t y, uint16_t page_offset, uint8_t colour);
void DrawString(uint16_t x, uint16_t y, uint16_t page_offset, uint8_t colour, std::string_view text);

// LinearImage (width, height, pixels) to PlanarImage (width/4, height, four
// plane blocks). Returns 1 without writing when the width is not a multiple
// of 4, else 0. `destination` must hold 2 + width x height bytes.
int LinearToPlanar(std::span<const uint8_t> source, std::span<uint8_t> destination);
void BlitPlanarImage(uint16_t x, uint16_t y, uint16_t page_offset, std::span<const uint8_t> image);
void GrabPlanarImage(uint16_t x, uint16_t y, uint8_t width4, uint8_t height, uint16_t page_offset,
                     std::span<uint8_t> buffer);
