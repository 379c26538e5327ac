// The FM sound card at ports 388h (address write, status read) and 389h (data
// write): a YM3812 register file, its two timers and status register, and the
// chip's sound as an audio source of the machine.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

void FmCardInstall();  // registers the ports, the timers and the audio source
// Reading 388h/389h costs bus time on a real card; so it does here.
constexpr int64_t kFmPortReadNs = 1000;
uint8_t FmCardRegister(uint8_t reg);  // the register file as written (tests)
// Every byte written to the data port, with the register it went to, as the
// card takes it (the records of chip writes). It stays across machine
// resets; nullptr removes it.
void FmCardSetWriteTap(std::function<void(uint8_t reg, uint8_t value)> tap);
class FmChip;
const FmChip& FmCardChip();  // the chip as it took the writes (tests)

}  // namespace platform
