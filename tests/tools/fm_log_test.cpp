// The FM chip write log: its lines, the parser's errors, rendering through
// the chip model, the writer and the recorder on the machine's FM card.
#include "tools/fmlog/fm_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/fm_chip.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace fmlog {
namespace {

TEST(FmLog, ParsesLinesAndRejectsBadOnesByLineNumber) {
  std::vector<ChipWrite> writes;
  std::string error;
  ASSERT_TRUE(Parse("# header\n0 01 20\n\n12 b0 2A\r\n12 A0 ff\n", writes, error)) << error;
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1].sample, 12);
  EXPECT_EQ(writes[1].reg, 0xb0);
  EXPECT_EQ(writes[1].value, 0x2a);
  EXPECT_EQ(writes[2].value, 0xff);

  struct Bad {
    const char* text;
    const char* line;
  } bad[] = {
      {"0 01 20\n5 01\n", "line 2:"},      {"0 1 20\n", "line 1:"},         {"x 01 20\n", "line 1:"},
      {"0 01 20\n0 01 2g\n", "line 2:"},   {"-3 01 20\n", "line 1:"},       {"9 01 20\n3 01 20\n", "line 2:"},
      {"0 01 20 07\n", "line 1:"},         {"0 100 20\n", "line 1:"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(Parse(b.text, writes, error)) << b.text;
    EXPECT_EQ(error.rfind(b.line, 0), 0u) << error;
  }
}

TEST(FmLog, WriteLandsBeforeItsSample) {
  std::vector<ChipWrite> writes = {
      {0, 0x23, 0x21}, {0, 0x43, 0x00}, {0, 0x63, 0xf0}, {0, 0xc0, 0x01},
      {0, 0x40, 0x3f}, {0, 0xa0, 0x41}, {100, 0xb0, 0x32},  // key on at sample 100
  };
  auto s = Render(writes, 400);
  ASSERT_EQ(s.size(), 400u);
  for (int i = 0; i <= 100; ++i) ASSERT_EQ(s[i], 0) << i;
  EXPECT_GT(s[101], 0);  // the attack was instant, the phase started at 100

  // The same as driving the chip by hand.
  platform::FmChip chip;
  std::vector<int16_t> by_hand(400);
  for (size_t i = 0; i < writes.size() - 1; ++i) chip.WriteReg(writes[i].reg, writes[i].value);
  chip.Generate(std::span<int16_t>(by_hand.data(), 100));
  chip.WriteReg(0xb0, 0x32);
  chip.Generate(std::span<int16_t>(by_hand.data() + 100, 300));
  EXPECT_EQ(s, by_hand);

  // Writes at or after the end are not applied.
  EXPECT_EQ(Render(writes, 101), std::vector<int16_t>(101, 0));
  EXPECT_TRUE(Render(writes, 0).empty());
}

TEST(FmLog, WriterLinesParseBackToTheSameWrites) {
  const std::vector<ChipWrite> writes = {{0, 0x01, 0x20}, {0, 0xE0, 0x00}, {7, 0xB8, 0xFF}, {1234567890123, 0x0A, 0x5C}};
  const std::string path = (std::filesystem::temp_directory_path() / "velmora-fmlog-test.log").string();
  Writer w;
  std::string error;
  ASSERT_TRUE(w.Open(path, error)) << error;
  for (const auto& x : writes) w.Add(x);
  ASSERT_TRUE(w.Close(error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "0 01 20\n0 E0 00\n7 B8 FF\n1234567890123 0A 5C\n");
  std::vector<ChipWrite> back;
  ASSERT_TRUE(Parse(text, back, error)) << error;
  EXPECT_EQ(back, writes);
  std::filesystem::remove(path);

  Writer nowhere;
  EXPECT_FALSE(nowhere.Open("/nonexistent-dir/x.log", error));
  EXPECT_NE(error.find("/nonexistent-dir/x.log"), std::string::npos) << error;
}

TEST(FmLog, RecorderStampsEveryCardWriteWithItsSample) {
  platform::MachineReset();
  std::vector<ChipWrite> got;
  {
    Recorder recorder([&](const ChipWrite& w) { got.push_back(w); });
    platform::PortOut8(0x388, 0x20);
    platform::PortOut8(0x389, 0x01);
    platform::SleepFor(10 * platform::kNsPerMs);
    platform::PortOut8(0x389, 0x02);  // the address latch still holds 20h
    platform::PortOut8(0x388, 0x04);
    platform::PortOut8(0x389, 0x80);  // the timers' register is a write too
  }
  platform::PortOut8(0x388, 0xB0);
  platform::PortOut8(0x389, 0x20);  // the recorder is gone
  const int64_t later = platform::AudioSampleAt(10 * platform::kNsPerMs);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (ChipWrite{0, 0x20, 0x01}));
  EXPECT_EQ(got[1].reg, 0x20);
  EXPECT_EQ(got[1].value, 0x02);
  EXPECT_GE(got[1].sample, later);
  EXPECT_LE(got[1].sample, later + 1);
  EXPECT_EQ(got[2].reg, 0x04);
}

}  // namespace
}  // namespace fmlog
