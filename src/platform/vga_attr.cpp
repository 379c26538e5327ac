// Attribute controller: ports 3C0 (index and data through one flip-flop)
// and 3C1 (data read), and the path from a 4-bit colour to a DAC index.
// Registers 0-Fh palette, 10h mode control, 11h overscan, 12h colour plane
// enable, 13h horizontal pel panning, 14h colour select.
#include "platform/ports.h"
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

}  // namespace

void VgaAttrRegisterPorts() {
  // A read of 3DA resets the flip-flop to index (vga_external.cpp).
  PortRegister(
      kPortAttrIndexData, [](uint16_t) { return vga.attr_index; },
      [](uint16_t, uint8_t v) {
        if (!vga.attr_flipflop_data) {
          vga.attr_index = v & 0x3F;  // bit 5: palette address source (screen on)
        } else {
          vga.attr[vga.attr_index & 0x1F] = v;
        }
        vga.attr_flipflop_data = !vga.attr_flipflop_data;
      });
  PortRegister(kPortAttrDataRead, [](uint16_t) { return vga.attr[vga.attr_index & 0x1F]; }, nullptr);
}

// Mode control bit 7 takes colour bits 4-5 from colour select bits 0-1
// instead of the palette register; colour select bits 2-3 give bits 6-7.
uint8_t VgaAttributeColour(int colour) {
  uint8_t p = vga.attr[size_t(colour & 0x0F)];
  uint8_t select = vga.attr[0x14];
  uint8_t bits45 = (vga.attr[0x10] & 0x80) ? uint8_t((select & 0x03) << 4) : uint8_t(p & 0x30);
  return uint8_t((select & 0x0C) << 4 | bits45 | (p & 0x0F));
}

}  // namespace platform
