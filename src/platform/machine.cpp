// The machine's clock, its event loop and the audio mixer. Waits are the only
// places where time passes (plus the bus time of slow port reads), so the
// devices' events (timer interrupts, retraces, FM timers) are delivered there
// in time order, and a virtual-clock run is the same on every run.
#include "platform/machine.h"

#include <algorithm>
#include <limits>

#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/fm_card.h"
#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "platform/vga.h"

namespace platform {

// Parts of the reset that live in other files of the platform.
void BiosReset();
void DosReset();

namespace {

struct EventEntry {
  EventSource next;
  EventFire fire;
};

TimeNs now_ns = 0;
Host* host = nullptr;
bool interrupts_enabled = true;
bool in_handler = false;
std::vector<EventEntry> events;

std::vector<AudioRender> audio_sources;
std::vector<int16_t> audio_out;
std::vector<int32_t> audio_mix;
int64_t audio_rendered = 0;  // samples rendered since power-on
bool audio_enabled = true;
std::function<void(std::span<const int16_t>)> audio_tap;

// Frames: the start of each vertical retrace.
TimeNs NextFrameStart(TimeNs after) {
  TimeNs edge = VgaNextRetraceEdge(after);
  if (!VgaInRetrace(edge)) edge = VgaNextRetraceEdge(edge);
  return edge;
}
TimeNs next_frame_ns = 0;

// Fires every event that is due at or before `now_ns`, earliest first.
void FireDueEvents() {
  for (;;) {
    TimeNs best = kForever;
    size_t best_i = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
      TimeNs t = events[i].next();
      if (t < best) {
        best = t;
        best_i = i;
      }
    }
    if (best_i == events.size() || best > now_ns) return;
    events[best_i].fire(best);
  }
}

TimeNs NextEventTime() {
  TimeNs best = kForever;
  for (const auto& e : events) best = std::min(best, e.next());
  return best;
}

}  // namespace

void MachineReset() {
  now_ns = 0;
  interrupts_enabled = true;
  in_handler = false;
  events.clear();
  audio_sources.clear();
  audio_out.clear();
  audio_rendered = 0;
  MemoryReset();
  PortsReset();
  KeyboardReset();
  RomFontsInstall();
  BiosReset();
  DosReset();
  VgaReset();
  TimerInstall();
  FmCardInstall();
  CrtReset();
  next_frame_ns = NextFrameStart(0);
  // Frames: the start of each vertical retrace.
  MachineAddEventSource(
      [] { return next_frame_ns; },
      [](TimeNs) {
        next_frame_ns = NextFrameStart(now_ns);
        AudioRenderUpTo(now_ns);
        if (host) host->OnFrame();
      });
}

void MachineSetHost(Host* h) { host = h; }
Host* MachineHost() { return host; }

TimeNs Now() { return now_ns; }
void ClockAddBusTime(TimeNs ns) { now_ns += ns; }

void SleepUntil(TimeNs deadline_ns, bool wake_on_key) {
  for (;;) {
    FireDueEvents();
    if (wake_on_key && KeyboardHasKey()) return;
    if (now_ns >= deadline_ns) return;
    TimeNs target = std::min(deadline_ns, NextEventTime());
    if (target <= now_ns) continue;
    TimeNs reached = host ? host->WaitUntil(now_ns, target, wake_on_key) : target;
    now_ns = std::max(now_ns, std::min(reached, target));
  }
}

void SleepFor(TimeNs duration_ns) { SleepUntil(now_ns + duration_ns, false); }

void DisableInterrupts() { interrupts_enabled = false; }
void EnableInterrupts() { interrupts_enabled = true; }
bool InterruptsEnabled() { return interrupts_enabled; }
bool InHandler() { return in_handler; }

void MachineAddEventSource(EventSource next, EventFire fire) {
  events.push_back({std::move(next), std::move(fire)});
}

bool RaiseIrq(uint8_t vector) {
  if (!interrupts_enabled || in_handler) return false;
  in_handler = true;
  // A handler runs with interrupts disabled until it returns (IRET restores
  // the flag the foreground had).
  interrupts_enabled = false;
  try {
    DosCallVector(vector);
  } catch (...) {
    in_handler = false;
    interrupts_enabled = true;
    throw;
  }
  in_handler = false;
  interrupts_enabled = true;
  return true;
}

void MachineAddAudioSource(AudioRender render) { audio_sources.push_back(std::move(render)); }

int64_t AudioSampleAt(TimeNs when) {
  return MulDiv(when, kAudioRateHz, kNsPerSecond);
}

void AudioRenderUpTo(TimeNs when) {
  int64_t target = AudioSampleAt(when);
  if (target <= audio_rendered) return;
  if (!audio_enabled) {
    audio_rendered = target;
    return;
  }
  while (audio_rendered < target) {
    size_t n = size_t(std::min<int64_t>(target - audio_rendered, 4096));
    audio_mix.assign(n, 0);
    for (auto& source : audio_sources) source(std::span<int32_t>(audio_mix.data(), n), audio_rendered);
    size_t base = audio_out.size();
    audio_out.resize(base + n);
    for (size_t i = 0; i < n; ++i)
      audio_out[base + i] = int16_t(std::clamp<int32_t>(audio_mix[i], -32768, 32767));
    if (audio_tap) audio_tap(std::span<const int16_t>(audio_out.data() + base, n));
    audio_rendered += int64_t(n);
  }
  // Nobody is taking the samples (headless without sound): keep memory bounded.
  if (audio_out.size() > size_t(kAudioRateHz) * 10) audio_out.clear();
}

std::vector<int16_t> AudioTake() {
  std::vector<int16_t> out;
  out.swap(audio_out);
  return out;
}

void AudioSetEnabled(bool on) { audio_enabled = on; }
void AudioSetTap(std::function<void(std::span<const int16_t>)> tap) { audio_tap = std::move(tap); }

}  // namespace platform
