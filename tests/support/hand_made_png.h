// PNG files put together chunk by chunk, for tests of the readers against
// files our own writers never make (other bit depths, alpha, gamma chunks,
// broken checksums, palette indices past the palette).
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace testing_png {

using Bytes = std::vector<uint8_t>;

inline void PutBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline void Chunk(Bytes& png, const char* type, const Bytes& data) {
  PutBe32(png, uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBe32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// `rows` are the scanlines as stored, each without its filter byte; an
// `extra` chunk (type and data) goes between IHDR and PLTE.
inline Bytes HandMadePng(int width, int height, int bit_depth, int colour_type, const std::vector<Bytes>& rows,
                         const std::vector<std::array<uint8_t, 3>>& palette = {}, const char* extra_type = nullptr,
                         const Bytes& extra_data = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, uint32_t(width));
  PutBe32(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {uint8_t(bit_depth), uint8_t(colour_type), 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  if (extra_type) Chunk(png, extra_type, extra_data);
  if (!palette.empty()) {
    Bytes plte;
    for (const auto& c : palette) plte.insert(plte.end(), c.begin(), c.end());
    Chunk(png, "PLTE", plte);
  }
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), row.begin(), row.end());
  }
  Bytes z(compressBound(uLong(raw.size())));
  uLongf z_size = uLongf(z.size());
  compress(z.data(), &z_size, raw.data(), uLong(raw.size()));
  z.resize(z_size);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

// 8-bit RGB, rows top to bottom.
inline Bytes RgbPng(int width, int height, const Bytes& rgb) {
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y)
    rows.emplace_back(rgb.begin() + long(y) * width * 3, rgb.begin() + long(y + 1) * width * 3);
  return HandMadePng(width, height, 8, 2, rows);
}

}  // namespace testing_png
