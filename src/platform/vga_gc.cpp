// Graphics controller: ports 3CE (index) and 3CF (data). Registers 0
// Set/Reset, 1 Enable Set/Reset, 2 Colour Compare, 3 Data Rotate (bits 0-2
// count, bits 3-4 function), 4 Read Map Select, 5 Mode (bits 0-1 write mode,
// bit 3 read mode), 6 Miscellaneous, 7 Colour Don't Care, 8 Bit Mask.
// vga_memory.cpp applies them to every access through the A000 window.
#include "platform/ports.h"
#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

}  // namespace

void VgaGcRegisterPorts() {
  PortRegister(kPortGcIndex, [](uint16_t) { return vga.gc_index; }, [](uint16_t, uint8_t v) { vga.gc_index = v & 0x0F; });
  PortRegister(kPortGcData, [](uint16_t) { return vga.gc[vga.gc_index & 0x0F]; },
               [](uint16_t, uint8_t v) { vga.gc[vga.gc_index & 0x0F] = v; });
}

}  // namespace platform
