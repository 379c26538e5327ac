/*
 * Writes mono 16-bit PCM sound as WAV, either whole from a span or streamed by WavStream. A stream
 * opens the file with a header that counts no data. Each Append then writes its samples with
 * positional writes just past the header and rewrites the header with the new sizes. A write
 * failure sets failed_ and error_, which stay until the next Open, so later Appends refuse and
 * Close reports the first reason. The whole-file writers share one block-buffered stdio loop, with
 * or without the header.
 */
#include "frontend/common/wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>


namespace frontend {
namespace {

// WAV's samples are little-endian whatever the host's order.
void PutLittleEndian(std::span<const int16_t> samples, uint8_t* out) {
  // Casting through uint16_t keeps the two's-complement bits: -2 becomes 0xFFFE and is stored as
  // FE then FF.
  for (size_t i = 0; i < samples.size(); ++i) {
    out[2 * i] = uint8_t(uint16_t(samples[i]));
    out[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
  }
}

// pwrite may write less than asked, so the loop resumes where it stopped and retries on EINTR. A
// zero-byte write counts as failure, so the loop cannot spin.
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

}  // namespace

bool WavStream::Open(const std::string& path, int rate_hz, std::string& error) {
  // Releases any file this stream already had before the new one is created.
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
  // On a failed header the stream closes again but keeps error_, so the caller's error and a later
  // Close agree.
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
  // kWavMaxDataBytes is odd, so room rounds down. With data_bytes_ one below the limit, room is 0
  // and the samples are dropped while Append still returns true.
  const uint64_t room = (kWavMaxDataBytes - data_bytes_) / 2;
  if (samples.size() > room) samples = samples.first(size_t(room));
  if (samples.empty()) return true;
  std::vector<uint8_t> bytes(samples.size() * 2);
  PutLittleEndian(samples, bytes.data());
  if (!WriteAt(fd_, bytes.data(), bytes.size(), off_t(kWavHeaderBytes + data_bytes_))) {
    failed_ = true;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  data_bytes_ += bytes.size();
  return WriteHeader();
}

bool WavStream::Close(std::string* error) {
  if (fd_ >= 0) {
    // A failing close is recorded only when nothing failed before, so the first error is the one
    // kept.
    if (::close(fd_) != 0 && !failed_) {
      failed_ = true;
      error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    }
    fd_ = -1;
  }
  if (failed_ && error) *error = error_;
  return !failed_;
}

std::array<uint8_t, kWavHeaderBytes> WavMono16Header(int rate_hz, uint32_t data_bytes) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  size_t at = 0;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) h[at++] = uint8_t(t[i]);
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at++] = uint8_t(v >> (8 * i));
  };
  auto u16 = [&](uint16_t v) {
    h[at++] = uint8_t(v);
    h[at++] = uint8_t(v >> 8);
  };
  tag("RIFF");
  u32(36 + data_bytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(uint32_t(rate_hz));
  u32(uint32_t(rate_hz) * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(data_bytes);
  return h;
}

namespace {

// Writes `header`, then the samples little-endian, a block at a time.
bool WriteSamples(const std::string& path, std::span<const uint8_t> header, std::span<const int16_t> samples,
                  std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::array<uint8_t, 8192> block{};
  for (size_t at = 0; ok && at < samples.size();) {
    // A block holds 4096 samples, so 10000 samples go out as 4096, 4096 and 1808.
    const size_t n = std::min(block.size() / 2, samples.size() - at);
    PutLittleEndian(samples.subspan(at, n), block.data());
    ok = std::fwrite(block.data(), 1, 2 * n, f) == 2 * n;
    at += n;
  }
  // A failed fopen leaves f null and ok false, so neither the loop nor fclose runs. A failing
  // fclose still fails the write, since it flushes buffered data.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok && error) *error = "cannot write " + path + ": " + std::strerror(errno);
  return ok;
}

}  // namespace

bool WriteWavMono16(const std::string& path, int rate_hz, std::span<const int16_t> samples,
                    std::string* error) {
  // Checked before the file is opened, so too many samples leave any existing file untouched; past
  // this check the byte count fits the header's uint32_t.
  if (samples.size() * 2 > kWavMaxDataBytes) {
    if (error) *error = "cannot write " + path + ": more sound than a WAV file holds";
    return false;
  }
  const auto header = WavMono16Header(rate_hz, uint32_t(samples.size() * 2));
  return WriteSamples(path, header, samples, error);
}

bool WriteRawMono16(const std::string& path, std::span<const int16_t> samples, std::string* error) {
  return WriteSamples(path, {}, samples, error);
}

}  // namespace frontend
