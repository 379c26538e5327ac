// CRT controller: ports 3D4 (index) and 3D5 (data), and the values whose
// bits are spread over several of its registers. Registers that shape the
// frame (totals, display end, retrace, overflow, maximum scan line) re-time
// it when written.
#include "platform/ports.h"
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

void CrtcWrite(uint8_t index, uint8_t value) {
  // CRTC 11h bit 7 protects registers 0-7, except the line compare bit 8 in
  // Overflow (07h bit 4), which stays writable.
  if (index <= 0x07 && (vga.crtc[0x11] & 0x80)) {
    if (index == 0x07) vga.crtc[0x07] = uint8_t((vga.crtc[0x07] & ~0x10) | (value & 0x10));
    return;
  }
  vga.crtc[index] = value;
  switch (index) {
    case 0x00: case 0x01: case 0x06: case 0x07: case 0x09: case 0x10: case 0x11: case 0x12:
      VgaTimingChanged();
      break;
    default:
      break;
  }
}

}  // namespace

void VgaCrtcRegisterPorts() {
  PortRegister(kPortCrtcIndex, [](uint16_t) { return vga.crtc_index; }, [](uint16_t, uint8_t v) { vga.crtc_index = v & 0x1F; });
  PortRegister(kPortCrtcData, [](uint16_t) { return vga.crtc[vga.crtc_index & 0x1F]; },
               [](uint16_t, uint8_t v) { CrtcWrite(vga.crtc_index & 0x1F, v); });
}

// Overflow (07h) carries bits 8 and 9 of the vertical values, Maximum Scan
// Line (09h) bit 9 of the line compare.
int VgaVerticalTotal() {
  const auto& c = vga.crtc;
  return c[0x06] | (c[0x07] & 0x01) << 8 | (c[0x07] & 0x20) << 4;
}
int VgaVerticalDisplayEnd() {
  const auto& c = vga.crtc;
  return c[0x12] | (c[0x07] & 0x02) << 7 | (c[0x07] & 0x40) << 3;
}
int VgaVerticalRetraceStart() {
  const auto& c = vga.crtc;
  return c[0x10] | (c[0x07] & 0x04) << 6 | (c[0x07] & 0x80) << 2;
}
int VgaLineCompare() {
  const auto& c = vga.crtc;
  return c[0x18] | (c[0x07] & 0x10) << 4 | (c[0x09] & 0x40) << 3;
}

}  // namespace platform
