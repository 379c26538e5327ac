// The colour quantiser behind `vlm picture import`, and the import itself
// from the shared PNG reader.
#include "tools/picture_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "frontend/common/png.h"

namespace {

constexpr int kWidth = kPictureWidth;
constexpr int kHeight = kPictureHeight;
constexpr size_t kPixels = size_t{kWidth} * kHeight;
constexpr size_t kPaletteBytes = kPicturePaletteBytes;
constexpr int kColours = 256;
// Upper bound on k-means rounds; KMeans stops earlier once no colour moves.
constexpr int kKMeansPasses = 8;

// A colour in DAC units, 0..63 per component.
struct Colour {
  float r = 0, g = 0, b = 0;
};

// Green counts most and blue least, roughly as the eye weighs them.
float Distance(const Colour& a, const Colour& b) {
  const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  // Weighted squared distance in DAC units: black to (1, 1, 1) gives 3 + 4 + 2 = 9. MakeBox and
  // the palette sort use the same 3:4:2 weights.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Rounds to the nearest 6-bit step: 255 gives (16065 + 127) / 255 = 63, and 128 gives 8191 / 255 =
// 32.
uint8_t To6Bit(uint8_t v8) { return uint8_t((v8 * 63 + 127) / 255); }

// The palette starts all zero, so entries past the colours actually chosen stay black; pixels
// always holds 320 x 200 indices.
struct Picture {
  std::array<uint8_t, kPaletteBytes> palette{};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixels);
};

// --- quantiser ----------------------------------------------------------------

struct HistEntry {
  Colour c;
  uint32_t count = 0;
};

// MedianCut sorts each box's range in place, so the live boxes cover disjoint, contiguous,
// non-empty slices of the histogram.
struct Box {
  size_t begin = 0, end = 0;  // range in the histogram list
  double error = 0;           // weighted squared distance to the mean
  int axis = 0;               // component with the widest spread
};

// Count-weighted mean of the entries in [begin, end). The range must not be empty; every histogram
// entry has a non-zero count, so n is then positive.
Colour Mean(const std::vector<HistEntry>& h, size_t begin, size_t end) {
  double r = 0, g = 0, b = 0, n = 0;
  for (size_t i = begin; i < end; ++i) {
    r += double(h[i].c.r) * h[i].count;
    g += double(h[i].c.g) * h[i].count;
    b += double(h[i].c.b) * h[i].count;
    n += h[i].count;
  }
  return {float(r / n), float(g / n), float(b / n)};
}

float Component(const Colour& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

Box MakeBox(const std::vector<HistEntry>& h, size_t begin, size_t end) {
  Box box{begin, end, 0, 0};
  const Colour m = Mean(h, begin, end);
  std::array<double, 3> var{};
  for (size_t i = begin; i < end; ++i) {
    box.error += double(Distance(h[i].c, m)) * h[i].count;
    for (int a = 0; a < 3; ++a) {
      const double d = Component(h[i].c, a) - Component(m, a);
      var[size_t(a)] += d * d * h[i].count;
    }
  }
  // Scaling each variance by the Distance weights picks the axis that adds most to the box's
  // error. On a tie, max_element keeps the earlier axis: red, then green, then blue.
  var[0] *= 3;
  var[1] *= 4;
  var[2] *= 2;
  box.axis = int(std::max_element(var.begin(), var.end()) - var.begin());
  return box;
}

// Median cut: keep splitting the box with the largest error at the weighted
// median of its widest component, until there are `colours` boxes.
std::vector<Colour> MedianCut(std::vector<HistEntry>& h, int colours) {
  std::vector<Box> boxes = {MakeBox(h, 0, h.size())};
  while (int(boxes.size()) < colours) {
    // A box with a single entry ranks below every box that can be split, so max_element picks the
    // largest-error box that can still be split.
    auto it = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
      const bool a_split = a.end - a.begin > 1, b_split = b.end - b.begin > 1;
      if (a_split != b_split) return !a_split;
      return a.error < b.error;
    });
    // Only single-entry boxes are left, so fewer colours than asked for come back.
    if (it->end - it->begin < 2) break;
    Box box = *it;
    // Ordering the range along the chosen axis lets a running count find the weighted median.
    std::sort(h.begin() + long(box.begin), h.begin() + long(box.end), [&](const HistEntry& x, const HistEntry& y) {
      return Component(x.c, box.axis) < Component(y.c, box.axis);
    });
    uint64_t total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += h[i].count;
    uint64_t run = 0;
    size_t cut = box.begin + 1;
    // Stops at the first entry that brings the running count to half the total; the bound end - 1
    // keeps at least one entry for the upper box. With counts 1, 1, 10, half is never reached
    // before the last entry, so the cut falls before the 10.
    for (size_t i = box.begin; i < box.end - 1; ++i) {
      run += h[i].count;
      cut = i + 1;
      if (2 * run >= total) break;
    }
    *it = MakeBox(h, box.begin, cut);
    boxes.push_back(MakeBox(h, cut, box.end));
  }
  std::vector<Colour> palette;
  // One colour per box, in box order; Quantise sorts the palette afterwards anyway.
  for (const Box& b : boxes) palette.push_back(Mean(h, b.begin, b.end));
  return palette;
}

