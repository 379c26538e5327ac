// RunC64Intro: the Commodore 64 start-up screen typed out on the 360 x 240
// unchained screen, then the logo, two lines of credits and a one-line
// scroller until a key. Called once by the running order.
#include <memory>
#include <string_view>

#include "assets/intro_font.h"
#include "assets/intro_logo.h"
#include "intro/c64_intro.h"
#include "intro/intro.h"
#include "intro/planar/planar.h"
#include "music/music.h"
#include "platform/bios.h"
#include "platform/crt.h"
#include "vga/palette.h"
#include "vga/video.h"

uint8_t CursorColumn = 0;
uint8_t CursorRow = 1;
const platform::CountedString<73> ScrollerText =
    "GOODBYE  ..  THIS WILL BE THE LAST TIME YOU SEE THIS FUNKY INTRO :)  ..  ";

namespace {

constexpr size_t kLogoBufferBytes = 8320;   // the planar logo needs 8162
constexpr size_t kStripBufferBytes = 5120;  // the 320 x 8 strip needs 2562
constexpr uint16_t kBlinkHalfMs = 150;
constexpr uint8_t kStripWidth4 = 80;  // 320 pixels
constexpr uint8_t kStripHeight = 8;

uint16_t CellX(uint8_t column) { return uint16_t(8 * column + kIntroCellLeft); }
uint16_t CellY(uint8_t row) { return uint16_t(8 * row + kIntroCellTop); }

void NewLine() {
  CursorColumn = 0;
  ++CursorRow;
}

void SetOverscan(uint8_t colour) {
  platform::Registers regs;
  regs.ah = 0x10;
  regs.al = 0x01;
  regs.bh = colour;
  platform::Intr(0x10, regs);
}

void PrintAtCursor(std::string_view text) {
  DrawString(CellX(CursorColumn), CellY(CursorRow), 0, kIntroBorderColour, text);
  CursorColumn = uint8_t(CursorColumn + text.size());
  // Every text the intro prints fits the 40-column line, so a print always
  // ends the line; a longer one would simply run on to the right.
  NewLine();
}

void DrawCursorBlock(uint8_t column, uint8_t colour) {
  DrawGlyph(kIntroCursorGlyph, CellX(column), CellY(CursorRow), 0, colour);
}

// Shows the block for 150 ms after 150 ms of nothing; painting the solid
// glyph in the screen colour erases it again.
void BlinkCursor() {
  platform::CrtDelay(kBlinkHalfMs);
  DrawCursorBlock(CursorColumn, kIntroBorderColour);
  platform::CrtDelay(kBlinkHalfMs);
  DrawCursorBlock(CursorColumn, kIntroScreenColour);
}

void TypeAtCursor(std::string_view text) {
  for (char c : text) {
    DrawGlyph(uint8_t(c), CellX(CursorColumn), CellY(CursorRow), 0, kIntroBorderColour);
    platform::CrtDelay(kBlinkHalfMs);
    DrawCursorBlock(uint8_t(CursorColumn + 1), kIntroBorderColour);
    platform::CrtDelay(kBlinkHalfMs);
    DrawCursorBlock(uint8_t(CursorColumn + 1), kIntroScreenColour);
    ++CursorColumn;
  }
  NewLine();
}

// The strip x = 15..334, y = 176..183 moves one pixel left per frame; the
// glyph enters column by column at x = 334, read from the font data itself.
void RunScroller() {
  auto strip = std::make_unique<uint8_t[]>(kStripBufferBytes);
  const std::span<uint8_t> strip_span(strip.get(), kStripBufferBytes);
  size_t i = 1;  // 1-based position in ScrollerText
  for (;;) {
    const uint8_t c = uint8_t(ScrollerText[i - 1]);
    i = i % ScrollerText.size() + 1;
    const uint8_t* glyph = IntroFont.data() + 4 + size_t{c} * 8;
    for (unsigned b = 0; b < 8; ++b) {
      WaitVerticalRetrace();
      GrabPlanarImage(kIntroCellLeft + 1, kScrollerTop, kStripWidth4, kStripHeight, 0, strip_span);
      BlitPlanarImage(kIntroCellLeft, kScrollerTop, 0, strip_span);
      for (uint16_t r = 0; r < 8; ++r) {
        const bool set = (glyph[r] >> b) & 1;
        PlotPixel(kScrollerEntryX, uint16_t(kScrollerTop + r), 0, set ? kIntroScrollerColour : 0);
      }
    }
    if (platform::CrtKeyPressed()) break;
  }
}

}  // namespace

void RunC64Intro() {
  auto logo = std::make_unique<uint8_t[]>(kLogoBufferBytes);
  const std::span<uint8_t> logo_span(logo.get(), kLogoBufferBytes);
  CursorColumn = 0;
  CursorRow = 1;

  SetPlanarMode(3, 360);
  SetOverscan(kIntroBorderColour);
  FillRect(0, 0, 360, 240, 0, kIntroBorderColour);
  FillRect(15, 10, 344, 229, 0, kIntroScreenColour);

  InitText();
  SetUserFont(IntroFont.data());
  SelectFont(2);

  PrintAtCursor("    **** COMMODORE C64 BASIC V2 ****");
  NewLine();
  PrintAtCursor(" 64K RAM SYSTEM  38911 BASIC BYTES FREE");
  NewLine();
  PrintAtCursor("READY.");
  for (int n = 0; n < 5; ++n) BlinkCursor();
  TypeAtCursor("LOAD \"VELMORA.FINAL\",8");
  NewLine();

  platform::CrtDelay(400);
  PrintAtCursor("SEARCHING FOR \"VELMORA.FINAL\"");
  PrintAtCursor("LOADING");
  platform::CrtDelay(3500);
  NewLine();
  PrintAtCursor("READY");
  for (int n = 0; n < 5; ++n) BlinkCursor();
  TypeAtCursor("RUN");
  platform::CrtDelay(2000);

  SetOverscan(0);
  LinearToPlanar(IntroLogo, logo_span);
  FillRect(0, 0, 360, 240, 0, 0);

  MusicLoadSong(1);
  MusicSetPlaying(true);

  SetDacEntry(1, 0, 44, 0);   // lower face
  SetDacEntry(2, 0, 40, 0);   // upper face
  SetDacEntry(3, 40, 40, 40);  // outline
  BlitPlanarImage(100, 40, 0, logo_span);

  // The RUN line left the cursor on row 13: the credits follow on from it.
  PrintAtCursor("      VELMORA VER 1.3. SPC FOR C64 ");
  PrintAtCursor("    CODED BY COLONEL BRASK AND VRUNK");

  RunScroller();

  // Everything typed during the intro goes, so none of it reaches the next screen.
  platform::CrtReadKey();
  while (platform::CrtKeyPressed()) platform::CrtReadKey();

  SetVideoMode(kVideoModeText);
}
