// The host's file formats: PNG written and read back (RGB and indexed), the
// reader's promises for files other programs make (samples as stored, a
// picture's size before its pixels), and the WAV and raw sample writers, with
// the ways each can fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frontend/common/png.h"
#include "frontend/common/wav.h"
#include "support/hand_made_png.h"

namespace {

namespace fs = std::filesystem;
using testing_png::Bytes;
using testing_png::HandMadePng;
using Palette = std::vector<std::array<uint8_t, 3>>;

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora_png_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // A path whose folder does not exist: nothing can be written there.
  std::string Unwritable(const std::string& name) const { return (dir_ / "no such folder" / name).string(); }
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       std::streamsize(bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(HostFilesTest, RgbRoundTrip) {
  constexpr int kW = 7, kH = 5;  // odd sizes: no row padding to hide behind
  Bytes rgb(kW * kH * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 + 11);
  std::string error;
  ASSERT_TRUE(frontend::WritePngRgb(Path("a.png"), kW, kH, rgb, &error)) << error;
  int w = 0, h = 0;
  Bytes back;
  ASSERT_TRUE(frontend::ReadPngRgb(Path("a.png"), w, h, back, &error)) << error;
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(back, rgb);
}

// Indexed images of every palette size class (libpng stores up to 2, 4 and
// 16 colours in fewer bits a pixel) come back as the same indices and
// palette, or as RGB through that palette.
TEST_F(HostFilesTest, IndexedRoundTripForEveryPaletteSize) {
  constexpr int kW = 13, kH = 3;
  for (size_t colours : {size_t{1}, size_t{2}, size_t{3}, size_t{16}, size_t{17}, size_t{256}}) {
    SCOPED_TRACE(colours);
    Palette palette(colours);
    for (size_t i = 0; i < colours; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    Bytes indices(kW * kH);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 5 + 1) % colours);
    std::string error;
    ASSERT_TRUE(frontend::WritePngIndexed(Path("i.png"), kW, kH, palette, indices, &error)) << error;

    frontend::PngImage image;
    ASSERT_TRUE(frontend::ReadPng(Path("i.png"), true, image, &error)) << error;
    EXPECT_TRUE(image.indexed);
    EXPECT_EQ(image.width, kW);
    EXPECT_EQ(image.height, kH);
    EXPECT_EQ(image.pixels, indices);
    EXPECT_EQ(image.palette, palette);

    ASSERT_TRUE(frontend::ReadPng(Path("i.png"), false, image, &error)) << error;
    EXPECT_FALSE(image.indexed);
    ASSERT_EQ(image.pixels.size(), indices.size() * 3);
    for (size_t i = 0; i < indices.size(); ++i)
      ASSERT_EQ((std::array<uint8_t, 3>{image.pixels[3 * i], image.pixels[3 * i + 1], image.pixels[3 * i + 2]}),
                palette[indices[i]])
          << "pixel " << i;
  }
}

TEST_F(HostFilesTest, WritersRefuseWhatTheyCannotWrite) {
  const Bytes rgb(4 * 4 * 3, 1);
  const Bytes indices(4 * 4, 1);
  const Palette two = {{0, 0, 0}, {9, 9, 9}};
  const std::vector<int16_t> samples = {1, -1};
  struct Case {
    const char* what;
    std::function<bool(std::string*)> write;
  } cases[] = {
      {"rgb, no folder", [&](std::string* e) { return frontend::WritePngRgb(Unwritable("x.png"), 4, 4, rgb, e); }},
      {"rgb, too few bytes", [&](std::string* e) { return frontend::WritePngRgb(Path("x.png"), 5, 4, rgb, e); }},
      {"indexed, no folder",
       [&](std::string* e) { return frontend::WritePngIndexed(Unwritable("x.png"), 4, 4, two, indices, e); }},
      {"indexed, index past the palette",
       [&](std::string* e) { return frontend::WritePngIndexed(Path("x.png"), 4, 4, Palette{{0, 0, 0}}, indices, e); }},
      {"indexed, no palette",
       [&](std::string* e) { return frontend::WritePngIndexed(Path("x.png"), 4, 4, Palette{}, indices, e); }},
      {"indexed, 257 colours",
       [&](std::string* e) { return frontend::WritePngIndexed(Path("x.png"), 4, 4, Palette(257), indices, e); }},
      {"indexed, too few indices",
       [&](std::string* e) { return frontend::WritePngIndexed(Path("x.png"), 5, 4, two, indices, e); }},
      {"wav, no folder", [&](std::string* e) { return frontend::WriteWavMono16(Unwritable("x.wav"), 8000, samples, e); }},
      {"raw, no folder", [&](std::string* e) { return frontend::WriteRawMono16(Unwritable("x.raw"), samples, e); }},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(c.write(&error)) << c.what;
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << c.what << ": " << error;
    EXPECT_FALSE(c.write(nullptr)) << c.what << " (no message asked for)";
    EXPECT_FALSE(fs::exists(Path("x.png"))) << c.what;
  }
}

TEST_F(HostFilesTest, DamagedFilesAreNamedAndRefused) {
  Bytes rgb(64 * 64 * 3);
  uint32_t noise = 1;  // hardly compressible, so that half the file is half the pixels
  for (uint8_t& v : rgb) v = uint8_t((noise = noise * 1664525u + 1013904223u) >> 24);
  ASSERT_TRUE(frontend::WritePngRgb(Path("good.png"), 64, 64, rgb));
  const Bytes good = Read("good.png");
  ASSERT_GT(good.size(), 10000u);
  Write("cut.png", Bytes(good.begin(), good.begin() + long(good.size() / 2)));
  Write("header-only.png", Bytes(good.begin(), good.begin() + 20));
  Write("empty.png", {});
  Write("text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  // A row's index past the end of a two-colour palette.
  Write("index.png", HandMadePng(2, 1, 8, 3, {{1, 2}}, {{0, 0, 0}, {255, 255, 255}}));
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"missing.png", "cannot open "},          {"empty.png", " is not a PNG file"},
      {"text.png", " is not a PNG file"},       {"header-only.png", " is damaged"},
      {"cut.png", " is damaged"},               {"index.png", " uses colours its palette does not have"},
  };
  for (const auto& c : cases) {
    for (bool keep_indices : {false, true}) {
      if (std::string(c.file) == "index.png" && !keep_indices) continue;  // expanded to RGB by libpng instead
      frontend::PngImage image;
      std::string error;
      EXPECT_FALSE(frontend::ReadPng(Path(c.file), keep_indices, image, &error)) << c.file;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.file << ": " << error;
      EXPECT_NE(error.find(c.file), std::string::npos) << "the message names the file: " << error;
    }
  }
}

