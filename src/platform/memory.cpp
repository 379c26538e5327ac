// The 1 MB real-mode address space. The A000 window goes through the VGA
// (planes, map mask, chain-4); everything else, B800 text memory included, is
// plain bytes. Addresses wrap at 1 MB, so no access can leave the array.
#include "platform/memory.h"

#include <algorithm>
#include <vector>

#include "platform/vga.h"

namespace platform {
namespace {

constexpr uint32_t kMemoryBytes = 0x100000;
constexpr uint32_t kVgaWindowStart = 0xA0000;
constexpr uint32_t kVgaWindowEnd = 0xB0000;
constexpr uint32_t kTextStart = 0xB8000;

std::vector<uint8_t> memory(kMemoryBytes);

bool InVgaWindow(uint32_t linear) { return linear >= kVgaWindowStart && linear < kVgaWindowEnd; }

}  // namespace

uint8_t MemRead8(uint16_t segment, uint16_t offset) {
  uint32_t a = Linear(segment, offset);
  if (InVgaWindow(a)) return VgaMemRead(uint16_t(a - kVgaWindowStart));
  return memory[a];
}

void MemWrite8(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t a = Linear(segment, offset);
  if (InVgaWindow(a)) {
    VgaMemWrite(uint16_t(a - kVgaWindowStart), value);
    return;
  }
  memory[a] = value;
}

uint16_t MemRead16(uint16_t segment, uint16_t offset) {
  return uint16_t(MemRead8(segment, offset) | MemRead8(segment, uint16_t(offset + 1)) << 8);
}

void MemWrite16(uint16_t segment, uint16_t offset, uint16_t value) {
  MemWrite8(segment, offset, uint8_t(value));
  MemWrite8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

void MemWriteBlock(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) MemWrite8(segment, uint16_t(offset + i), bytes[i]);
}

std::span<uint8_t, kTextWindowBytes> TextMemory() {
  return std::span<uint8_t, kTextWindowBytes>(memory.data() + kTextStart, kTextWindowBytes);
}

std::span<uint8_t> ConventionalMemory() { return memory; }

void MemoryReset() { std::fill(memory.begin(), memory.end(), 0); }

}  // namespace platform
