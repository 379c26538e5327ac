// Ctrl+C and SIGTERM end the program the ordinary way: the handler only notes
// the signal, the host's next wait throws ProgramExit with 128 + the signal's
// number, and main's clean-up runs as after Esc. Installed by main; the
// terminal front end notes signals through its own handlers.
#pragma once

namespace frontend {

void InstallEndSignalHandlers();
// Async-signal-safe.
void NoteEndSignal(int sig);
// The signal that asked the program to end, 0 when none did.
int EndSignal();
// Throws platform::ProgramExit{128 + signal} once a signal asked to end.
void ThrowIfEndRequested();

}  // namespace frontend
