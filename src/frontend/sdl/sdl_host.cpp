// The SDL2 window: shows each frame the emulated VGA computed as a 4:3
// picture (as a VGA monitor shows every mode), plays the machine's sound and
// turns SDL key events into BIOS key codes. main creates it through
// CreateSdlHost; the machine calls it at every wait and every frame.
#include <SDL.h>
#ifdef __linux__
#include <sys/resource.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "frontend/common/audio_stream.h"
#include "frontend/common/end_signal.h"
#include "frontend/common/front_ends.h"
#include "frontend/common/host_keys.h"
#include "frontend/common/wall_clock.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace frontend {
namespace {

using platform::TimeNs;
using Clock = WallClockPacer::Clock;

// The 4:3 area at scale 1: the text mode's 720 dots wide.
constexpr int kBaseWidth = 720;
constexpr int kBaseHeight = 540;
// The first window: the largest 4:3 size within this share of the desktop,
// and at least the smallest size at which the 720 x 400 text screen is
// drawn without shrinking, where the desktop has room for it.
constexpr double kDesktopShare = 0.8;
constexpr int kCrispWidth = 960;
constexpr int kCrispHeight = 720;
constexpr const char* kTitle = "velmora";
constexpr const char* kFastForwardTitle = "velmora - fast forward x8";
// Share of the 4:3 area the active picture takes; the rest is the border,
// drawn in the overscan colour as a monitor shows it.
constexpr double kActiveShare = 0.94;
// Sound: the device's buffer (about 21 ms), and what is kept queued beyond
// it so that a machine under load still keeps up (measured: see the README).
constexpr int kAudioDeviceSamples = 1024;
constexpr double kAudioMarginMs = 200;

// The window's thread runs a little behind the machine's (a thread may
// always lower its own priority): when the window's drawing and the machine
// want the CPU at once, the machine, which makes the sound, goes first.
constexpr int kWindowNiceness = 5;

void LowerThisThreadsPriority() {
#ifdef __linux__
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, 0);  // on Linux, the calling thread's
  if (errno == 0) setpriority(PRIO_PROCESS, 0, std::min(19, now + kWindowNiceness));
#else
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
#endif
}

// Decodes UTF-8 text from SDL_TEXTINPUT into code points.
std::u32string DecodeUtf8(const char* s) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    char32_t cp = *p;
    int extra = 0;
    if (cp >= 0xF0) {
      cp &= 0x07;
      extra = 3;
    } else if (cp >= 0xE0) {
      cp &= 0x0F;
      extra = 2;
    } else if (cp >= 0xC0) {
      cp &= 0x1F;
      extra = 1;
    }
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = cp << 6 | (*p & 0x3F);
    out.push_back(cp);
  }
  return out;
}

