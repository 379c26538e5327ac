// Draws velmora's desktop icon from the intro's own logo: the four-colour
// image in the intro's colours, scaled by one and a half on black, 256 x 256.
// Run by the build; the packaging installs its output.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/intro_logo.h"
#include "frontend/common/png.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: icon_gen OUT.png\n", stderr);
    return 2;
  }
  constexpr int kSize = 256;
  // The intro's DAC entries for the logo (6-bit values times four).
  constexpr std::array<std::array<uint8_t, 3>, 4> kColours{{{0, 0, 0}, {0, 176, 0}, {0, 160, 0}, {160, 160, 160}}};
  const int w = kIntroLogoWidth * 3 / 2, h = kIntroLogoHeight * 3 / 2;
  const int x0 = (kSize - w) / 2, y0 = (kSize - h) / 2;
  std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t c = IntroLogo[2 + size_t(y * 2 / 3) * kIntroLogoWidth + size_t(x * 2 / 3)] & 3;
      for (int k = 0; k < 3; ++k) rgb[(size_t(y0 + y) * kSize + size_t(x0 + x)) * 3 + size_t(k)] = kColours[c][size_t(k)];
    }
  std::string error;
  if (!frontend::WritePngRgb(argv[1], kSize, kSize, rgb, &error)) {
    std::fprintf(stderr, "icon_gen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
