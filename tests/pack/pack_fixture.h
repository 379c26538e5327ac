// Shared by the pack tests: a fresh machine and an empty temporary current
// directory per test, a hand-made pack image with every field under the
// test's control, and a sink that records each call it gets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "platform/machine.h"
#include "assets/content_pack.h"

namespace packtest {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The scrambler written out on its own: the key byte of stored byte k is the
// seed's low byte after k mod 16 right rotations, restarting every 4096.
inline Bytes Scramble(Bytes data) {
  for (size_t k = 0; k < data.size(); ++k) {
    unsigned rot = unsigned(k % 4096 % 16);
    uint32_t seed = ScrambleSeed;
    uint32_t key = (seed >> rot | seed << (16 - rot)) & 0xFFFF;
    data[k] ^= uint8_t(key);
  }
  return data;
}

inline void PutLe(Bytes& out, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A pack image built field by field. Entries keep whatever the test set, so
// damaged directories are as easy to make as sound ones.
struct RawEntry {
  std::string name_field;  // padded with blanks to 64 (or cut to 64)
  int32_t data_offset = 0;
  int32_t stored_size = 0;
  uint16_t method = 0;
};

class PackImage {
 public:
  // Appends a member whose plain (unscrambled) stored bytes are `stored`.
  RawEntry& Add(std::string name, const Bytes& stored, uint16_t method) {
    Bytes s = Scramble(stored);
    RawEntry e;
    e.name_field = std::move(name);
    e.data_offset = int32_t(data_.size());  // relative until Build
    e.stored_size = int32_t(stored.size());
    e.method = method;
    data_.insert(data_.end(), s.begin(), s.end());
    entries_.push_back(e);
    relative_.push_back(true);
    return entries_.back();
  }
  // An entry whose offset and size are taken as given (absolute).
  RawEntry& AddRaw(RawEntry e) {
    entries_.push_back(std::move(e));
    relative_.push_back(false);
    return entries_.back();
  }
  int16_t entry_count_override = 0;
  bool override_count = false;
  std::string signature = "VLM.";

  // Layout: header, member data, directory at the end.
  Bytes Build() const {
    Bytes out(12, 0);
    std::memcpy(out.data(), signature.data(), std::min<size_t>(4, signature.size()));
    size_t data_at = out.size();
    out.insert(out.end(), data_.begin(), data_.end());
    size_t dir_at = out.size();
    PutLe(out, 4, uint32_t(dir_at), 4);
    PutLe(out, 8, uint16_t(override_count ? entry_count_override : int16_t(entries_.size())), 2);
    for (size_t i = 0; i < entries_.size(); ++i) {
      const RawEntry& e = entries_[i];
      Bytes rec(85, 0xEE);  // the skipped bytes hold garbage on purpose
      std::memset(rec.data(), ' ', 64);
      std::memcpy(rec.data(), e.name_field.data(), std::min<size_t>(64, e.name_field.size()));
      int32_t offset = relative_[i] ? int32_t(data_at) + e.data_offset : e.data_offset;
      PutLe(rec, 71, uint32_t(offset), 4);
      PutLe(rec, 79, uint32_t(e.stored_size), 4);
      PutLe(rec, 83, e.method, 2);
      out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
  }

 private:
  Bytes data_;
  std::vector<RawEntry> entries_;
  std::vector<bool> relative_;
};

inline void WriteFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every call the reader makes to the sink, in order.
struct SinkLog {
  static inline std::vector<Bytes> calls;
  static void Sink(const uint8_t* data, uint16_t count) { calls.emplace_back(data, data + count); }
  static Bytes Joined() {
    Bytes all;
    for (const Bytes& c : calls) all.insert(all.end(), c.begin(), c.end());
    return all;
  }
  static std::vector<size_t> Counts() {
    std::vector<size_t> counts;
    for (const Bytes& c : calls) counts.push_back(c.size());
    return counts;
  }
};

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineReset();
    PackInit();
    old_cwd_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-pack-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
    SinkLog::calls.clear();
    PackBlockSink = &SinkLog::Sink;
  }
  void TearDown() override {
    PackClose();
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  // Writes `image` as velmora.vlm and opens it.
  void OpenImage(const PackImage& image) {
    WriteFile(kContentPackName, image.Build());
    ASSERT_TRUE(PackOpen(kContentPackName));
  }
  // Extracts `name` into a clean log; returns PackExtract's result.
  bool ExtractLogged(std::string_view name) {
    SinkLog::calls.clear();
    return PackExtract(name);
  }

  std::filesystem::path old_cwd_;
  std::filesystem::path dir_;
};

}  // namespace packtest
