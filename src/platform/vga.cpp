// The VGA card as a whole: its state and its power-on. The register groups
// (vga_attr, vga_crtc, vga_dac, vga_external, vga_gc, vga_seq) each own their
// ports; video memory, the BIOS side, timing and rendering have files of
// their own. MachineReset calls VgaReset.
#include "platform/vga.h"

#include "platform/vga_internal.h"

namespace platform {

VgaState vga_state;

VgaState& Vga() { return vga_state; }

void VgaReset() {
  vga_state = VgaState{};
  for (auto& p : vga_state.planes) p.assign(kVgaPlaneBytes, 0);
  VgaTimingReset();
  VgaBiosReset();
  VgaAttrRegisterPorts();
  VgaExternalRegisterPorts();
  VgaSeqRegisterPorts();
  VgaDacRegisterPorts();
  VgaGcRegisterPorts();
  VgaCrtcRegisterPorts();
  VgaSetMode(0x03);
}

}  // namespace platform
