// The full-screen picture show from a real pack: palette from offset 0,
// pixels from offset 768, a black DAC until the fade starts, members that are
// missing, short or longer than the picture buffer, and the key that ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "intro/intro.h"
#include "intro/picture_show.h"
#include "pack/pack.h"
#include "pack/pack_writer.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "support/scripted_machine.h"
#include "assets/content_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture member whose every byte is told apart from its neighbours.
Bytes PictureMember(size_t size) {
  Bytes m(size);
  for (size_t i = 0; i < std::min<size_t>(size, kPicturePaletteBytes); ++i) {
    const size_t entry = i / 3, component = i % 3;
    m[i] = uint8_t(component == 0 ? entry & 63 : component == 1 ? (entry * 5 + 1) & 63 : 63 - (entry & 63));
  }
  for (size_t k = kPicturePaletteBytes; k < size; ++k) {
    const size_t p = k - kPicturePaletteBytes;
    m[k] = uint8_t(p * 7 + p / 320 + 1);
  }
  return m;
}

// The pixel of mode 13h at linear offset o, read from the planes (chain-4).
uint8_t Mode13Pixel(size_t o) { return platform::Vga().planes[o & 3][o & 0xFFFC]; }

// Logs every DAC entry written through 3C8/3C9, with what the screen held then.
class DacLog {
 public:
  struct Write {
    uint8_t index, r, g, b;
    bool mode13;
    bool picture_in_memory;
  };
  explicit DacLog(const Bytes& member) : member_(member) {
    w8_ = platform::PortWriteHandler(0x3C8);
    w9_ = platform::PortWriteHandler(0x3C9);
    r8_ = platform::PortReadHandler(0x3C8);
    r9_ = platform::PortReadHandler(0x3C9);
    platform::PortRegister(0x3C8, r8_, [this](uint16_t port, uint8_t v) {
      index_ = v;
      count_ = 0;
      w8_(port, v);
    });
    platform::PortRegister(0x3C9, r9_, [this](uint16_t port, uint8_t v) {
      rgb_[count_++] = v;
      if (count_ == 3) {
        const bool mode13 = platform::Vga().bios_mode == 0x13;
        writes.push_back({index_, rgb_[0], rgb_[1], rgb_[2], mode13,
                          mode13 && Mode13Pixel(0) == member_[768] && Mode13Pixel(63999) == member_[768 + 63999]});
        ++index_;
        count_ = 0;
      }
      w9_(port, v);
    });
  }
  ~DacLog() {
    platform::PortRegister(0x3C8, r8_, w8_);
    platform::PortRegister(0x3C9, r9_, w9_);
  }
  std::vector<Write> writes;

 private:
  const Bytes& member_;
  uint8_t index_ = 0;
  int count_ = 0;
  std::array<uint8_t, 3> rgb_{};
  platform::PortWrite w8_, w9_;
  platform::PortRead r8_, r9_;
};

class PictureShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("velmora_picture_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }

  static void WritePack(const std::vector<PackMemberSource>& members) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(PackBuildImage(members, false, image, error)) << error;
    std::ofstream out(kContentPackName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }

  // Runs the show with a key at `key_ms`; keeps the DAC of the last frame
  // before the key (the picture at full brightness) and the frame itself.
  void RunShow(int key_ms, const std::function<void()>& on_machine = {}) {
    ScriptedMachine machine("wait " + std::to_string(key_ms) + "\nkey Enter\n");
    const platform::TimeNs key_at = key_ms * platform::kNsPerMs;
    machine.host->SetFrameHook([&] {
      if (platform::Now() < key_at && platform::Vga().bios_mode == 0x13) {
        held_dac = platform::Vga().dac;
        held_frame.emplace();
        platform::VgaRender(*held_frame, platform::Now());
      }
    });
    PackInit();
    if (on_machine) on_machine();
    ShowPicture("OUTRO.SCR");
    ended_at = platform::Now();
    machine.host->SetFrameHook(nullptr);
  }

  static void ExpectDacIs(const std::array<platform::Rgb6, 256>& dac, const Bytes& palette768) {
    for (size_t i = 0; i < 256; ++i) {
      ASSERT_EQ(dac[i].r, palette768[3 * i]) << "entry " << i;
      ASSERT_EQ(dac[i].g, palette768[3 * i + 1]) << "entry " << i;
      ASSERT_EQ(dac[i].b, palette768[3 * i + 2]) << "entry " << i;
    }
  }

  std::array<platform::Rgb6, 256> held_dac{};
  std::optional<platform::Frame> held_frame;
  platform::TimeNs ended_at = 0;

 private:
  std::filesystem::path old_cwd_, dir_;
};

