// `vlm picture import` and `export` run as the editors run them: an exact
// round trip through an indexed PNG, true-colour images quantised to a palette
// of their own (with and without dithering), and the refusal of other sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/hand_made_png.h"

namespace {

namespace fs = std::filesystem;
using testing_png::Bytes;
using testing_png::RgbPng;

class PictureToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vlm_ = fs::path(VELMORA_BINARY_DIR) / "vlm";
    if (!fs::exists(vlm_)) GTEST_SKIP() << "vlm is not built (ninja vlm)";
    dir_ = fs::temp_directory_path() /
           ("velmora_picture_tool_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs vlm with the arguments; returns its exit code, stderr in `err`.
  int Vlm(const std::string& args, std::string* err = nullptr) const {
    const std::string cmd = vlm_.string() + " " + args + " 2>" + Path("stderr.txt");
    const int status = std::system(cmd.c_str());
    if (err) {
      const Bytes e = Read("stderr.txt");
      err->assign(e.begin(), e.end());
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Mean distance, per component in DAC units, between an RGB image and
  // what the member shows for it.
  static double MeanError(const Bytes& rgb, const Bytes& member) {
    double sum = 0;
    for (size_t i = 0; i < 64000; ++i) {
      const uint8_t p = member[768 + i];
      for (size_t c = 0; c < 3; ++c) sum += std::abs(rgb[3 * i + c] * 63.0 / 255 - member[3 * p + c]);
    }
    return sum / (64000 * 3);
  }
  // The same over 4 x 4 blocks: how far the colour the eye averages is off.
  static double BlockError(const Bytes& rgb, const Bytes& member) {
    double sum = 0;
    for (int by = 0; by < 200; by += 4)
      for (int bx = 0; bx < 320; bx += 4)
        for (size_t c = 0; c < 3; ++c) {
          double want = 0, got = 0;
          for (int y = by; y < by + 4; ++y)
            for (int x = bx; x < bx + 4; ++x) {
              const size_t i = size_t(y * 320 + x);
              want += rgb[3 * i + c] * 63.0 / 255;
              got += member[3 * member[768 + i] + c];
            }
          sum += std::abs(want - got) / 16;
        }
    return sum / (80 * 50 * 3);
  }
  // A fixed palette of 8 reds, 8 greens and 4 blues, each pixel rounded to it.
  static Bytes FixedPalette332(const Bytes& rgb) {
    Bytes member(64768);
    for (size_t i = 0; i < 256; ++i) {
      member[3 * i] = uint8_t((i >> 5) * 9);
      member[3 * i + 1] = uint8_t((i >> 2 & 7) * 9);
      member[3 * i + 2] = uint8_t((i & 3) * 21);
    }
    for (size_t k = 0; k < 64000; ++k) {
      const auto q = [&](size_t c, int levels) { return int(std::lround(rgb[3 * k + c] / 255.0 * (levels - 1))); };
      member[768 + k] = uint8_t(q(0, 8) << 5 | q(1, 8) << 2 | q(2, 4));
    }
    return member;
  }

  fs::path vlm_, dir_;
};

TEST_F(PictureToolTest, ExportThenImportGivesTheSameMember) {
  Bytes member(64768);
  for (size_t i = 0; i < 256; ++i) {
    member[3 * i] = uint8_t(i & 63);
    member[3 * i + 1] = uint8_t((i * 3) & 63);
    member[3 * i + 2] = uint8_t(63 - (i >> 2));
  }
  for (size_t k = 0; k < 64000; ++k) member[768 + k] = uint8_t(k * 13 + k / 320);
  Write("in.scr", member);
  ASSERT_EQ(Vlm("picture export " + Path("in.scr") + " -o " + Path("out.png")), 0);
  ASSERT_EQ(Vlm("picture import " + Path("out.png") + " -o " + Path("back.scr")), 0);
  EXPECT_EQ(Read("back.scr"), member);
}

TEST_F(PictureToolTest, TrueColourGetsAPaletteOfItsOwn) {
  Bytes rgb(64000 * 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const size_t i = size_t(y * 320 + x) * 3;
      // A sunset sky: hue by height, light by a soft wave across.
      const double t = y / 199.0, light = 0.55 + 0.45 * std::sin(x / 30.0 + y / 50.0);
      rgb[i] = uint8_t(std::lround((60 + 195 * t) * light));
      rgb[i + 1] = uint8_t(std::lround((20 + 120 * t * t) * light));
      rgb[i + 2] = uint8_t(std::lround((140 - 100 * t) * light));
    }
  Write("grad.png", RgbPng(320, 200, rgb));
  ASSERT_EQ(Vlm("picture import " + Path("grad.png") + " -o " + Path("plain.scr")), 0);
  ASSERT_EQ(Vlm("picture import " + Path("grad.png") + " --dither -o " + Path("dither.scr")), 0);
  const Bytes plain = Read("plain.scr"), dither = Read("dither.scr");
  ASSERT_EQ(plain.size(), 64768u);
  ASSERT_EQ(dither.size(), 64768u);
  for (size_t i = 0; i < 768; ++i) ASSERT_LE(plain[i], 63);

  std::set<std::array<uint8_t, 3>> used;
  for (size_t k = 0; k < 64000; ++k) {
    const uint8_t p = plain[768 + k];
    used.insert({plain[3 * p], plain[3 * p + 1], plain[3 * p + 2]});
  }
  EXPECT_GT(used.size(), 200u);  // the palette is spent on the picture's colours
  // A palette chosen for the picture does far better than a fixed one.
  const double fixed = MeanError(rgb, FixedPalette332(rgb));
  EXPECT_LT(MeanError(rgb, plain), fixed / 2) << fixed;
  // Dithering trades exact pixels for a truer average colour.
  EXPECT_LT(BlockError(rgb, dither), BlockError(rgb, plain));
  EXPECT_NE(plain, dither);
}

TEST_F(PictureToolTest, FewColoursAreKeptExactly) {
  Bytes rgb(64000 * 3);
  for (size_t k = 0; k < 64000; ++k) {
    const int c = int(k / 320 + k % 320) % 200;  // 200 colours, all on the 6-bit grid
    rgb[3 * k] = uint8_t((c % 64) * 255 / 63);
    rgb[3 * k + 1] = uint8_t((c / 64 * 20) * 255 / 63);
    rgb[3 * k + 2] = uint8_t(((c * 7) % 64) * 255 / 63);
  }
  Write("few.png", RgbPng(320, 200, rgb));
  ASSERT_EQ(Vlm("picture import " + Path("few.png") + " -o " + Path("few.scr")), 0);
  EXPECT_DOUBLE_EQ(MeanError(rgb, Read("few.scr")), [&] {
    double sum = 0;  // only the rounding of 8-bit values to the 6-bit grid
    for (uint8_t v : rgb) sum += std::abs(v * 63.0 / 255 - std::round(v * 63.0 / 255));
    return sum / (64000 * 3);
  }());
}

TEST_F(PictureToolTest, OtherSizesAreRefusedByName) {
  Write("small.png", RgbPng(100, 50, Bytes(100 * 50 * 3, 90)));
  std::string err;
  EXPECT_EQ(Vlm("picture import " + Path("small.png") + " -o " + Path("x.scr"), &err), 1);
  EXPECT_NE(err.find("100 x 50"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(Path("x.scr")));

  Write("short.scr", Bytes(1000, 1));
  EXPECT_EQ(Vlm("picture export " + Path("short.scr") + " -o " + Path("x.png"), &err), 1);
  EXPECT_NE(err.find("1000 bytes"), std::string::npos) << err;
  EXPECT_EQ(Vlm("picture import " + Path("small.png"), &err), 2);  // no -o
}

}  // namespace
