// The one data file: the article viewer, the music control and the
// picture show each open it by this name in the current directory.
#pragma once

constexpr const char* kContentPackName = "velmora.vlm";
