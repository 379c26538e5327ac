// Pack decoding and coding speed. Decoding: the reader's block decoder beside
// a plain decoder that takes and gives one byte at a time through the same
// 4096-byte buffers, and beside memcpy of the decoded bytes; plus a whole
// PackExtract through the emulated DOS. Coding: the shortest-stream coder
// beside a greedy coder of the same format (output size in the counters).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pack/lzss.h"
#include "pack/pack.h"
#include "pack/pack_writer.h"
#include "platform/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An article-like text: ANSI colour changes, box lines, repeated words.
Bytes ArticleText() {
  static const char* words[] = {"the ", "magazine ", "disk ", "software ", "economics ", "of ", "developing ",
                                "and ", "manufacturing ", "we ", "interview ", "VGA ", "scrolling ", "music ",
                                "editors ", "readers ", "issue ", "last ", "goodbye ", "a ", "is ", "to "};
  std::mt19937 rng(1994);
  std::string s;
  int row = 0;
  while (s.size() < 120000) {
    if (row % 25 == 0) s += "\x1b[1;33m\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n";
    s += "\x1b[0;3" + std::to_string(1 + row % 7) + "m";
    size_t line_start = s.size();
    while (s.size() - line_start < 70) s += words[rng() % std::size(words)];
    s += "\r\n";
    ++row;
  }
  return Bytes(s.begin(), s.end());
}

// A mode 13h picture: gradients and flat areas, 64000 pixels and a palette.
Bytes Picture() {
  Bytes p(64769);
  for (size_t y = 0; y < 200; ++y)
    for (size_t x = 0; x < 320; ++x) p[y * 320 + x] = uint8_t((x / 20 + y / 25) * 7 + ((x * y) % 97 < 3 ? 1 : 0));
  for (size_t i = 64000; i < p.size(); ++i) p[i] = uint8_t(i % 64);
  return p;
}

