// The three 2D pages over the menus, drawn with the game object's fonts:
// help, save slots and credits.
#pragma once

// Help: interface text lines 33 to 41 in the help font. 0 when the font
// does not open.
int LoadHelp();
void DrawHelp();

// Save slots: the five slot headers into the game object, their labels in
// the slot font (0 when it does not open), and the page with its highlight.
void ReadGameSaveSlots();
int BuildSaveSlotLabels();
void DrawSaveSlots();

// Closes the fonts the pages open (help, save slots, credits), as the
// round's fonts are closed: before the menus go, whose fonts' end stops the
// font library, after which a font is no longer closed but left behind.
void ClosePageFonts();

// Credits: the per-language credits file rendered in the two credits fonts,
// and one scrolling frame of them.
void LoadCredits();
void DrawCredits();
