// PNG and WAV files for screenshots, the picture tool and audio recording.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace frontend {

bool WritePngRgb(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
                 std::string* error = nullptr);
// Reads any PNG as 8-bit RGB.
bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
                std::string* error = nullptr);
// Mono 16-bit PCM: the 44-byte header for `data_bytes` of samples, and a
// whole file at once.
constexpr size_t kWavHeaderBytes = 44;
std::array<uint8_t, kWavHeaderBytes> WavMono16Header(int rate_hz, uint32_t data_bytes);
bool WriteWavMono16(const std::string& path, int rate_hz, std::span<const int16_t> samples,
                    std::string* error = nullptr);

}  // namespace frontend
