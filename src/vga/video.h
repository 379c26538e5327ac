// The VGA as the magazine's screens program it: the BIOS mode set, the waits
// for vertical retrace and the CRT controller's registers by index. The
// intros, the running order, the menu and the viewer call these.
#pragma once

#include <cstdint>

constexpr uint8_t kVideoModeText = 0x03;     // 80 x 25 colour text
constexpr uint8_t kVideoModeGraphics = 0x13; // 320 x 200 in 256 colours

void SetVideoMode(uint8_t mode);  // BIOS video service 00h

bool InVerticalRetrace();      // input status 1, bit 3
void WaitForRetrace();         // until the retrace bit is on: at once during a retrace
void WaitForRetraceEnd();      // until a retrace in progress is over
void WaitVerticalRetrace();    // until the next retrace starts

void CrtcWrite(uint8_t index, uint8_t value);  // one OUT DX, AX to the index/data pair
uint8_t CrtcRead(uint8_t index);
