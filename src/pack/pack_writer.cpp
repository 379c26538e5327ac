// The pack builder and its LZSS coder. The coder finds, for every input
// position, the longest match the ring offers, and then chooses the items by
// dynamic programming over (position, items used in the current flag byte),
// so the flag bytes are paid for exactly.
#include "pack/pack_writer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <cstring>

#include "pack/lzss.h"
#include "pack/pack.h"

namespace {

// Longest match at every position of `data`, with the distance back to its
// source (1 to 4096). The decoder's ring is modelled as 4096 zero bytes in
// front of the data: a ring position not yet written reads as zero, and a
// source one behind the write position repeats its own output, exactly as
// matching in this extended buffer does.
struct Matches {
  std::vector<uint8_t> length;     // 0 when shorter than 3
  std::vector<uint16_t> distance;  // 1..4096
};

Matches FindLongestMatches(std::span<const uint8_t> data) {
  const size_t n = data.size();
  std::vector<uint8_t> ext(kLzssRingSize, 0);
  ext.insert(ext.end(), data.begin(), data.end());
  Matches m;
  m.length.assign(n, 0);
  m.distance.assign(n, 0);

  constexpr int kHashBits = 15;
  std::vector<int32_t> head(size_t(1) << kHashBits, -1);
  std::vector<int32_t> prev(ext.size(), -1);
  auto hash = [&](size_t x) {
    uint32_t v = uint32_t(ext[x]) << 16 | uint32_t(ext[x + 1]) << 8 | ext[x + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t x) {
    uint32_t h = hash(x);
    prev[x] = head[h];
    head[h] = int32_t(x);
  };
  // Any source that starts further back in the zeroed ring sees the same 18
  // zero bytes as one starting at 4078, so only the last 18 zero positions
  // need to be candidates.
  for (size_t x = kLzssRingStart; x < kLzssRingSize && x + 2 < ext.size(); ++x) insert(x);

  for (size_t i = 0; i < n; ++i) {
    size_t x = kLzssRingSize + i;
    size_t limit = std::min<size_t>(kLzssMaxMatch, n - i);
    if (limit < kLzssMinMatch) break;
    size_t best = 0;
    size_t best_distance = 0;
    for (int32_t c = head[hash(x)]; c >= 0 && x - size_t(c) <= kLzssRingSize; c = prev[c]) {
      const uint8_t* a = &ext[size_t(c)];
      const uint8_t* b = &ext[x];
      if (a[best] != b[best]) continue;  // cannot beat the best so far
      size_t len = 0;
      while (len < limit && a[len] == b[len]) ++len;
      if (len > best) {
        best = len;
        best_distance = x - size_t(c);
        if (best == limit) break;
      }
    }
    if (best >= kLzssMinMatch) {
      m.length[i] = uint8_t(best);
      m.distance[i] = uint16_t(best_distance);
    }
    insert(x);
  }
  return m;
}

// Writes items into a code stream, opening a flag byte every eight items.
class CodeWriter {
 public:
  explicit CodeWriter(size_t reserve) { out_.reserve(reserve); }
  void Literal(uint8_t c) {
    Open();
    out_[flag_at_] |= uint8_t(1u << items_);
    out_.push_back(c);
    Close();
  }
  // A match at output position `i` reaching back `distance` bytes.
  void Match(size_t i, size_t distance, size_t length) {
    Open();
    uint32_t r = uint32_t(kLzssRingStart + i) & kLzssRingMask;
    uint32_t p = uint32_t(r - distance) & kLzssRingMask;
    out_.push_back(uint8_t(p));
    out_.push_back(uint8_t((p >> 4 & 0xF0) | (length - kLzssMinMatch)));
    Close();
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  void Open() {
    if (items_ == 0) {
      flag_at_ = out_.size();
      out_.push_back(0);
    }
  }
  void Close() { items_ = (items_ + 1) & 7; }
  std::vector<uint8_t> out_;
  size_t flag_at_ = 0;
  unsigned items_ = 0;
};

}  // namespace

std::vector<uint8_t> LzssEncode(std::span<const uint8_t> data) {
  const size_t n = data.size();
  Matches m = FindLongestMatches(data);
  // cost[i][k]: fewest bytes that code data[i..n) when k items of the current
  // flag byte are used already (k = 0: the next item opens a new flag byte).
  // A match of the longest length L implies matches of every length 3..L.
  std::vector<std::array<uint32_t, 8>> cost(n + 1);
  std::vector<std::array<uint8_t, 8>> choice(n);
  cost[n].fill(0);
  for (size_t i = n; i-- > 0;) {
    size_t longest = m.length[i];
    for (unsigned k = 0; k < 8; ++k) {
      unsigned next = (k + 1) & 7;
      uint32_t open = k == 0 ? 1 : 0;
      uint32_t best = open + 1 + cost[i + 1][next];
      uint8_t pick = 1;
      for (size_t len = kLzssMinMatch; len <= longest; ++len) {
        uint32_t c = open + 2 + cost[i + len][next];
        if (c < best) {
          best = c;
          pick = uint8_t(len);
        }
      }
      cost[i][k] = best;
      choice[i][k] = pick;
    }
  }
  CodeWriter w(n / 2 + 16);
  unsigned k = 0;
  for (size_t i = 0; i < n;) {
    size_t len = choice[i][k];
    if (len == 1) {
      w.Literal(data[i]);
    } else {
      w.Match(i, m.distance[i], len);
    }
    i += len;
    k = (k + 1) & 7;
  }
  return w.Take();
}

std::vector<uint8_t> LzssEncodeGreedy(std::span<const uint8_t> data) {
  Matches m = FindLongestMatches(data);
  CodeWriter w(data.size() / 2 + 16);
  for (size_t i = 0; i < data.size();) {
    if (m.length[i] >= kLzssMinMatch) {
      w.Match(i, m.distance[i], m.length[i]);
      i += m.length[i];
    } else {
      w.Literal(data[i]);
      ++i;
    }
  }
  return w.Take();
}

uint32_t Crc32(std::span<const uint8_t> data) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int b = 0; b < 8; ++b) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string PackNameProblem(std::string_view name) {
  if (name.empty()) return "empty member name";
  if (name.size() > kPackNameSize)
    return "member name is " + std::to_string(name.size()) + " bytes long, at most 64 fit";
  if (name.find(' ') != std::string_view::npos) return "member name contains a blank";
  return {};
}

namespace {

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool PackBuildImage(const std::vector<PackMemberSource>& members, bool store_only,
                    std::vector<uint8_t>& image, std::string& error) {
  std::set<std::string> seen;
  for (const PackMemberSource& member : members) {
    if (std::string problem = PackNameProblem(member.name); !problem.empty()) {
      error = member.name + ": " + problem;
      return false;
    }
    if (!seen.insert(member.name).second) {
      error = member.name + ": member name given twice";
      return false;
    }
  }
  if (members.size() > size_t(std::numeric_limits<int16_t>::max())) {
    error = "too many members (at most 32767)";
    return false;
  }

  const size_t directory_at = kPackHeaderSize;
  std::vector<uint8_t> out(directory_at + members.size() * kPackEntrySize, 0);
  std::memcpy(out.data(), "VLM.", 4);
  PutU32(out.data() + 4, uint32_t(directory_at));
  PutU16(out.data() + 8, uint16_t(members.size()));
  PutU16(out.data() + 10, 1);  // layout of the check fields below

  for (size_t index = 0; index < members.size(); ++index) {
    const PackMemberSource& member = members[index];
    std::vector<uint8_t> stored;
    uint16_t method = kPackMethodStored;
    if (!store_only) {
      stored = LzssEncode(member.data);
      if (stored.size() < member.data.size()) {
        method = kPackMethodLzss;
      }
    }
    if (method == kPackMethodStored) stored = member.data;
    if (out.size() + stored.size() > size_t(std::numeric_limits<int32_t>::max())) {
      error = member.name + ": the pack would grow past 2 GB";
      return false;
    }
    uint8_t* e = out.data() + directory_at + index * kPackEntrySize;
    std::memset(e, ' ', kPackNameSize);
    std::memcpy(e, member.name.data(), member.name.size());
    PutU32(e + kPackEntryDecodedSizeAt, uint32_t(member.data.size()));
    e[kPackEntryCheckMarkAt] = kPackCheckMark;
    PutU32(e + kPackEntryDataOffsetAt, uint32_t(out.size()));
    PutU32(e + kPackEntryCrcAt, Crc32(member.data));
    PutU32(e + kPackEntryStoredSizeAt, uint32_t(stored.size()));
    PutU16(e + kPackEntryMethodAt, method);

    // The scrambler restarts every 4096 bytes, as the reader's blocks do.
    for (size_t at = 0; at < stored.size(); at += kPackBlockSize)
      UnscrambleBlock(stored.data() + at, std::min<size_t>(kPackBlockSize, stored.size() - at));
    out.insert(out.end(), stored.begin(), stored.end());
  }
  image = std::move(out);
  return true;
}
