// The text screens' two palettes, single DAC entries, the start-up capture,
// the fades in and out, and clearing colour text memory.
#pragma once

#include <array>
#include <cstdint>

using Palette = std::array<uint8_t, 768>;  // 256 x (red, green, blue), 0..63

extern Palette SavedPalette;
extern Palette WorkPalette;

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void ReadDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void CapturePalette();
void FadeIn(const Palette& target, uint8_t first, uint8_t last, uint16_t delay_ms);
void FadeOut(Palette& palette, uint8_t first, uint8_t last, uint16_t delay_ms);
void ClearTextMemory();
// The caller idiom's middle step: SavedPalette back into WorkPalette.
void RestoreWorkPalette();

// Every change of text screen hides behind a fade of the text colours (DAC
// entries 0-127, 5 ms a step): out, with SavedPalette copied back into
// WorkPalette while the screen is black, then in once it is rebuilt.
void ScreenFadeOut();
void ScreenFadeIn();
