// vlm pack: builds, lists, extracts and verifies content packs. Building
// codes each file with the shortest LZSS stream; extract and verify take the
// members out through the magazine's own reader (PackFind, PackExtract and a
// sink), over the emulated DOS file layer, so they see what the magazine sees.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/song_check.h"
#include "pack/lzss.h"
#include "pack/pack.h"
#include "pack/pack_writer.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/issue/issue_content.h"
#include "pack/pack_inspect.h"
#include "tools/command_line.h"
#include "tools/tool_common.h"
#include "tools/vlm.h"

namespace {

using vlm::kExitFailed;
using vlm::kExitOk;

// Help text for `pack build`. Build, the FILE validator and CheckPack enforce what it promises.
const char* const kBuildHelp =
    "Builds a content pack with one member per FILE, named by the file's name\n"
    "(at most 64 bytes, no blanks, each name once). Members are LZSS-coded with\n"
    "the shortest stream the format allows, or stored when --store is given or\n"
    "coding would not make them smaller. Each entry records the member's length\n"
    "and CRC-32 for 'vlm pack verify'. OUT appears only when it is complete.\n"
    "An article (a member the issue's menu opens, or any NAME.ANS) is cut at its\n"
    "end-of-file byte (1Ah): what an ANSI editor writes after it, such as a\n"
    "SAUCE record, is not packed. The finished pack is then checked as by\n"
    "'vlm pack check'; each problem is a warning, or with --strict an error\n"
    "(exit code 1, no OUT).\n";

const char* const kCheckHelp =
    "Checks PACK against what this issue's program looks for: every menu entry's\n"
    "member and every song of the song list found under the exact name the\n"
    "reader searches (case-sensitive, as the menu and song list hold it), the\n"
    "picture OUTRO.SCR of 768 palette bytes (0..63) and 320 x 200 pixels, every\n"
    "song a well-formed song image. One line per problem on standard error;\n"
    "exit code 1 when there is any.\n";

const char* const kListHelp =
    "Lists the members of PACK in directory order: name, method, stored size and\n"
    "decoded size ('?' when the pack does not record it).\n";

const char* const kExtractHelp =
    "Takes the first member matching PATTERN out of PACK, the way the magazine\n"
    "finds it: NAME.EXT compared exactly, case-sensitive, with '*' ending a\n"
    "prefix (so '*.ANS' is the first .ANS member, '*.*' the first member, and a\n"
    "name without extension is written 'NAME.'). Writes the bytes to FILE, or to\n"
    "standard output.\n";

const char* const kVerifyHelp =
    "Decodes every member of PACK through the reader and checks its length and\n"
    "CRC-32 against the values recorded when the pack was built. Names every\n"
    "damaged member on standard error; exit status 1 if there is any.\n";

// Prints "vlm pack SUB: FILE: WHAT" on stderr and returns kExitFailed. Callers either return it
// directly or use it only for the message.
int Failure(const char* sub, const std::string& file, const std::string& what) {
  std::fprintf(stderr, "vlm pack %s: %s: %s\n", sub, file.c_str(), what.c_str());
  return kExitFailed;
}

// Fills `out` with the whole file, or sets `error` and returns false.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  std::error_code ec;
  // A directory gets its own message instead of whatever the stream would report. The error_code
  // overload keeps the check from throwing, and a failed check falls through to the open.
  if (std::filesystem::is_directory(path, ec)) {
    error = "is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  // End of file sets only eof and fail, so bad() alone marks a real read error.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

// Writes `bytes` next to `path` under a temporary name and renames it into
// place, so that a pack is either complete or not there at all.
bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // The temporary file lies in the target's directory, as rename replaces atomically only within
  // one file system. For example "out/issue.vlm" uses "out/.issue.vlm.tmp-XXXXXX", and a bare
  // "issue.vlm" uses "./.issue.vlm.tmp-XXXXXX".
  std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  std::string templ = (dir.empty() ? std::filesystem::path(".") : dir).string() + "/." +
                      target.filename().string() + ".tmp-XXXXXX";
  // mkstemp fills in the six X's in place and creates the file with mode 0600, which is why fchmod
  // sets 0644 before the rename.
  int fd = mkstemp(templ.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // Short writes are continued from where they stopped. On an error the temporary file is closed
    // and removed, and `path` is untouched.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      error = std::strerror(errno);
      ::close(fd);
      ::unlink(templ.c_str());
      return false;
    }
    done += size_t(n);
  }
  // The first failing step stops the chain, so errno describes that step. The temporary file is
  // removed and any old file at `path` stays.
  if (::fchmod(fd, 0644) != 0 || ::close(fd) != 0 || std::rename(templ.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlink(templ.c_str());
    return false;
  }
  return true;
}

// Members the issue's menu opens as articles, and ANSI files by their name.
bool IsArticleName(const std::string& name) {
  // Menu entries with submenu < 0 open a member, and their names are compared exactly. The .ANS
  // extension is compared without regard to case, so "story.ans" counts; names under four
  // characters cannot carry it.
  for (int i = 0; i < kIssueMenuEntryCount; ++i)
    if (kIssueMenuEntries[i].submenu < 0 && name == kIssueMenuEntries[i].file_name) return true;
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".ANS";
}

// Drops the first 1Ah byte and all that follows, and reports it on stdout. For example, a
// 1000-byte file with 1Ah at offset 870 loses 130 bytes. Data without 1Ah is left as it is.
void CutAtEndOfFile(const std::string& file, std::vector<uint8_t>& data) {
  auto eof = std::find(data.begin(), data.end(), uint8_t{0x1A});
  if (eof == data.end()) return;
  std::printf("%s: cut at the end-of-file byte (offset %td); the %td bytes from there on are not packed\n",
              file.c_str(), eof - data.begin(), data.end() - eof);
  data.erase(eof, data.end());
}

// Declared ahead because Build runs the check on the pack it has just written.
std::vector<std::string> CheckPack(const std::string& path);

// Bound by AddPackCommands to -o, --store, --strict and the FILE list.
struct BuildArgs {
  std::string out_path;
  bool store = false;
  bool strict = false;
  std::vector<std::string> files;
};

// The order is: names, reading, building the image, proving each member decodes back, the atomic
// write, then the check. With --strict any problem removes OUT and exits 1.
int Build(const BuildArgs& args) {
  const std::string& out_path = args.out_path;
  const bool store = args.store;
  const bool strict = args.strict;
  const std::vector<std::string>& files = args.files;
  // Names first, so that a name given twice is reported before any file is coded.
  std::vector<PackMemberSource> members;
  // Only the last path component names a member, so "a/X.ANS" and "b/X.ANS" clash. That clash is a
  // usage error (exit 2), raised before any file is read.
  for (const std::string& f : files) {
    std::string name = std::filesystem::path(f).filename().string();
    for (const PackMemberSource& m : members)
      if (m.name == name) throw vlm::UsageError(f + ": member name " + name + " given twice");
    members.push_back({name, {}});
  }
  // members[i] matches files[i], because members were pushed in the order of the files.
  for (size_t i = 0; i < files.size(); ++i) {
    std::string error;
    if (!ReadHostFile(files[i], members[i].data, error)) return Failure("build", files[i], error);
    if (IsArticleName(members[i].name)) CutAtEndOfFile(files[i], members[i].data);
  }

  std::vector<uint8_t> image;
  std::string error;
  // With --store every member is stored uncoded; otherwise PackBuildImage chooses per member.
  if (!PackBuildImage(members, store, image, error)) return Failure("build", out_path, error);

  // The coder's output must come back as the input; check before writing.
  for (size_t i = 0; i < members.size(); ++i) {
    // Directory entries follow the header in member order, kPackEntrySize bytes each. The raw
    // entry is copied into a PackEntry so its accessors give offset, stored size and method.
    const uint8_t* e = image.data() + kPackHeaderSize + i * kPackEntrySize;
    PackEntry record;
    std::memcpy(record.bytes.data(), e, kPackEntrySize);
    std::vector<uint8_t> stored(image.begin() + record.DataOffset(),
                                image.begin() + record.DataOffset() + record.StoredSize());
    // Stored bytes are scrambled per block of kPackBlockSize, the last block possibly shorter.
    // They are unscrambled in place and then LZSS-decoded when the method says so. The result must
    // equal the file bytes after any end-of-file cut.
    for (size_t at = 0; at < stored.size(); at += kPackBlockSize)
      UnscrambleBlock(stored.data() + at, std::min<size_t>(kPackBlockSize, stored.size() - at));
    if (record.Method() == kPackMethodLzss) stored = LzssDecode(stored);
    if (stored != members[i].data)
      return Failure("build", files[i], "internal error: the coded member does not decode to the file");
  }

  // Nothing is written until every member has come back intact, so a coder mismatch leaves OUT as
  // it was.
  if (!WriteAtomically(out_path, image, error)) return Failure("build", out_path, "cannot write: " + error);
  // The check reads the written file back through the reader. Its problems are warnings unless
  // --strict is given.
  std::vector<std::string> problems = CheckPack(out_path);
  for (const std::string& p : problems)
    std::fprintf(stderr, "vlm pack build: %s: %s: %s\n", out_path.c_str(), strict ? "error" : "warning", p.c_str());
  // The pack is already in place at this point, so --strict deletes it to leave no OUT.
  if (strict && !problems.empty()) {
    std::remove(out_path.c_str());
    return kExitFailed;
  }
  std::printf("%s: %zu members, %zu bytes\n", out_path.c_str(), members.size(), image.size());
  return kExitOk;
}

// --- reading through the magazine's reader --------------------------------

std::vector<uint8_t>* collected = nullptr;

// The reader's block sink. It appends each block to *collected, or drops it while `collected` is
// null. Callers point `collected` at a local vector only around one extraction and reset it to
// null after.
void CollectSink(const uint8_t* data, uint16_t count) {
  if (collected) collected->insert(collected->end(), data, data + count);
}

// Read from the header directly rather than through the reader. These are compared with what the
// reader loaded, to catch a directory it cut short.
struct PackFacts {
  int64_t file_size = 0;
  int16_t entry_count = 0;
};

// Opens PACK with the reader; on failure explains why on stderr.
bool OpenPack(const char* sub, const std::string& path, PackFacts& facts) {
  // Every open starts from reset, so Build and Check, which open the same pack again through
  // CheckPack, each begin fresh.
  platform::MachineReset();  // a freshly started machine, as the magazine finds it
  PackInit();
  int handle = platform::DosOpenRead(path);
  if (handle < 0) {
    Failure(sub, path, std::filesystem::exists(path) ? "cannot open" : "no such file");
    return false;
  }
  uint8_t header[kPackHeaderSize] = {};
  platform::DosRead(handle, header);
  facts.file_size = platform::DosFileSize(handle);
  // The announced entry count is a little-endian 16-bit value in header bytes 8 and 9; for example
  // 05h 00h gives 5.
  facts.entry_count = int16_t(header[8] | header[9] << 8);
  platform::DosClose(handle);
  // The signature is judged by the reader's own PackOpen, which opens the file again by path.
  if (!PackOpen(path)) {
    Failure(sub, path, "not a content pack (bad signature)");
    return false;
  }
  return true;
}

// The directory damage the reader passes over quietly.
bool DirectoryComplete(const char* sub, const std::string& path, const PackFacts& facts) {
  // Only fewer loaded entries than announced counts as damage, and a non-positive announced count
  // is not compared. For example, 10 announced with 7 within the file fails.
  size_t loaded = PackDirectoryEntries().size();
  if (facts.entry_count > 0 && loaded < size_t(facts.entry_count)) {
    Failure(sub, path,
            "damaged directory: " + std::to_string(facts.entry_count) + " entries announced, " +
                std::to_string(loaded) + " within the file");
    return false;
  }
  return true;
}

// Little-endian. p[3] is widened to uint32_t so that shifting it by 24 stays unsigned.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Only entries carrying the check mark hold a decoded size and CRC-32. The others show "?" in the
// listing and are only decoded by verify.
bool HasChecks(const PackEntry& e) { return e.bytes[kPackEntryCheckMarkAt] == kPackCheckMark; }

// An unknown method is shown by number; for example 7 gives "method7".
std::string MethodName(uint16_t method) {
  if (method == kPackMethodStored) return "stored";
  if (method == kPackMethodLzss) return "lzss";
  return "method" + std::to_string(method);
}

// Lists whatever the reader loaded, then reports a short directory after the listing with exit
// code 1.
int List(const std::string& path) {
  PackFacts facts;
  if (!OpenPack("list", path, facts)) return kExitFailed;
  for (const PackEntry& e : PackDirectoryEntries()) {
    std::string decoded = HasChecks(e) ? std::to_string(ReadU32(e.bytes.data() + kPackEntryDecodedSizeAt)) : "?";
    std::printf("%-24s %-8s %10d %10s\n", e.FullName().c_str(), MethodName(e.Method()).c_str(), e.StoredSize(),
                decoded.c_str());
  }
  bool complete = DirectoryComplete("list", path, facts);
  PackClose();
  return complete ? kExitOk : kExitFailed;
}

struct ExtractArgs {
  std::string path, pattern, out_path;
};

// Extracts only the first member PackFind matches. The pack is closed on every path once it has
// been opened.
int Extract(const ExtractArgs& args) {
  const std::string& path = args.path;
  const std::string& pattern = args.pattern;
  const std::string& out_path = args.out_path;
  PackFacts facts;
  if (!OpenPack("extract", path, facts)) return kExitFailed;
  std::string found;
  if (!PackFind(pattern, found)) {
    PackClose();
    return Failure("extract", path, "no member matches " + pattern);
  }
  std::vector<uint8_t> bytes;
  // The member's blocks arrive through the sink into `bytes` during PackExtract.
  collected = &bytes;
  PackBlockSink = &CollectSink;
  PackExtract(found);
  collected = nullptr;
  PackClose();

  // An empty out_path means -o was not given, since that option is optional for extract.
  if (out_path.empty()) {
    // An empty member writes nothing and succeeds. A short fwrite or a failed fflush is reported
    // through errno.
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (!written || std::fflush(stdout) != 0)
      return Failure("extract", "standard output", std::strerror(errno));
    return kExitOk;
  }
  // An existing file is replaced. Checking the stream only after close catches a failed open,
  // write or close alike.
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) return Failure("extract", out_path, "cannot write");
  return kExitOk;
}

