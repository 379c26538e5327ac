// The terminal's picture: text cells with the VGA's colours, the cursor, the
// half-block rendering of graphics modes, and output only for what changed.
#include <gtest/gtest.h>

#include "frontend/terminal/terminal_screen.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace frontend {
namespace {

class TerminalScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineSetHost(nullptr);
    platform::MachineReset();
    platform::VgaSetCursorShape(0x20, 0);
    screen_.SetTerminalSize(80, 25);
  }
  static void Put(int column, int row, uint8_t ch, uint8_t attr) {
    auto text = platform::TextMemory();
    text[size_t(row * 160 + column * 2)] = ch;
    text[size_t(row * 160 + column * 2 + 1)] = attr;
  }
  // A visible cursor at column, row.
  static void ShowCursorAt(int column, int row) {
    platform::VgaSetCursorShape(6, 7);
    platform::VgaSetCursorPos(uint8_t(column), uint8_t(row));
  }
  const TerminalCell& Cell(int column, int row) const {
    return screen_.cells()[size_t(row * screen_.columns() + column)];
  }
  TerminalScreen screen_;
};

TEST_F(TerminalScreenTest, TextCellsCarryUnicodeAndVgaColours) {
  Put(0, 0, 'A', 0x1E);
  Put(1, 0, 0xC9, 0x4F);  // ╔ white on red
  Put(2, 0, 0x00, 0x07);
  ASSERT_TRUE(screen_.Update(platform::Now()));
  EXPECT_EQ(Cell(0, 0), (TerminalCell{U'A', 0xFFFF55, 0x0000AA}));
  EXPECT_EQ(Cell(1, 0), (TerminalCell{U'\u2554', 0xFFFFFF, 0xAA0000}));
  EXPECT_EQ(Cell(2, 0).ch, U' ');
  const std::string out = screen_.TakeOutput();
  EXPECT_NE(out.find("\x1b[38;2;255;255;85;48;2;0;0;170mA"), std::string::npos);
  EXPECT_NE(out.find("\xe2\x95\x94"), std::string::npos);

  // A DAC change shows in the colours: the palette, not the attribute, decides.
  platform::PortOut8(0x3C8, 0x3E);
  for (uint8_t v : {10, 20, 30}) platform::PortOut8(0x3C9, v);
  screen_.Update(platform::Now());
  auto to8 = [](uint32_t v) { return v << 2 | v >> 4; };
  EXPECT_EQ(Cell(0, 0).fg, to8(10) << 16 | to8(20) << 8 | to8(30));
}

TEST_F(TerminalScreenTest, OnlyChangedCellsAreWritten) {
  screen_.Update(platform::Now());
  screen_.TakeOutput();
  EXPECT_FALSE(screen_.Update(platform::Now()));  // nothing changed, nothing sent
  Put(40, 12, 'X', 0x07);
  ASSERT_TRUE(screen_.Update(platform::Now()));
  const std::string out = screen_.TakeOutput();
  EXPECT_NE(out.find("\x1b[13;41H"), std::string::npos);
  EXPECT_NE(out.find('X'), std::string::npos);
  EXPECT_LT(out.size(), 80u);  // one cell, not the screen
}

TEST_F(TerminalScreenTest, CursorFollowsTheEmulatedOne) {
  ShowCursorAt(5, 22);
  screen_.Update(platform::Now());
  std::string out = screen_.TakeOutput();
  const size_t at = out.rfind("\x1b[23;6H");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h", at), std::string::npos);
  platform::VgaSetCursorShape(0x20, 0);
  ASSERT_TRUE(screen_.Update(platform::Now()));
  EXPECT_NE(screen_.TakeOutput().find("\x1b[?25l"), std::string::npos);
}

TEST_F(TerminalScreenTest, ShortTerminalsKeepTheBottomRow) {
  Put(0, 0, 'T', 0x07);
  Put(0, 24, 'B', 0x07);
  ShowCursorAt(3, 21);
  screen_.SetTerminalSize(80, 24);
  screen_.Update(platform::Now());
  EXPECT_EQ(Cell(0, 23).ch, U'B') << "the help and status line stays visible";
  EXPECT_EQ(Cell(0, 0).ch, U' ') << "row 1 of the screen is the top row";
  EXPECT_NE(screen_.TakeOutput().rfind("\x1b[21;4H"), std::string::npos) << "the cursor moves up with the rows";
}

