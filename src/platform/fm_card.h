// The FM sound card at ports 388h (address write, status read) and 389h (data
// write): a YM3812 register file, its two timers and status register, and the
// chip's sound as an audio source of the machine.
#pragma once

#include <cstdint>

namespace platform {

void FmCardInstall();  // registers the ports, the timers and the audio source
// Reading 388h/389h costs bus time on a real card; so it does here.
constexpr int64_t kFmPortReadNs = 1000;
uint8_t FmCardRegister(uint8_t reg);  // the register file as written (tests)
class FmChip;
const FmChip& FmCardChip();  // the chip as it took the writes (tests)

}  // namespace platform
