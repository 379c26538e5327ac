// What the VGA's own files share and nothing else sees: the card's state,
// each register group's port registration, the CRTC's split fields, the
// frame timing and the attribute controller's colour path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vga.h"

namespace platform {

extern VgaState vga_state;  // the one card, defined in vga.cpp

constexpr size_t kVgaPlaneBytes = 0x10000;

// Each register group registers its own ports when the card is reset.
void VgaAttrRegisterPorts();      // 3C0, 3C1
void VgaExternalRegisterPorts();  // 3C2, 3CC, 3DA
void VgaSeqRegisterPorts();       // 3C4, 3C5
void VgaDacRegisterPorts();       // 3C6 - 3C9
void VgaGcRegisterPorts();        // 3CE, 3CF
void VgaCrtcRegisterPorts();      // 3D4, 3D5

// CRTC values whose bits are spread over several registers.
int VgaVerticalTotal();
int VgaVerticalDisplayEnd();
int VgaVerticalRetraceStart();
int VgaLineCompare();

// Frame timing: recomputed when a register that shapes it changes.
void VgaTimingChanged();
void VgaTimingRebase();  // after a mode set: a new frame starts now
void VgaTimingReset();   // power-on
int64_t VgaFrameNumber(TimeNs when);
uint8_t VgaInputStatus1(TimeNs now);

// The attribute controller's path from a 4-bit colour to a DAC index.
uint8_t VgaAttributeColour(int colour);

void VgaBiosReset();  // the BIOS's cursor position

}  // namespace platform
