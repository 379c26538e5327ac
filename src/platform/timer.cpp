// The 8253/8254 interval timer (channel 0 drives IRQ 0, channel 2 the PC
// speaker through port 61h), and the interrupt controller's in-service bit
// for IRQ 0 that the end-of-interrupt command on port 20h clears.
#include "platform/timer.h"

#include "platform/machine.h"
#include "platform/ports.h"

namespace platform {
namespace {


struct Channel {
  uint32_t divisor = 65536;  // 0 programmed means 65536
  uint8_t access = 3;        // 1 low byte, 2 high byte, 3 low then high
  uint8_t mode = 3;
  bool expect_high = false;
  uint16_t partial = 0;
  TimeNs base_ns = 0;  // when the current count started
};

Channel channels[3];
int64_t irq_periods = 0;  // periods of channel 0 completed since base_ns
bool irq_pending = false;
bool in_service = false;
uint8_t port61 = 0;

TimeNs PeriodsToNs(const Channel& c, int64_t periods) {
  return c.base_ns + MulDiv(periods * c.divisor, kNsPerSecond, kPitClockHz);
}

TimeNs NextIrqTime() { return PeriodsToNs(channels[0], irq_periods + 1); }

void LoadCount(int index, uint16_t value) {
  Channel& c = channels[index];
  c.divisor = value == 0 ? 65536 : value;
  if (index == 0) AudioRenderUpTo(Now());
  c.base_ns = Now();
  if (index == 0) irq_periods = 0;
  if (index == 2) AudioRenderUpTo(Now());
}

void WriteData(int index, uint8_t value) {
  Channel& c = channels[index];
  switch (c.access) {
    case 1:
      LoadCount(index, value);
      break;
    case 2:
      LoadCount(index, uint16_t(value << 8));
      break;
    default:
      if (!c.expect_high) {
        c.partial = value;
        c.expect_high = true;
      } else {
        c.expect_high = false;
        LoadCount(index, uint16_t(c.partial | value << 8));
      }
  }
}

uint8_t ReadData(int index) {
  // The current count, counting down from the divisor.
  Channel& c = channels[index];
  TimeNs elapsed = Now() - c.base_ns;
  int64_t ticks = MulDiv(elapsed, kPitClockHz, kNsPerSecond);
  uint16_t count = uint16_t(c.divisor - 1 - ticks % c.divisor);
  if (c.access == 2) return uint8_t(count >> 8);
  if (c.access == 1) return uint8_t(count);
  bool high = c.expect_high;
  c.expect_high = !c.expect_high;
  return high ? uint8_t(count >> 8) : uint8_t(count);
}

// The speaker: channel 2's square wave, heard while port 61h bits 0 and 1
// (gate and speaker data) are both set.
void RenderSpeaker(std::span<int32_t> mix, int64_t first_sample) {
  if ((port61 & 3) != 3) return;
  const Channel& c = channels[2];
  constexpr int32_t kLevel = 6000;
  for (size_t i = 0; i < mix.size(); ++i) {
    // Position in PIT ticks of this sample since the count was loaded.
    TimeNs t_ns = MulDiv(first_sample + int64_t(i), kNsPerSecond, kAudioRateHz) - c.base_ns;
    if (t_ns < 0) t_ns = 0;
    int64_t ticks = MulDiv(t_ns, kPitClockHz, kNsPerSecond);
    mix[i] += (ticks % c.divisor) < c.divisor / 2 ? kLevel : -kLevel;
  }
}

}  // namespace

void TimerInstall() {
  for (auto& c : channels) c = Channel{};
  irq_periods = 0;
  irq_pending = false;
  in_service = false;
  port61 = 0;
  for (int i = 0; i < 3; ++i) {
    PortRegister(
        uint16_t(kPortPitChannel0 + i), [i](uint16_t) { return ReadData(i); },
        [i](uint16_t, uint8_t v) { WriteData(i, v); });
  }
  // 43h: bits 7-6 channel, 5-4 access (0 latch), 3-1 mode, 0 BCD.
  PortRegister(
      kPortPitControl, [](uint16_t) -> uint8_t { return 0xFF; },
      [](uint16_t, uint8_t v) {
        int index = v >> 6;
        if (index == 3) return;  // read-back command: not used
        uint8_t access = (v >> 4) & 3;
        if (access == 0) return;  // counter latch: reads already give the live count
        channels[index].access = access;
        channels[index].mode = (v >> 1) & 7;
        channels[index].expect_high = false;
      });
  // 20h: the interrupt controller; a non-specific EOI (20h) ends IRQ 0's service.
  PortRegister(
      kPortPicCommand, [](uint16_t) -> uint8_t { return 0; },
      [](uint16_t, uint8_t v) {
        if (v == 0x20) in_service = false;
      });
  PortRegister(
      kPortSystemControl, [](uint16_t) { return port61; },
      [](uint16_t, uint8_t v) {
        AudioRenderUpTo(Now());
        port61 = v;
      });
  // Timer interrupts: channel 0's periods, held back while IRQ 0 cannot be taken.
  MachineAddEventSource(
      []() -> TimeNs {
        if (irq_pending && InterruptsEnabled() && !InHandler() && !in_service) return Now();
        return NextIrqTime();
      },
      [](TimeNs when) {
        if (when >= NextIrqTime()) {
          ++irq_periods;
          irq_pending = true;
        }
        if (irq_pending && InterruptsEnabled() && !InHandler() && !in_service) {
          irq_pending = false;
          in_service = true;
          RaiseIrq(0x08);
        }
      });
  MachineAddAudioSource(RenderSpeaker);
}

uint32_t TimerDivisor() { return channels[0].divisor; }
double TimerRateHz() { return double(kPitClockHz) / channels[0].divisor; }
bool PicInService() { return in_service; }

}  // namespace platform
