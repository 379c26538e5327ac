// Checks of a song image for the editors' tools: whether a file is a song
// image at all, and what in it will not play as written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace song {

// Why `image` is not a song image that the player could play (too short or
// too long for the player's buffer, no positions to play, positions naming
// patterns that do not exist, patterns naming tracks the image does not
// hold); empty when it is one.
std::string SongImageRefusal(std::span<const uint8_t> image);

// Everything that keeps the image from playing as written, one line each:
// the refusal above, if any, then a restart position that is not played.
std::vector<std::string> SongImageProblems(std::span<const uint8_t> image);

}  // namespace song
