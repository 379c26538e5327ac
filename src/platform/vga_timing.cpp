// The VGA's frame timing: the frame period and retrace interval computed
// from the CRTC, the clock select and the sequencer's character width; the
// retrace and blanking bits that port 3DA reports; the blink phases. Waits
// on the retrace sleep to the next edge of the machine clock.
#include <algorithm>
#include <cmath>

#include "platform/vga_internal.h"

namespace platform {
namespace {

VgaState& vga = vga_state;

// One frame of the CRTC's vertical timing, in nanoseconds from the start of
// the frame (display line 0). Recomputed when a register that shapes it is
// written; the frame grid is re-based at that moment, as a monitor resyncs.
struct Timing {
  TimeNs period_ns = 14'268'000;
  TimeNs line_ns = 31'778;
  TimeNs retrace_start_ns = 0;
  TimeNs retrace_end_ns = 0;
  TimeNs display_end_ns = 0;
  double hblank_fraction = 0.2;  // part of a line outside the display
};
Timing timing;
TimeNs epoch_ns = 0;  // a frame started here

// Anti-spin state of port 3DA: the last value read and when.
TimeNs last_status_read_ns = -1;
bool last_status_retrace = false;

TimeNs Round(double v) { return TimeNs(std::llround(v)); }

Timing ComputeTiming() {
  const auto& c = vga.crtc;
  // Misc Output bits 2-3: clock select, 25.175 or 28.322 MHz.
  double dot_clock_hz = ((vga.misc_output >> 2) & 3) == 1 ? 28'322'000.0 : 25'175'000.0;
  // Sequencer Clocking Mode: bit 0 8-dot characters (else 9), bit 3 dot clock / 2.
  int char_dots = (vga.seq[1] & 0x01) ? 8 : 9;
  if (vga.seq[1] & 0x08) char_dots *= 2;
  int h_total_chars = c[0x00] + 5;
  int h_display_chars = c[0x01] + 1;
  double line_ns = double(h_total_chars) * char_dots * 1e9 / dot_clock_hz;
  int total_lines = std::max(VgaVerticalTotal() + 2, 2);
  int retrace_start = std::min(VgaVerticalRetraceStart(), total_lines - 1);
  // Vertical Retrace End holds the low four bits of the line that ends it.
  int retrace_lines = ((c[0x11] & 0x0F) - retrace_start) & 0x0F;
  if (retrace_lines == 0) retrace_lines = 16;
  int retrace_end = std::min(retrace_start + retrace_lines, total_lines);
  int display_end = std::min(VgaVerticalDisplayEnd() + 1, total_lines);
  Timing t;
  t.line_ns = std::max<TimeNs>(1, Round(line_ns));
  // A register file that describes no sensible picture (all zero before the
  // first mode set) still gets a frame grid a waiting program can live with.
  t.period_ns = std::max<TimeNs>(Round(line_ns * total_lines), kNsPerMs);
  t.retrace_start_ns = Round(line_ns * retrace_start);
  t.retrace_end_ns = std::max(Round(line_ns * retrace_end), t.retrace_start_ns + 1);
  t.display_end_ns = Round(line_ns * display_end);
  t.hblank_fraction = 1.0 - std::min(1.0, double(h_display_chars) / h_total_chars);
  return t;
}

// Position within the current frame.
TimeNs FramePos(TimeNs when) {
  TimeNs d = (when - epoch_ns) % timing.period_ns;
  return d < 0 ? d + timing.period_ns : d;
}

}  // namespace

void VgaTimingChanged() {
  Timing t = ComputeTiming();
  if (t.period_ns == timing.period_ns && t.retrace_start_ns == timing.retrace_start_ns &&
      t.retrace_end_ns == timing.retrace_end_ns && t.display_end_ns == timing.display_end_ns)
    return;
  timing = t;
  epoch_ns = Now();
}

void VgaTimingRebase() {
  timing = {};
  timing.period_ns = 0;  // no frame matches it: the next computation re-bases
  VgaTimingChanged();
}

void VgaTimingReset() {
  last_status_read_ns = -1;
  last_status_retrace = false;
}

int64_t VgaFrameNumber(TimeNs when) {
  TimeNs d = when - epoch_ns;
  return d >= 0 ? d / timing.period_ns : 0;
}

uint8_t VgaInputStatus1(TimeNs now) {
  bool retrace = VgaInRetrace(now);
  // A program polling the retrace bit in a tight loop would spin forever on
  // a clock that only moves in waits: the second read at the same moment that
  // would give the same bit waits for the bit to change instead.
  if (now == last_status_read_ns && retrace == last_status_retrace) {
    SleepUntil(VgaNextRetraceEdge(now));
    now = Now();
    retrace = VgaInRetrace(now);
  }
  last_status_read_ns = now;
  last_status_retrace = retrace;
  TimeNs pos = FramePos(now);
  bool hblank = double(pos % timing.line_ns) >= double(timing.line_ns) * (1.0 - timing.hblank_fraction);
  bool display_off = pos >= timing.display_end_ns || hblank;
  // Bit 3: vertical retrace. Bit 0: display disabled (blanking).
  return uint8_t((retrace ? 0x08 : 0) | (display_off || retrace ? 0x01 : 0));
}

TimeNs VgaFramePeriod() { return timing.period_ns; }

// The character blink runs at 1/32 of the frame rate, the cursor at 1/16.
bool VgaBlinkVisible(TimeNs when) { return (VgaFrameNumber(when) / 16) % 2 == 0; }
bool VgaCursorBlinkVisible(TimeNs when) { return (VgaFrameNumber(when) / 8) % 2 == 0; }

bool VgaInRetrace(TimeNs when) {
  TimeNs pos = FramePos(when);
  return pos >= timing.retrace_start_ns && pos < timing.retrace_end_ns;
}

TimeNs VgaNextRetraceEdge(TimeNs when) {
  TimeNs pos = FramePos(when);
  if (pos < timing.retrace_start_ns) return when + (timing.retrace_start_ns - pos);
  if (pos < timing.retrace_end_ns) return when + (timing.retrace_end_ns - pos);
  return when + (timing.period_ns - pos) + timing.retrace_start_ns;
}

}  // namespace platform
