// The text-console library, after the CRT units of the DOS compilers: it
// writes straight into colour text memory at its own cursor, keeps the
// hardware cursor in step through the BIOS, and reads keys through INT 16h,
// holding back the scan code of an extended key for the next read.
#include "platform/crt.h"

#include <algorithm>

#include "platform/bios.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "platform/text_mode.h"

namespace platform {
namespace {

uint8_t text_attr = 0x07;
int cursor_x = 0;  // 0-based internally
int cursor_y = 0;
bool held = false;
uint8_t held_scan = 0;

void SyncCursor() {
  Registers r;
  r.ah = 0x02;
  r.bh = 0;
  r.dl = uint8_t(cursor_x);
  r.dh = uint8_t(cursor_y);
  Intr(0x10, r);
}

void ScrollUp() {
  auto text = TextMemory();
  std::copy(text.begin() + kTextRowBytes, text.begin() + kTextScreenBytes, text.begin());
  for (int i = kTextScreenBytes - kTextRowBytes; i < kTextScreenBytes; i += kTextCellBytes) {
    text[size_t(i)] = ' ';
    text[size_t(i) + 1] = text_attr;
  }
}

void NewLine() {
  if (++cursor_y > 24) {
    cursor_y = 24;
    ScrollUp();
  }
}

}  // namespace

uint8_t& CrtTextAttr() { return text_attr; }
void CrtTextColor(uint8_t colour) { text_attr = uint8_t((text_attr & 0x70) | (colour & 0x8F)); }
void CrtTextBackground(uint8_t colour) { text_attr = uint8_t((text_attr & 0x8F) | ((colour & 7) << 4)); }

void CrtGotoXY(int column, int row) {
  if (column < 1 || column > 80 || row < 1 || row > 25) return;
  cursor_x = column - 1;
  cursor_y = row - 1;
  SyncCursor();
}


void CrtWrite(std::string_view bytes) {
  // The console writes where the BIOS cursor stands (a mode set moves it).
  Registers r;
  r.ah = 0x03;
  r.bh = 0;
  Intr(0x10, r);
  cursor_x = std::min<int>(r.dl, 79);
  cursor_y = std::min<int>(r.dh, 24);
  auto text = TextMemory();
  for (char c : bytes) {
    uint8_t ch = uint8_t(c);
    switch (ch) {
      case 0x07:
        CrtSound(800);
        CrtDelay(100);
        CrtNoSound();
        break;
      case 0x08:
        if (cursor_x > 0) --cursor_x;
        break;
      case 0x0A:
        NewLine();
        break;
      case 0x0D:
        cursor_x = 0;
        break;
      default: {
        size_t at = TextCellOffset(cursor_x, cursor_y);
        text[at] = ch;
        text[at + 1] = text_attr;
        if (++cursor_x >= 80) {
          cursor_x = 0;
          NewLine();
        }
      }
    }
  }
  SyncCursor();
}

void CrtDelay(uint32_t ms) { SleepFor(TimeNs(ms) * kNsPerMs); }

bool CrtKeyPressed() {
  if (held || KeyboardHasKey()) return true;
  if (Host* h = MachineHost()) h->OnIdlePoll();
  return false;
}

uint8_t CrtReadKey() {
  if (held) {
    held = false;
    return held_scan;
  }
  Registers r;
  r.ah = 0x00;
  Intr(0x16, r);
  if (r.al == 0) {
    held = true;
    held_scan = r.ah;
  }
  return r.al;
}

void CrtSound(uint16_t hz) {
  if (hz < 19) return;  // below what the 16-bit divisor can give
  uint32_t divisor = kPitClockHz / hz;
  PortOut8(kPortPitControl, 0xB6);  // channel 2, low then high byte, square wave
  PortOut8(kPortPitChannel2, uint8_t(divisor));
  PortOut8(kPortPitChannel2, uint8_t(divisor >> 8));
  PortOut8(kPortSystemControl, uint8_t(PortIn8(kPortSystemControl) | 3));
}

void CrtNoSound() { PortOut8(kPortSystemControl, uint8_t(PortIn8(kPortSystemControl) & ~3)); }

void CrtReset() {
  text_attr = 0x07;
  held = false;
  held_scan = 0;
  cursor_x = 0;
  cursor_y = 0;
}

}  // namespace platform
