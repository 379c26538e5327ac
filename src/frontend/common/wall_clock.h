// Paces the machine clock by the wall clock for the real-time front ends:
// machine time maps to wall time from a base that is set again whenever the
// machine falls more than 100 ms behind (a slow host or a stopped process),
// so it never races to catch up. Fast-forward runs machine time a whole
// number of times faster than the wall clock.
#pragma once

#include <algorithm>
#include <chrono>

#include "platform/machine.h"

namespace frontend {

class WallClockPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr platform::TimeNs kMaxLagNs = 100 * platform::kNsPerMs;
  // A wait with no end in sight is taken in slices: the machine calls again.
  static constexpr platform::TimeNs kLongestWaitNs = 1000 * platform::kNsPerMs;

  // Starts a wait from `now_ns`; cuts `deadline_ns` to one slice and returns
  // the wall time at which it falls.
  Clock::time_point BeginWait(platform::TimeNs now_ns, platform::TimeNs& deadline_ns) {
    Clock::time_point wall = Clock::now();
    if (!based_ || wall - WallAt(now_ns) > std::chrono::nanoseconds(kMaxLagNs)) {
      base_wall_ = wall;
      base_machine_ns_ = now_ns;
      based_ = true;
    }
    deadline_ns = std::min(deadline_ns, now_ns + kLongestWaitNs);
    return WallAt(deadline_ns);
  }
  Clock::time_point WallAt(platform::TimeNs machine_ns) const {
    return base_wall_ + std::chrono::nanoseconds((machine_ns - base_machine_ns_) / speed_);
  }
  platform::TimeNs MachineAt(Clock::time_point wall) const {
    return base_machine_ns_ + std::chrono::duration_cast<std::chrono::nanoseconds>(wall - base_wall_).count() * speed_;
  }
  // Changes the speed from now on, keeping the present moment where it is.
  void SetSpeed(int speed) {
    if (based_) {
      const Clock::time_point wall = Clock::now();
      base_machine_ns_ = MachineAt(wall);
      base_wall_ = wall;
    }
    speed_ = std::max(1, speed);
  }
  int speed() const { return speed_; }

 private:
  bool based_ = false;
  Clock::time_point base_wall_{};
  platform::TimeNs base_machine_ns_ = 0;
  int speed_ = 1;
};

}  // namespace frontend
