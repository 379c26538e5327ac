// DOS services through the run-time library: files relative to the current
// directory, interrupt vectors whose handlers are native functions, program
// exit and the run-time error exit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/font.h"

namespace platform {

// --- files: handles are small integers, -1 reports failure -----------------
int DosOpenRead(std::string_view name);   // existing file, read only
int DosCreate(std::string_view name);     // create or truncate, write only
int32_t DosRead(int handle, std::span<uint8_t> out);          // bytes read, -1 on error
int32_t DosWrite(int handle, std::span<const uint8_t> bytes);  // bytes written, -1 on error
bool DosSeek(int handle, uint32_t position);
int64_t DosFileSize(int handle);
bool DosClose(int handle);
bool DosRename(std::string_view from, std::string_view to);  // replaces `to`
bool DosDelete(std::string_view name);
bool DosFileExists(std::string_view name);
// INT 21h function 5Ah: creates a new, empty file under a name that no file
// in the current directory has, never opening an existing one, and sets
// `name` to it. -1 when no file can be created.
int DosCreateTemp(std::string& name);
// A letter as DOS keeps it in a file name: upper case, for the letters of
// code page 437 that have an upper-case form (a-z, and e.g. é to É, ñ to Ñ).
uint8_t DosUpperCase(uint8_t ch);
// The host file that a DOS file name (code page 437 bytes) stands for in the
// current directory: an existing file whose name is the same as DOS compares
// names, letter case aside; otherwise the name in UTF-8.
std::string DosHostName(std::string_view dos_name);
void DosCloseAll();
// Lets the DOS name `dos_name` (any case) stand for the host file `host_path`:
// the front end points the program's fixed pack name at the pack it found.
// An empty `host_path` removes the mapping.
void DosMapName(std::string_view dos_name, std::string_view host_path);

// --- interrupt vectors ----------------------------------------------------
using InterruptProc = void (*)();
// The far address under which a native handler is entered in the vector
// table (a stub in the emulated ROM). The same procedure gets the same address.
FarAddress DosNativeHandler(InterruptProc proc);
FarAddress DosGetVector(uint8_t number);            // INT 21h, AH=35h
void DosSetVector(uint8_t number, FarAddress address);  // INT 21h, AH=25h
// Enters whatever the vector table holds for `number` (the machine's IRQ path).
void DosCallVector(uint8_t number);

// --- program end ------------------------------------------------------------
// Exit procedures, run once in reverse order of installation on every way the
// program ends (normal exit, run-time error, the front end closing): a module
// that took over a vector or a device hands it back there.
void DosAddExitProc(void (*proc)());
void DosRunExitProcs();
[[noreturn]] void DosExit(int code);
// The run-time library's error exit: "Runtime error N" on stderr, nonzero code.
[[noreturn]] void RunError(int code, std::string_view what);

}  // namespace platform
