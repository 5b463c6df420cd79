// What a PNG's header makes a reader do: the samples of its colour type,
// the depths PNG allows, and the bytes of its rows (every Adam7
// pass when interlaced), which the decoder inflates exactly.
#pragma once

#include <cstddef>
#include <cstdint>

// The samples a pixel of colourType holds (grey 1, RGB 3, palette index 1,
// grey and alpha 2, RGBA 4); 0 for a colour type PNG does not have.
int PngChannels(int colourType);

// Whether PNG allows bitDepth for colourType (1, 2 and 4 for grey and
// palette, 8 for all, 16 for all but palette).
bool PngDepthAllowed(int bitDepth, int colourType);

// The bytes of the rows (each with its filter byte, every Adam7 pass when
// interlaced) of a width x height PNG of bitDepth and colourType; 0 for a
// colour type or depth that PNG does not have.
uint64_t PngRowBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);