// The issue's own articles, if the source tree is at hand (one after the
// other; the coder benchmarks code each file on its own, as the pack does).
std::vector<Bytes> IssueArticles() {
  std::vector<Bytes> files;
  std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "content" / "articles";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

Bytes Sample(int which) {
  if (which == 0) return ArticleText();
  if (which == 1) return Picture();
  Bytes all;
  for (const Bytes& f : IssueArticles()) all.insert(all.end(), f.begin(), f.end());
  return all;
}
const char* SampleName(int which) {
  static const char* names[] = {"article", "picture", "issue articles"};
  return names[which];
}

// The plain decoder: every byte goes through the byte-input and byte-output
// steps, and every match is copied one byte at a time.
class PlainDecoder {
 public:
  PlainDecoder(const Bytes& code, Bytes& result) : code_(code), result_(result) {}
  void Run() {
    std::memset(ring_, 0, sizeof ring_);
    uint32_t r = kLzssRingStart;
    uint16_t flags = 0;
    uint8_t b, i, j;
    for (;;) {
      flags >>= 1;
      if ((flags & 0xFF00) == 0) {
        if (!Get(b)) break;
        flags = uint16_t(0xFF00 | b);
      }
      if (flags & 1) {
        if (!Get(b)) break;
        ring_[r] = b;
        r = (r + 1) & kLzssRingMask;
        Put(b);
      } else {
        if (!Get(i) || !Get(j)) break;
        uint32_t p = i + 256u * (j >> 4);
        uint32_t len = (j & 0x0Fu) + kLzssMinMatch;
        for (uint32_t k = 0; k < len; ++k) {
          uint8_t c = ring_[(p + k) & kLzssRingMask];
          ring_[r] = c;
          r = (r + 1) & kLzssRingMask;
          Put(c);
        }
      }
    }
    Flush(out_count_);
  }

 private:
  bool Get(uint8_t& b) {
    if (in_pos_ < in_count_) {
      b = in_[in_pos_++];
      return true;
    }
    size_t n = std::min<size_t>(code_.size() - taken_, kPackBlockSize);
    if (n == 0) return false;
    std::memcpy(in_, code_.data() + taken_, n);
    taken_ += n;
    in_count_ = uint16_t(n);
    b = in_[0];
    in_pos_ = 1;
    return true;
  }
  void Put(uint8_t c) {
    out_[out_count_++] = c;
    if (out_count_ == kPackBlockSize) {
      Flush(kPackBlockSize);
      out_count_ = 0;
    }
  }
  void Flush(size_t n) {
    std::memcpy(result_.data() + written_, out_, n);
    written_ += n;
  }
  const Bytes& code_;
  Bytes& result_;
  size_t taken_ = 0;
  size_t written_ = 0;
  uint8_t ring_[kLzssRingSize];
  uint8_t in_[kPackBlockSize];
  uint8_t out_[kPackBlockSize];
  uint16_t in_pos_ = 0;
  uint16_t in_count_ = 0;
  uint16_t out_count_ = 0;
};

// The block decoder with the same input and output buffers and sink.
void BlockDecode(const Bytes& code, Bytes& result) {
  static uint8_t window[kLzssWindowSize];
  static uint8_t in[kPackBlockSize];
  static uint8_t out[kPackBlockSize];
  std::memset(window, 0, kLzssRingSize);
  uint16_t in_pos = kPackBlockSize;
  uint16_t in_count = kPackBlockSize;
  size_t taken = 0;
  size_t written = 0;
  auto refill = [&]() -> uint32_t {
    size_t n = std::min<size_t>(code.size() - taken, kPackBlockSize);
    std::memcpy(in, code.data() + taken, n);
    taken += n;
    return uint32_t(n);
  };
  auto flush = [&](const uint8_t* block) {
    std::memcpy(out, block, kPackBlockSize);
    std::memcpy(result.data() + written, out, kPackBlockSize);
    written += kPackBlockSize;
  };
  uint32_t rest = LzssDecodeBlocks(window, in, in_pos, in_count, refill, flush);
  std::memcpy(out, window + kPackBlockSize, rest);
  std::memcpy(result.data() + written, out, rest);
}

void BM_DecodeBlock(benchmark::State& state) {
  Bytes data = Sample(int(state.range(0)));
  Bytes code = LzssEncode(data);
  Bytes result(data.size());
  for (auto _ : state) {
    BlockDecode(code, result);
    benchmark::DoNotOptimize(result.data());
  }
  if (result != data) state.SkipWithError("block decoder gave wrong bytes");
  state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
  state.SetLabel(SampleName(int(state.range(0))));
}

void BM_DecodeByteAtATime(benchmark::State& state) {
  Bytes data = Sample(int(state.range(0)));
  Bytes code = LzssEncode(data);
  Bytes result(data.size());
  for (auto _ : state) {
    PlainDecoder d(code, result);
    d.Run();
    benchmark::DoNotOptimize(result.data());
  }
  if (result != data) state.SkipWithError("plain decoder gave wrong bytes");
  state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
  state.SetLabel(SampleName(int(state.range(0))));
}

void BM_Memcpy(benchmark::State& state) {
  Bytes data = Sample(int(state.range(0)));
  Bytes result(data.size());
  for (auto _ : state) {
    std::memcpy(result.data(), data.data(), data.size());
    benchmark::DoNotOptimize(result.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
  state.SetLabel(SampleName(int(state.range(0))));
}

// A whole member out of a pack file: DOS reads, unscrambling, decoding and
// the sink calls, as the viewer takes an article.
Bytes* sink_target = nullptr;
size_t sink_at = 0;
void BenchSink(const uint8_t* data, uint16_t count) {
  std::memcpy(sink_target->data() + sink_at, data, count);
  sink_at += count;
}

void BM_PackExtract(benchmark::State& state) {
  Bytes data = Sample(int(state.range(0)));
  Bytes image;
  std::string error;
  PackBuildImage({{"MEMBER.BIN", data}}, false, image, error);
  std::string path = (std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()))).string();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  platform::MachineReset();
  PackInit();
  Bytes result(data.size() + kPackBlockSize);
  sink_target = &result;
  PackBlockSink = &BenchSink;
  PackOpen(path);
  for (auto _ : state) {
    sink_at = 0;
    PackExtract("MEMBER.BIN");
  }
  PackClose();
  std::filesystem::remove(path);
  result.resize(data.size());
  if (result != data) state.SkipWithError("extraction gave wrong bytes");
  state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
  state.SetLabel(SampleName(int(state.range(0))));
}

template <Bytes (*Encode)(std::span<const uint8_t>)>
void BM_Encode(benchmark::State& state) {
  std::vector<Bytes> inputs = state.range(0) == 2 ? IssueArticles() : std::vector<Bytes>{Sample(int(state.range(0)))};
  if (inputs.empty()) {
    state.SkipWithError("no articles found");
    return;
  }
  size_t in_bytes = 0;
  size_t out_bytes = 0;
  for (auto _ : state) {
    in_bytes = out_bytes = 0;
    for (const Bytes& data : inputs) {
      Bytes code = Encode(data);
      benchmark::DoNotOptimize(code.data());
      in_bytes += data.size();
      out_bytes += code.size();
    }
  }
  for (const Bytes& data : inputs)
    if (LzssDecode(Encode(data)) != data) state.SkipWithError("code stream does not decode to the input");
  state.SetBytesProcessed(int64_t(state.iterations() * in_bytes));
  state.counters["in_bytes"] = double(in_bytes);
  state.counters["out_bytes"] = double(out_bytes);
  state.counters["ratio_pct"] = 100.0 * double(out_bytes) / double(in_bytes);
  state.SetLabel(SampleName(int(state.range(0))));
}

}  // namespace

BENCHMARK(BM_DecodeBlock)->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeByteAtATime)->Arg(0)->Arg(1);
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_PackExtract)->Arg(0)->Arg(1);
BENCHMARK(BM_Encode<LzssEncode>)->Name("BM_EncodeShortest")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<LzssEncodeGreedy>)->Name("BM_EncodeGreedy")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
