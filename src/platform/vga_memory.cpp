// Video memory: the four 64 KB planes behind the A000 window, reached
// through the sequencer's Map Mask and chain-4 and the graphics controller's
// read and write modes, rotate, logical function, bit mask and latches.
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

uint8_t Rotate(uint8_t v, int n) { return uint8_t((v >> n) | (v << ((8 - n) & 7))); }

uint8_t ApplyFunction(uint8_t v, uint8_t latch) {
  switch ((vga.gc[3] >> 3) & 3) {
    case 1: return uint8_t(v & latch);
    case 2: return uint8_t(v | latch);
    case 3: return uint8_t(v ^ latch);
    default: return v;
  }
}

}  // namespace

uint8_t VgaMemRead(uint16_t offset) {
  if (vga.seq[4] & 0x08) {
    // Chain-4: the low two address bits pick the plane, the rest the byte.
    const size_t a = offset & 0xFFFC;
    for (size_t p = 0; p < 4; ++p) vga.latch[p] = vga.planes[p][a];
    return vga.planes[offset & 3][a];
  }
  for (size_t p = 0; p < 4; ++p) vga.latch[p] = vga.planes[p][offset];
  if (vga.gc[5] & 0x08) {
    // Read mode 1: colour compare, a bit set where all cared-for planes match.
    uint8_t differ = 0;
    for (int p = 0; p < 4; ++p) {
      if (!(vga.gc[7] & (1 << p))) continue;
      uint8_t want = (vga.gc[2] & (1 << p)) ? 0xFF : 0x00;
      differ |= uint8_t(vga.latch[size_t(p)] ^ want);
    }
    return uint8_t(~differ);
  }
  return vga.latch[vga.gc[4] & 3];
}

void VgaMemWrite(uint16_t offset, uint8_t value) {
  const uint8_t map_mask = vga.seq[2] & 0x0F;
  if (vga.seq[4] & 0x08) {
    const int plane = offset & 3;
    if (map_mask & (1 << plane)) vga.planes[size_t(plane)][offset & 0xFFFC] = value;
    return;
  }
  const int mode = vga.gc[5] & 3;
  const int rotate = vga.gc[3] & 7;
  const uint8_t bit_mask = vga.gc[8];
  for (int p = 0; p < 4; ++p) {
    if (!(map_mask & (1 << p))) continue;
    const uint8_t latch = vga.latch[size_t(p)];
    const uint8_t set_reset = (vga.gc[0] & (1 << p)) ? 0xFF : 0x00;
    uint8_t v = 0;
    switch (mode) {
      case 0: {
        v = Rotate(value, rotate);
        if (vga.gc[1] & (1 << p)) v = set_reset;
        v = ApplyFunction(v, latch);
        v = uint8_t((v & bit_mask) | (latch & ~bit_mask));
        break;
      }
      case 1:
        v = latch;
        break;
      case 2: {
        v = (value & (1 << p)) ? 0xFF : 0x00;
        v = ApplyFunction(v, latch);
        v = uint8_t((v & bit_mask) | (latch & ~bit_mask));
        break;
      }
      default: {
        const uint8_t m = uint8_t(Rotate(value, rotate) & bit_mask);
        v = ApplyFunction(set_reset, latch);
        v = uint8_t((v & m) | (latch & ~m));
        break;
      }
    }
    vga.planes[size_t(p)][offset] = v;
  }
}

}  // namespace platform
