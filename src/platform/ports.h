// I/O port space of the emulated PC. Devices register handlers for their
// ports when they are built; the magazine reads and writes ports by number.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

using PortRead = std::function<uint8_t(uint16_t port)>;
using PortWrite = std::function<void(uint16_t port, uint8_t value)>;

// A port without a device reads FFh and ignores writes, as an open ISA bus.
void PortRegister(uint16_t port, PortRead read, PortWrite write);
void PortsReset();  // removes every handler (MachineReset re-registers)
// The handlers registered for a port now (empty when none): lets a tool put
// an observer in front of a device, e.g. to log the FM chip's writes.
PortRead PortReadHandler(uint16_t port);
PortWrite PortWriteHandler(uint16_t port);

uint8_t PortIn8(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
// OUT DX, AX: low byte to the port, high byte to port + 1 (index/data pairs).
void PortOut16(uint16_t port, uint16_t value);

// The ports of the PC's devices, by name: the devices register them, the
// magazine programs them.
constexpr uint16_t kPortPicCommand = 0x20;       // 20h: end of interrupt
constexpr uint16_t kPortPitChannel0 = 0x40;      // the timer interrupt's rate
constexpr uint16_t kPortPitChannel2 = 0x42;      // the speaker's tone
constexpr uint16_t kPortPitControl = 0x43;       // channel, access and mode
constexpr uint16_t kPortSystemControl = 0x61;    // bit 0 speaker gate, bit 1 speaker data
constexpr uint16_t kPortFmAddress = 0x388;       // register number on write, status on read
constexpr uint16_t kPortFmData = 0x389;
constexpr uint16_t kPortAttrIndexData = 0x3C0;   // attribute controller, one flip-flop
constexpr uint16_t kPortAttrDataRead = 0x3C1;
constexpr uint16_t kPortMiscOutputWrite = 0x3C2;
constexpr uint16_t kPortSeqIndex = 0x3C4;        // sequencer
constexpr uint16_t kPortSeqData = 0x3C5;
constexpr uint16_t kPortDacPelMask = 0x3C6;
constexpr uint16_t kPortDacReadIndex = 0x3C7;    // read: the DAC state
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;
constexpr uint16_t kPortMiscOutputRead = 0x3CC;
constexpr uint16_t kPortGcIndex = 0x3CE;         // graphics controller
constexpr uint16_t kPortGcData = 0x3CF;
constexpr uint16_t kPortCrtcIndex = 0x3D4;       // CRT controller (colour)
constexpr uint16_t kPortCrtcData = 0x3D5;
constexpr uint16_t kPortInputStatus1 = 0x3DA;
constexpr uint8_t kInputStatusRetrace = 0x08;    // input status 1, bit 3: vertical retrace

}  // namespace platform
