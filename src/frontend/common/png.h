// PNG, the host's picture files, in one place: screenshots, the picture
// tool, the icon and the closing picture's generator. With wav.h a library of
// its own, vm_host_files, that the program, vlm and the generators link
// without any front end.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

struct png_struct_def;  // libpng's own, kept out of this header
struct png_info_def;

namespace frontend {

bool WritePngRgb(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
                 std::string* error = nullptr);
// Palette indices, one byte a pixel, with a palette of 1 to 256 colours;
// every index must name one of them.
bool WritePngIndexed(const std::string& path, int width, int height, std::span<const std::array<uint8_t, 3>> palette,
                     std::span<const uint8_t> indices, std::string* error = nullptr);

// A PNG as read: a palette image as its indices and palette when the reader
// is asked to keep them, every other image as 8-bit RGB.
struct PngImage {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> pixels;                    // width * height indices, or width * height * 3 RGB
  std::vector<std::array<uint8_t, 3>> palette;    // indexed images only
};

// Reads a PNG in two steps, so that a caller can refuse an image by its size
// before any pixel is decoded. Samples are taken as stored: the file's gamma
// is not applied, 16-bit samples keep their high byte, grey becomes RGB and
// transparent parts are laid on black, the colour around a picture on screen.
// (libpng's simplified reader would convert by gamma and read 16-bit files as
// linear light, changing what a picture imports as; hence its full API here.)
class PngReader {
 public:
  // `ignore_checksums` is for fuzzing only: mutated files rarely carry the
  // right checksums, and are then read as if they did.
  explicit PngReader(bool ignore_checksums = false) : ignore_checksums_(ignore_checksums) {}
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader();

  // Reads the signature and the header from `file`, named `name` in
  // messages; one file per reader.
  bool Begin(std::FILE* file, const std::string& name, std::string& error);
  int width() const { return width_; }
  int height() const { return height_; }
  // Decodes the pixels, once, after Begin; `keep_indices` keeps a palette
  // image's indices (an index past the palette's end is refused).
  bool Finish(bool keep_indices, PngImage& image, std::string& error);

 private:
  bool ignore_checksums_ = false;
  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;
  bool has_header_ = false;
  int width_ = 0, height_ = 0;
  std::string name_;
};

bool ReadPng(const std::string& path, bool keep_indices, PngImage& image, std::string* error = nullptr);
// Any PNG as 8-bit RGB.
bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
                std::string* error = nullptr);

}  // namespace frontend
