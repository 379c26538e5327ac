// The unchained drawing layer against the emulated VGA: the mode set's
// registers and cleared planes, the edge masks of rectangle fills, glyphs
// spread over byte columns, planar image conversion, grab and blit, fonts
// from the video BIOS and the retrace wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "assets/intro_logo.h"
#include "intro/planar/planar.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace {

using platform::Vga;

// Records every Map Mask value written through the sequencer's index/data pair.
class MapMaskLog {
 public:
  MapMaskLog() {
    index_read_ = platform::PortReadHandler(0x3C4);
    index_write_ = platform::PortWriteHandler(0x3C4);
    data_read_ = platform::PortReadHandler(0x3C5);
    data_write_ = platform::PortWriteHandler(0x3C5);
    platform::PortRegister(0x3C4, index_read_, [this](uint16_t port, uint8_t v) {
      index_ = v;
      index_write_(port, v);
    });
    platform::PortRegister(0x3C5, data_read_, [this](uint16_t port, uint8_t v) {
      if (index_ == 0x02) masks.push_back(v);
      data_write_(port, v);
    });
  }
  ~MapMaskLog() {
    platform::PortRegister(0x3C4, index_read_, index_write_);
    platform::PortRegister(0x3C5, data_read_, data_write_);
  }
  std::vector<uint8_t> masks;

 private:
  uint8_t index_ = 0;
  platform::PortRead index_read_, data_read_;
  platform::PortWrite index_write_, data_write_;
};

class PlanarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineSetHost(nullptr);
    platform::MachineReset();
  }
  static uint8_t Pixel(int x, int y) {
    return Vga().planes[size_t(x % 4)][size_t(y * PlanarState().BytesPerRow + x / 4)];
  }
  // The x coordinates on row y that hold a non-zero colour, within [0, 64).
  static std::vector<int> LitOnRow(int y, int limit = 64) {
    std::vector<int> lit;
    for (int x = 0; x < limit; ++x)
      if (Pixel(x, y) != 0) lit.push_back(x);
    return lit;
  }
};

TEST_F(PlanarTest, Mode3ProgramsThe360x240UnchainedScreen) {
  // Leave something in every plane, above the 64 KB a chained mode set clears.
  for (auto& plane : Vga().planes) std::fill(plane.begin(), plane.end(), uint8_t{0x5A});
  SetPlanarMode(3, 360);

  EXPECT_EQ(Vga().misc_output, 0xE7);
  EXPECT_EQ(Vga().seq[4], 0x06);  // chain-4 and odd/even off
  EXPECT_EQ(Vga().seq[0], 0x03);  // running again
  const std::array<std::pair<uint8_t, uint8_t>, 17> crtc = {{
      {0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
      {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
      {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3},
  }};
  for (auto [index, value] : crtc) EXPECT_EQ(Vga().crtc[index], value) << "CRTC " << int(index);
  for (const auto& plane : Vga().planes)
    EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](uint8_t b) { return b == 0; }));

  EXPECT_EQ(PlanarState().video_segment, 0xA000);
  EXPECT_EQ(PlanarState().width, 360);
  EXPECT_EQ(PlanarState().height, 240);
  EXPECT_EQ(PlanarState().BytesPerRow, 90);

  platform::Frame frame;
  platform::VgaRender(frame, platform::Now());
  EXPECT_EQ(frame.width, 360);
  EXPECT_EQ(frame.height, 240);
  EXPECT_FALSE(frame.text_mode);
}

TEST_F(PlanarTest, WiderLogicalScreenSetsTheOffset) {
  SetPlanarMode(3, 720);
  EXPECT_EQ(Vga().crtc[0x13], 720 / 8);
  EXPECT_EQ(PlanarState().BytesPerRow, 180);
}

TEST_F(PlanarTest, ModeTableRecordsAgreeWithTheirSizes) {
  const std::array<std::pair<int, int>, kPlanarModeCount> sizes = {{
      {320, 200}, {320, 240}, {360, 200}, {360, 240}, {376, 282}, {320, 400},
      {320, 480}, {360, 400}, {360, 480}, {360, 360}, {376, 308}, {376, 564},
      {256, 200}, {256, 240}, {256, 224}, {256, 256}, {360, 270}, {400, 300},
  }};
  for (int mode = 0; mode < kPlanarModeCount; ++mode) {
    SCOPED_TRACE(mode);
    const uint8_t* r = ModeTable[size_t(mode)];
    const size_t n = r[1];
    EXPECT_EQ(r[2 + 2 * n] | r[3 + 2 * n] << 8, sizes[size_t(mode)].first);
    EXPECT_EQ(r[4 + 2 * n] | r[5 + 2 * n] << 8, sizes[size_t(mode)].second);
    EXPECT_EQ(ModeRecordSize(r), 6 + 2 * n);
    SetPlanarMode(uint8_t(mode), 0);
    EXPECT_EQ(PlanarState().width, sizes[size_t(mode)].first);
    EXPECT_EQ(PlanarState().height, sizes[size_t(mode)].second);
    EXPECT_EQ(PlanarState().BytesPerRow, sizes[size_t(mode)].first / 4);
    // What the monitor gets from these registers is the screen the record names.
    platform::Frame frame;
    platform::VgaRender(frame, platform::Now());
    EXPECT_EQ(frame.width, sizes[size_t(mode)].first);
    EXPECT_EQ(frame.height, sizes[size_t(mode)].second);
  }
}

