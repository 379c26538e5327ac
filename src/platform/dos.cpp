// DOS through the run-time library: file handles on the host's files in the
// current directory, the interrupt vector table with native handlers, and
// the ways a program ends.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace platform {
namespace {

constexpr int kMaxHandles = 20;  // FILES= of a typical CONFIG.SYS
std::array<int, kMaxHandles> host_fds = [] {
  std::array<int, kMaxHandles> a{};
  a.fill(-1);
  return a;
}();

// Native handlers live at F000:1000 + 4 * index in the emulated ROM.
constexpr uint16_t kHandlerSegment = 0xF000;
constexpr uint16_t kHandlerBase = 0x1000;
std::vector<InterruptProc> native_handlers;

// DOS names the front end points at host files elsewhere.
std::vector<std::pair<std::string, std::string>> name_map;

bool SameDosName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

std::string HostPath(std::string_view name) {
  for (const auto& [dos, host] : name_map)
    if (SameDosName(dos, name)) return host;
  return std::string(name);
}

int FreeHandle() {
  for (int h = 5; h < kMaxHandles; ++h)  // 0-4 are the standard devices
    if (host_fds[h] < 0) return h;
  return -1;
}

bool Valid(int handle) { return handle >= 0 && handle < kMaxHandles && host_fds[handle] >= 0; }

int OpenWith(std::string_view name, int flags) {
  int h = FreeHandle();
  if (h < 0 || name.empty()) return -1;
  const std::string path = (flags & O_ACCMODE) == O_RDONLY ? HostPath(name) : std::string(name);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  host_fds[h] = fd;
  return h;
}

}  // namespace

int DosOpenRead(std::string_view name) { return OpenWith(name, O_RDONLY); }
int DosCreate(std::string_view name) { return OpenWith(name, O_WRONLY | O_CREAT | O_TRUNC); }

int32_t DosRead(int handle, std::span<uint8_t> out) {
  if (!Valid(handle)) return -1;
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(host_fds[handle], out.data() + done, out.size() - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return int32_t(done);
}

int32_t DosWrite(int handle, std::span<const uint8_t> bytes) {
  if (!Valid(handle)) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(host_fds[handle], bytes.data() + done, bytes.size() - done);
    if (n <= 0) return done ? int32_t(done) : -1;
    done += size_t(n);
  }
  return int32_t(done);
}

bool DosSeek(int handle, uint32_t position) {
  return Valid(handle) && ::lseek(host_fds[handle], off_t(position), SEEK_SET) >= 0;
}

int64_t DosFileSize(int handle) {
  struct stat st {};
  if (!Valid(handle) || ::fstat(host_fds[handle], &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool DosClose(int handle) {
  if (!Valid(handle)) return false;
  bool ok = ::close(host_fds[handle]) == 0;
  host_fds[handle] = -1;
  return ok;
}

bool DosRename(std::string_view from, std::string_view to) {
  return std::rename(std::string(from).c_str(), std::string(to).c_str()) == 0;
}

bool DosDelete(std::string_view name) { return ::unlink(std::string(name).c_str()) == 0; }

bool DosFileExists(std::string_view name) {
  struct stat st {};
  return ::stat(HostPath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int DosCreateTemp(std::string& name) {
  // Names of eight hex digits, as DOS makes them, from a counter that
  // starts at the clock; a name that is taken is skipped.
  static uint32_t next = 0;
  if (next == 0) next = uint32_t(Now() / 1000) | 1;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char candidate[9];
    std::snprintf(candidate, sizeof candidate, "%08X", next);
    next = next * 1103515245u + 12345u;
    const int h = OpenWith(candidate, O_WRONLY | O_CREAT | O_EXCL);
    if (h >= 0) {
      name = candidate;
      return h;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

uint8_t DosUpperCase(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return uint8_t(ch - 'a' + 'A');
  switch (ch) {
    case 0x81: return 0x9A;  // ü
    case 0x82: return 0x90;  // é
    case 0x84: return 0x8E;  // ä
    case 0x86: return 0x8F;  // å
    case 0x87: return 0x80;  // ç
    case 0x91: return 0x92;  // æ
    case 0x94: return 0x99;  // ö
    case 0xA4: return 0xA5;  // ñ
    default: return ch;
  }
}

std::string DosHostName(std::string_view dos_name) {
  auto folded = [](std::string_view name) {
    std::string out;
    for (char c : name) out.push_back(char(DosUpperCase(uint8_t(c))));
    return out;
  };
  const std::string wanted = folded(dos_name);
  std::string utf8;
  for (char c : dos_name) AppendCp437AsUtf8(utf8, uint8_t(c));
  if (DosFileExists(utf8)) return utf8;
  // The first match in name order, so that the same file is taken each time.
  std::vector<std::string> matches;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string host = entry->d_name;
      if (folded(Utf8ToCp437(host)) == wanted && DosFileExists(host)) matches.push_back(host);
    }
    ::closedir(dir);
  }
  if (matches.empty()) return utf8;
  return *std::min_element(matches.begin(), matches.end());
}

void DosCloseAll() {
  for (int h = 0; h < kMaxHandles; ++h)
    if (host_fds[h] >= 0) DosClose(h);
}

void DosMapName(std::string_view dos_name, std::string_view host_path) {
  std::erase_if(name_map, [&](const auto& entry) { return SameDosName(entry.first, dos_name); });
  if (!host_path.empty()) name_map.emplace_back(dos_name, host_path);
}

FarAddress DosNativeHandler(InterruptProc proc) {
  for (size_t i = 0; i < native_handlers.size(); ++i)
    if (native_handlers[i] == proc) return {kHandlerSegment, uint16_t(kHandlerBase + 4 * i)};
  native_handlers.push_back(proc);
  return {kHandlerSegment, uint16_t(kHandlerBase + 4 * (native_handlers.size() - 1))};
}

FarAddress DosGetVector(uint8_t number) {
  return {MemRead16(0, uint16_t(number * 4 + 2)), MemRead16(0, uint16_t(number * 4))};
}

void DosSetVector(uint8_t number, FarAddress address) {
  MemWrite16(0, uint16_t(number * 4), address.offset);
  MemWrite16(0, uint16_t(number * 4 + 2), address.segment);
}

void DosCallVector(uint8_t number) {
  FarAddress a = DosGetVector(number);
  if (a.segment != kHandlerSegment || a.offset < kHandlerBase || (a.offset - kHandlerBase) % 4) return;
  size_t index = size_t(a.offset - kHandlerBase) / 4;
  if (index < native_handlers.size()) native_handlers[index]();
}

namespace {
std::vector<void (*)()> exit_procs;
}  // namespace

void DosAddExitProc(void (*proc)()) {
  for (auto p : exit_procs)
    if (p == proc) return;
  exit_procs.push_back(proc);
}

void DosRunExitProcs() {
  // Taken out first, so a procedure that ends the program again cannot loop.
  std::vector<void (*)()> procs;
  procs.swap(exit_procs);
  for (auto it = procs.rbegin(); it != procs.rend(); ++it) (*it)();
}

void DosExit(int code) { throw ProgramExit{code, ""}; }

void RunError(int code, std::string_view what) {
  std::string message = "Runtime error " + std::to_string(code);
  if (!what.empty()) message += ": " + std::string(what);
  throw ProgramExit{code == 0 ? 1 : code, message};
}

void DosReset() {
  DosCloseAll();
  exit_procs.clear();
}

}  // namespace platform
