// The streamed WAV recording (see wav_stream.h).
#include "frontend/common/wav_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "frontend/common/png.h"

namespace frontend {
namespace {

// Writes all of data at offset without moving the file position, resuming after short writes and
// retrying on EINTR.
bool WriteAt(int fd, const uint8_t* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
    offset += n;
  }
  return true;
}

// The RIFF sizes are 32-bit: a recording stops growing at this many bytes
// of samples (about six hours).
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kWavHeaderBytes - 8;

}  // namespace

bool WavStream::Open(const std::string& path, int rate_hz, std::string& error) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  rate_hz_ = rate_hz;
  data_bytes_ = 0;
  failed_ = false;
  error_.clear();
  if (!WriteHeader()) {
    error = error_;
    Close();
    return false;
  }
  return true;
}

bool WavStream::WriteHeader() {
  const auto header = WavMono16Header(rate_hz_, uint32_t(data_bytes_));
  if (WriteAt(fd_, header.data(), header.size(), 0)) return true;
  failed_ = true;
  error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  return false;
}

bool WavStream::Append(std::span<const int16_t> samples) {
  if (fd_ < 0 || failed_) return false;
  // Samples past the limit are cut off; once the file is full, Append writes nothing and still
  // returns true.
  const uint64_t room = (kMaxDataBytes - data_bytes_) / 2;
  if (samples.size() > room) samples = samples.first(size_t(room));
  if (samples.empty()) return true;
  std::vector<uint8_t> bytes(samples.size() * 2);
  // Each sample goes out low byte first, as WAV requires on any host.
  for (size_t i = 0; i < samples.size(); ++i) {
    bytes[2 * i] = uint8_t(uint16_t(samples[i]));
    bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
  }
  // Samples land right after the header, following those already written.
  if (!WriteAt(fd_, bytes.data(), bytes.size(), off_t(kWavHeaderBytes + data_bytes_))) {
    failed_ = true;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  data_bytes_ += bytes.size();
  // Rewriting the header after each append keeps the file playable whenever the program stops.
  return WriteHeader();
}

bool WavStream::Close(std::string* error) {
  if (fd_ >= 0) {
    // Only the first failure's reason is kept; a close error after an earlier failure is not
    // recorded.
    if (::close(fd_) != 0 && !failed_) {
      failed_ = true;
      error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    }
    fd_ = -1;
  }
  if (failed_ && error) *error = error_;
  return !failed_;
}

}  // namespace frontend