TEST_F(TerminalScreenTest, GraphicsModesAsHalfBlocks) {
  platform::VgaSetMode(0x13);
  // Top half red (4), bottom half blue (1).
  for (uint32_t i = 0; i < 64000; ++i) platform::MemWrite8(0xA000, uint16_t(i), i < 32000 ? 4 : 1);
  screen_.Update(platform::Now());
  // A 4:3 picture on 25 rows: 67 cells wide, centred.
  const int left = (80 - 67) / 2;
  EXPECT_EQ(Cell(left, 0), (TerminalCell{U'\u2580', 0xAA0000, 0xAA0000}));
  EXPECT_EQ(Cell(left + 66, 24), (TerminalCell{U'\u2580', 0x0000AA, 0x0000AA}));
  EXPECT_EQ(Cell(left - 1, 0).ch, U' ');
  EXPECT_EQ(Cell(left - 1, 0).bg, 0u);  // the overscan colour, black after the mode set
  platform::VgaSetOverscan(9);             // light blue in the default palette
  screen_.Update(platform::Now());
  EXPECT_EQ(Cell(left - 1, 0).bg, 0x5555FFu);
  EXPECT_EQ(Cell(79, 24).bg, 0x5555FFu);
}

TEST(TerminalColourDepth, FromTheEnvironmentAndTheOption) {
  const struct {
    const char* colorterm;
    const char* term;
    TerminalColours want;
  } cases[] = {
      {"truecolor", "xterm-256color", TerminalColours::k24Bit},
      {"24bit", "xterm", TerminalColours::k24Bit},
      {nullptr, "xterm-256color", TerminalColours::k256},
      {"", "screen-256color", TerminalColours::k256},
      {"yes", "xterm", TerminalColours::k16},
      {nullptr, "linux", TerminalColours::k16},
      {nullptr, nullptr, TerminalColours::k16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TerminalColoursFromEnvironment(c.colorterm, c.term), c.want)
        << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
  EXPECT_EQ(TerminalColoursFromName("256"), TerminalColours::k256);
  EXPECT_EQ(TerminalColoursFromName("24bit"), TerminalColours::k24Bit);
  EXPECT_EQ(TerminalColoursFromName("16"), TerminalColours::k16);
  EXPECT_FALSE(TerminalColoursFromName("8").has_value());
}

TEST(TerminalColourDepth, NearestColours) {
  // The VGA's text colours in its own order, and the ANSI colour each is.
  const uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                            0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const uint8_t ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(NearestAnsi16(vga[i]), ansi[i]) << "text colour " << i;
    EXPECT_EQ(NearestXterm256(vga[i]), ansi[i]) << "text colour " << i;
  }
  const struct {
    uint32_t rgb;
    uint8_t xterm, ansi;
  } cases[] = {
      {0x808080, 244, 7},   // grey ramp; light grey is a shade nearer than dark grey
      {0xFF8700, 208, 9},   // cube (5, 2, 0); bright red is nearer than yellow
      {0x5F87AF, 67, 7},    // an exact cube entry
      {0x0A0A0A, 232, 0},   // darkest grey; black
      {0x000050, 17, 0},    // a dark blue of a fade: cube (0, 0, 1); black
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NearestXterm256(c.rgb), c.xterm) << std::hex << c.rgb;
    EXPECT_EQ(NearestAnsi16(c.rgb), c.ansi) << std::hex << c.rgb;
  }
}