// Linear search in which the lowest index wins on equal distances; the palette must not be empty.
size_t Nearest(const std::vector<Colour>& palette, const Colour& c) {
  size_t best = 0;
  float best_d = Distance(palette[0], c);
  for (size_t i = 1; i < palette.size(); ++i) {
    const float d = Distance(palette[i], c);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// Lloyd's refinement over the histogram: move every entry to its nearest
// colour, move every colour to the mean of its entries.
void KMeans(const std::vector<HistEntry>& h, std::vector<Colour>& palette) {
  // Each pass assigns every entry against the palette as it stood at the start of the pass, so all
  // the new means come from one consistent assignment.
  for (int pass = 0; pass < kKMeansPasses; ++pass) {
    std::vector<std::array<double, 4>> sums(palette.size(), {0, 0, 0, 0});
    for (const HistEntry& e : h) {
      auto& s = sums[Nearest(palette, e.c)];
      s[0] += double(e.c.r) * e.count;
      s[1] += double(e.c.g) * e.count;
      s[2] += double(e.c.b) * e.count;
      s[3] += e.count;
    }
    bool moved = false;
    for (size_t i = 0; i < palette.size(); ++i) {
      if (sums[i][3] == 0) continue;  // an unused colour stays where it is
      const Colour m{float(sums[i][0] / sums[i][3]), float(sums[i][1] / sums[i][3]), float(sums[i][2] / sums[i][3])};
      // A move above 1e-4 in weighted squared distance counts as movement; a pass with none ends
      // the refinement early.
      if (Distance(m, palette[i]) > 1e-4f) moved = true;
      palette[i] = m;
    }
    if (!moved) break;
  }
}

// Rounds half away from zero, then limits to 0..63, so a k-means mean of 62.6 becomes 63.
uint8_t Clamp6(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 63L)); }

