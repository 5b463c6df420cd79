// The three 2D pages drawn over the menus: help, save slots and credits.
#pragma once

// Help: interface text lines 33 to 41 in the help font. 0 when the font
// does not open.
int LoadHelp();
void DrawHelp();

// Save slots: the five slot files' headers, their labels and the page.
void ReadSaveSlots();
int BuildSaveSlotLabels();
void DrawSaveSlots();
// The label row under a pointer at y, or -1.
int SaveSlotRowAt(int y);

// Credits: the per-language credits file, scrolling up the screen.
void LoadCredits();
void DrawCredits();