TEST_F(TerminalScreenTest, ColourDepthsWriteTheirOwnSequences) {
  Put(0, 0, 'A', 0x1E);  // yellow on blue
  const struct {
    TerminalColours depth;
    const char* sequence;
  } cases[] = {
      {TerminalColours::k16, "\x1b[93;44mA"},
      {TerminalColours::k256, "\x1b[38;5;11;48;5;4mA"},
      {TerminalColours::k24Bit, "\x1b[38;2;255;255;85;48;2;0;0;170mA"},
  };
  for (const auto& c : cases) {
    screen_.SetColours(c.depth);
    ASSERT_TRUE(screen_.Update(platform::Now()));
    EXPECT_NE(screen_.TakeOutput().find(c.sequence), std::string::npos) << c.sequence + 1;
  }
  // A DAC step too small to change an ANSI colour sends nothing in 16
  // colours, and the cell in 24-bit.
  screen_.SetColours(TerminalColours::k16);
  screen_.Update(platform::Now());
  screen_.TakeOutput();
  platform::PortOut8(0x3C8, 0x3E);  // yellow (attribute 14) is DAC entry 3Eh
  for (uint8_t v : {62, 62, 20}) platform::PortOut8(0x3C9, v);
  EXPECT_FALSE(screen_.Update(platform::Now())) << screen_.TakeOutput();
  screen_.SetColours(TerminalColours::k24Bit);
  screen_.Update(platform::Now());
  screen_.TakeOutput();
  platform::PortOut8(0x3C8, 0x3E);
  for (uint8_t v : {61, 61, 20}) platform::PortOut8(0x3C9, v);
  ASSERT_TRUE(screen_.Update(platform::Now()));
  EXPECT_LT(screen_.TakeOutput().size(), 60u) << "one cell";
}

TEST_F(TerminalScreenTest, TextScreenIsCentredOrSaysWhatItNeeds) {
  Put(0, 0, 'T', 0x07);
  Put(79, 24, 'E', 0x07);
  ShowCursorAt(3, 21);
  screen_.SetTerminalSize(100, 31);
  screen_.Update(platform::Now());
  EXPECT_EQ(Cell(10, 3).ch, U'T');
  EXPECT_EQ(Cell(89, 27).ch, U'E');
  EXPECT_EQ(Cell(9, 3).ch, U' ');
  EXPECT_NE(screen_.TakeOutput().rfind("\x1b[25;14H"), std::string::npos) << "the cursor moves with the screen";

  const struct {
    int columns, rows;
  } too_small[] = {{79, 25}, {80, 23}, {40, 10}};
  for (const auto& size : too_small) {
    screen_.SetTerminalSize(size.columns, size.rows);
    screen_.Update(platform::Now());
    std::u32string all;
    for (const auto& cell : screen_.cells()) all += cell.ch;
    const std::string want = "needs a terminal of at least 80 x 24 (this one is " + std::to_string(size.columns) +
                             " x " + std::to_string(size.rows) + ")";
    const std::u32string want32(want.begin(), want.end());
    EXPECT_NE(all.find(want32.substr(0, size_t(size.columns) - 10)), std::u32string::npos)
        << size.columns << " x " << size.rows;
    EXPECT_EQ(all.find(U'T'), std::u32string::npos) << "no part of the screen is shown";
  }
}

TEST(TerminalRedrawPacer, LargeUpdatesSpreadOverTime) {
  constexpr int64_t kMs = 1'000'000;
  RedrawPacer pacer;
  ASSERT_TRUE(pacer.Due(0));
  pacer.Sent(0, 1000);
  EXPECT_FALSE(pacer.Due(20 * kMs)) << "sooner than the shortest interval";
  EXPECT_TRUE(pacer.Due(40 * kMs));
  // A screen of 300 kB: the next is due only when the average allows it.
  pacer.Sent(40 * kMs, 300'000);
  const int64_t paid_off =
      40 * kMs + int64_t((300'000 - RedrawPacer::kBurstBytes) / RedrawPacer::kBytesPerSecond * 1e9);
  EXPECT_FALSE(pacer.Due(paid_off / 2));
  EXPECT_FALSE(pacer.Due(paid_off - 50 * kMs));
  EXPECT_TRUE(pacer.Due(paid_off + 50 * kMs));
  // Whatever the pattern, two seconds never carry much more than the budget.
  size_t sent = 0;
  const int64_t start = paid_off + 100 * kMs;
  for (int64_t t = start; t < start + 2000 * kMs; t += kMs)
    if (pacer.Due(t)) {
      pacer.Sent(t, 50'000);
      sent += 50'000;
    }
  EXPECT_LE(sent, size_t(2 * RedrawPacer::kBytesPerSecond + RedrawPacer::kBurstBytes + 50'000));
  EXPECT_GE(sent, size_t(2 * RedrawPacer::kBytesPerSecond - 50'000));
}

}  // namespace
}  // namespace frontend
