// The decode work of pictures, bounded per picture and over a whole start.
// A start reads some fifty pictures (the tile faces, the pointer, the
// room's and the table's, the menus', the splash, the intro's maps), each
// within the file and pixel caps; their decodes are charged, by the
// estimate of each before it is decoded, against one budget, so that no run
// folder holds the start for longer than the budget allows, whatever the
// split across its files.
#pragma once

#include <cstdint>

#include <PictureSize.h>

// What the start's pictures may take together, in nanoseconds of decode
// here (JPEGs by MeasureJpegWork, the others by PictureDecodeNs): 3 s, and
// no one picture more. While the budget has room a picture is read, so the
// last one it lets in may take up to 3 s past it. The shipped start takes
// about 2.5 s on an idle host, its pictures some 0.2 s of it: a start stays
// under 10 s here, and within 4 times the shipped one. On a host loaded by
// other work (load 57-60 on 15 cores) a run folder of 35 pictures of 1 s
// each started in 14-15 s beside the shipped folder's 3.6-4.3 s with a
// budget of 4 s.
constexpr uint64_t kStartPictureDecodeNs = uint64_t(3) * 1000 * 1000 * 1000;

// A PNG, BMP or TGA's decode, by its file's bytes (see the .cpp for the
// figures; its pixels are bounded by the texture budget).
uint64_t PictureDecodeNs(uint64_t fileBytes);

// Opens the start's budget of ns; EndPictureDecodeBudget closes it. Out of
// a budget, a picture is bounded by kStartPictureDecodeNs alone.
void BeginPictureDecodeBudget(uint64_t ns);
void EndPictureDecodeBudget();

// The reading of a file of so many bytes into memory and the walk of its
// markers or chunks before a decode: 1 ns a byte.
uint64_t PictureReadNs(uint64_t fileBytes);

// Charges a picture to the budget open, and says whether it may be
// decoded: not when its own decode passes what a whole start may take, nor
// when the budget is spent, each with one line naming it and which. readNs
// (its reading) is charged whatever the answer, decodeNs only when it is
// decoded. kind names the picture in that line ("progressive JPEG", "PNG").
bool ChargePictureDecode(const char* name, const PictureSize& picture, const char* kind, uint64_t readNs,
                         uint64_t decodeNs);

// Whether the open budget is spent: a picture is then refused before its
// file is read, with the line ReportPictureDecodeBudgetSpent writes.
bool PictureDecodeBudgetSpent();
void ReportPictureDecodeBudgetSpent(const char* name);
