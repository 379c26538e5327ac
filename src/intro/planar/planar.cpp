// The planar layer's drawing operations. Every pixel goes through the VGA
// exactly as a DOS program's would: Map Mask picks the planes a store to the
// A000 window lands in, Read Map Select the plane a load comes from, and the
// CRTC is programmed through its index/data pair at 3D4/3D5.
#include <stdexcept>

#include "intro/planar/planar.h"
#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "vga/video.h"

namespace {

PlanarLayer layer;

void SetMapMask(uint8_t planes) { platform::PortOut16(platform::kPortSeqIndex, uint16_t(planes << 8 | 0x02)); }
void SetReadMap(uint8_t plane) { platform::PortOut16(platform::kPortGcIndex, uint16_t(plane << 8 | 0x04)); }
void VideoStore(uint16_t offset, uint8_t value) { platform::MemWrite8(layer.video_segment, offset, value); }
uint8_t VideoLoad(uint16_t offset) { return platform::MemRead8(layer.video_segment, offset); }

uint16_t PixelAddress(uint16_t x, uint16_t y, uint16_t page_offset) {
  return uint16_t(page_offset + y * layer.BytesPerRow + x / 4);
}

uint16_t ReadWord(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Video service CBh/00h. No BIOS answers it; the layer makes the call after
// every mode set regardless and looks at nothing it returns.
void CallUnansweredVideoService() {
  platform::Registers regs;
  regs.ah = 0xCB;
  regs.al = 0x00;
  platform::Intr(0x10, regs);
}

platform::FarAddress AskRomFont(uint8_t selector) {
  platform::Registers regs;
  regs.ah = 0x11;
  regs.al = 0x30;
  regs.bh = selector;
  platform::Intr(0x10, regs);
  return {regs.es, regs.bp};
}

uint8_t FontByte(const PlanarFont& font, size_t index) {
  if (font.data != nullptr) return font.data[index];
  return platform::MemRead8(font.rom.segment, uint16_t(font.rom.offset + index));
}

void SelectRomFont(platform::FarAddress address, uint8_t height) {
  layer.font = PlanarFont{};
  layer.font.rom = address;
  layer.font.height = height;
  layer.font.width = 8;
  layer.font.first_code = 0;
  layer.font.bit_reverse = true;
}

constexpr std::array<uint8_t, 256> MakeBitReverseTable() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (b & (1 << bit)) r |= 0x80 >> bit;
    }
    table[size_t(b)] = uint8_t(r);
  }
  return table;
}

}  // namespace

const std::array<uint8_t, 256> BitReverseTable = MakeBitReverseTable();

const PlanarLayer& PlanarState() { return layer; }

void SetPlanarMode(uint8_t mode, uint16_t logical_width) {
  layer = PlanarLayer{};
  layer.video_segment = platform::kVideoSegment;
  if (mode >= kPlanarModeCount) {
    CallUnansweredVideoService();
    return;
  }
  const uint8_t* record = ModeTable[mode];

  SetVideoMode(kVideoModeGraphics);

  // Chain-4 and odd/even off: each plane is addressed on its own.
  platform::PortOut16(platform::kPortSeqIndex, 0x0604);
  // The clock select in Miscellaneous Output may only change while the
  // sequencer is held in synchronous reset.
  platform::PortOut16(platform::kPortSeqIndex, 0x0100);
  if (record[0] != 0) platform::PortOut8(platform::kPortMiscOutputWrite, record[0]);
  platform::PortOut16(platform::kPortSeqIndex, 0x0300);

  // CRTC 11h bit 7 write-protects registers 0-7, which the timings rewrite.
  platform::PortOut8(platform::kPortCrtcIndex, 0x11);
  platform::PortOut8(platform::kPortCrtcData, uint8_t(platform::PortIn8(platform::kPortCrtcData) & 0x7F));

  const uint8_t pairs = record[1];
  for (uint8_t i = 0; i < pairs; ++i) platform::PortOut16(platform::kPortCrtcIndex, ReadWord(record + 2 + 2 * i));

  // All four planes at once: 32768 words clear the whole 256 KB.
  SetMapMask(0x0F);
  for (uint32_t offset = 0; offset < 0x10000; offset += 2) {
    platform::MemWrite16(layer.video_segment, uint16_t(offset), 0);
  }

  layer.width = ReadWord(record + 2 + 2 * pairs);
  layer.height = ReadWord(record + 4 + 2 * pairs);

  const uint16_t logical = logical_width > layer.width ? logical_width : layer.width;
  const uint8_t offset_words = uint8_t(logical / 8);
  platform::PortOut16(platform::kPortCrtcIndex, uint16_t(offset_words << 8 | 0x13));
  layer.BytesPerRow = uint16_t(2 * (logical / 8));

  CallUnansweredVideoService();
}

void PlotPixel(uint16_t x, uint16_t y, uint16_t page_offset, uint8_t colour) {
  SetMapMask(uint8_t(1 << (x % 4)));
  VideoStore(PixelAddress(x, y, page_offset), colour);
}

