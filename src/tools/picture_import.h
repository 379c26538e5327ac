// Turning a PNG into the full-screen picture member that `vlm picture import`
// writes: 768 bytes of 6-bit palette, then 200 rows of 320 palette indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;
constexpr size_t kPicturePaletteBytes = 768;
constexpr size_t kPictureMemberBytes = kPicturePaletteBytes + size_t{kPictureWidth} * kPictureHeight;

// Reads the PNG from `file` (named `name` in messages) into `member`. An
// indexed PNG keeps its palette and indices; any other gets a palette chosen
// for it (median cut refined by k-means), with Floyd-Steinberg dithering when
// `dither`. On a damaged file or a size other than 320 x 200 returns false and
// sets `error`.
bool PictureImportPng(std::FILE* file, const std::string& name, bool dither, std::vector<uint8_t>& member,
                      std::string& error);
