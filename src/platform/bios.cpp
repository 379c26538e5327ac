// BIOS services (INT 10h video, INT 16h keyboard), the BIOS data area's tick
// count and the default timer interrupt handler, and the DOS functions that
// the magazine calls directly (INT 21h AH=07h, 25h, 35h, 4Ch).
#include "platform/bios.h"

#include "platform/dos.h"
#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace platform {
namespace {

constexpr uint16_t kBdaSegment = 0x0040;
constexpr uint16_t kTickCountOffset = 0x006C;

// DOS function 07h holds back the scan code of an extended key for the next call.
bool dos_held = false;
uint8_t dos_held_scan = 0;

// The BIOS's own INT 08h: counts ticks and acknowledges the interrupt.
void BiosTimerHandler() {
  uint32_t ticks = BiosTickCount() + 1;
  MemWrite16(kBdaSegment, kTickCountOffset, uint16_t(ticks));
  MemWrite16(kBdaSegment, kTickCountOffset + 2, uint16_t(ticks >> 16));
  PortOut8(kPortPicCommand, 0x20);  // end of interrupt
}

void BiosIret() {}

// Waits for a key in the BIOS queue; the host learns that the program blocks.
KeyCode WaitKey() {
  // In short steps, so the host hears again and again that the program
  // blocks: a headless script that has just run its last line ends the run.
  while (!KeyboardHasKey()) {
    if (Host* h = MachineHost()) h->OnBlockingKeyWait();
    SleepUntil(Now() + 20 * kNsPerMs, true);
  }
  return KeyboardPop();
}

void Video(Registers& r) {
  switch (r.ah) {
    case 0x00:
      VgaSetMode(r.al & 0x7F);
      break;
    case 0x01:
      VgaSetCursorShape(r.ch, r.cl);
      break;
    case 0x02:
      VgaSetCursorPos(r.dl, r.dh);
      break;
    case 0x03: {
      uint8_t col = 0, row = 0;
      VgaGetCursorPos(col, row);
      r.dl = col;
      r.dh = row;
      // The shape as the BIOS keeps it in its data area (start, end lines).
      r.ch = MemRead8(0x0040, 0x0061);
      r.cl = MemRead8(0x0040, 0x0060);
      break;
    }
    case 0x0F:
      r.al = Vga().bios_mode;
      r.ah = 80;
      r.bh = 0;
      break;
    case 0x10:
      if (r.al == 0x01) VgaSetOverscan(r.bh);
      if (r.al == 0x03) VgaSetBlink(r.bl != 0);
      break;
    case 0x11:
      if (r.al == 0x30) {
        int height = r.bh == 0x03 ? 8 : r.bh == 0x02 ? 14 : 16;
        FarAddress a = RomFontAddress(height);
        r.es = a.segment;
        r.bp = a.offset;
        r.set_cx(uint16_t(Vga().bios_mode == 0x13 ? 8 : 16));
        r.dl = 24;  // rows on the screen less one
      }
      break;
    default:
      break;  // not answered: registers come back as they went in
  }
}

void Keyboard(Registers& r) {
  switch (r.ah) {
    case 0x00:
    case 0x10:
      r.set_ax(WaitKey().Word());
      break;
    case 0x01:
    case 0x11:
      if (KeyboardHasKey()) {
        r.zero = false;
        r.set_ax(KeyboardPeek().Word());
      } else {
        r.zero = true;
        if (Host* h = MachineHost()) h->OnIdlePoll();
      }
      break;
    case 0x02:
      r.al = 0;
      break;
    default:
      break;
  }
}

void Dos(Registers& r) {
  switch (r.ah) {
    case 0x07: {
      if (dos_held) {
        dos_held = false;
        r.al = dos_held_scan;
        break;
      }
      KeyCode k = WaitKey();
      if (k.ch == 0) {
        dos_held = true;
        dos_held_scan = k.scan;
      }
      r.al = k.ch;
      break;
    }
    case 0x25:
      DosSetVector(r.al, {r.ds, r.dx()});
      break;
    case 0x35: {
      FarAddress a = DosGetVector(r.al);
      r.es = a.segment;
      r.set_bx(a.offset);
      break;
    }
    case 0x4C:
      DosExit(r.al);
    default:
      break;
  }
}

}  // namespace

void Intr(uint8_t number, Registers& regs) {
  switch (number) {
    case 0x10:
      Video(regs);
      break;
    case 0x16:
      Keyboard(regs);
      break;
    case 0x21:
      Dos(regs);
      break;
    default:
      DosCallVector(number);
      break;
  }
}

uint32_t BiosTickCount() {
  return uint32_t(MemRead16(kBdaSegment, kTickCountOffset)) |
         uint32_t(MemRead16(kBdaSegment, kTickCountOffset + 2)) << 16;
}

void BiosReset() {
  dos_held = false;
  FarAddress iret = DosNativeHandler(BiosIret);
  for (int v = 0; v < 256; ++v) DosSetVector(uint8_t(v), iret);
  DosSetVector(0x08, DosNativeHandler(BiosTimerHandler));
}

}  // namespace platform
