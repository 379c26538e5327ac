// Text-screen primitives shared by every text-mode screen: counted strings
// into colour text memory, the hardware cursor, the two key reads, crunched
// screen images, reading a row back, centring, and saving/restoring the page
// around an overlay. Columns 0..79 and rows 0..24 count from 0.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <span>

#include "platform/counted_string.h"
#include "platform/text_mode.h"

void PutText(uint8_t column, uint8_t row, uint8_t attribute, platform::String255 text);
void SetCursorPos(uint8_t column, uint8_t row);
void SetCursorShape(uint8_t start_line, uint8_t end_line);
constexpr uint8_t kCursorHidden = 0x20;  // start line with bit 5 set
uint16_t ReadKeyCode();  // BIOS: scan code high, character low; waits
uint8_t ReadKeyChar();   // DOS 07h: 0 then the scan code for extended keys
// True while the BIOS keyboard queue holds a key (INT 16h, AH=01h).
bool BiosKeyWaiting();
void ExpandCrunchedScreen(const uint8_t* source, uint16_t destination_offset, uint16_t count);
platform::String255 ReadScreenRow(uint8_t row);
platform::String255 CenterText(platform::String255 text, char fill, uint8_t width);

// A saved visible page; RestoreTextScreen copies it back and frees it.
using SavedScreen = std::unique_ptr<platform::TextScreenBytes>;
SavedScreen SaveTextScreen();
void RestoreTextScreen(SavedScreen buffer);
// Shows a stored TextScreen with one block copy.
void ShowStoredScreen(std::span<const uint8_t, platform::kTextScreenBytes> screen);

// The overlay idiom: fade out, save the page, draw (caller), fade in; and the
// reverse on closing.
SavedScreen OverlayOpenBegin();  // save page, fade out, copy the palette back
void OverlayOpenEnd();           // fade in
void OverlayClose(SavedScreen saved);
