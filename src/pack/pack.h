// The content pack reader: opens a pack file, loads its directory, finds
// a member by name (with the small wildcard rule), unscrambles and decodes it,
// and hands the bytes block by block to the caller's installed sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The single callback slot; callers assign it directly before PackOpen.
using BlockSink = void (*)(const uint8_t* data, uint16_t count);
extern BlockSink PackBlockSink;

void PackInit();  // start-up: closed, empty directory
bool PackOpen(std::string_view file_name);
bool PackFind(std::string_view pattern, std::string& found_name);
bool PackExtract(std::string_view member_name);
bool PackClose();

// --- file layout --------------------------------------------------------
// Header: "VLM." signature, directory offset (i32), entry count (i16), two
// bytes the reader skips. Entries: 85 bytes each, consecutive. Integers are
// little-endian; nothing but a member's stored bytes is scrambled.
constexpr size_t kPackHeaderSize = 12;
constexpr size_t kPackEntrySize = 85;
constexpr size_t kPackNameSize = 64;
constexpr size_t kPackEntryDataOffsetAt = 71;  // i32
constexpr size_t kPackEntryStoredSizeAt = 79;  // i32
constexpr size_t kPackEntryMethodAt = 83;      // u16: 0 stored, 1 LZSS
constexpr uint16_t kPackMethodStored = 0;
constexpr uint16_t kPackMethodLzss = 1;
// The work area a pack holds while open (the size of a complete coder's
// state); the decoder keeps its window of recent output there.
constexpr size_t kPackWorkAreaSize = 29207;

// Starting value of the scrambler's key register, shared with the builder.
constexpr uint16_t ScrambleSeed = 0x6D2B;

// XORs each byte with the low byte of a key register that starts at
// ScrambleSeed and rotates right by one bit per byte. Its own inverse.
void UnscrambleBlock(uint8_t* block, size_t n);

// A path split the way the run-time library splits DOS file names: the
// directory part (up to and including the last '\' or ':', at most 67
// characters), the name part (up to the first '.', at most 8) and the
// extension (from that '.' on, at most 4).
struct PathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
PathParts SplitPath(std::string_view text);
