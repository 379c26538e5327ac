// WAV, the host's sound files: mono 16-bit PCM written at once (the tool's
// renders) or as a run goes (--record-audio).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace frontend {

// Mono 16-bit PCM: the 44-byte header for `data_bytes` of samples, and a
// whole file at once.
constexpr size_t kWavHeaderBytes = 44;
// The RIFF sizes are 32-bit: the most bytes of samples a file can hold
// (about six hours at the chip's rate).
constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - kWavHeaderBytes - 8;
std::array<uint8_t, kWavHeaderBytes> WavMono16Header(int rate_hz, uint32_t data_bytes);
// Refuses, writing nothing, more samples than a file can hold.
bool WriteWavMono16(const std::string& path, int rate_hz, std::span<const int16_t> samples,
                    std::string* error = nullptr);
// The same samples without a header (little-endian).
bool WriteRawMono16(const std::string& path, std::span<const int16_t> samples, std::string* error = nullptr);

// A WAV file written as a run goes: created when the run starts, samples
// appended as the machine makes them, and the header's sizes brought up to
// date after every append, so the file is complete whenever and however the
// program stops. Memory use does not grow with the length.
class WavStream {
 public:
  WavStream() = default;
  WavStream(const WavStream&) = delete;
  WavStream& operator=(const WavStream&) = delete;
  ~WavStream() { Close(); }

  // Creates (or empties) the file; false with `error` set when it cannot.
  bool Open(const std::string& path, int rate_hz, std::string& error);
  // Appends mono 16-bit samples; false once a write has failed.
  bool Append(std::span<const int16_t> samples);
  // False when any write failed; the reason is in `error`.
  bool Close(std::string* error = nullptr);
  bool is_open() const { return fd_ >= 0; }
  uint64_t samples() const { return data_bytes_ / 2; }

 private:
  bool WriteHeader();
  int fd_ = -1;
  int rate_hz_ = 0;
  uint64_t data_bytes_ = 0;
  bool failed_ = false;
  std::string path_;
  std::string error_;
};

}  // namespace frontend
