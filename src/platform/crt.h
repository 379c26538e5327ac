// The text-console library: current attribute, cursor placement counted from
// 1, writing to standard output at the cursor into text memory, millisecond
// delay, key-waiting test, key read (0 then scan code for extended keys) and
// the speaker tone.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The current attribute: foreground in bits 0-3, background in bits 4-6,
// bit 7 blink. Shared with the ANSI interpreter.
uint8_t& CrtTextAttr();
void CrtTextColor(uint8_t colour);       // 0..15 (+128 blink)
void CrtTextBackground(uint8_t colour);  // 0..7
void CrtGotoXY(int column, int row);     // both from 1
// Writes bytes at the cursor with the current attribute; CR, LF, BS and BEL
// act as on a console, and the screen scrolls up at the bottom.
void CrtWrite(std::string_view bytes);
void CrtDelay(uint32_t ms);
bool CrtKeyPressed();  // a key waiting, or the held-back second code
uint8_t CrtReadKey();  // waits; extended keys give 0, then the scan code
void CrtSound(uint16_t hz);
void CrtNoSound();
void CrtReset();

}  // namespace platform