Picture Quantise(const std::vector<uint8_t>& rgb, bool dither) {
  // The source in DAC units, kept fractional for the error diffusion.
  std::vector<Colour> source(kPixels);
  // Each channel is scaled to 0..63 without rounding, so 128 becomes about 31.6.
  for (size_t i = 0; i < kPixels; ++i)
    source[i] = {rgb[3 * i] * 63.0f / 255, rgb[3 * i + 1] * 63.0f / 255, rgb[3 * i + 2] * 63.0f / 255};

  // One counter per 6-bit colour, 64 x 64 x 64 = 262144 of them. key puts red in bits 12..17,
  // green in 6..11 and blue in 0..5, so (1, 2, 3) is 4096 + 128 + 3 = 4227.
  std::vector<uint32_t> counts(64 * 64 * 64, 0);
  auto key = [](uint8_t r, uint8_t g, uint8_t b) { return size_t(r) << 12 | size_t(g) << 6 | b; };
  for (size_t i = 0; i < kPixels; ++i)
    ++counts[key(To6Bit(rgb[3 * i]), To6Bit(rgb[3 * i + 1]), To6Bit(rgb[3 * i + 2]))];
  std::vector<HistEntry> hist;
  // Walking the keys in order builds the histogram with no duplicates, and each entry has a
  // non-zero count.
  for (size_t k = 0; k < counts.size(); ++k)
    if (counts[k]) hist.push_back({Colour{float(k >> 12), float(k >> 6 & 63), float(k & 63)}, counts[k]});

  std::vector<Colour> palette;
  // With at most 256 distinct 6-bit colours, every rounded colour gets an exact palette entry, and
  // no clustering is needed.
  if (hist.size() <= size_t{kColours}) {
    for (const HistEntry& e : hist) palette.push_back(e.c);  // every colour fits as it is
  } else {
    palette = MedianCut(hist, kColours);
    KMeans(hist, palette);
  }
  // Darkest first, so that index 0 is black wherever the picture has black.
  for (Colour& c : palette) c = {float(Clamp6(c.r)), float(Clamp6(c.g)), float(Clamp6(c.b))};
  // Ties in weighted brightness fall back to red, then green, then blue, so the order depends only
  // on the colours.
  std::sort(palette.begin(), palette.end(), [](const Colour& a, const Colour& b) {
    const float la = 3 * a.r + 4 * a.g + 2 * a.b, lb = 3 * b.r + 4 * b.g + 2 * b.b;
    if (la != lb) return la < lb;
    return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
  });

  Picture pic;
  // Only palette.size() entries are written; any left over keep their zero from Picture.
  for (size_t i = 0; i < palette.size(); ++i) {
    pic.palette[3 * i] = uint8_t(palette[i].r);
    pic.palette[3 * i + 1] = uint8_t(palette[i].g);
    pic.palette[3 * i + 2] = uint8_t(palette[i].b);
  }
  if (!dither) {
    // cache holds the chosen index for each 6-bit key, with -1 meaning not searched yet, so each
    // distinct colour costs one palette search however many pixels share it.
    std::vector<int> cache(counts.size(), -1);
    for (size_t i = 0; i < kPixels; ++i) {
      // The plain path matches the rounded 6-bit colour, whereas the dithered path below matches
      // the fractional source plus the error spread into it.
      const size_t k = key(To6Bit(rgb[3 * i]), To6Bit(rgb[3 * i + 1]), To6Bit(rgb[3 * i + 2]));
      if (cache[k] < 0) cache[k] = int(Nearest(palette, Colour{float(k >> 12), float(k >> 6 & 63), float(k & 63)}));
      pic.pixels[i] = uint8_t(cache[k]);
    }
    return pic;
  }
  // Floyd-Steinberg: 7/16 right, 3/16 below left, 5/16 below, 1/16 below right.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + size_t(x);
      Colour want = source[i];
      // Spread error can push a component outside 0..63, so it is clamped before matching and
      // before this pixel's own error is taken.
      want = {std::clamp(want.r, 0.0f, 63.0f), std::clamp(want.g, 0.0f, 63.0f), std::clamp(want.b, 0.0f, 63.0f)};
      const size_t p = Nearest(palette, want);
      pic.pixels[i] = uint8_t(p);
      const Colour err{want.r - palette[p].r, want.g - palette[p].g, want.b - palette[p].b};
      auto spread = [&](int dx, int dy, float w) {
        const int nx = x + dx, ny = y + dy;
        // Error only flows to pixels not yet visited in raster order; dy is never negative, so
        // only the right, left and bottom edges need checks.
        if (nx < 0 || nx >= kWidth || ny >= kHeight) return;
        Colour& c = source[size_t(ny) * kWidth + size_t(nx)];
        c.r += err.r * w;
        c.g += err.g * w;
        c.b += err.b * w;
      };
      spread(1, 0, 7.0f / 16);
      spread(-1, 1, 3.0f / 16);
      spread(0, 1, 5.0f / 16);
      spread(1, 1, 1.0f / 16);
    }
  }
  return pic;
}

}  // namespace

bool PictureImportPng(std::FILE* file, const std::string& name, bool dither, std::vector<uint8_t>& member,
                      std::string& error) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  frontend::PngReader reader(/*ignore_checksums=*/true);
#else
  frontend::PngReader reader;
#endif
  if (!reader.Begin(file, name, error)) return false;
  // Begin already gives the size, so an image of the wrong size is refused before Finish decodes
  // its pixels.
  if (reader.width() != kWidth || reader.height() != kHeight) {
    error = name + " is " + std::to_string(reader.width()) + " x " + std::to_string(reader.height()) +
            " pixels; the picture must be 320 x 200";
    return false;
  }
  frontend::PngImage image;
  if (!reader.Finish(/*keep_indices=*/true, image, error)) return false;
  Picture pic;
  // An indexed image of at most 256 colours keeps its own indices as pixel bytes, with its palette
  // rounded to 6 bits. Any other image goes through Quantise, which reads its pixels as red,
  // green, blue triples.
  if (image.indexed && image.palette.size() <= size_t{kColours}) {
    for (size_t i = 0; i < image.palette.size(); ++i)
      for (size_t c = 0; c < 3; ++c) pic.palette[3 * i + c] = To6Bit(image.palette[i][c]);
    pic.pixels = image.pixels;
  } else {
    pic = Quantise(image.pixels, dither);
  }
  // The member becomes the 768-byte palette followed by the 64000 pixel bytes, replacing whatever
  // member held.
  member.assign(pic.palette.begin(), pic.palette.end());
  member.insert(member.end(), pic.pixels.begin(), pic.pixels.end());
  return true;
}
