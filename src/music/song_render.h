// Playing a song image on a freshly reset machine, through the music control
// layer, the player and the timer interrupt on the virtual clock, into the FM
// card's chip model. Used by `vlm song render` and the tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/fmlog/fm_log.h"

namespace song {

struct SongRenderOutput {
  std::vector<int16_t> samples;         // mono, 49716 Hz, from power-on
  std::vector<fmlog::ChipWrite> writes;  // every write to the chip's data port
};

// Resets the machine, loads `image` into SongBuffer as a load from the pack
// would, starts the music, lets `sample_count` samples of machine time pass
// and stops it. The caller installs a host first (MachineSetHost) or none.
// Writes landing at or after the last sample are not reported.
SongRenderOutput SongRender(std::span<const uint8_t> image, int64_t sample_count);

}  // namespace song
