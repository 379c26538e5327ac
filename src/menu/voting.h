// The reader poll opened from a "*VOTING*" menu entry; saves NAME.VOT.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/counted_string.h"

void RunVotingForm();

// Screen rows 1 to 23 as the vote file holds them: 80 character bytes each,
// NULs and graphics characters as they stand, attributes dropped.
using VoteLines = std::array<platform::CountedString<80>, 23>;
VoteLines CaptureScreenRows();

// The DOS file name (code page 437) for a typed name: upper case, at most
// eight characters, ".VOT" appended. Nothing for a name DOS would refuse or
// that would reach outside the current directory (separators, drives, dots,
// blanks, control and wildcard characters, device names, the empty name).
std::optional<std::string> VoteFileName(std::string_view typed);

// Writes the vote file: the 23 lines, an empty line and the e-mail line, each
// ended by CR LF. All or nothing: the bytes go to a new temporary file in the
// same directory that is renamed over NAME.VOT only once it is complete (over
// an existing file whose name differs only in letter case, as DOS would). The
// host file name is the DOS name in UTF-8. Returns false (leaving no file
// behind) when the name is refused or the disk fails.
bool WriteVoteFile(std::string_view typed_name, const VoteLines& lines);
