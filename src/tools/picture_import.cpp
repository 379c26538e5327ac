// The PNG reader and colour quantiser behind `vlm picture import`.
#include "tools/picture_import.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

namespace {

constexpr int kWidth = kPictureWidth;
constexpr int kHeight = kPictureHeight;
constexpr size_t kPixels = size_t{kWidth} * kHeight;
constexpr size_t kPaletteBytes = kPicturePaletteBytes;
constexpr int kColours = 256;
constexpr int kKMeansPasses = 8;

// A colour in DAC units, 0..63 per component.
struct Colour {
  float r = 0, g = 0, b = 0;
};

// Green counts most and blue least, roughly as the eye weighs them.
float Distance(const Colour& a, const Colour& b) {
  const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

uint8_t To6Bit(uint8_t v8) { return uint8_t((v8 * 63 + 127) / 255); }

struct Picture {
  std::array<uint8_t, kPaletteBytes> palette{};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixels);
};

// --- reading PNGs -----------------------------------------------------------

struct LoadedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;                // width * height * 3, 8-bit
  bool indexed = false;
  std::vector<uint8_t> indices;            // width * height, for indexed images
  std::vector<std::array<uint8_t, 3>> plte;  // the file's palette
};

struct PngReadGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool LoadPng(std::FILE* f, const std::string& path, LoadedImage& out, std::string& error) {
  std::array<uint8_t, 8> signature{};
  if (std::fread(signature.data(), 1, 8, f) != 8 || png_sig_cmp(signature.data(), 0, 8) != 0) {
    error = path + " is not a PNG file";
    return false;
  }
  // Declared before setjmp: a longjmp out of libpng must not skip destructors.
  std::vector<uint8_t> data;
  std::vector<png_bytep> rows;
  PngReadGuard g;
  g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!g.png) return error = "out of memory", false;
  g.info = png_create_info_struct(g.png);
  if (!g.info) return error = "out of memory", false;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Mutated files rarely carry the right checksums; read them as if they did.
  png_set_crc_action(g.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(g.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
  if (setjmp(png_jmpbuf(g.png))) {
    error = path + " is damaged";
    return false;
  }
  png_init_io(g.png, f);
  png_set_sig_bytes(g.png, 8);
  png_read_info(g.png, g.info);
  out.width = int(png_get_image_width(g.png, g.info));
  out.height = int(png_get_image_height(g.png, g.info));
  const int colour_type = png_get_color_type(g.png, g.info);
  const int bit_depth = png_get_bit_depth(g.png, g.info);
  if (out.width != kWidth || out.height != kHeight) return true;  // the caller names the size

  out.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (out.indexed) {
    if (bit_depth < 8) png_set_packing(g.png);
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(g.png, g.info, &plte, &count);
    for (int i = 0; i < count; ++i) out.plte.push_back({plte[i].red, plte[i].green, plte[i].blue});
  } else {
    if (bit_depth == 16) png_set_strip_16(g.png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(g.png);
      png_set_gray_to_rgb(g.png);
    }
    if (png_get_valid(g.png, g.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(g.png);
    // Transparent parts go on black, the colour the screen is around them.
    png_color_16 black{};
    png_set_background(g.png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  png_set_interlace_handling(g.png);
  png_read_update_info(g.png, g.info);
  const size_t row_bytes = png_get_rowbytes(g.png, g.info);
  data.resize(row_bytes * size_t(out.height));
  rows.resize(size_t(out.height));
  for (int y = 0; y < out.height; ++y) rows[size_t(y)] = data.data() + size_t(y) * row_bytes;
  png_read_image(g.png, rows.data());
  png_read_end(g.png, nullptr);

  if (out.indexed) {
    out.indices.resize(kPixels);
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(out.indices.data() + size_t(y) * kWidth, rows[size_t(y)], kWidth);
    for (uint8_t i : out.indices) {
      if (i >= out.plte.size()) {
        error = path + " uses colours its palette does not have";
        return false;
      }
    }
  } else {
    if (row_bytes != size_t(kWidth) * 3) {
      error = path + ": unexpected pixel layout";
      return false;
    }
    out.rgb = std::move(data);
  }
  return true;
}

// --- quantiser ----------------------------------------------------------------

struct HistEntry {
  Colour c;
  uint32_t count = 0;
};

struct Box {
  size_t begin = 0, end = 0;  // range in the histogram list
  double error = 0;           // weighted squared distance to the mean
  int axis = 0;               // component with the widest spread
};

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
    auto it = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
      const bool a_split = a.end - a.begin > 1, b_split = b.end - b.begin > 1;
      if (a_split != b_split) return !a_split;
      return a.error < b.error;
    });
    if (it->end - it->begin < 2) break;
    Box box = *it;
    std::sort(h.begin() + long(box.begin), h.begin() + long(box.end), [&](const HistEntry& x, const HistEntry& y) {
      return Component(x.c, box.axis) < Component(y.c, box.axis);
    });
    uint64_t total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += h[i].count;
    uint64_t run = 0;
    size_t cut = box.begin + 1;
    for (size_t i = box.begin; i < box.end - 1; ++i) {
      run += h[i].count;
      cut = i + 1;
      if (2 * run >= total) break;
    }
    *it = MakeBox(h, box.begin, cut);
    boxes.push_back(MakeBox(h, cut, box.end));
  }
  std::vector<Colour> palette;
  for (const Box& b : boxes) palette.push_back(Mean(h, b.begin, b.end));
  return palette;
}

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
      if (Distance(m, palette[i]) > 1e-4f) moved = true;
      palette[i] = m;
    }
    if (!moved) break;
  }
}

