// The web edition's entry and host: runs the issue in a browser page. Frames
// go to the page's canvas as RGBA, sound to its audio worklet, keys come from
// a queue the page fills and the host drains at every wait. The program
// blocks in its own loops; every wait ends in WaitUntil, which hands control
// back to the browser (ASYNCIFY) until the wall clock catches up or a key
// arrives.
#include <dirent.h>
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "frontend/common/wall_clock.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "shell/issue/issue.h"

// --- the page's side (see page/page.js) ------------------------------------

// Sleeps up to `ms` of wall time; a key put into the page's queue ends the
// sleep early.
EM_ASYNC_JS(void, web_sleep, (double ms), {
  await new Promise(function(resolve) {
    var timer = setTimeout(function() { Module.velmoraWake = null; resolve(); }, ms);
    Module.velmoraWake = function() { clearTimeout(timer); Module.velmoraWake = null; resolve(); };
  });
});

// Takes the oldest key from the page's queue: -1 when it is empty, 0 for a
// named key (its name written to `name`), else the code point of a typed
// character.
EM_JS(int, web_take_key, (char* name, int size), {
  var q = Module.velmoraKeys;
  if (!q || q.length == 0) return -1;
  var k = q.shift();
  if (typeof k == "number") return k;
  stringToUTF8(k, name, size);
  return 0;
});

EM_JS(void, web_present, (const uint8_t* rgba, int width, int height, int border_rgb), {
  Module.velmoraPresent(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, border_rgb);
});

EM_JS(int, web_sound_wanted, (), { return Module.velmoraSoundWanted() ? 1 : 0; });

EM_JS(void, web_play, (const int16_t* samples, int count), {
  Module.velmoraPlay(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});

EM_JS(void, web_offer_file, (const char* name, const uint8_t* bytes, int size), {
  Module.velmoraOfferFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, web_ended, (int code, const char* message), {
  Module.velmoraEnded(code, UTF8ToString(message));
});

namespace frontend {
namespace {

using platform::TimeNs;
using Clock = WallClockPacer::Clock;

// A wait shorter than this does not go back to the browser: the machine runs
// ahead by that much and the next longer wait takes it back. Browsers clamp
// repeated timers to 4 ms anyway.
constexpr TimeNs kShortestSleepNs = 4 * platform::kNsPerMs;
// How often the host looks for a vote file the program wrote.
constexpr TimeNs kFileScanEveryNs = 250 * platform::kNsPerMs;

class WebHost : public platform::Host {
 public:
  TimeNs WaitUntil(TimeNs now_ns, TimeNs deadline_ns, bool wake_on_key) override {
    const Clock::time_point target = pacer_.BeginWait(now_ns, deadline_ns);
    for (;;) {
      const bool key = DrainKeys();
      const Clock::time_point wall = Clock::now();
      if (key && wake_on_key) return std::clamp(pacer_.MachineAt(wall), now_ns, deadline_ns);
      const TimeNs left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(target - wall).count();
      if (left_ns < kShortestSleepNs) break;
      web_sleep(double(left_ns) / double(platform::kNsPerMs));
    }
    if (deadline_ns >= next_scan_ns_) {
      next_scan_ns_ = deadline_ns + kFileScanEveryNs;
      OfferNewVoteFiles();
    }
    return deadline_ns;
  }

  void OnFrame() override {
    FeedAudio();
    platform::VgaRender(frame_, platform::Now());
    if (FrameChanged()) Present();
  }

  // After the program ended: the last screen, and any file it wrote last.
  void Finish() {
    platform::VgaRender(frame_, platform::Now());
    if (FrameChanged()) Present();
    OfferNewVoteFiles();
  }

 private:
  bool DrainKeys() {
    bool any = false;
    char name[32];
    for (int k; (k = web_take_key(name, sizeof name)) >= 0;) {
      if (k == 0) {
        if (auto code = platform::KeyFromName(name)) any |= platform::KeyboardPush(*code);
      } else if (auto ch = platform::UnicodeToCp437(char32_t(k)); ch && *ch >= 0x20 && *ch != 0x7F) {
        any |= platform::KeyboardPush(platform::KeyFromChar(*ch));
      }
    }
    return any;
  }

  void FeedAudio() {
    std::vector<int16_t> samples = platform::AudioTake();
    if (!samples.empty() && web_sound_wanted()) web_play(samples.data(), int(samples.size()));
  }

  bool FrameChanged() {
    const bool same = shown_valid_ && shown_.width == frame_.width && shown_.height == frame_.height &&
                      shown_.border == frame_.border && shown_.palette == frame_.palette &&
                      shown_.pixels == frame_.pixels;
    if (same) return false;
    shown_ = frame_;
    shown_valid_ = true;
    return true;
  }

  void Present() {
    const size_t n = size_t(shown_.width) * size_t(shown_.height);
    rgba_.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = shown_.palette[shown_.pixels[i]];
      rgba_[i * 4] = uint8_t(c >> 16);
      rgba_[i * 4 + 1] = uint8_t(c >> 8);
      rgba_[i * 4 + 2] = uint8_t(c);
      rgba_[i * 4 + 3] = 0xFF;
    }
    web_present(rgba_.data(), shown_.width, shown_.height, int(shown_.palette[shown_.border]));
  }

  // The voting form saves NAME.VOT in the current directory; the page offers
  // each one written or changed since the last look as a download.
  void OfferNewVoteFiles() {
    DIR* dir = opendir(".");
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() < 5 || name.compare(name.size() - 4, 4, ".VOT") != 0) continue;
      struct stat st {};
      if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const std::pair<int64_t, int64_t> stamp{int64_t(st.st_mtime), int64_t(st.st_size)};
      auto seen = offered_.find(name);
      if (seen != offered_.end() && seen->second == stamp) continue;
      offered_[name] = stamp;
      std::vector<uint8_t> bytes(size_t(st.st_size));
      if (FILE* f = std::fopen(name.c_str(), "rb")) {
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (got == bytes.size()) web_offer_file(name.c_str(), bytes.data(), int(bytes.size()));
      }
    }
    closedir(dir);
  }

  WallClockPacer pacer_;
  platform::Frame frame_;
  platform::Frame shown_;
  bool shown_valid_ = false;
  std::vector<uint8_t> rgba_;
  TimeNs next_scan_ns_ = 0;
  std::map<std::string, std::pair<int64_t, int64_t>> offered_;
};

// Runs one part of the program's life; an exit it throws keeps the first
// non-zero code and the first message.
void RunCatchingExit(void (*part)(), int& code, std::string& message) {
  try {
    part();
  } catch (const platform::ProgramExit& e) {
    if (code == 0) code = e.code;
    if (message.empty()) message = e.message;
  }
}

}  // namespace
}  // namespace frontend

int main() {
  platform::MachineReset();
  frontend::WebHost host;
  platform::AudioSetEnabled(true);
  platform::MachineSetHost(&host);
  int code = 0;
  std::string message;
  frontend::RunCatchingExit(RunIssue, code, message);
  // Hand back what the program took over, then show its last screen.
  frontend::RunCatchingExit(platform::DosRunExitProcs, code, message);
  host.Finish();
  platform::MachineSetHost(nullptr);
  web_ended(code, message.c_str());
  return code;
}
