// Song image checks. The player itself reads any bytes without harm (a
// pattern above 63 plays as empty rows, a track beyond the image as empty
// rows); these checks tell an editor where a file will not play as meant.
#include "music/song_check.h"

#include <algorithm>

#include "music/song_format.h"

namespace song {

// Runs its checks in order and returns only the first failure, as one sentence. The two size
// checks come first because every later read indexes the tables that end at kTracksOffset, and the
// player's buffer cannot hold more than kSongBufferBytes.
std::string SongImageRefusal(std::span<const uint8_t> image) {
  const size_t size = image.size();
  if (size < kTracksOffset)
    return "not a song image: " + std::to_string(size) + " bytes, shorter than the " +
           std::to_string(kTracksOffset) + " bytes of a song's tables";
  if (size > kSongBufferBytes)
    return "not a song image: " + std::to_string(size) + " bytes, more than the player's buffer of " +
           std::to_string(kSongBufferBytes);
  // A length of 0 or above 130 is refused. The length byte alone decides how many order entries
  // are checked below, so entries after the song's end are never looked at.
  const int length = image[kSongLengthOffset];
  if (length == 0 || length > kOrderListLength)
    return "not a song image: it plays " + std::to_string(length) + " positions; a song plays 1 to " +
           std::to_string(kOrderListLength);
  for (int pos = 0; pos < length; ++pos) {
    const int pattern = image[kOrderListOffset + size_t(pos)];
    if (pattern >= kPatternCount)
      return "not a song image: position " + std::to_string(pos) + " plays pattern " + std::to_string(pattern) +
             "; patterns are numbered 0 to " + std::to_string(kPatternCount - 1);
    for (int c = 0; c < kChannelCount; ++c) {
      const int track = image[PatternEntryOffset(pattern, c)];
      // Track 0 names no track. Track t needs ImageBytes(t) bytes: track 3 needs 2190 + 3 × 192 =
      // 2766, so a 2700-byte image refuses it, and the message counts (2700 − 2190) / 192 = 2
      // whole tracks.
      if (track != 0 && ImageBytes(track) > size)
        return "not a song image: pattern " + std::to_string(pattern) + " plays track " + std::to_string(track) +
               " on channel " + std::to_string(c) + ", and the " + std::to_string(size) + " bytes hold " +
               std::to_string((size - kTracksOffset) / kTrackBytes) + " tracks";
    }
  }
  return {};
}

std::vector<std::string> SongImageProblems(std::span<const uint8_t> image) {
  std::vector<std::string> problems;
  // A refusal is returned alone, because the restart check below reads a table that a refused
  // image may not hold.
  if (std::string refusal = SongImageRefusal(image); !refusal.empty()) {
    problems.push_back(refusal);
    return problems;
  }
  const int length = image[kSongLengthOffset];
  const int restart = image[kRestartOffset];
  // With length 4 the played positions are 0 to 3, so a restart byte of 4 or more is reported.
  if (restart >= length)
    problems.push_back("the song goes on at position " + std::to_string(restart) + " after its last one, but plays " +
                       std::to_string(length) + " positions (0 to " + std::to_string(length - 1) + ")");
  return problems;
}

}  // namespace song