// A file with a wrong checksum is damaged, unless the reader was made for
// fuzzing: then the pixels come through as stored.
TEST_F(HostFilesTest, ChecksumsAreIgnoredOnlyWhenAsked) {
  const Bytes rgb = {10, 20, 30, 40, 50, 60};
  Bytes png = HandMadePng(2, 1, 8, 2, {rgb});
  png[png.size() - 12 - 1] ^= 0xFF;  // the last byte of IDAT's CRC (IEND is the last 12 bytes)
  Write("crc.png", png);
  for (bool ignore : {false, true}) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(Path("crc.png").c_str(), "rb"), std::fclose);
    ASSERT_TRUE(f);
    frontend::PngReader reader(ignore);
    frontend::PngImage image;
    std::string error;
    const bool ok = reader.Begin(f.get(), "crc.png", error) && reader.Finish(false, image, error);
    EXPECT_EQ(ok, ignore) << error;
    if (ignore) EXPECT_EQ(image.pixels, rgb);
    else EXPECT_EQ(error, "crc.png is damaged");
  }
}

// The size is known before any pixel is decoded: a caller can refuse a
// picture by its size even when its pixels are broken.
TEST_F(HostFilesTest, SizeComesBeforeThePixels) {
  Bytes png = HandMadePng(3, 2, 8, 2, {Bytes(9, 1), Bytes(9, 2)});
  png.resize(png.size() - 30);  // IDAT cut short
  Write("cut.png", png);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(Path("cut.png").c_str(), "rb"), std::fclose);
  frontend::PngReader reader;
  std::string error;
  ASSERT_TRUE(reader.Begin(f.get(), "cut.png", error)) << error;
  EXPECT_EQ(reader.width(), 3);
  EXPECT_EQ(reader.height(), 2);
  frontend::PngImage image;
  EXPECT_FALSE(reader.Finish(false, image, error));
  EXPECT_EQ(error, "cut.png is damaged");
}