// Walks the directory by index, so members sharing a name are each checked. Method and bounds come
// first; length and CRC-32 are checked only when nothing else is wrong and the entry carries the
// check mark. Every damaged member is named, and any damage makes the exit code 1.
int Verify(const std::string& path) {
  PackFacts facts;
  if (!OpenPack("verify", path, facts)) return kExitFailed;
  bool ok = DirectoryComplete("verify", path, facts);
  std::vector<PackEntry> entries = PackDirectoryEntries();
  size_t unchecked = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackEntry& e = entries[i];
    std::string name = e.FullName();
    std::string problem;
    int64_t offset = e.DataOffset();
    int64_t stored = e.StoredSize();
    if (e.Method() != kPackMethodStored && e.Method() != kPackMethodLzss) {
      problem = "unknown method " + std::to_string(e.Method());
    } else if (offset < 0 || stored < 0 || offset + stored > facts.file_size) {
      problem = "stored bytes lie outside the file (offset " + std::to_string(offset) + ", size " +
                std::to_string(stored) + ", file " + std::to_string(facts.file_size) + ")";
    }
    std::vector<uint8_t> bytes;
    collected = &bytes;
    PackBlockSink = &CollectSink;
    PackExtractEntry(i);
    collected = nullptr;
    if (problem.empty() && HasChecks(e)) {
      uint32_t length = ReadU32(e.bytes.data() + kPackEntryDecodedSizeAt);
      uint32_t crc = ReadU32(e.bytes.data() + kPackEntryCrcAt);
      if (bytes.size() != length) {
        problem = "decodes to " + std::to_string(bytes.size()) + " bytes, " + std::to_string(length) + " expected";
      } else if (Crc32(bytes) != crc) {
        problem = "CRC-32 mismatch";
      }
    } else if (problem.empty()) {
      // Members without recorded checks that still decode are counted for the summary line.
      ++unchecked;
    }
    if (!problem.empty()) {
      Failure("verify", path, "member " + std::to_string(i + 1) + " " + name + ": damaged: " + problem);
      ok = false;
    }
  }
  PackClose();
  // The summary is printed only when nothing is wrong; each failure has already gone to stderr.
  if (ok) {
    std::printf("%s: %zu members OK", path.c_str(), entries.size());
    if (unchecked) std::printf(" (%zu without recorded length and CRC, only decoded)", unchecked);
    std::printf("\n");
  }
  return ok ? kExitOk : kExitFailed;
}

