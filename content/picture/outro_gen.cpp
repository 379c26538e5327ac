// Draws the closing picture, OUTRO.SCR's source: a synthwave sunset
// with a starry sky, a striped sun sinking behind two ranges of mountains, a
// neon grid running to the horizon and the magazine's name in chrome.
// Writes a 320 x 200 true-colour PNG; `vlm picture import` makes the member.
// Usage: outro_gen OUT.png
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/common/png.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kSamples = 4;  // per axis, per pixel
constexpr double kHorizon = 128.0;
constexpr double kSunX = 160.0, kSunY = 104.0, kSunRadius = 46.0;

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Add(const Rgb& a, const Rgb& b, double k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k}; }

// A small fixed random source, so the picture is the same on every build.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
double Random01(uint32_t seed) { return (Hash(seed) & 0xFFFFFF) / double(0x1000000); }

// --- mountains: midpoint displacement profiles, lower towards the sun ------

std::vector<double> Ridge(uint32_t seed, double base, double height, double roughness) {
  const int n = 512;
  std::vector<double> h(n + 1, 0.0);
  h[0] = Random01(seed) * 0.5;
  h[n] = Random01(seed + 1) * 0.5;
  double spread = 1.0;
  for (int step = n; step > 1; step /= 2, spread *= roughness) {
    for (int i = step / 2; i < n; i += step) {
      h[size_t(i)] = (h[size_t(i - step / 2)] + h[size_t(i + step / 2)]) / 2 +
                     (Random01(seed * 7919u + uint32_t(i)) - 0.5) * spread;
    }
  }
  std::vector<double> top(kWidth * kSamples);
  for (size_t s = 0; s < top.size(); ++s) {
    const double x = (double(s) + 0.5) / kSamples;
    const double t = x / kWidth * n;
    const size_t i = std::min(size_t(t), size_t(n - 1));
    const double v = h[i] + (h[i + 1] - h[i]) * (t - double(i));
    const double away = std::abs(x - kSunX) / kSunX;  // 0 under the sun, 1 at the edges
    top[s] = base - (0.12 + 0.88 * away * away) * (0.55 + v) * height;
  }
  return top;
}

const std::vector<double> kFarRidge = Ridge(11, kHorizon, 52, 0.62);
const std::vector<double> kNearRidge = Ridge(29, kHorizon, 30, 0.66);

double RidgeAt(const std::vector<double>& ridge, double x) {
  const size_t s = size_t(std::clamp(x * kSamples, 0.0, double(ridge.size() - 1)));
  return ridge[s];
}

// --- the name: letters as strokes in a unit box --------------------------

struct Segment {
  double x0, y0, x1, y1;
};
const std::vector<std::vector<Segment>> kLetters = {
    {{0, 0, 0.5, 1}, {0.5, 1, 1, 0}},                                                   // V
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0.5, 0.8, 0.5}, {0, 1, 1, 1}},                     // E
    {{0, 0, 0, 1}, {0, 1, 1, 1}},                                                       // L
    {{0, 1, 0, 0}, {0, 0, 0.5, 0.55}, {0.5, 0.55, 1, 0}, {1, 0, 1, 1}},                 // M
    {{0.25, 0, 0.75, 0}, {0.75, 0, 1, 0.25}, {1, 0.25, 1, 0.75}, {1, 0.75, 0.75, 1},    // O
     {0.75, 1, 0.25, 1}, {0.25, 1, 0, 0.75}, {0, 0.75, 0, 0.25}, {0, 0.25, 0.25, 0}},
    {{0, 1, 0, 0}, {0, 0, 0.75, 0}, {0.75, 0, 1, 0.2}, {1, 0.2, 1, 0.3},                // R
     {1, 0.3, 0.75, 0.5}, {0.75, 0.5, 0, 0.5}, {0.45, 0.5, 1, 1}},
    {{0, 1, 0.5, 0}, {0.5, 0, 1, 1}, {0.22, 0.64, 0.78, 0.64}},                         // A
};
constexpr double kLetterW = 25, kLetterH = 30, kLetterGap = 9, kStroke = 6.5;
constexpr double kTextTop = 18;
constexpr double kTextLeft = (kWidth - (7 * kLetterW + 6 * kLetterGap)) / 2;

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Distance from a point to the nearest stroke of the name (in pixels).
double NameDistance(double x, double y) {
  double best = 1e9;
  for (size_t i = 0; i < kLetters.size(); ++i) {
    const double left = kTextLeft + double(i) * (kLetterW + kLetterGap);
    // Strokes are inset by half their width so that the letter fills its box.
    const double w = kLetterW - kStroke, h = kLetterH - kStroke;
    const double ox = left + kStroke / 2, oy = kTextTop + kStroke / 2;
    for (const Segment& s : kLetters[i]) {
      best = std::min(best, SegmentDistance(x, y, ox + s.x0 * w, oy + s.y0 * h, ox + s.x1 * w, oy + s.y1 * h));
    }
  }
  return best;
}

// --- one sample of the scene ---------------------------------------------

