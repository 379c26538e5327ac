// The VGA: sequencer, graphics controller, attribute controller, CRTC, DAC,
// Miscellaneous Output and input status, with 256 KB of video memory in four
// planes behind the A000 window. The picture a monitor shows is computed from
// this register state alone (VgaRender), never from what a module meant.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine.h"

namespace platform {

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;  // DAC components, 0..63
};

struct VgaState {
  uint8_t misc_output = 0x67;
  uint8_t seq_index = 0;
  std::array<uint8_t, 8> seq{};
  uint8_t gc_index = 0;
  std::array<uint8_t, 16> gc{};
  uint8_t crtc_index = 0;
  std::array<uint8_t, 32> crtc{};
  // Attribute controller: index/data flip-flop on port 3C0, reset by a read of 3DA.
  bool attr_flipflop_data = false;
  uint8_t attr_index = 0;
  std::array<uint8_t, 32> attr{};  // 0-15 palette, 10h mode, 11h overscan, 12h plane enable, 13h pel pan, 14h colour select
  // DAC: 3C7 sets the read index, 3C8 the write index; 3C9 moves three
  // components per entry and then auto-increments.
  std::array<Rgb6, 256> dac{};
  uint8_t dac_write_index = 0, dac_write_component = 0;
  uint8_t dac_read_index = 0, dac_read_component = 0;
  uint8_t dac_state = 0;  // 3C7 read value: 0 = write mode, 3 = read mode
  uint8_t dac_pel_mask = 0xFF;
  std::array<uint8_t, 3> dac_write_latch{};
  // BIOS-visible text mode facts (mode number, blink vs bright background
  // lives in attr[0x10] bit 3).
  uint8_t bios_mode = 3;
  std::array<std::vector<uint8_t>, 4> planes;  // 64 KB each
  std::array<uint8_t, 4> latch{};
};

VgaState& Vga();
void VgaReset();  // power-on, registers as after the BIOS mode 3 set

// The A000 window, 64 KB, through Map Mask / Read Map Select / chain-4.
uint8_t VgaMemRead(uint16_t offset);
void VgaMemWrite(uint16_t offset, uint8_t value);

// BIOS services that touch the VGA (called by INT 10h).
void VgaSetMode(uint8_t mode);              // 03h and 13h as the real BIOS; clears memory
void VgaSetBlink(bool blink);               // 10h/03h
void VgaSetOverscan(uint8_t colour);        // 10h/01h
void VgaSetCursorShape(uint8_t start, uint8_t end);
void VgaSetCursorPos(uint8_t column, uint8_t row);
void VgaGetCursorPos(uint8_t& column, uint8_t& row);

// Timing from the CRTC and clock select: frame period and the part of it
// spent in vertical retrace.
TimeNs VgaFramePeriod();
bool VgaInRetrace(TimeNs when);
TimeNs VgaNextRetraceEdge(TimeNs when);  // next change of the retrace bit

// One displayed picture: DAC indices at the mode's own resolution (720 x 400
// in text mode, 320 x 200 in mode 13h, 360 x 240 in the intro's mode), the
// DAC as 8-bit colours, and the overscan colour around it.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height DAC indices
  std::array<uint32_t, 256> palette{};  // 0x00RRGGBB
  uint8_t border = 0;  // DAC index of the overscan colour
  bool text_mode = false;
};
void VgaRender(Frame& out, TimeNs when);

// Text mode as characters, for the terminal front end and textshots: 25 rows
// of 80 cells as the monitor shows them (start address, preset row scan and
// the line compare split applied).
struct TextCellView {
  uint8_t ch = 0;
  uint8_t attr = 0;
};
struct TextView {
  int columns = 80;
  int rows = 25;
  std::vector<TextCellView> cells;  // rows * columns
  int cursor_column = -1, cursor_row = -1;  // -1 when hidden
  bool blink_enabled = true;
};
void VgaTextView(TextView& out);
// The 16 text colours as the monitor shows them now (attribute palette,
// colour select, pel mask, DAC), 0x00RRGGBB: for front ends that draw text
// mode as characters.
std::array<uint32_t, 16> VgaTextColours();
// What a front end that draws characters still needs besides the text view:
// the overscan colour as the monitor shows it (0x00RRGGBB) and whether the
// attribute controller is in a graphics mode.
uint32_t VgaBorderColour();
bool VgaGraphicsMode();
// Whether blinking characters (attribute bit 7 with blink enabled) are shown
// at `when`: they blink at 1/32 of the frame rate, the cursor at 1/16.
bool VgaBlinkVisible(TimeNs when);
bool VgaCursorBlinkVisible(TimeNs when);

}  // namespace platform
