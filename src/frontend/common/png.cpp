// PNG through libpng: the simplified API writes, the full one reads (see
// png.h for why).
#include "frontend/common/png.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace frontend {

namespace {

// Writes one image through libpng's simplified API; `fits` is false when the
// caller's pixels do not match what they claim.
bool WriteImage(const std::string& path, int width, int height, png_uint_32 format, bool fits, const void* pixels,
                const void* colormap, size_t colours, std::string* error) {
  // The simplified API expects the struct zeroed apart from the fields set below. That also keeps
  // `message` empty unless libpng writes one.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  image.colormap_entries = png_uint_32(colours);
  // When `fits` is false, libpng is never called, so the error carries no detail. A row stride of
  // 0 lets libpng take rows as packed by width and format.
  if (!fits || !png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, colormap)) {
    if (error) *error = "cannot write " + path + (image.message[0] ? std::string(": ") + image.message : "");
    return false;
  }
  return true;
}

}  // namespace

bool WritePngRgb(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
                 std::string* error) {
  // Extra bytes are ignored; a 320x200 image needs at least 192000.
  const bool fits = rgb.size() >= size_t(width) * size_t(height) * 3;
  return WriteImage(path, width, height, PNG_FORMAT_RGB, fits, rgb.data(), nullptr, 0, error);
}

bool WritePngIndexed(const std::string& path, int width, int height, std::span<const std::array<uint8_t, 3>> palette,
                     std::span<const uint8_t> indices, std::string* error) {
  static_assert(sizeof(std::array<uint8_t, 3>) == 3, "the palette goes to libpng as packed RGB");
  const size_t pixels = size_t(width) * size_t(height);
  // Refuses an empty palette or one over 256 colours, and any index past its end, before libpng
  // sees the pixels. With a 16-colour palette, an index of 16 fails.
  bool fits = !palette.empty() && palette.size() <= 256 && indices.size() >= pixels;
  for (size_t i = 0; fits && i < pixels; ++i) fits = indices[i] < palette.size();
  return WriteImage(path, width, height, PNG_FORMAT_RGB_COLORMAP, fits, indices.data(), palette.data(),
                    palette.size(), error);
}

PngReader::~PngReader() {
  // The destroy call takes pointers to the pointers, so local copies are passed. It gets null for
  // the info pointer when none was made.
  png_structp png = png_;
  png_infop info = info_;
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

bool PngReader::Begin(std::FILE* file, const std::string& name, std::string& error) {
  name_ = name;
  if (png_) return error = name + ": a reader reads one file", false;
  std::array<uint8_t, 8> signature{};
  // The 8 signature bytes are checked here so that a file that is not a PNG is refused before
  // libpng state exists. png_set_sig_bytes later tells libpng they are already consumed.
  if (std::fread(signature.data(), 1, 8, file) != 8 || png_sig_cmp(signature.data(), 0, 8) != 0) {
    error = name + " is not a PNG file";
    return false;
  }
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png_) return error = "out of memory", false;
  info_ = png_create_info_struct(png_);
  if (!info_) return error = "out of memory", false;
  if (ignore_checksums_) {
    png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  }
  // libpng reports errors by jumping back to this point, so any failure in png_read_info returns
  // here with the reader left without a header.
  if (setjmp(png_jmpbuf(png_))) {
    error = name + " is damaged";
    return false;
  }
  png_init_io(png_, file);
  png_set_sig_bytes(png_, 8);
  png_read_info(png_, info_);
  width_ = int(png_get_image_width(png_, info_));
  height_ = int(png_get_image_height(png_, info_));
  has_header_ = true;
  return true;
}

bool PngReader::Finish(bool keep_indices, PngImage& image, std::string& error) {
  if (!has_header_) return error = name_ + ": no header read", false;
  // Cleared before decoding, so Finish cannot be called again even after it fails.
  has_header_ = false;  // the pixels are read once
  image = PngImage{};
  image.width = width_;
  image.height = height_;
  // Declared before setjmp: a longjmp out of libpng must not skip destructors.
  std::vector<png_bytep> rows;
  // A new jump point is needed because Begin's frame has returned; decoding errors land here.
  if (setjmp(png_jmpbuf(png_))) {
    error = name_ + " is damaged";
    return false;
  }
  const int colour_type = png_get_color_type(png_, info_);
  const int bit_depth = png_get_bit_depth(png_, info_);
  // Only a palette file read with keep_indices stays indexed. Every other kind goes through the
  // conversions below to 8-bit RGB.
  image.indexed = keep_indices && colour_type == PNG_COLOR_TYPE_PALETTE;
  if (image.indexed) {
    // Packs 1-, 2- and 4-bit indices out to one byte per pixel.
    if (bit_depth < 8) png_set_packing(png_);
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png_, info_, &plte, &count);
    for (int i = 0; i < count; ++i) image.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  } else {
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (bit_depth == 16) png_set_strip_16(png_);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
      png_set_gray_to_rgb(png_);
    }
    if (png_get_valid(png_, info_, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png_);
    png_color_16 black{};
    // Composites any alpha onto black, which removes the alpha channel and leaves three bytes per
    // pixel.
    png_set_background(png_, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  // Lets png_read_image run every interlace pass, so rows come out whole.
  png_set_interlace_handling(png_);
  png_read_update_info(png_, info_);
  // Read after png_read_update_info, so the row size reflects the transformations.
  const size_t row_bytes = png_get_rowbytes(png_, info_);
  const size_t width = size_t(width_);
  image.pixels.resize(row_bytes * size_t(height_));
  rows.resize(size_t(height_));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = image.pixels.data() + y * row_bytes;
  png_read_image(png_, rows.data());
  png_read_end(png_, nullptr);

  // After the conversions, a row must be exactly `width` bytes when indexed or `width` * 3 as RGB;
  // a 320-wide RGB image must give 960. Any other layout is refused.
  if (row_bytes != width * (image.indexed ? 1 : 3)) {
    error = name_ + ": unexpected pixel layout";
    return false;
  }
  if (image.indexed) {
    for (uint8_t i : image.pixels) {
      if (i >= image.palette.size()) {
        error = name_ + " uses colours its palette does not have";
        return false;
      }
    }
  }
  return true;
}

bool ReadPng(const std::string& path, bool keep_indices, PngImage& image, std::string* error) {
  std::string message;
  // Declared before the reader, so the reader is destroyed before fclose closes the file it reads.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  PngReader reader;
  bool ok = false;
  if (!file)
    message = "cannot open " + path + ": " + std::strerror(errno);
  else
    ok = reader.Begin(file.get(), path, message) && reader.Finish(keep_indices, image, message);
  if (!ok && error) *error = message;
  return ok;
}

bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string* error) {
  PngImage image;
  // Palette indices are not kept, so the pixels always arrive as RGB.
  if (!ReadPng(path, false, image, error)) return false;
  width = image.width;
  height = image.height;
  rgb = std::move(image.pixels);
  return true;
}

}  // namespace frontend
