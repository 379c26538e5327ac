// Sequencer: ports 3C4 (index) and 3C5 (data). Registers 0 Reset, 1 Clocking
// Mode (bit 0 8-dot characters, bit 3 dot clock / 2: both shape the timing),
// 2 Map Mask, 3 Character Map Select, 4 Memory Mode (bit 3 chain-4).
#include "platform/ports.h"
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

}  // namespace

void VgaSeqRegisterPorts() {
  PortRegister(kPortSeqIndex, [](uint16_t) { return vga.seq_index; }, [](uint16_t, uint8_t v) { vga.seq_index = v & 0x07; });
  PortRegister(kPortSeqData, [](uint16_t) { return vga.seq[vga.seq_index & 7]; },
               [](uint16_t, uint8_t v) {
                 vga.seq[vga.seq_index & 7] = v;
                 if ((vga.seq_index & 7) == 1) VgaTimingChanged();
               });
}

}  // namespace platform