// The window lives on a thread of its own: its events, its drawing and the
// waits on the display server (a present can wait for the X server, which
// under load gets the CPU late). The machine runs on the caller's thread and
// only hands frames over, so that nothing the picture waits for holds up the
// sound the machine makes.
class SdlHost : public platform::Host {
 public:
  ~SdlHost() override {
    if (window_thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stop_ = true;
      }
      WakeWindow();
      window_thread_.join();
    }
    if (audio_) SDL_CloseAudioDevice(audio_);
    SDL_Quit();
  }

  bool Open(const Options& opt, std::string& error) {
    integer_scale_ = opt.integer_scale;
    // Ctrl+C and SIGTERM are main's (exit codes 130 and 143), not a window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    window_thread_ = std::thread([this, opt, &opened] {
      LowerThisThreadsPriority();  // and that of the drawing threads it starts
      std::string why;
      const bool ok = OpenWindow(opt, why);
      opened.set_value(ok ? std::string() : why);
      if (ok) RunWindow();
      CloseWindow();
    });
    error = result.get();
    if (!error.empty()) {
      window_thread_.join();
      return false;
    }
    // The machine makes the sound: where the system allows it without
    // asking (a desktop's RealtimeKit, a raised nice limit), its thread goes
    // before other programs', as SDL's own sound thread does.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    if (!opt.mute) OpenAudio();
    return true;
  }

  // The first window's size for a desktop whose usable area is `desk_w` x `desk_h`.
  static void FirstWindowSize(int desk_w, int desk_h, int& width, int& height) {
    width = std::min(int(desk_w * kDesktopShare), int(desk_h * kDesktopShare) * 4 / 3) / 4 * 4;
    if (width < kCrispWidth && desk_w >= kCrispWidth && desk_h >= kCrispHeight) width = kCrispWidth;
    width = std::max(width, 320);
    height = width * 3 / 4;
  }

  // --- the machine's side ------------------------------------------------------

  TimeNs WaitUntil(TimeNs now_ns, TimeNs deadline_ns, bool wake_on_key) override {
    pacer_.BeginWait(now_ns, deadline_ns);
    for (;;) {
      const bool key = TakeInput();
      ThrowIfEndRequested();
      const Clock::time_point target = pacer_.WallAt(deadline_ns);  // F11 may have changed the pace
      const Clock::time_point wall = Clock::now();
      if (key && wake_on_key) return std::clamp(MachineAt(wall), now_ns, deadline_ns);
      if (wall >= target) return deadline_ns;
      // A key or a window event wakes the wait early; a signal does not, so
      // the wait is taken in slices.
      std::unique_lock lock(mutex_);
      machine_wake_.wait_until(lock, std::min(target, wall + kSignalCheck), [this] { return InputWaitingLocked(); });
    }
  }

  void OnFrame() override {
    if (pacer_.speed() > 1) {
      platform::AudioTake();  // fast-forward is silent
      if (audio_stream_) audio_stream_->PauseOnPurpose();
    } else {
      FeedAudio();
    }
    platform::VgaRender(frame_, platform::Now());
    if (FrameChanged()) HandFrame();
  }

  // The program has ended (with its closing screen, usually): the window
  // shows what the VGA holds now, whether a frame has shown it yet or not,
  // and keeps it until a key is pressed or the window is closed.
  void OnProgramEnd() override {
    std::unique_lock lock(mutex_);
    // A closed window or Ctrl+C / SIGTERM ends the run at once.
    if (quit_ || EndSignal() != 0) return;
    const int64_t presses = key_presses_;
    lock.unlock();
    if (audio_) SDL_PauseAudioDevice(audio_, 1);
    platform::VgaRender(frame_, platform::Now());
    FrameChanged();
    HandFrame();
    lock.lock();
    // In slices, so that a signal, which does not wake the wait, still ends it.
    while (EndSignal() == 0 && !quit_ && key_presses_ == presses)
      machine_wake_.wait_for(lock, std::chrono::milliseconds(100));
  }

 private:
  // What the window's thread hands the machine: keys, and the requests of
  // the keys that are the window's own.
  struct Input {
    std::vector<platform::KeyCode> keys;
    int speed = 0;  // a new pace asked for (F11), 0: none
    int screenshots = 0;
  };

  static constexpr auto kSignalCheck = std::chrono::milliseconds(100);

  TimeNs MachineAt(Clock::time_point wall) const { return pacer_.MachineAt(wall); }

  bool InputWaitingLocked() const {
    return quit_ || !input_.keys.empty() || input_.speed != 0 || input_.screenshots != 0;
  }

  // Takes in what the window's thread handed over; true when a key went
  // into the BIOS buffer. Throws ProgramExit when the window was closed.
  bool TakeInput() {
    Input in;
    {
      std::lock_guard lock(mutex_);
      if (quit_) throw platform::ProgramExit{0, {}};
      std::swap(in, input_);
    }
    if (in.speed != 0) pacer_.SetSpeed(in.speed);
    for (; in.screenshots > 0; --in.screenshots) std::fprintf(stderr, "%s\n", SaveNextScreenshot().c_str());
    for (const platform::KeyCode& k : in.keys) platform::KeyboardPush(k);  // a full buffer drops the key, as the BIOS does
    return !in.keys.empty();
  }

  bool FrameChanged() {
    const bool same = handed_valid_ && handed_.width == frame_.width && handed_.height == frame_.height &&
                      handed_.border == frame_.border && handed_.palette == frame_.palette &&
                      handed_.pixels == frame_.pixels;
    if (same) return false;
    CopyFrame(frame_, handed_);
    handed_valid_ = true;
    return true;
  }

  // Hands the last frame to the window's thread. The copy is made outside
  // the lock, which is only held for an exchange: the window's thread,
  // running behind, never keeps the machine waiting.
  void HandFrame() {
    CopyFrame(handed_, handing_);
    {
      std::lock_guard lock(mutex_);
      std::swap(handing_, next_frame_);
      frame_waiting_ = true;
    }
    WakeWindow();
  }

  static void CopyFrame(const platform::Frame& from, platform::Frame& to) {
    to.width = from.width;
    to.height = from.height;
    to.border = from.border;
    to.palette = from.palette;
    to.pixels = from.pixels;
  }

  // Wakes the window's thread from its wait for events (once until it looks).
  void WakeWindow() {
    if (wake_event_ == 0 || window_woken_.exchange(true)) return;
    SDL_Event ev{};
    ev.type = wake_event_;
    SDL_PushEvent(&ev);
  }

  // --- the window's thread -----------------------------------------------------

  bool OpenWindow(const Options& opt, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot start SDL video: ") + SDL_GetError();
      return false;
    }
    // SDL falls back to drivers that show nothing; a window the user cannot
    // see is an error unless such a driver was asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && driver == wanted)) {
      error = "no display to open a window on (none answers at DISPLAY or WAYLAND_DISPLAY); try --display terminal";
      return false;
    }
    int width = kBaseWidth * std::max(1, opt.scale), height = kBaseHeight * std::max(1, opt.scale);
    if (opt.scale <= 0) {
      SDL_Rect usable{0, 0, kBaseWidth, kBaseHeight};
      SDL_GetDisplayUsableBounds(0, &usable);
      FirstWindowSize(usable.w, usable.h, width, height);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (opt.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    // Presenting in step with the display keeps the smooth scrolling from tearing.
    renderer_ = SDL_CreateRenderer(window_, -1,
                                   SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
      error = std::string("cannot create a renderer: ") + SDL_GetError();
      return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC)) {
      SDL_DisplayMode mode{};
      const int hz = SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
                             mode.refresh_rate > 0
                         ? mode.refresh_rate
                         : 60;
      refresh_period_ = std::chrono::microseconds(1'000'000 / hz);
    }
    SDL_ShowCursor(opt.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    SDL_StartTextInput();
    wake_event_ = SDL_RegisterEvents(1);
    if (wake_event_ == Uint32(-1)) wake_event_ = 0;
    return true;
  }

  void CloseWindow() {
    if (picture_) SDL_DestroyTexture(picture_);
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Events and presents until the host closes. A new frame is shown at once,
  // or with vertical sync at most once per refresh: the machine's 70 frames
  // a second show the newest one at each.
  void RunWindow() {
    for (;;) {
      int timeout_ms = int(kSignalCheck.count());
      {
        std::unique_lock lock(mutex_);
        if (stop_) return;
        if (frame_waiting_) {
          const auto due = last_present_ + refresh_period_ * 3 / 4;
          const auto now = Clock::now();
          if (now >= due) {
            std::swap(next_frame_, shown_);
            shown_valid_ = true;
            frame_waiting_ = false;
            lock.unlock();
            Present();
            continue;
          }
          timeout_ms = int(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
        }
      }
      SDL_Event ev;
      if (SDL_WaitEventTimeout(&ev, timeout_ms)) {
        HandleEvent(ev);
        while (SDL_PollEvent(&ev)) HandleEvent(ev);
      }
    }
  }

  // Hands keys (and the window's quit) to the machine and wakes it.
  void Hand(const std::function<void(Input&)>& change) {
    {
      std::lock_guard lock(mutex_);
      change(input_);
    }
    machine_wake_.notify_one();
  }
  void Push(platform::KeyCode k) {
    Hand([k](Input& in) { in.keys.push_back(k); });
  }
  void PushNamed(const char* name) {
    if (auto k = platform::KeyFromName(name)) Push(*k);
  }

  void HandleEvent(const SDL_Event& ev) {
    if (wake_event_ != 0 && ev.type == wake_event_) {
      window_woken_ = false;
      return;
    }
    switch (ev.type) {
      case SDL_QUIT: {
        std::lock_guard lock(mutex_);
        quit_ = true;
      }
        machine_wake_.notify_one();
        return;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
          Present();
        }
        return;
      case SDL_TEXTINPUT:
        for (char32_t cp : DecodeUtf8(ev.text.text)) {
          auto ch = platform::UnicodeToCp437(cp);
          if (!ch || *ch < 0x20 || *ch == 0x7F) continue;
          Push(platform::KeyFromChar(*ch));
        }
        return;
      case SDL_KEYDOWN:
        if (!ev.key.repeat) {
          {
            std::lock_guard lock(mutex_);
            ++key_presses_;
          }
          machine_wake_.notify_one();
        }
        HandleKey(ev.key.keysym);
        return;
      case SDL_MOUSEWHEEL: {
        // Each notch is one press of Up or Down (the article scrolls, the bar moves).
        int notches = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
        for (int i = 0; i < std::min(std::abs(notches), 3); ++i) PushNamed(notches > 0 ? "Up" : "Down");
        return;
      }
      default:
        return;
    }
  }

  void HandleKey(const SDL_Keysym& key) {
    const bool ctrl = key.mod & KMOD_CTRL;
    const bool alt = key.mod & KMOD_ALT;
    switch (key.sym) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        if (alt) return ToggleFullscreen();
        return PushNamed("Enter");
      case SDLK_ESCAPE: return PushNamed("Esc");
      case SDLK_BACKSPACE: return PushNamed(ctrl ? "Ctrl+Backspace" : "Backspace");
      case SDLK_TAB: return PushNamed("Tab");
      case SDLK_HOME: return PushNamed("Home");
      case SDLK_END: return PushNamed(ctrl ? "Ctrl+End" : "End");
      case SDLK_UP: return PushNamed("Up");
      case SDLK_DOWN: return PushNamed("Down");
      case SDLK_LEFT: return PushNamed(ctrl ? "Ctrl+Left" : "Left");
      case SDLK_RIGHT: return PushNamed(ctrl ? "Ctrl+Right" : "Right");
      case SDLK_PAGEUP: return PushNamed("PgUp");
      case SDLK_PAGEDOWN: return PushNamed("PgDn");
      case SDLK_DELETE: return PushNamed("Del");
      case SDLK_F11:
        fast_forward_ = !fast_forward_;
        SDL_SetWindowTitle(window_, fast_forward_ ? kFastForwardTitle : kTitle);
        return Hand([on = fast_forward_](Input& in) { in.speed = on ? kFastForwardSpeed : 1; });
      case SDLK_F12:
        return Hand([](Input& in) { ++in.screenshots; });
      default: break;
    }
    if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10) {
      const std::string name = "F" + std::to_string(key.sym - SDLK_F1 + 1);
      PushNamed(name.c_str());
    }
    // printable keys arrive as SDL_TEXTINPUT
  }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!full) {
      SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
      SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      SDL_ShowCursor(SDL_DISABLE);
    } else {
      SDL_ShowCursor(SDL_ENABLE);
      SDL_SetWindowFullscreen(window_, 0);
      // Back to the window as it was (not every window manager restores it).
      if (windowed_w_ > 0) {
        SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
        SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
      }
    }
    Present();
  }

  // --- picture (the window's thread) -------------------------------------------

  void Present() {
    if (!shown_valid_ || !renderer_) return;
    const int w = shown_.width, h = shown_.height;
    if (!picture_ || picture_w_ != w || picture_h_ != h) {
      if (picture_) SDL_DestroyTexture(picture_);
      picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (!picture_) return;
      SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
      picture_w_ = w;
      picture_h_ = h;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
        const uint8_t* src = shown_.pixels.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | shown_.palette[src[x]];
      }
      SDL_UnlockTexture(picture_);
    }

    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    // The 4:3 area, as large as the window allows, centred (black bars beside it).
    int area_w = out_w, area_h = out_w * 3 / 4;
    if (area_h > out_h) {
      area_h = out_h;
      area_w = out_h * 4 / 3;
    }
    const SDL_Rect area{(out_w - area_w) / 2, (out_h - area_h) / 2, area_w, area_h};
    SDL_Rect dest;
    if (integer_scale_) {
      // Whole multiples per axis, the vertical one chosen to keep the shape
      // of a 4:3 monitor as closely as whole numbers allow.
      const double stretch = (double(w) * 3.0 / 4.0) / double(h);
      int kx = std::max(1, area_w / w);
      int ky = std::max(1, int(std::lround(kx * stretch)));
      while (kx > 1 && (w * kx > area_w || h * ky > area_h)) {
        --kx;
        ky = std::max(1, int(std::lround(kx * stretch)));
      }
      dest = {area.x + (area_w - w * kx) / 2, area.y + (area_h - h * ky) / 2, w * kx, h * ky};
    } else {
      const int dw = int(std::lround(area_w * kActiveShare)), dh = int(std::lround(area_h * kActiveShare));
      dest = {area.x + (area_w - dw) / 2, area.y + (area_h - dh) / 2, dw, dh};
    }

    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const uint32_t border = shown_.palette[shown_.border];
    SDL_SetRenderDrawColor(renderer_, uint8_t(border >> 16), uint8_t(border >> 8), uint8_t(border), 255);
    SDL_RenderFillRect(renderer_, &area);

    if (integer_scale_) {
      SDL_RenderCopy(renderer_, picture_, nullptr, &dest);
    } else {
      // Crisp pixels, right shape: blow the picture up by whole multiples
      // (each at least as big as the destination needs) with hard edges, then
      // let a smooth filter take it to the final, non-integral size.
      const int kx = std::max(1, int(std::ceil(double(dest.w) / w)));
      const int ky = std::max(1, int(std::ceil(double(dest.h) / h)));
      if (EnsurePrescaled(w * kx, h * ky) && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
      } else {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, picture_, nullptr, &dest);
      }
    }
    SDL_RenderPresent(renderer_);
    last_present_ = Clock::now();
  }

  bool EnsurePrescaled(int w, int h) {
    if (prescaled_ && prescaled_w_ == w && prescaled_h_ == h) return true;
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!prescaled_) return false;
    SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    prescaled_w_ = w;
    prescaled_h_ = h;
    return true;
  }


  // --- sound (the machine's side; the device's thread pulls) --------------------

  static double SteadySeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

  void OpenAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no sound device: play silently
    SDL_AudioSpec want{};
    // SDL's own SDL_AUDIO_FREQUENCY and SDL_AUDIO_SAMPLES choose the device's
    // rate and buffer when they are set (a zero asks SDL to read them).
    want.freq = std::getenv("SDL_AUDIO_FREQUENCY") ? 0 : platform::kAudioRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = std::getenv("SDL_AUDIO_SAMPLES") ? 0 : kAudioDeviceSamples;
    want.userdata = this;
    // The device thread takes what it needs from the stream, at its own pace.
    want.callback = [](void* self, Uint8* bytes, int len) {
      static_cast<SdlHost*>(self)->audio_stream_->Pull(
          std::span<int16_t>(reinterpret_cast<int16_t*>(bytes), size_t(len) / 2), SteadySeconds());
    };
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!audio_) return;
    const char* margin = std::getenv("VELMORA_AUDIO_MARGIN_MS");  // for measurements
    audio_stream_ = std::make_unique<AudioStream>(platform::kAudioRateHz, have.freq, have.samples,
                                                  margin ? std::atof(margin) : kAudioMarginMs);
    audio_log_ = std::make_unique<AudioLog>(std::getenv("VELMORA_AUDIO_LOG"));
    SDL_PauseAudioDevice(audio_, 0);
  }

  void FeedAudio() {
    std::vector<int16_t> samples = platform::AudioTake();
    if (!audio_stream_) return;
    const double now_s = SteadySeconds();
    audio_stream_->Push(samples, now_s);
    audio_log_->Note(*audio_stream_, now_s);
  }

  // Shared between the two threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable machine_wake_;  // the machine waits on it
  Input input_;
  bool quit_ = false;          // the window was closed
  int64_t key_presses_ = 0;    // keys pressed down (not repeats), for the closing screen
  bool stop_ = false;          // the host closes: the window's thread ends
  platform::Frame next_frame_;  // the newest frame not shown yet
  bool frame_waiting_ = false;
  std::atomic<bool> window_woken_{false};
  Uint32 wake_event_ = 0;      // set before the machine starts
  std::thread window_thread_;

  // The machine's side.
  WallClockPacer pacer_;
  platform::Frame frame_;
  platform::Frame handed_;   // the last frame handed to the window
  platform::Frame handing_;  // its copy on the way
  bool handed_valid_ = false;
  SDL_AudioDeviceID audio_ = 0;
  std::unique_ptr<AudioStream> audio_stream_;  // closed after the device
  std::unique_ptr<AudioLog> audio_log_;

  // The window's thread.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  int picture_w_ = 0, picture_h_ = 0, prescaled_w_ = 0, prescaled_h_ = 0;
  bool integer_scale_ = false;
  bool fast_forward_ = false;
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
  platform::Frame shown_;
  bool shown_valid_ = false;
  Clock::time_point last_present_{};
  Clock::duration refresh_period_{};  // zero without vertical sync
};

}  // namespace

std::unique_ptr<platform::Host> CreateSdlHost(const Options& opt, std::string& error) {
  auto host = std::make_unique<SdlHost>();
  if (!host->Open(opt, error)) return nullptr;
  return host;
}

bool SdlDisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!(x && *x) && !(wayland && *wayland) && !(driver && *driver)) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const bool ok = SDL_GetNumVideoDisplays() > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  return ok;
}

}  // namespace frontend
