// Ending on a signal (see end_signal.h).
#include "frontend/common/end_signal.h"

#include <signal.h>

#include <atomic>

#include "platform/machine.h"

namespace frontend {
namespace {

// Holds the number of the first signal that asked the program to end, with 0 while none has; it is
// atomic so the handler and the waiting code can share it.
std::atomic<int> end_signal{0};

void OnSignal(int sig) { NoteEndSignal(sig); }

}  // namespace

void InstallEndSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM}) sigaction(sig, &sa, nullptr);
}

void NoteEndSignal(int sig) {
  int none = 0;
  // This only succeeds while the value is still 0, so the first signal wins: after SIGINT (2), a
  // later SIGTERM leaves 2, and ThrowIfEndRequested exits with 130.
  end_signal.compare_exchange_strong(none, sig);
}

int EndSignal() { return end_signal.load(); }

void ThrowIfEndRequested() {
  if (const int sig = end_signal.load()) throw platform::ProgramExit{128 + sig, {}};
}

}  // namespace frontend