void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page_offset, uint8_t colour) {
  if (x2 <= x1 || y2 <= y1) return;
  const uint16_t first = uint16_t(x1) / 4;
  const uint16_t last = uint16_t(x2 - 1) / 4;
  uint8_t left_mask = LeftEdgeMasks[uint16_t(x1) % 4];
  const uint8_t right_mask = RightEdgeMasks[uint16_t(x2) % 4];
  const int columns_between = last - first;
  if (columns_between == 0) left_mask &= right_mask;

  uint16_t row = PixelAddress(uint16_t(x1), uint16_t(y1), page_offset);
  for (int16_t y = y1; y < y2; ++y) {
    SetMapMask(left_mask);
    VideoStore(row, colour);
    if (columns_between >= 2) {
      SetMapMask(0x0F);
      for (int c = 1; c < columns_between; ++c) VideoStore(uint16_t(row + c), colour);
    }
    if (columns_between >= 1) {
      SetMapMask(right_mask);
      VideoStore(uint16_t(row + columns_between), colour);
    }
    row = uint16_t(row + layer.BytesPerRow);
  }
}

void InitText() {
  layer.rom_font_8x8 = AskRomFont(0x03);
  layer.rom_font_8x14 = AskRomFont(0x02);
  SelectRomFont(layer.rom_font_8x8, 8);
}

void SetUserFont(const uint8_t* font) {
  layer.user_first_code = font[0];
  layer.user_height = font[2];
  layer.user_width = font[3];
  layer.user_font = font + 4;
}

void SelectFont(uint8_t number) {
  if (number == 2) {
    layer.font = PlanarFont{};
    layer.font.data = layer.user_font;
    layer.font.height = layer.user_height;
    layer.font.width = layer.user_width;
    layer.font.first_code = layer.user_first_code;
    layer.font.bit_reverse = false;
  } else if (number == 1) {
    SelectRomFont(layer.rom_font_8x14, 14);
  } else {
    SelectRomFont(layer.rom_font_8x8, 8);
  }
}

uint8_t DrawGlyph(uint8_t code, uint16_t x, uint16_t y, uint16_t page_offset, uint8_t colour) {
  const PlanarFont& font = layer.font;
  const size_t stride = size_t{font.height} + (font.width == 0 ? 1 : 0);
  const size_t glyph = size_t(uint8_t(code - font.first_code)) * stride;
  const unsigned shift = x % 4;
  uint16_t d = PixelAddress(x, y, page_offset);
  for (uint8_t row = 0; row < font.height; ++row, d = uint16_t(d + layer.BytesPerRow)) {
    uint8_t bits = FontByte(font, glyph + row);
    if (bits == 0) continue;
    if (font.bit_reverse) bits = BitReverseTable[bits];
    // Eight pixels starting at plane x mod 4 reach into at most three byte
    // columns: bits 0-3 of the pattern are the planes of the first.
    const unsigned pattern = unsigned{bits} << shift;
    for (unsigned column = 0; column < 3; ++column) {
      const uint8_t planes = uint8_t((pattern >> (4 * column)) & 0x0F);
      if (planes == 0) continue;
      SetMapMask(planes);
      VideoStore(uint16_t(d + column), colour);
    }
  }
  if (font.width != 0) return font.width;
  return FontByte(font, glyph + font.height);
}

void DrawString(uint16_t x, uint16_t y, uint16_t page_offset, uint8_t colour, std::string_view text) {
  for (char c : text) x = uint16_t(x + DrawGlyph(uint8_t(c), x, y, page_offset, colour));
}

int LinearToPlanar(std::span<const uint8_t> source, std::span<uint8_t> destination) {
  const uint8_t width = source[0];
  const uint8_t height = source[1];
  if (width % 4 != 0) return 1;
  const size_t pixels = size_t{width} * height;
  if (source.size() < 2 + pixels || destination.size() < 2 + pixels) {
    throw std::invalid_argument("LinearToPlanar: image does not fit its buffer");
  }
  destination[0] = uint8_t(width / 4);
  destination[1] = height;
  size_t out = 2;
  for (size_t plane = 0; plane < 4; ++plane) {
    for (size_t i = plane; i < pixels; i += 4) destination[out++] = source[2 + i];
  }
  return 0;
}

void BlitPlanarImage(uint16_t x, uint16_t y, uint16_t page_offset, std::span<const uint8_t> image) {
  const uint8_t width4 = image[0];
  const uint8_t height = image[1];
  if (image.size() < 2 + 4 * size_t{width4} * height) {
    throw std::invalid_argument("BlitPlanarImage: image shorter than its header says");
  }
  uint16_t d = PixelAddress(x, y, page_offset);
  unsigned plane = x % 4;
  size_t in = 2;
  for (int block = 0; block < 4; ++block) {
    SetMapMask(uint8_t(1 << plane));
    uint16_t row = d;
    for (uint8_t r = 0; r < height; ++r, row = uint16_t(row + layer.BytesPerRow)) {
      for (uint8_t c = 0; c < width4; ++c) VideoStore(uint16_t(row + c), image[in++]);
    }
    if (++plane == 4) {
      plane = 0;
      ++d;
    }
  }
}

void GrabPlanarImage(uint16_t x, uint16_t y, uint8_t width4, uint8_t height, uint16_t page_offset,
                     std::span<uint8_t> buffer) {
  if (buffer.size() < 2 + 4 * size_t{width4} * height) {
    throw std::invalid_argument("GrabPlanarImage: buffer too small");
  }
  buffer[0] = width4;
  buffer[1] = height;
  uint16_t d = PixelAddress(x, y, page_offset);
  unsigned plane = x % 4;
  size_t out = 2;
  for (int block = 0; block < 4; ++block) {
    SetReadMap(uint8_t(plane));
    uint16_t row = d;
    for (uint8_t r = 0; r < height; ++r, row = uint16_t(row + layer.BytesPerRow)) {
      for (uint8_t c = 0; c < width4; ++c) buffer[out++] = VideoLoad(uint16_t(row + c));
    }
    if (++plane == 4) {
      plane = 0;
      ++d;
    }
  }
}