uint8_t Clamp6(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 63L)); }

Picture Quantise(const std::vector<uint8_t>& rgb, bool dither) {
  // The source in DAC units, kept fractional for the error diffusion.
  std::vector<Colour> source(kPixels);
  for (size_t i = 0; i < kPixels; ++i)
    source[i] = {rgb[3 * i] * 63.0f / 255, rgb[3 * i + 1] * 63.0f / 255, rgb[3 * i + 2] * 63.0f / 255};

  std::vector<uint32_t> counts(64 * 64 * 64, 0);
  auto key = [](uint8_t r, uint8_t g, uint8_t b) { return size_t(r) << 12 | size_t(g) << 6 | b; };
  for (size_t i = 0; i < kPixels; ++i)
    ++counts[key(To6Bit(rgb[3 * i]), To6Bit(rgb[3 * i + 1]), To6Bit(rgb[3 * i + 2]))];
  std::vector<HistEntry> hist;
  for (size_t k = 0; k < counts.size(); ++k)
    if (counts[k]) hist.push_back({Colour{float(k >> 12), float(k >> 6 & 63), float(k & 63)}, counts[k]});

  std::vector<Colour> palette;
  if (hist.size() <= size_t{kColours}) {
    for (const HistEntry& e : hist) palette.push_back(e.c);  // every colour fits as it is
  } else {
    palette = MedianCut(hist, kColours);
    KMeans(hist, palette);
  }
  // Darkest first, so that index 0 is black wherever the picture has black.
  for (Colour& c : palette) c = {float(Clamp6(c.r)), float(Clamp6(c.g)), float(Clamp6(c.b))};
  std::sort(palette.begin(), palette.end(), [](const Colour& a, const Colour& b) {
    const float la = 3 * a.r + 4 * a.g + 2 * a.b, lb = 3 * b.r + 4 * b.g + 2 * b.b;
    if (la != lb) return la < lb;
    return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
  });

  Picture pic;
  for (size_t i = 0; i < palette.size(); ++i) {
    pic.palette[3 * i] = uint8_t(palette[i].r);
    pic.palette[3 * i + 1] = uint8_t(palette[i].g);
    pic.palette[3 * i + 2] = uint8_t(palette[i].b);
  }
  if (!dither) {
    std::vector<int> cache(counts.size(), -1);
    for (size_t i = 0; i < kPixels; ++i) {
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
      want = {std::clamp(want.r, 0.0f, 63.0f), std::clamp(want.g, 0.0f, 63.0f), std::clamp(want.b, 0.0f, 63.0f)};
      const size_t p = Nearest(palette, want);
      pic.pixels[i] = uint8_t(p);
      const Colour err{want.r - palette[p].r, want.g - palette[p].g, want.b - palette[p].b};
      auto spread = [&](int dx, int dy, float w) {
        const int nx = x + dx, ny = y + dy;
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
  LoadedImage image;
  if (!LoadPng(file, name, image, error)) return false;
  if (image.width != kWidth || image.height != kHeight) {
    error = name + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " pixels; the picture must be 320 x 200";
    return false;
  }
  Picture pic;
  if (image.indexed && image.plte.size() <= size_t{kColours}) {
    for (size_t i = 0; i < image.plte.size(); ++i)
      for (size_t c = 0; c < 3; ++c) pic.palette[3 * i + c] = To6Bit(image.plte[i][c]);
    pic.pixels = image.indices;
  } else {
    pic = Quantise(image.rgb, dither);
  }
  member.assign(pic.palette.begin(), pic.palette.end());
  member.insert(member.end(), pic.pixels.begin(), pic.pixels.end());
  return true;
}