// --- checking a pack against the issue's program ---------------------------

std::vector<uint8_t> TakeMember(const std::string& found) {
  // Decodes the whole member found by PackFind through the sink. The pack must already be open.
  std::vector<uint8_t> bytes;
  collected = &bytes;
  PackBlockSink = &CollectSink;
  PackExtract(found);
  collected = nullptr;
  return bytes;
}

// Looks `name` up as the program does; when it is not there, says so and
// names a member that differs only in case.
bool FindAsTheProgram(const std::string& name, const std::string& what, std::string& found,
                      std::vector<std::string>& problems) {
  // The lookup is PackFind's exact, case-sensitive match. Only on a miss are upper-cased names
  // compared, so "intro.ans" against a member INTRO.ANS adds a hint to the problem.
  if (PackFind(name, found)) return true;
  std::string problem = what + ": no member " + name;
  auto folded = [](std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const PackEntry& e : PackDirectoryEntries())
    if (folded(e.FullName()) == folded(name)) problem += " (there is " + e.FullName() + "; names are case-sensitive)";
  problems.push_back(problem);
  return false;
}

// 768 palette bytes plus 320 × 200 = 64000 pixels, 64768 bytes in all.
constexpr size_t kPictureBytes = 768 + 320 * 200;

// Returns problems instead of printing them, so Build can mark them as warnings or errors and
// Check as failures. If the pack cannot be opened, OpenPack prints its reason and one problem is
// returned.
std::vector<std::string> CheckPack(const std::string& path) {
  std::vector<std::string> problems;
  PackFacts facts;
  if (!OpenPack("check", path, facts)) return {"the pack cannot be read"};
  size_t loaded = PackDirectoryEntries().size();
  if (facts.entry_count > 0 && loaded < size_t(facts.entry_count))
    problems.push_back("damaged directory: " + std::to_string(facts.entry_count) + " entries announced, " +
                       std::to_string(loaded) + " within the file");
  std::string found;
  for (int i = 0; i < kIssueMenuEntryCount; ++i) {
    const IssueMenuEntry& e = kIssueMenuEntries[i];
    // Looks the name up in the form the menu keeps. When that differs from file_name, the problem
    // text says so.
    const std::string name = platform::CountedString<12>(e.file_name).str();  // as the menu holds it
    // Submenus, empty names and the two names in asterisks are not looked up as members.
    if (e.submenu >= 0 || name.empty() || name == "*SOUND*" || name == "*VOTING*") continue;
    std::string what = "menu entry \"" + std::string(e.title) + "\"";
    if (name != e.file_name) what += " (the menu keeps 12 characters of " + std::string(e.file_name) + ")";
    FindAsTheProgram(name, what, found, problems);
  }
  // Song rows 1 through kSongCount are checked. A song that is found is also decoded and passed to
  // SongImageProblems, each problem prefixed with its row and member name.
  for (int row = 1; row <= kSongCount; ++row) {
    std::string name(SongTable[row].file.view());
    std::string what = "song " + std::to_string(row);
    if (!FindAsTheProgram(name, what, found, problems)) continue;
    for (const std::string& p : song::SongImageProblems(TakeMember(found)))
      problems.push_back(what + " " + found + ": " + p);
  }
  // The size is checked first, and the palette only when the size is right. The first palette byte
  // above 63 is reported with its index.
  if (FindAsTheProgram(kIssuePictureName, "the picture", found, problems)) {
    std::vector<uint8_t> picture = TakeMember(found);
    if (picture.size() != kPictureBytes) {
      problems.push_back("the picture " + found + " is " + std::to_string(picture.size()) + " bytes; it must be " +
                         std::to_string(kPictureBytes) + " (768 palette bytes, 320 x 200 pixels)");
    } else if (auto bad = std::find_if(picture.begin(), picture.begin() + 768, [](uint8_t b) { return b > 63; });
               bad != picture.begin() + 768) {
      problems.push_back("the picture " + found + ": palette byte " + std::to_string(bad - picture.begin()) + " is " +
                         std::to_string(*bad) + "; the palette's values go up to 63");
    }
  }
  PackClose();
  return problems;
}

