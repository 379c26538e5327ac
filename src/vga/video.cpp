// The BIOS mode set, the retrace waits and CRTC access by index. A wait
// polls input status 1 as a DOS program would; the machine sleeps to the next
// edge of the retrace bit instead of spinning.
#include "vga/video.h"

#include "platform/bios.h"
#include "platform/ports.h"

void SetVideoMode(uint8_t mode) {
  platform::Registers regs;
  regs.ah = 0x00;
  regs.al = mode;
  platform::Intr(0x10, regs);
}

bool InVerticalRetrace() { return (platform::PortIn8(platform::kPortInputStatus1) & platform::kInputStatusRetrace) != 0; }

void WaitForRetrace() {
  while (!InVerticalRetrace()) {
  }
}

void WaitForRetraceEnd() {
  while (InVerticalRetrace()) {
  }
}

void WaitVerticalRetrace() {
  WaitForRetraceEnd();
  WaitForRetrace();
}

void CrtcWrite(uint8_t index, uint8_t value) {
  platform::PortOut16(platform::kPortCrtcIndex, uint16_t(value << 8 | index));
}

uint8_t CrtcRead(uint8_t index) {
  platform::PortOut8(platform::kPortCrtcIndex, index);
  return platform::PortIn8(platform::kPortCrtcData);
}
