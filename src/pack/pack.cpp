// The content pack reader. The viewer, the music control and the picture show
// each install their sink, open the pack, find and extract one member, and
// close it again. Files are reached through the emulated DOS only.
#include "pack/pack.h"

#include <algorithm>
#include <cstring>
#include <forward_list>
#include <memory>

#include "pack/lzss.h"
#include "platform/dos.h"
#include "pack/pack_inspect.h"

BlockSink PackBlockSink = nullptr;

namespace {

// Run-time library error codes for the file system's failures.
constexpr int kDiskReadError = 100;
constexpr int kFileNotOpen = 103;

bool is_open = false;
int pack_file = -1;
int64_t file_size = 0;
std::forward_list<PackEntry> PackDirectory;
std::unique_ptr<uint8_t[]> PackWorkArea;  // the decoder's window
static_assert(kLzssWindowSize <= kPackWorkAreaSize);

alignas(16) uint8_t input_buffer[kPackBlockSize];
alignas(16) uint8_t output_buffer[kPackBlockSize];
uint16_t in_pos = 0;
uint16_t in_count = 0;
uint16_t out_count = 0;
int32_t remaining = 0;

int32_t ReadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void CallSink(const uint8_t* data, uint16_t count) {
  // The slot is empty until some caller installs a sink; decoding then
  // simply has nobody to hand its bytes to.
  if (PackBlockSink) PackBlockSink(data, count);
}

// Reads the next stored block (at most 4096 bytes) into the input buffer and
// unscrambles it. A pack cut short delivers what is there and ends the
// member: returns the bytes read, 0 when nothing is left.
uint16_t ReadStoredBlock() {
  if (remaining <= 0) return 0;
  uint16_t n = uint16_t(std::min<int32_t>(remaining, kPackBlockSize));
  int32_t got = platform::DosRead(pack_file, std::span<uint8_t>(input_buffer, n));
  if (got < 0) platform::RunError(kDiskReadError, "Disk read error");
  if (got < n) {
    remaining = 0;  // what is missing is the end of the member
  } else {
    remaining -= n;
  }
  UnscrambleBlock(input_buffer, size_t(got));
  return uint16_t(got);
}

void Extract(const PackEntry& entry) {
  // Only the part of the member that lies within the file can be read; a
  // negative size or an offset outside the file leaves nothing.
  int32_t offset = entry.DataOffset();
  int32_t stored = entry.StoredSize();
  remaining = 0;
  if (offset >= 0 && stored > 0 && offset < file_size) {
    remaining = int32_t(std::min<int64_t>(stored, file_size - offset));
    if (!platform::DosSeek(pack_file, uint32_t(offset))) platform::RunError(kDiskReadError, "Disk read error");
  }
  in_pos = kPackBlockSize;
  in_count = kPackBlockSize;
  out_count = 0;
  // The work area holds the decoder's window; its first 4096 bytes stand
  // for the ring, which starts zeroed for every member.
  uint8_t* window = PackWorkArea.get();
  std::memset(window, 0, kLzssRingSize);

  switch (entry.Method()) {
    case kPackMethodStored:
      while (remaining > 0) {
        uint16_t n = ReadStoredBlock();
        if (n == 0) break;
        CallSink(input_buffer, n);
      }
      break;
    case kPackMethodLzss: {
      // The decoder hands over each complete block; the sink gets it from
      // the output buffer.
      uint32_t rest = LzssDecodeBlocks(
          window, input_buffer, in_pos, in_count, [] { return uint32_t(ReadStoredBlock()); },
          [](const uint8_t* block) {
            std::memcpy(output_buffer, block, kPackBlockSize);
            CallSink(output_buffer, kPackBlockSize);
          });
      out_count = uint16_t(rest);
      std::memcpy(output_buffer, window + kPackBlockSize, out_count);
      CallSink(output_buffer, out_count);
      break;
    }
    default:
      break;  // an unknown method delivers nothing
  }
}

const PackEntry* FindByKey(std::string_view member_name) {
  std::array<uint8_t, kPackNameSize> key;
  key.fill(' ');
  size_t n = std::min(member_name.size(), kPackNameSize);
  std::copy_n(member_name.begin(), n, key.begin());
  for (const PackEntry& e : PackDirectory)
    if (std::memcmp(e.bytes.data(), key.data(), kPackNameSize) == 0) return &e;
  return nullptr;
}

// Name or extension test of PackFind: with a '*' in the pattern's part, the
// entry's part must begin with what comes before it; otherwise equal.
bool PartMatches(std::string_view pattern_part, std::string_view entry_part) {
  size_t star = pattern_part.find('*');
  if (star == std::string_view::npos) return pattern_part == entry_part;
  return entry_part.substr(0, star) == pattern_part.substr(0, star);
}

// A counted string argument holds at most 255 characters.
std::string_view Counted(std::string_view text) { return text.substr(0, std::min<size_t>(text.size(), 255)); }

}  // namespace

