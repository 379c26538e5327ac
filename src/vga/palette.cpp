// Palette capture and fades. Every DAC entry is written with its own index
// (3C8h, then red, green, blue to 3C9h): nothing relies on the DAC's
// automatic increment. Fades move each component by one unit per step.
#include "vga/palette.h"

#include <algorithm>

#include "platform/crt.h"
#include "platform/memory.h"
#include "platform/ports.h"

using namespace platform;

Palette SavedPalette{};
Palette WorkPalette{};

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  PortOut8(kPortDacWriteIndex, index);
  PortOut8(kPortDacData, red);
  PortOut8(kPortDacData, green);
  PortOut8(kPortDacData, blue);
}

void ReadDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  PortOut8(kPortDacReadIndex, index);
  red = PortIn8(kPortDacData);
  green = PortIn8(kPortDacData);
  blue = PortIn8(kPortDacData);
}

void CapturePalette() {
  for (int i = 0; i < 256; ++i) {
    size_t at = size_t(i) * 3;
    ReadDacEntry(uint8_t(i), WorkPalette[at], WorkPalette[at + 1], WorkPalette[at + 2]);
  }
  SavedPalette = WorkPalette;
}

void FadeIn(const Palette& target, uint8_t first, uint8_t last, uint16_t delay_ms) {
  Palette current;
  // Entries are counted in an int so that a range ending at 255 ends.
  for (int j = first; j <= last; ++j) current[size_t(j) * 3] = current[size_t(j) * 3 + 1] = current[size_t(j) * 3 + 2] = 0;
  for (int step = 0; step < 64; ++step) {
    for (int j = first; j <= last; ++j) {
      size_t at = size_t(j) * 3;
      for (size_t c = 0; c < 3; ++c)
        if (target[at + c] > current[at + c]) ++current[at + c];
      SetDacEntry(uint8_t(j), current[at], current[at + 1], current[at + 2]);
    }
    CrtDelay(delay_ms);
  }
}

void FadeOut(Palette& palette, uint8_t first, uint8_t last, uint16_t delay_ms) {
  Palette floor;
  for (int j = first; j <= last; ++j) floor[size_t(j) * 3] = floor[size_t(j) * 3 + 1] = floor[size_t(j) * 3 + 2] = 0;
  for (int step = 0; step < 64; ++step) {
    for (int j = first; j <= last; ++j) {
      size_t at = size_t(j) * 3;
      for (size_t c = 0; c < 3; ++c)
        if (palette[at + c] > floor[at + c]) --palette[at + c];
      SetDacEntry(uint8_t(j), palette[at], palette[at + 1], palette[at + 2]);
    }
    CrtDelay(delay_ms);
  }
}

void ClearTextMemory() {
  auto text = TextMemory();
  std::fill(text.begin(), text.end(), uint8_t{0});
}

void RestoreWorkPalette() { WorkPalette = SavedPalette; }

void ScreenFadeOut() {
  FadeOut(WorkPalette, 0, 127, 5);
  RestoreWorkPalette();
}

void ScreenFadeIn() { FadeIn(WorkPalette, 0, 127, 5); }
