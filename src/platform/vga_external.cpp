// External registers: Miscellaneous Output (written at 3C2, read back at
// 3CC; bit 0 CRTC at 3Dx, bits 2-3 clock select) and Input Status 1 at 3DA
// (bit 3 vertical retrace, bit 0 display disabled).
#include "platform/ports.h"
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

}  // namespace

void VgaExternalRegisterPorts() {
  PortRegister(kPortMiscOutputWrite, [](uint16_t) { return uint8_t(0x10); },
               [](uint16_t, uint8_t v) {
                 vga.misc_output = v;
                 VgaTimingChanged();
               });
  PortRegister(kPortMiscOutputRead, [](uint16_t) { return vga.misc_output; }, nullptr);
  // Reading 3DA also resets the attribute controller's flip-flop to index.
  PortRegister(
      kPortInputStatus1,
      [](uint16_t) {
        vga.attr_flipflop_data = false;
        return VgaInputStatus1(Now());
      },
      nullptr);
}

}  // namespace platform