std::string PackEntry::FullName() const {
  const char* p = reinterpret_cast<const char*>(bytes.data());
  std::string_view field(p, kPackNameSize);
  return std::string(field.substr(0, field.find(' ')));
}
int32_t PackEntry::DataOffset() const { return ReadI32(bytes.data() + kPackEntryDataOffsetAt); }
int32_t PackEntry::StoredSize() const { return ReadI32(bytes.data() + kPackEntryStoredSizeAt); }
uint16_t PackEntry::Method() const { return ReadU16(bytes.data() + kPackEntryMethodAt); }

void UnscrambleBlock(uint8_t* block, size_t n) {
  // The key byte repeats every 16 bytes; a table of one period lets the
  // loop run without the rotate.
  uint8_t key[16];
  uint16_t k = ScrambleSeed;
  for (uint8_t& b : key) {
    b = uint8_t(k);
    k = uint16_t(k >> 1 | k << 15);
  }
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (size_t j = 0; j < 16; ++j) block[i + j] ^= key[j];
  for (size_t j = 0; i < n; ++i, ++j) block[i] ^= key[j];
}

PathParts SplitPath(std::string_view text) {
  PathParts parts;
  size_t dir_end = text.find_last_of("\\:");
  size_t rest_at = dir_end == std::string_view::npos ? 0 : dir_end + 1;
  parts.directory = std::string(text.substr(0, std::min<size_t>(rest_at, 67)));
  std::string_view rest = text.substr(rest_at);
  size_t dot = rest.find('.');
  std::string_view name = rest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  parts.name = std::string(name.substr(0, std::min<size_t>(name.size(), 8)));
  parts.extension = std::string(ext.substr(0, std::min<size_t>(ext.size(), 4)));
  return parts;
}

void PackInit() {
  if (is_open) platform::DosClose(pack_file);
  is_open = false;
  pack_file = -1;
  file_size = 0;
  PackDirectory.clear();
  PackWorkArea.reset();
}

bool PackOpen(std::string_view file_name) {
  if (is_open) return false;
  int file = platform::DosOpenRead(Counted(file_name));
  if (file < 0) return false;

  // A file shorter than the header reads as zeros where it ends.
  uint8_t header[kPackHeaderSize] = {};
  if (platform::DosRead(file, header) < 0) platform::RunError(kDiskReadError, "Disk read error");
  if (std::memcmp(header, "VLM.", 4) != 0) {
    platform::DosClose(file);
    return false;
  }
  pack_file = file;
  file_size = std::max<int64_t>(platform::DosFileSize(file), 0);
  PackWorkArea = std::make_unique<uint8_t[]>(kPackWorkAreaSize);
  PackDirectory.clear();

  int32_t dir_offset = ReadI32(header + 4);
  int16_t entry_count = int16_t(ReadU16(header + 8));
  // Only records that lie whole within the file are loaded; a directory that
  // runs past the end stops there.
  int64_t whole_records = 0;
  if (dir_offset >= 0 && dir_offset < file_size)
    whole_records = (file_size - dir_offset) / int64_t(kPackEntrySize);
  int64_t records = std::min<int64_t>(std::max<int16_t>(entry_count, 0), whole_records);
  if (records > 0 && !platform::DosSeek(file, uint32_t(dir_offset)))
    platform::RunError(kDiskReadError, "Disk read error");
  auto tail = PackDirectory.before_begin();
  for (int64_t i = 0; i < records; ++i) {
    PackEntry record;
    int32_t got = platform::DosRead(file, record.bytes);
    if (got < 0) platform::RunError(kDiskReadError, "Disk read error");
    if (size_t(got) < kPackEntrySize) break;
    tail = PackDirectory.insert_after(tail, record);
  }
  is_open = true;
  return true;
}

bool PackFind(std::string_view pattern, std::string& found_name) {
  PathParts wanted = SplitPath(Counted(pattern));
  for (const PackEntry& e : PackDirectory) {
    std::string full = e.FullName();
    PathParts have = SplitPath(full);
    if (have.extension.empty()) have.extension.push_back('.');
    if (PartMatches(wanted.name, have.name) && PartMatches(wanted.extension, have.extension)) {
      found_name = std::move(full);
      return true;
    }
  }
  return false;
}

bool PackExtract(std::string_view member_name) {
  if (!is_open) return false;
  const PackEntry* entry = FindByKey(Counted(member_name));
  if (!entry) return false;
  Extract(*entry);
  return true;
}

bool PackExtractEntry(size_t index) {
  if (!is_open) return false;
  for (const PackEntry& e : PackDirectory) {
    if (index-- == 0) {
      Extract(e);
      return true;
    }
  }
  return false;
}

std::vector<PackEntry> PackDirectoryEntries() { return {PackDirectory.begin(), PackDirectory.end()}; }

bool PackClose() {
  if (!is_open) return false;
  if (!platform::DosClose(pack_file)) platform::RunError(kFileNotOpen, "File not open");
  pack_file = -1;
  PackDirectory.clear();
  PackWorkArea.reset();
  is_open = false;
  return true;
}
