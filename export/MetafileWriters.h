#pragma once
// The two picture file forms, written straight from a finished chart picture:
// the Enhanced Metafile and the Windows Metafile with its placeable header.
// Each writer returns the whole file form as bytes, little-endian.
#include "ChartPicture.h"

#include <array>
#include <cstdint>
#include <vector>

// The complete Enhanced Metafile: header record, the picture's operations as
// records in their order, end record. Its bounds are the picture's pixels,
// (0, 0) to (width - 1, height - 1) inclusive; its frame the picture's frame.
std::vector<std::uint8_t> EmfBytes(const ChartPicture& picture);

// The Windows Metafile of the picture (no placeable header): one logical unit
// is one pixel of the picture, in MM_ANISOTROPIC mapping.
std::vector<std::uint8_t> WmfBytes(const ChartPicture& picture);

// The 22-byte placeable header that goes before the Windows Metafile in a
// file, for a frame in units of 0.01 mm, at 96 units per inch.
std::array<std::uint8_t, 22> PlaceableHeader(int frameWidth, int frameHeight);