Rgb Sky(double x, double y) {
  const Rgb top{6, 3, 28}, upper{36, 8, 74}, lower{150, 24, 118}, horizon{255, 118, 72};
  Rgb c = y < 60 ? Mix(top, upper, y / 60) : y < 104 ? Mix(upper, lower, (y - 60) / 44)
                                                     : Mix(lower, horizon, (y - 104) / (kHorizon - 104));
  // Stars, thinning out towards the glow of the horizon.
  const int sx = int(x), sy = int(y);
  const double star = Random01(uint32_t(sy * 977 + sx * 131 + 7));
  if (y < 95 && star > 0.9965) {
    const double bright = (star - 0.9965) / 0.0035 * (1 - y / 95);
    c = Mix(c, Rgb{255, 240, 255}, bright);
  }
  const double d = std::hypot(x - kSunX, y - kSunY);
  return Add(c, Rgb{255, 80, 130}, 0.35 * std::exp(-std::max(0.0, d - kSunRadius) / 28));
}

bool SunCovers(double x, double y, Rgb& out) {
  const double d = std::hypot(x - kSunX, y - kSunY);
  if (d > kSunRadius) return false;
  // The lower half is cut by bands that widen as the sun goes down.
  const double below = y - (kSunY - 6);
  if (below > 0) {
    const double band = 9.0;
    const double gap = 1.0 + below / kSunRadius * 5.0;
    if (std::fmod(below, band) < gap) return false;
  }
  const double t = (y - (kSunY - kSunRadius)) / (2 * kSunRadius);
  out = t < 0.5 ? Mix(Rgb{255, 246, 120}, Rgb{255, 150, 70}, t * 2) : Mix(Rgb{255, 150, 70}, Rgb{255, 40, 150}, t * 2 - 1);
  return true;
}

Rgb Ground(double x, double y) {
  const double below = y - kHorizon;  // > 0
  const double camera = 9.0, focal = 160.0;
  const double z = camera * focal / below;       // depth of this row
  const double dz_dy = camera * focal / (below * below);
  Rgb c = Mix(Rgb{60, 8, 70}, Rgb{12, 0, 26}, below / 40);
  // The sun's glow on the floor, strongest at the horizon.
  c = Add(c, Rgb{255, 70, 140}, 0.45 * std::exp(-below / 10) * std::exp(-std::abs(x - kSunX) / 70));

  const double spacing = 6.0;
  const double scroll = 0.35;  // the grid's rows do not start at the horizon
  auto line_strength = [](double world, double per_pixel) {
    const double f = world - std::floor(world + 0.5);  // signed distance to the nearest line
    const double px = std::abs(f) / per_pixel;
    return std::clamp(1.2 - px, 0.0, 1.0);
  };
  const double across = line_strength(z / spacing + scroll, dz_dy / spacing);
  const double world_x = (x - kSunX) * z / focal;
  const double along = line_strength(world_x / spacing + 0.5, z / focal / spacing);
  const double fade = std::exp(-z / 420);
  const double grid = std::max(across, along) * fade;
  c = Mix(c, Rgb{255, 60, 210}, grid);
  return Add(c, Rgb{255, 120, 255}, 0.25 * grid * grid);
}

Rgb Scene(double x, double y) {
  Rgb c;
  if (y >= kHorizon) {
    c = Ground(x, y);
  } else {
    c = Sky(x, y);
    Rgb sun;
    if (SunCovers(x, y, sun)) c = sun;
    const double far = RidgeAt(kFarRidge, x), near = RidgeAt(kNearRidge, x);
    if (y >= far) {
      // Far range: violet, lit along its ridge by the sunset.
      c = Mix(Rgb{70, 22, 104}, Rgb{44, 10, 70}, (y - far) / 14);
      if (y - far < 1.2) c = Mix(c, Rgb{255, 110, 170}, 0.75);
    }
    if (y >= near) {
      c = Mix(Rgb{34, 6, 56}, Rgb{16, 2, 30}, (y - near) / 10);
      if (y - near < 1.0) c = Mix(c, Rgb{255, 70, 190}, 0.9);
    }
  }
  // The name: chrome faces, a dark rim and a magenta glow around it.
  const double d = NameDistance(x, y);
  const double half = kStroke / 2;
  if (d < half) {
    const double t = (y - kTextTop) / kLetterH;
    c = t < 0.52 ? Mix(Rgb{120, 200, 255}, Rgb{250, 252, 255}, t / 0.52)
                 : Mix(Rgb{90, 20, 120}, Rgb{255, 170, 70}, (t - 0.52) / 0.48);
    if (d > half - 1.0) c = Mix(c, Rgb{255, 255, 255}, 0.25);
  } else if (d < half + 1.3) {
    c = Rgb{24, 0, 40};
  } else {
    c = Add(c, Rgb{255, 30, 200}, 0.55 * std::exp(-(d - half - 1.3) / 3.5));
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: outro_gen OUT.png\n", stderr);
    return 2;
  }
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb sum;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          sum = Add(sum, Scene(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples), 1.0);
      const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
      rgb[i] = uint8_t(std::clamp(sum.r / (kSamples * kSamples), 0.0, 255.0) + 0.5);
      rgb[i + 1] = uint8_t(std::clamp(sum.g / (kSamples * kSamples), 0.0, 255.0) + 0.5);
      rgb[i + 2] = uint8_t(std::clamp(sum.b / (kSamples * kSamples), 0.0, 255.0) + 0.5);
    }
  }
  std::string error;
  if (!frontend::WritePngRgb(argv[1], kWidth, kHeight, rgb, &error)) {
    std::fprintf(stderr, "outro_gen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