TEST_F(PlanarTest, ModeOutsideTheTableLeavesTheDisplayAlone) {
  platform::TextMemory()[0] = 'X';
  const platform::VgaState before = Vga();
  SetPlanarMode(18, 360);
  const platform::VgaState& after = Vga();
  EXPECT_EQ(after.bios_mode, before.bios_mode);
  EXPECT_EQ(after.misc_output, before.misc_output);
  EXPECT_EQ(after.seq, before.seq);
  EXPECT_EQ(after.crtc, before.crtc);
  EXPECT_EQ(after.gc, before.gc);
  EXPECT_EQ(after.planes, before.planes);
  EXPECT_EQ(platform::TextMemory()[0], 'X');
  // The layer itself starts over.
  EXPECT_EQ(PlanarState().video_segment, 0xA000);
  EXPECT_EQ(PlanarState().BytesPerRow, 0);
}

struct FillCase {
  int x1, x2;
  std::vector<int> lit;
  std::vector<uint8_t> masks;  // Map Mask values written for one row
};

TEST_F(PlanarTest, FillRectEdgeMasks) {
  const std::vector<FillCase> cases = {
      {15, 17, {15, 16}, {0x08, 0x01}},
      {13, 15, {13, 14}, {0x06}},
      {12, 16, {12, 13, 14, 15}, {0x0F}},
      {14, 23, {14, 15, 16, 17, 18, 19, 20, 21, 22}, {0x0C, 0x0F, 0x07}},
      {1, 2, {1}, {0x02}},
      {16, 16, {}, {}},
      {17, 16, {}, {}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << ".." << c.x2);
    SetPlanarMode(3, 360);
    MapMaskLog log;
    FillRect(int16_t(c.x1), 5, int16_t(c.x2), 6, 0, 7);
    EXPECT_EQ(LitOnRow(5), c.lit);
    EXPECT_EQ(log.masks, c.masks);
    EXPECT_TRUE(LitOnRow(4).empty());
    EXPECT_TRUE(LitOnRow(6).empty());
  }
}

