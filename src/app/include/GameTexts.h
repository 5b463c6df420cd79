#pragma once

#include "UnicodeText.h"

// The interface texts: the lines of "data/text_%s.txt" for the language of
// the settings, named by their line number from 1.
constexpr int kGameTextLines = 41;

// Line N is GameText[N - 1].
extern UnicodeText GameText[kGameTextLines];

// Interface text line 1 to 41; an empty text for any other number.
const UnicodeText& GameTextLine(int line);

// Line numbers with a role of their own outside the round screens.
constexpr int kTextNameStem = 1;    // default player names, save-slot labels
constexpr int kTextFirstRound = 2;  // lines 2 to 31: the round screens (big font)
constexpr int kTextLastRound = 31;
constexpr int kTextEmptySlot = 32;  // the save-slot page's empty slot
constexpr int kTextFirstHelp = 33;  // lines 33 to 41: the help page
constexpr int kTextHelpLines = 9;

// Reads lines 1 to 41 of "data/text_%s.txt" (the language code Lang) into
// GameText; later lines are not read. 1 when all 41 were read; 0 otherwise,
// after a line naming the file and why (for a file that did not open, then
// "Cannot read text file\n"); lines already read stay set.
int LoadTexts();
