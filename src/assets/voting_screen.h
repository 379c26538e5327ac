// The reader poll's screen, shown by the voting form over the menu: frame,
// questions, answer slots and boxes, help line. Held as readable art in
// voting_screen.cpp and turned into a text screen on first use.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text_mode.h"

// The poll as it stands before the reader marks anything.
const platform::TextScreenBytes& VotingScreen();

// Where the editors want the filled-in form sent.
inline constexpr std::string_view kVotingEmail = "velmora-editors@example.org";

// Columns and rows of the poll's marks, in focus order: three answer slots for
// each of the four questions, then the three boxes of the opinion question.
inline constexpr uint8_t kVotingSlotColumn = 37;  // first cell inside a slot's "["
inline constexpr uint8_t kVotingBoxColumn = 4;    // the cell inside an answer box
inline constexpr std::array<uint8_t, 12> kVotingSlotRows = {2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16};
inline constexpr std::array<uint8_t, 3> kVotingBoxRows = {20, 21, 22};
