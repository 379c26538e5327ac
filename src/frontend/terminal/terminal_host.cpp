// The terminal front end: text mode as characters with 24-bit colours,
// graphics modes as half-block characters, keys from the terminal's escape
// sequences. The terminal is put back as it was on every way out: the
// destructor, exit, and the signals that end the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "frontend/common/end_signal.h"
#include "frontend/common/front_ends.h"
#include "frontend/common/host_keys.h"
#include "frontend/common/wall_clock.h"
#include "frontend/terminal/terminal_keys.h"
#include "frontend/terminal/terminal_screen.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace frontend {
namespace {

using platform::TimeNs;
using Clock = WallClockPacer::Clock;

// A lone ESC byte is the Esc key when nothing follows it within this time.
constexpr auto kEscTimeout = std::chrono::milliseconds(30);

// --- terminal state shared with the signal handlers ---------------------------
termios saved_termios{};
std::atomic<bool> terminal_modified{false};
std::atomic<int> exit_requests{0};
int signal_pipe[2] = {-1, -1};

constexpr char kRestoreSequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Async-signal-safe: only write() and tcsetattr().
void RestoreTerminal() {
  if (!terminal_modified.exchange(false)) return;
  ssize_t ignored = write(STDOUT_FILENO, kRestoreSequence, sizeof kRestoreSequence - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

void OnEndSignal(int sig) {
  // The first Ctrl+C or TERM asks the program to end cleanly (the host's next
  // wait throws ProgramExit); a second one, or a hang-up, ends it at once.
  if (sig != SIGHUP && exit_requests.fetch_add(1) == 0) {
    NoteEndSignal(sig);
    if (signal_pipe[1] >= 0) {
      char b = 1;
      ssize_t ignored = write(signal_pipe[1], &b, 1);
      (void)ignored;
    }
    return;
  }
  RestoreTerminal();
  _exit(128 + sig);
}

void OnCrashSignal(int sig) {
  RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

std::atomic<bool> resized{false};
void OnResize(int) {
  resized = true;
  if (signal_pipe[1] >= 0) {
    char b = 2;
    ssize_t ignored = write(signal_pipe[1], &b, 1);
    (void)ignored;
  }
}

void WriteAll(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (errno == EAGAIN) {
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    } else {
      return;  // the terminal is gone
    }
  }
}

class TerminalHost : public platform::Host {
 public:
  ~TerminalHost() override {
    const bool was_ours = terminal_modified;
    RestoreTerminal();
    // The last text screen stays behind on the terminal, as on DOS, with the
    // shell's prompt where the program left the cursor.
    if (was_ours) WriteAll(TerminalScreen::PartingText(colours_));
    // What the front-end keys had to say waited until the screen was back.
    if (!messages_.empty()) {
      ssize_t ignored = write(STDERR_FILENO, messages_.data(), messages_.size());
      (void)ignored;
    }
    InstallEndSignalHandlers();  // the rest of the clean-up still ends on a signal in order
    signal(SIGHUP, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
    for (int& fd : signal_pipe) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

  bool Open(const Options& opt, std::string& error) {
    colours_ = opt.colors.empty()
                   ? TerminalColoursFromEnvironment(std::getenv("COLORTERM"), std::getenv("TERM"))
                   : TerminalColoursFromName(opt.colors).value_or(TerminalColours::k16);
    screen_.SetColours(colours_);
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      error = "the terminal display needs a terminal on standard input and output";
      return false;
    }
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
      error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
      return false;
    }
    if (pipe(signal_pipe) != 0) {
      error = std::string("cannot create a pipe: ") + std::strerror(errno);
      return false;
    }
    for (int fd : signal_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    exit_requests = 0;

    static bool atexit_done = false;
    if (!atexit_done) {
      std::atexit(RestoreTerminal);
      atexit_done = true;
    }
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = OnCrashSignal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = OnResize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);

    termios raw = saved_termios;
    // Keys one by one, no echo, no CR/NL translation; signals stay on so
    // Ctrl+C ends the program, but suspending (which would leave the
    // terminal raw behind a stopped program) is switched off.
    raw.c_iflag &= tcflag_t(~(ICRNL | IXON | INLCR | ISTRIP));
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO | IEXTEN));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
#ifdef VSUSP
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#endif
    terminal_modified = true;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
      terminal_modified = false;
      error = std::string("cannot set the terminal to raw mode: ") + std::strerror(errno);
      return false;
    }
    // Alternate screen, cursor hidden, cleared.
    WriteAll("\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
    UpdateSize();
    return true;
  }

  TimeNs WaitUntil(TimeNs now_ns, TimeNs deadline_ns, bool wake_on_key) override {
    Clock::time_point target = pacer_.BeginWait(now_ns, deadline_ns);
    Clock::time_point wall = Clock::now();
    for (;;) {
      ThrowIfEndRequested();
      const bool key = ReadKeys();
      target = pacer_.WallAt(deadline_ns);  // F11 may have changed the pace
      wall = Clock::now();
      if (key && wake_on_key) return std::clamp(MachineAt(wall), now_ns, deadline_ns);
      if (wall >= target) return deadline_ns;
      // A lone ESC waits a moment for the rest of its sequence.
      Clock::time_point until = target;
      if (keys_.Pending()) until = std::min(until, esc_since_ + kEscTimeout);
      const auto left = std::max(until - wall, Clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timespec ts{time_t(ns / platform::kNsPerSecond), long(ns % platform::kNsPerSecond)};
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
      ppoll(fds, 2, &ts, nullptr);
      if (fds[1].revents & POLLIN) {
        char buf[16];
        while (read(signal_pipe[0], buf, sizeof buf) > 0) {
        }
      }
      if (keys_.Pending() && Clock::now() >= esc_since_ + kEscTimeout) {
        if (Deliver(keys_.Flush()) && wake_on_key) {
          return std::clamp(MachineAt(Clock::now()), now_ns, deadline_ns);
        }
      }
    }
  }

  void OnFrame() override {
    platform::AudioTake();  // no sound in the terminal; keep nothing piling up
    const Clock::time_point wall = Clock::now();
    const int64_t wall_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count();
    if (!redraws_.Due(wall_ns)) return;
    if (resized.exchange(false)) {
      UpdateSize();
      screen_.Invalidate();
    }
    if (!screen_.Update(platform::Now())) return;
    const std::string out = screen_.TakeOutput();
    WriteAll(out);
    redraws_.Sent(wall_ns, out.size());
  }

 private:
  TimeNs MachineAt(Clock::time_point wall) const { return pacer_.MachineAt(wall); }

  void UpdateSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
      screen_.SetTerminalSize(ws.ws_col, ws.ws_row);
  }

  // Reads what the terminal sent and pushes the keys; true when a key went in.
  bool ReadKeys() {
    bool any = false;
    char buf[256];
    for (;;) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) break;
      const bool was_pending = keys_.Pending();
      any |= Deliver(keys_.Feed(std::string_view(buf, size_t(n))));
      if (keys_.Pending() && !was_pending) esc_since_ = Clock::now();
    }
    return any;
  }

  bool Deliver(const std::vector<platform::KeyCode>& keys) {
    bool any = false;
    for (const auto& k : keys) {
      if (k.Word() == kKeyF11.Word()) {
        pacer_.SetSpeed(pacer_.speed() == 1 ? kFastForwardSpeed : 1);
      } else if (k.Word() == kKeyF12.Word()) {
        messages_ += SaveNextScreenshot() + "\n";
      } else {
        platform::KeyboardPush(k);  // a full buffer drops keys, as the BIOS does
        any = true;
      }
    }
    return any;
  }

  TerminalKeyDecoder keys_;
  TerminalScreen screen_;
  Clock::time_point esc_since_{};
  RedrawPacer redraws_;
  WallClockPacer pacer_;
  std::string messages_;
  TerminalColours colours_ = TerminalColours::k24Bit;
};

}  // namespace

std::unique_ptr<platform::Host> CreateTerminalHost(const Options& opt, std::string& error) {
  auto host = std::make_unique<TerminalHost>();
  if (!host->Open(opt, error)) return nullptr;
  return host;
}

bool TerminalAvailable() { return isatty(STDOUT_FILENO) != 0; }

}  // namespace frontend
