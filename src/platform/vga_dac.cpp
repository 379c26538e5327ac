// DAC: ports 3C6 (pel mask, ANDed with every pixel's index), 3C7 (write:
// read index; read: DAC state), 3C8 (write index) and 3C9 (red, green, blue
// in turn, six bits each; the index moves on after blue).
#include "platform/ports.h"
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

// A colour takes effect only when its third component arrives.
void DacWriteData(uint8_t value) {
  vga.dac_write_latch[vga.dac_write_component] = value & 0x3F;
  if (++vga.dac_write_component == 3) {
    vga.dac[vga.dac_write_index] = {vga.dac_write_latch[0], vga.dac_write_latch[1], vga.dac_write_latch[2]};
    vga.dac_write_component = 0;
    ++vga.dac_write_index;
  }
}

uint8_t DacReadData() {
  const Rgb6& e = vga.dac[vga.dac_read_index];
  uint8_t v = vga.dac_read_component == 0 ? e.r : vga.dac_read_component == 1 ? e.g : e.b;
  if (++vga.dac_read_component == 3) {
    vga.dac_read_component = 0;
    ++vga.dac_read_index;
  }
  return v;
}

}  // namespace

void VgaDacRegisterPorts() {
  PortRegister(kPortDacPelMask, [](uint16_t) { return vga.dac_pel_mask; }, [](uint16_t, uint8_t v) { vga.dac_pel_mask = v; });
  PortRegister(
      kPortDacReadIndex, [](uint16_t) { return vga.dac_state; },
      [](uint16_t, uint8_t v) {
        vga.dac_read_index = v;
        vga.dac_read_component = 0;
        vga.dac_state = 3;
      });
  PortRegister(
      kPortDacWriteIndex, [](uint16_t) { return vga.dac_write_index; },
      [](uint16_t, uint8_t v) {
        vga.dac_write_index = v;
        vga.dac_write_component = 0;
        vga.dac_state = 0;
      });
  PortRegister(kPortDacData, [](uint16_t) { return DacReadData(); }, [](uint16_t, uint8_t v) { DacWriteData(v); });
}

}  // namespace platform
