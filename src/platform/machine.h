// The emulated PC's heart: one clock, the events that fall due on it (timer
// interrupts, vertical retraces, audio), and the boundary to the front end.
// Everything in src/platform/ hangs off this; the magazine never sees a Host.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Machine time in nanoseconds since power-on. It only moves forward, and only
// in the machine's waits (and by the small bus cost of a few port reads), so a
// run driven by the virtual clock is the same every time.
using TimeNs = int64_t;
constexpr TimeNs kNsPerSecond = 1'000'000'000;
constexpr TimeNs kNsPerMs = 1'000'000;
constexpr TimeNs kNsPerUs = 1'000;

// a * b / c rounded toward zero as if computed without overflow, for b and c
// above zero: a count converted between the clock's and a device's rates
// (a % c times b must fit in 64 bits, as it does for every rate here).
constexpr int64_t MulDiv(int64_t a, int64_t b, int64_t c) { return a / c * b + a % c * b / c; }
constexpr TimeNs kForever = INT64_MAX;

// Audio leaves the machine at the FM chip's own rate, mono, 16-bit.
constexpr int kAudioRateHz = 49716;

// Thrown to end the emulated program: the magazine's own exit, the run-time
// error exit, or a front end closing the window. Caught by the front end's
// main, after which the machine is shut down (timer, sound, terminal).
struct ProgramExit {
  int code = 0;
  std::string message;  // written to stderr when not empty
};

// The front end's side of the boundary. The machine calls it; it never calls
// into the magazine.
class Host {
 public:
  virtual ~Host() = default;
  // Let host time pass until the machine clock may stand at `deadline_ns`.
  // A real-time host sleeps until the wall clock catches up and feeds keys in
  // with KeyboardPush; the headless host runs its script up to that time.
  // Returns early (with the machine clock advanced to the moment of return,
  // via return value) only when `wake_on_key` and a key arrived.
  // The return value is the machine time at which the wait ended.
  virtual TimeNs WaitUntil(TimeNs now_ns, TimeNs deadline_ns, bool wake_on_key) = 0;
  // A displayed frame ended (start of vertical retrace): present it if wanted.
  virtual void OnFrame() {}
  // The program polled for a key and found none (headless uses this to end
  // runs whose script is used up).
  virtual void OnIdlePoll() {}
  // The program blocks on a key read with an empty queue.
  virtual void OnBlockingKeyWait() {}
  // The program has ended and handed back what it took: a window keeps its
  // last screen here until the reader dismisses it, as a monitor goes on
  // showing the DOS screen a program leaves behind.
  virtual void OnProgramEnd() {}
};

// --- lifecycle -------------------------------------------------------------
// Power on: clears memory, resets every device, sets the DOS text screen
// (mode 3 with the standard palette) as the program finds it when started.
void MachineReset();
void MachineSetHost(Host* host);
Host* MachineHost();

// --- clock -----------------------------------------------------------------
TimeNs Now();
// Adds bus time without waiting (port reads that cost time on real hardware).
void ClockAddBusTime(TimeNs ns);
// Waits until `deadline_ns`; timer interrupts and frames that fall due are
// delivered at their times. With `wake_on_key`, returns as soon as the BIOS
// keyboard queue holds a key.
void SleepUntil(TimeNs deadline_ns, bool wake_on_key = false);
void SleepFor(TimeNs duration_ns);

// --- interrupts ------------------------------------------------------------
void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI
bool InterruptsEnabled();
bool InHandler();

// Scheduled events: a device asks to be called back at a machine time. Used
// by the PIT (interrupt 8), the VGA (retrace), the FM card (timers).
// Returns the time the next call is wanted, or kForever.
using EventSource = std::function<TimeNs()>;        // when is your next event?
using EventFire = std::function<void(TimeNs when)>;  // it is due now
void MachineAddEventSource(EventSource next, EventFire fire);

// Delivers a hardware interrupt through the vector table, as the interrupt
// controller would: only with interrupts enabled and never inside another
// handler (the PIT keeps it pending otherwise).
bool RaiseIrq(uint8_t vector);

// --- audio -----------------------------------------------------------------
// Devices that make sound render up to a time; the machine mixes them.
using AudioRender = std::function<void(std::span<int32_t> mix, int64_t first_sample)>;
void MachineAddAudioSource(AudioRender render);
// Renders every source up to `when` (the sample index that time falls in).
// Called before any change that alters sound, and by front ends.
void AudioRenderUpTo(TimeNs when);
// Takes the samples rendered so far (front ends: play or record them).
std::vector<int16_t> AudioTake();
int64_t AudioSampleAt(TimeNs when);
// With audio off nothing is rendered (headless runs that neither play nor
// record sound); register writes still reach the devices.
void AudioSetEnabled(bool on);
// Every rendered block also goes to the tap (the --record-audio writer).
void AudioSetTap(std::function<void(std::span<const int16_t>)> tap);

}  // namespace platform