TEST_F(PlanarTest, FillRectWithNoHeightDrawsNothing) {
  SetPlanarMode(3, 360);
  FillRect(0, 10, 40, 10, 0, 7);
  FillRect(0, 10, 40, 9, 0, 7);
  FillRect(-5, 0, -10, 4, 0, 7);  // compared signed
  for (const auto& plane : Vga().planes)
    EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(PlanarTest, FillRectCoversEveryRowAndRespectsThePageOffset) {
  SetPlanarMode(3, 360);
  FillRect(0, 0, 360, 240, 0, 9);
  FillRect(15, 10, 344, 229, 0, 1);
  EXPECT_EQ(Pixel(14, 10), 9);
  EXPECT_EQ(Pixel(15, 10), 1);
  EXPECT_EQ(Pixel(343, 228), 1);
  EXPECT_EQ(Pixel(344, 228), 9);
  EXPECT_EQ(Pixel(343, 229), 9);
  EXPECT_EQ(Pixel(359, 239), 9);

  FillRect(0, 0, 4, 1, 90 * 240, 3);  // the first row of the next page
  EXPECT_EQ(Vga().planes[0][90 * 240], 3);
  EXPECT_EQ(Vga().planes[3][90 * 240], 3);
}

TEST_F(PlanarTest, PlotPixelWritesOnePlane) {
  SetPlanarMode(3, 360);
  MapMaskLog log;
  PlotPixel(7, 3, 0, 12);
  EXPECT_EQ(LitOnRow(3), std::vector<int>{7});
  EXPECT_EQ(Pixel(7, 3), 12);
  EXPECT_EQ(log.masks, std::vector<uint8_t>{0x08});
}

// A user font with glyphs whose rows the tests choose.
struct TestFont {
  std::array<uint8_t, 4 + 256 * 8> bytes{};
  TestFont(uint8_t first, uint8_t width) {
    bytes[0] = first;
    bytes[2] = 8;
    bytes[3] = width;
  }
  void Row(int glyph, int row, uint8_t bits) { bytes[size_t(4 + glyph * 8 + row)] = bits; }
};

TEST_F(PlanarTest, GlyphAtXMod4Equals3SpreadsOverThreeColumns) {
  SetPlanarMode(3, 360);
  InitText();
  TestFont font(0, 8);
  font.Row('A', 0, 0xFF);
  font.Row('A', 2, 0x81);  // leftmost and rightmost dots only
  SetUserFont(font.bytes.data());
  SelectFont(2);

  MapMaskLog log;
  EXPECT_EQ(DrawGlyph('A', 3, 20, 0, 14), 8);
  EXPECT_EQ(LitOnRow(20), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(LitOnRow(21).empty());  // empty row: nothing touched
  EXPECT_EQ(LitOnRow(22), (std::vector<int>{3, 10}));
  // Row 0: planes 3 | 0-3 | 0-2; row 2: plane 3 of the first, plane 2 of the third.
  EXPECT_EQ(log.masks, (std::vector<uint8_t>{0x08, 0x0F, 0x07, 0x08, 0x04}));
}

TEST_F(PlanarTest, GlyphsAreTransparentAndFollowTheFirstCode) {
  SetPlanarMode(3, 360);
  InitText();
  TestFont font(0x40, 8);
  font.Row(1, 0, 0x0F);  // glyph 1 is code 41h
  font.Row(0xFF, 0, 0xF0);  // code 3Fh wraps round to glyph FFh
  SetUserFont(font.bytes.data());
  SelectFont(2);
  FillRect(0, 0, 16, 1, 0, 5);
  DrawGlyph(0x41, 0, 0, 0, 9);
  DrawGlyph(0x3F, 8, 0, 0, 9);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Pixel(x, 0), (x < 4 || x >= 12) ? 9 : 5) << x;
}

TEST_F(PlanarTest, ProportionalFontReturnsEachGlyphsWidth) {
  SetPlanarMode(3, 360);
  InitText();
  // Width 0: every glyph is 8 rows and a width byte.
  std::array<uint8_t, 4 + 3 * 9> font{};
  font[2] = 8;
  font[3] = 0;
  font[4 + 0 * 9 + 0] = 0x01;
  font[4 + 0 * 9 + 8] = 3;  // glyph 0: three pixels wide
  font[4 + 1 * 9 + 0] = 0x01;
  font[4 + 1 * 9 + 8] = 5;
  SetUserFont(font.data());
  SelectFont(2);
  EXPECT_EQ(DrawGlyph(0, 0, 0, 0, 1), 3);
  DrawString(10, 0, 0, 1, std::string_view("\0\1\0", 3));
  EXPECT_EQ(LitOnRow(0), (std::vector<int>{0, 10, 13, 18}));
}

TEST_F(PlanarTest, RomFontsComeFromTheVideoBiosBitReversed) {
  SetPlanarMode(3, 360);
  InitText();
  EXPECT_EQ(PlanarState().rom_font_8x8.segment, platform::RomFontAddress(8).segment);
  EXPECT_EQ(PlanarState().rom_font_8x8.offset, platform::RomFontAddress(8).offset);
  EXPECT_EQ(PlanarState().rom_font_8x14.offset, platform::RomFontAddress(14).offset);
  EXPECT_EQ(PlanarState().font.height, 8);
  EXPECT_TRUE(PlanarState().font.bit_reverse);

  const auto rom = platform::RomFont8x8();
  DrawString(2, 0, 0, 15, "A");  // the 8 x 8 ROM font is current after InitText
  for (int row = 0; row < 8; ++row)
    for (int dot = 0; dot < 8; ++dot)
      EXPECT_EQ(Pixel(2 + dot, row) != 0, ((rom[size_t('A' * 8 + row)] << dot) & 0x80) != 0) << row << "," << dot;

  SelectFont(1);
  EXPECT_EQ(PlanarState().font.height, 14);
  const auto rom14 = platform::RomFont8x14();
  EXPECT_EQ(DrawGlyph('W', 100, 100, 0, 15), 8);
  for (int row = 0; row < 14; ++row)
    for (int dot = 0; dot < 8; ++dot)
      EXPECT_EQ(Pixel(100 + dot, 100 + row) != 0, ((rom14[size_t('W' * 14 + row)] << dot) & 0x80) != 0);
}

TEST_F(PlanarTest, BitReverseTable) {
  EXPECT_EQ(BitReverseTable[0x01], 0x80);
  EXPECT_EQ(BitReverseTable[0x80], 0x01);
  EXPECT_EQ(BitReverseTable[0x0F], 0xF0);
  EXPECT_EQ(BitReverseTable[0x12], 0x48);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(BitReverseTable[BitReverseTable[size_t(b)]], b);
}

TEST_F(PlanarTest, LinearToPlanarOfTheLogo) {
  std::vector<uint8_t> out(9000, 0xEE);
  ASSERT_EQ(LinearToPlanar(IntroLogo, out), 0);
  EXPECT_EQ(out[0], 40);
  EXPECT_EQ(out[1], 51);
  // 8162 bytes written, nothing after them.
  EXPECT_TRUE(std::all_of(out.begin() + 8162, out.end(), [](uint8_t b) { return b == 0xEE; }));
  for (int k = 0; k < 4; ++k)
    for (int y = 0; y < 51; ++y)
      for (int j = 0; j < 40; ++j)
        ASSERT_EQ(out[size_t(2 + k * 40 * 51 + y * 40 + j)], IntroLogo[size_t(2 + y * 160 + 4 * j + k)]);
}

TEST_F(PlanarTest, LinearToPlanarRefusesAWidthNotAMultipleOf4) {
  std::vector<uint8_t> image(2 + 162 * 2, 7);
  image[0] = 162;
  image[1] = 2;
  std::vector<uint8_t> out(400, 0xEE);
  EXPECT_EQ(LinearToPlanar(image, out), 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(PlanarTest, BlitPlacesEveryPixelWhereTheLinearImageHadIt) {
  for (int x0 : {100, 101, 102, 103}) {
    SCOPED_TRACE(x0);
    SetPlanarMode(3, 360);
    std::vector<uint8_t> linear(2 + 12 * 3);
    linear[0] = 12;
    linear[1] = 3;
    for (size_t i = 2; i < linear.size(); ++i) linear[i] = uint8_t(i);  // never 0: no colour is transparent
    std::vector<uint8_t> planar(2 + 12 * 3);
    ASSERT_EQ(LinearToPlanar(linear, planar), 0);
    FillRect(0, 0, 360, 10, 0, 200);
    BlitPlanarImage(uint16_t(x0), 4, 0, planar);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 12; ++x) ASSERT_EQ(Pixel(x0 + x, 4 + y), linear[size_t(2 + y * 12 + x)]) << x << "," << y;
    EXPECT_EQ(Pixel(x0 - 1, 4), 200);
    EXPECT_EQ(Pixel(x0 + 12, 4), 200);
    EXPECT_EQ(Pixel(x0, 3), 200);
    EXPECT_EQ(Pixel(x0, 7), 200);
  }
}

TEST_F(PlanarTest, GrabAndBlitOnePixelLeftMovesTheStrip) {
  for (int x0 : {16, 17, 18, 19}) {
    SCOPED_TRACE(x0);
    SetPlanarMode(3, 360);
    for (int y = 176; y < 184; ++y)
      for (int x = 0; x < 360; ++x) PlotPixel(uint16_t(x), uint16_t(y), 0, uint8_t(x * 7 + y));
    std::vector<uint8_t> strip(5120);
    GrabPlanarImage(uint16_t(x0), 176, 80, 8, 0, strip);
    EXPECT_EQ(strip[0], 80);
    EXPECT_EQ(strip[1], 8);
    BlitPlanarImage(uint16_t(x0 - 1), 176, 0, strip);
    for (int y = 176; y < 184; ++y) {
      for (int x = 0; x < 360; ++x) {
        const bool moved = x >= x0 - 1 && x < x0 - 1 + 320;
        ASSERT_EQ(Pixel(x, y), uint8_t((moved ? x + 1 : x) * 7 + y)) << x << "," << y;
      }
    }
  }
}

TEST_F(PlanarTest, WaitVerticalRetraceReturnsAtTheStartOfARetrace) {
  SetPlanarMode(3, 360);
  WaitVerticalRetrace();
  const platform::TimeNs first = platform::Now();
  // (Looked at through the model: another read of 3DA would wait for a change.)
  EXPECT_TRUE(platform::VgaInRetrace(first));
  EXPECT_FALSE(platform::VgaInRetrace(first - 1));
  WaitVerticalRetrace();  // already in retrace: waits for the next one
  const platform::TimeNs second = platform::Now();
  EXPECT_NEAR(double(second - first), double(platform::VgaFramePeriod()), 2000.0);
  EXPECT_TRUE(platform::VgaInRetrace(second));
}

}  // namespace