// Opening first means an unreadable pack gives only OpenPack's message and exit code 1. Otherwise
// CheckPack would add its own problem line as well.
int Check(const std::string& path) {
  PackFacts facts;
  if (!OpenPack("check", path, facts)) return kExitFailed;
  PackClose();
  std::vector<std::string> problems = CheckPack(path);
  for (const std::string& p : problems) Failure("check", path, p);
  if (!problems.empty()) return kExitFailed;
  std::printf("%s: every menu member, song and the picture found and well-formed\n", path.c_str());
  return kExitOk;
}

}  // namespace

// Registers the pack subcommands. Each one's args object lives as long as the program, inside its
// run callback.
void AddPackCommands(CLI::App& vlm) {
  CLI::App* pack = vlm::AddCommand(vlm, "pack", "build, list, extract and verify content packs");

  const auto build = vlm::AddCommand(*pack, "build", "build a content pack from files", kBuildHelp, Build);
  vlm::AddOutput(build.app, build.args->out_path, "OUT.vlm", "the pack to write");
  build.app->add_flag("--store", build.args->store, "store every member as it is, uncoded");
  build.app->add_flag("--strict", build.args->strict, "the check's problems are errors: exit code 1, no OUT");
  // FILE accepts many paths, and every one must exist before Build runs. The validator checks each
  // last path component as a member name and prefixes any problem with the path.
  vlm::InputFile(build.app->add_option("FILE", build.args->files, "the files to pack, one member each"))
      ->required()
      ->check(CLI::Validator(
          [](std::string& file) {
            std::string problem = PackNameProblem(std::filesystem::path(file).filename().string());
            return problem.empty() ? problem : file + ": " + problem;
          },
          ""));

  // The commands that read one PACK and nothing else.
  auto one_pack = [pack](const char* name, const char* summary, const char* help, int (*run)(const std::string&)) {
    // For these commands the args object is the std::string itself, bound to PACK.
    const auto command = vlm::AddCommand(*pack, name, summary, help, run);
    vlm::AddInput(command.app, "PACK", *command.args, "the content pack");
  };
  one_pack("check", "check a pack against what the program looks for", kCheckHelp, Check);
  one_pack("list", "list the members of a pack", kListHelp, List);

  const auto extract = vlm::AddCommand(*pack, "extract", "take a member out of a pack", kExtractHelp, Extract);
  vlm::AddInput(extract.app, "PACK", extract.args->path, "the content pack");
  extract.app->add_option("PATTERN", extract.args->pattern, "NAME.EXT, '*' ending a prefix")->required();
  // Optional, unlike build's -o; when it is left empty, Extract writes to standard output.
  vlm::AddOutput(extract.app, extract.args->out_path, "FILE", "the file to write (default: standard output)", false);

  one_pack("verify", "check every member's length and CRC-32", kVerifyHelp, Verify);
}
