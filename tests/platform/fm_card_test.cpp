// The FM card at ports 388h/389h: the presence test's timer sequence, the
// status register, the bus time of reads, and the chip's sound reaching the
// machine's audio at the sample of each write.
#include <gtest/gtest.h>

#include <vector>

#include "platform/fm_card.h"
#include "platform/fm_chip.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "support/scripted_machine.h"
#include "tools/fmlog/fm_log.h"

using namespace platform;

namespace {

void FmOut(uint8_t reg, uint8_t value) {
  PortOut8(0x388, reg);
  PortOut8(0x389, value);
}

uint8_t FmStatus() { return PortIn8(0x388); }

}  // namespace

TEST(FmCard, PresenceTestSeesTimerOneExpire) {
  ScriptedMachine m;
  FmOut(0x01, 0x00);
  FmOut(0x04, 0x60);  // both timers masked
  FmOut(0x04, 0x80);  // flags reset
  uint8_t first = FmStatus();
  EXPECT_EQ(first & 0xe0, 0x00);
  EXPECT_EQ(first, 0x06);  // an OPL2 reads 06h at rest
  FmOut(0x02, 0xff);       // timer 1: one 80 us count
  FmOut(0x04, 0x21);       // timer 1 started, timer 2 masked
  EXPECT_EQ(FmStatus() & 0xe0, 0x00) << "expired before 80 us";
  for (int i = 0; i < 210; ++i) PortIn8(0x389);  // 210 us of bus time
  uint8_t second = FmStatus();
  EXPECT_EQ(second & 0xe0, 0xc0);  // IRQ and timer 1
  EXPECT_EQ(second, 0xc6);
  FmOut(0x04, 0x60);
  FmOut(0x04, 0x80);
  EXPECT_EQ(FmStatus(), 0x06);
}

TEST(FmCard, EachPortReadCostsBusTimeWritesDoNot) {
  ScriptedMachine m;
  TimeNs t0 = Now();
  for (int i = 0; i < 35; ++i) PortIn8(0x388);
  EXPECT_EQ(Now() - t0, 35 * kFmPortReadNs);
  for (int i = 0; i < 10; ++i) PortIn8(0x389);
  EXPECT_EQ(Now() - t0, 45 * kFmPortReadNs);
  FmOut(0xa0, 0x41);
  EXPECT_EQ(Now() - t0, 45 * kFmPortReadNs);
}

TEST(FmCard, TimerPeriodsMasksAndReset) {
  struct Case {
    const char* what;
    uint8_t preset_reg, preset, control;
    TimeNs before_us, after_us;  // flag clear at the first, set at the second
    uint8_t flags;               // status bits 5-7 once expired
  } cases[] = {
      {"timer 1, 3 counts of 80 us", 0x02, 0xfd, 0x01 | 0x20, 235, 245, 0xc0},
      {"timer 2, 2 counts of 320 us", 0x03, 0xfe, 0x02 | 0x40, 630, 650, 0xa0},
      {"timer 1 masked", 0x02, 0xff, 0x01 | 0x40 | 0x20, 50, 5000, 0x00},
      {"timer 2 masked", 0x03, 0xff, 0x02 | 0x40 | 0x20, 50, 5000, 0x00},
      {"timer 1 not started", 0x02, 0xff, 0x20, 50, 5000, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMachine m;
    FmOut(0x04, 0x60);
    FmOut(0x04, 0x80);
    FmOut(c.preset_reg, c.preset);
    TimeNs start = Now();
    FmOut(0x04, c.control);
    SleepUntil(start + c.before_us * kNsPerUs);
    EXPECT_EQ(FmStatus() & 0xe0, 0x00);
    SleepUntil(start + c.after_us * kNsPerUs);
    EXPECT_EQ(FmStatus() & 0xe0, c.flags);
    // The flag stays until reset; bit 7 of 04h resets it and leaves the
    // timer running, which raises it again one period later.
    SleepFor(3 * kNsPerMs);
    EXPECT_EQ(FmStatus() & 0xe0, c.flags);
    FmOut(0x04, 0x80);
    EXPECT_EQ(FmStatus() & 0xe0, 0x00);
    SleepFor(2 * kNsPerMs);
    EXPECT_EQ(FmStatus() & 0xe0, c.flags);
  }
}

TEST(FmCard, StoppingTheTimerStopsTheFlags) {
  ScriptedMachine m;
  FmOut(0x02, 0xff);
  FmOut(0x04, 0x01);
  FmOut(0x04, 0x00);  // stopped before its first count
  SleepFor(1 * kNsPerMs);
  EXPECT_EQ(FmStatus() & 0xe0, 0x00);
}

TEST(FmCard, RegisterFileFollowsTheAddressLatch) {
  ScriptedMachine m;
  FmOut(0x20, 0x21);
  FmOut(0xb3, 0x2a);
  PortOut8(0x389, 0x2b);  // the latch still holds B3h
  EXPECT_EQ(FmCardRegister(0x20), 0x21);
  EXPECT_EQ(FmCardRegister(0xb3), 0x2b);
  EXPECT_EQ(FmCardRegister(0x21), 0x00);
  // A reset of the machine is a power-on of the card.
  MachineReset();
  EXPECT_EQ(FmCardRegister(0x20), 0x00);
}

TEST(FmCard, WritesLandAtTheSampleOfTheirMachineTime) {
  ScriptedMachine m("", /*with_audio=*/true);
  std::vector<fmlog::ChipWrite> log;
  auto write = [&](uint8_t reg, uint8_t value) {
    log.push_back({AudioSampleAt(Now()), reg, value});
    FmOut(reg, value);
  };
  write(0x01, 0x20);
  write(0x20, 0x01);
  write(0x23, 0x01);
  write(0x40, 0x10);
  write(0x43, 0x00);
  write(0x60, 0xf4);
  write(0x63, 0xc3);
  write(0x80, 0x35);
  write(0x83, 0x26);
  write(0xc0, 0x0c);
  write(0xa0, 0x41);
  SleepFor(3 * kNsPerMs);
  write(0xb0, 0x32);  // key on
  SleepFor(40 * kNsPerMs);
  for (int i = 0; i < 35; ++i) PortIn8(0x388);
  write(0xb0, 0x12);  // key off
  SleepFor(25 * kNsPerMs);
  write(0xe3, 0x01);
  write(0xb0, 0x32);
  SleepFor(30 * kNsPerMs);
  AudioRenderUpTo(Now());
  std::vector<int16_t> got = AudioTake();
  ASSERT_EQ(int64_t(got.size()), AudioSampleAt(Now()));
  EXPECT_EQ(got, fmlog::Render(log, int64_t(got.size())));
  int peak = 0;
  for (int16_t s : got) peak = std::max(peak, int(s));
  EXPECT_GT(peak, 1000);
}
