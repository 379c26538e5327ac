// The AdLib-compatible FM card: ports 388h/389h in front of the YM3812
// model, the chip's two timers with their status flags, and the chip's sound
// as one of the machine's audio sources. Installed by MachineReset.
#include "platform/fm_card.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/fm_chip.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace platform {
namespace {


// Timer 1 counts in 80 us steps, timer 2 in 320 us steps, from the preset
// in register 02h/03h up to the overflow at 256, then reload and go on.
constexpr TimeNs kTimerStepNs[2] = {80 * kNsPerUs, 320 * kNsPerUs};

struct Timer {
  uint8_t preset = 0;
  bool running = false;
  bool masked = false;
  bool expired = false;       // status flag (bit 6 for timer 1, bit 5 for timer 2)
  TimeNs next_overflow = 0;   // valid while running
};

FmChip chip;
uint8_t address = 0;
std::array<uint8_t, 256> registers{};
Timer timers[2];
int64_t next_sample = 0;  // the chip's next sample index on the machine's timeline
std::vector<int16_t> scratch;
std::function<void(uint8_t, uint8_t)> write_tap;

TimeNs TimerPeriod(const Timer& t, int index) { return TimeNs(256 - t.preset) * kTimerStepNs[index]; }

// Brings the timer flags up to the present: every overflow reloads the
// counter and, unless the timer is masked, raises its flag.
void UpdateTimers(TimeNs now) {
  for (int i = 0; i < 2; ++i) {
    Timer& t = timers[i];
    if (!t.running || now < t.next_overflow) continue;
    if (!t.masked) t.expired = true;
    TimeNs period = TimerPeriod(t, i);
    t.next_overflow += ((now - t.next_overflow) / period + 1) * period;
  }
}

uint8_t Status() {
  UpdateTimers(Now());
  uint8_t status = 0;
  if (timers[0].expired) status |= 0x40;
  if (timers[1].expired) status |= 0x20;
  if (status) status |= 0x80;  // IRQ: either flag
  // Bits 1 and 2 read as set on an OPL2 (an OPL3 reads 0 there); programs
  // tell the two apart by them.
  return status | 0x06;
}

// Register 04h: bit 7 resets both flags (and nothing else is taken from that
// write); otherwise bit 6/5 mask timer 1/2 and bit 0/1 start (1) or stop (0)
// timer 1/2. A start loads the counter from the preset.
void WriteTimerControl(uint8_t value) {
  TimeNs now = Now();
  UpdateTimers(now);
  if (value & 0x80) {
    timers[0].expired = timers[1].expired = false;
    return;
  }
  for (int i = 0; i < 2; ++i) {
    Timer& t = timers[i];
    t.masked = value & (i == 0 ? 0x40 : 0x20);
    bool start = value & (1 << i);
    if (start && !t.running) t.next_overflow = now + TimerPeriod(t, i);
    t.running = start;
  }
}

uint8_t ReadPort(uint16_t) {
  // A read of either port returns the status; the data port has no read
  // path of its own. Each read takes a bus cycle of the card's length.
  ClockAddBusTime(kFmPortReadNs);
  return Status();
}

void WritePort(uint16_t port, uint8_t value) {
  if (port == kPortFmAddress) {
    address = value;
    return;
  }
  registers[address] = value;
  if (write_tap) write_tap(address, value);
  switch (address) {
    case 0x02: timers[0].preset = value; return;
    case 0x03: timers[1].preset = value; return;
    case 0x04: WriteTimerControl(value); return;
    default: break;
  }
  // The sound so far was made with the old register value.
  AudioRenderUpTo(Now());
  chip.WriteReg(address, value);
}

void Render(std::span<int32_t> mix, int64_t first_sample) {
  // With audio switched off the machine skips samples; the chip then just
  // picks up at the new position.
  if (first_sample != next_sample) next_sample = first_sample;
  scratch.resize(mix.size());
  chip.Generate(scratch);
  for (size_t i = 0; i < mix.size(); ++i) mix[i] += scratch[i];
  next_sample += int64_t(mix.size());
}

}  // namespace

void FmCardInstall() {
  chip.Reset();
  address = 0;
  registers.fill(0);
  for (Timer& t : timers) t = Timer{};
  next_sample = AudioSampleAt(Now());
  PortRegister(kPortFmAddress, ReadPort, WritePort);
  PortRegister(kPortFmData, ReadPort, WritePort);
  MachineAddAudioSource(Render);
}

uint8_t FmCardRegister(uint8_t reg) { return registers[reg]; }
const FmChip& FmCardChip() { return chip; }
void FmCardSetWriteTap(std::function<void(uint8_t reg, uint8_t value)> tap) { write_tap = std::move(tap); }

}  // namespace platform
