// PNG through libpng (simplified API) and a plain RIFF/WAVE writer.
#include "frontend/common/png.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace frontend {

bool WritePngRgb(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
                 std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  if (rgb.size() < size_t(width) * size_t(height) * 3 ||
      !png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    if (error) *error = "cannot write " + path + (image.message[0] ? std::string(": ") + image.message : "");
    return false;
  }
  return true;
}

bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
                std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    if (error) *error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  width = int(image.width);
  height = int(image.height);
  return true;
}

std::array<uint8_t, kWavHeaderBytes> WavMono16Header(int rate_hz, uint32_t data_bytes) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  size_t at = 0;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) h[at++] = uint8_t(t[i]);
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at++] = uint8_t(v >> (8 * i));
  };
  auto u16 = [&](uint16_t v) {
    h[at++] = uint8_t(v);
    h[at++] = uint8_t(v >> 8);
  };
  tag("RIFF");
  u32(36 + data_bytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(uint32_t(rate_hz));
  u32(uint32_t(rate_hz) * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(data_bytes);
  return h;
}

bool WriteWavMono16(const std::string& path, int rate_hz, std::span<const int16_t> samples,
                    std::string* error) {
  std::ofstream out(path, std::ios::binary);
  const auto header = WavMono16Header(rate_hz, uint32_t(samples.size() * 2));
  out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
  for (int16_t s : samples) {
    const char b[2] = {char(uint16_t(s) & 0xFF), char(uint16_t(s) >> 8)};
    out.write(b, 2);
  }
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace frontend
