// The real-mode address space: 1 MB of conventional memory, ROM and the video
// windows. B800 (colour text, 32 KB) is plain memory that the VGA's text
// renderer reads; the A000 window is routed through the VGA's planes and its
// sequencer/graphics-controller state. Every access is bounds-checked by
// construction: addresses wrap at 1 MB like the 8086, windows at their size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

constexpr uint16_t kTextSegment = 0xB800;
constexpr uint16_t kVideoSegment = 0xA000;
constexpr size_t kTextWindowBytes = 0x8000;

inline uint32_t Linear(uint16_t segment, uint16_t offset) {
  return ((uint32_t{segment} << 4) + offset) & 0xFFFFF;
}

uint8_t MemRead8(uint16_t segment, uint16_t offset);
void MemWrite8(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t MemRead16(uint16_t segment, uint16_t offset);
void MemWrite16(uint16_t segment, uint16_t offset, uint16_t value);
// Block copy and fill into/out of the address space (REP MOVSB / STOSB).
void MemWriteBlock(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes);

// Colour text memory at B800:0000, the whole 32 KB window. Direct stores into
// this span are the text screens' normal way of drawing.
std::span<uint8_t, kTextWindowBytes> TextMemory();

// Raw view of conventional memory for the platform itself (ROM fonts, BIOS
// data area). Not for the magazine's modules.
std::span<uint8_t> ConventionalMemory();
void MemoryReset();

}  // namespace platform