// Files from other programs are read as stored: 16-bit samples keep their
// high byte, a gamma chunk changes nothing, grey becomes RGB, and alpha lays
// the colour on black. (What a picture imports as depends on this.)
TEST_F(HostFilesTest, SamplesAreTakenAsStored) {
  const Bytes gamma_one = {0, 1, 0x86, 0xA0};  // gAMA 1.0, far from sRGB's
  struct Case {
    const char* what;
    Bytes png;
    Bytes rgb;
  } cases[] = {
      {"16-bit RGB", HandMadePng(1, 1, 16, 2, {{0x12, 0xFF, 0x80, 0x01, 0xFF, 0x00}}), {0x12, 0x80, 0xFF}},
      {"gamma 1.0", HandMadePng(2, 1, 8, 2, {{10, 128, 250, 0, 1, 2}}, {}, "gAMA", gamma_one),
       {10, 128, 250, 0, 1, 2}},
      {"grey, 4 bits", HandMadePng(2, 1, 4, 0, {{0x0F}}), {0, 0, 0, 255, 255, 255}},
      {"RGBA", HandMadePng(3, 1, 8, 6, {{200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128}}),
       {200, 100, 50, 0, 0, 0, 100, 50, 25}},
      {"palette as RGB", HandMadePng(2, 1, 8, 3, {{1, 0}}, {{1, 2, 3}, {4, 5, 6}}), {4, 5, 6, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    Write("x.png", c.png);
    frontend::PngImage image;
    std::string error;
    ASSERT_TRUE(frontend::ReadPng(Path("x.png"), false, image, &error)) << c.what << ": " << error;
    EXPECT_EQ(image.pixels, c.rgb) << c.what;
  }
  // A palette under a gamma chunk keeps its entries too.
  Write("p.png", HandMadePng(1, 1, 8, 3, {{0}}, {{100, 150, 200}}, "gAMA", gamma_one));
  frontend::PngImage image;
  ASSERT_TRUE(frontend::ReadPng(Path("p.png"), true, image));
  EXPECT_EQ(image.palette, (Palette{{100, 150, 200}}));
}

TEST_F(HostFilesTest, WavAndRawHoldTheSamplesLittleEndian) {
  // More samples than the writer's block, so that its blocks join up.
  std::vector<int16_t> samples(10007);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7919 - 32768);
  samples[0] = -1;
  samples[1] = 0x1234;
  ASSERT_TRUE(frontend::WriteWavMono16(Path("a.wav"), 49716, samples));
  ASSERT_TRUE(frontend::WriteRawMono16(Path("a.raw"), samples));
  const Bytes wav = Read("a.wav"), raw = Read("a.raw");
  ASSERT_EQ(raw.size(), samples.size() * 2);
  EXPECT_EQ((Bytes{raw[0], raw[1], raw[2], raw[3]}), (Bytes{0xFF, 0xFF, 0x34, 0x12}));
  for (size_t i = 0; i < samples.size(); ++i)
    ASSERT_EQ(int16_t(raw[2 * i] | raw[2 * i + 1] << 8), samples[i]) << "sample " << i;

  ASSERT_EQ(wav.size(), frontend::kWavHeaderBytes + raw.size());
  const auto header = frontend::WavMono16Header(49716, uint32_t(raw.size()));
  EXPECT_TRUE(std::equal(header.begin(), header.end(), wav.begin()));
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), wav.begin() + frontend::kWavHeaderBytes));
  auto u32 = [&](size_t at) { return uint32_t(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24); };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), 36 + raw.size());
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(24), 49716u);      // samples a second
  EXPECT_EQ(u32(28), 49716u * 2);  // bytes a second
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32(40), raw.size());

  // No samples: a header alone, and an empty raw file.
  ASSERT_TRUE(frontend::WriteWavMono16(Path("e.wav"), 8000, {}));
  ASSERT_TRUE(frontend::WriteRawMono16(Path("e.raw"), {}));
  EXPECT_EQ(Read("e.wav").size(), frontend::kWavHeaderBytes);
  EXPECT_TRUE(fs::exists(Path("e.raw")) && Read("e.raw").empty());
}

}  // namespace