TEST_F(PictureShowTest, PaletteFromOffset0PixelsFromOffset768) {
  const Bytes member = PictureMember(64768);
  WritePack({{"ARTICLE.ANS", Bytes(3000, 'x')}, {"OUTRO.SCR", member}});
  RunShow(2000);

  ExpectDacIs(held_dac, Bytes(member.begin(), member.begin() + 768));
  for (size_t o = 0; o < 64000; ++o) ASSERT_EQ(Mode13Pixel(o), member[768 + o]) << o;
  ASSERT_TRUE(held_frame);
  EXPECT_EQ(held_frame->width, 320);
  EXPECT_EQ(held_frame->height, 200);
  EXPECT_EQ(held_frame->pixels[0], member[768]);  // top-left: the first byte after the palette

  // Afterwards: still mode 13h, every DAC entry black.
  EXPECT_EQ(platform::Vga().bios_mode, 0x13);
  for (const platform::Rgb6& c : platform::Vga().dac) EXPECT_EQ(c.r + c.g + c.b, 0);
  EXPECT_EQ(PictureFillPosition(), 64768u);
}

TEST_F(PictureShowTest, DacStaysBlackUntilTheFirstFadeStep) {
  const Bytes member = PictureMember(64768);
  WritePack({{"OUTRO.SCR", member}});
  std::optional<DacLog> log;
  RunShow(2000, [&] { log.emplace(member); });  // on the powered-on machine's ports

  std::vector<DacLog::Write> after_mode_set;
  for (const DacLog::Write& w : log->writes)
    if (w.mode13) after_mode_set.push_back(w);
  log.reset();
  ASSERT_GE(after_mode_set.size(), 512u);
  // The mode set's palette is blacked out entry by entry before the picture lands.
  for (size_t i = 0; i < 256; ++i) {
    const DacLog::Write& w = after_mode_set[i];
    EXPECT_EQ(w.index, i);
    EXPECT_EQ(w.r + w.g + w.b, 0) << i;
    EXPECT_FALSE(w.picture_in_memory) << i;
  }
  // The first fade step: the picture is in memory, no component above 1.
  for (size_t i = 256; i < 512; ++i) {
    const DacLog::Write& w = after_mode_set[i];
    EXPECT_EQ(w.index, i - 256);
    EXPECT_TRUE(w.picture_in_memory);
    EXPECT_LE(std::max({w.r, w.g, w.b}), 1) << i;
  }
}

TEST_F(PictureShowTest, ShortMemberLeavesTheRestBlack) {
  const Bytes member = PictureMember(1000);
  WritePack({{"OUTRO.SCR", member}});
  RunShow(2000);
  Bytes expected_palette(768, 0);
  std::copy_n(member.begin(), 768, expected_palette.begin());
  ExpectDacIs(held_dac, expected_palette);
  for (size_t o = 0; o < 64000; ++o) ASSERT_EQ(Mode13Pixel(o), o < 232 ? member[768 + o] : 0) << o;
}

TEST_F(PictureShowTest, MissingMemberShowsBlack) {
  for (bool with_pack : {true, false}) {
    SCOPED_TRACE(with_pack ? "pack without the member" : "no pack at all");
    std::filesystem::remove(kContentPackName);
    if (with_pack) WritePack({{"OTHER.SCR", PictureMember(64768)}});
    RunShow(1500);
    ASSERT_TRUE(held_frame);
    for (uint8_t p : held_frame->pixels) ASSERT_EQ(held_frame->palette[p] & 0xFFFFFF, 0u);
    for (size_t o = 0; o < 64000; ++o) ASSERT_EQ(Mode13Pixel(o), 0) << o;
  }
}

TEST_F(PictureShowTest, LongMemberIsCutAtTheBuffer) {
  // Past 65536 bytes a 16-bit fill count would wrap and write the tail over
  // the palette; the tail here is a colour that would show.
  Bytes member = PictureMember(66400);
  std::fill(member.begin() + 64769, member.end(), uint8_t{0x3F});
  WritePack({{"OUTRO.SCR", member}});
  RunShow(2000);
  ExpectDacIs(held_dac, Bytes(member.begin(), member.begin() + 768));
  for (size_t o = 0; o < 64000; ++o) ASSERT_EQ(Mode13Pixel(o), member[768 + o]) << o;
  EXPECT_EQ(PictureFillPosition(), 66400u);
}

TEST_F(PictureShowTest, KeyAlreadyWaitingEndsTheShowAfterBothFades) {
  WritePack({{"OUTRO.SCR", PictureMember(64768)}});
  RunShow(0);
  // 64 steps of 20 ms in, 64 of 30 ms out, and no more waiting than that.
  EXPECT_GE(ended_at, 64 * 50 * platform::kNsPerMs);
  EXPECT_LT(ended_at, 64 * 50 * platform::kNsPerMs + 100 * platform::kNsPerMs);
  EXPECT_FALSE(platform::KeyboardHasKey());
}

TEST_F(PictureShowTest, SinkOutsideAShowDropsItsBlocks) {
  WritePack({{"OUTRO.SCR", PictureMember(64768)}});
  RunShow(0);
  const uint32_t before = PictureFillPosition();
  const std::array<uint8_t, 16> block{};
  PictureSink(block.data(), uint16_t(block.size()));  // no buffer: nothing written anywhere
  EXPECT_EQ(PictureFillPosition(), before + 16);
}

}  // namespace
