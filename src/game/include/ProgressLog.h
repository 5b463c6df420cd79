#pragma once

// The progress log "game.log" in the current folder: each line is appended
// on its own (open, write "%s\n", close), so the log survives a crash at any
// step. ResetProgressLog empties it.
void LogProgress(const char* line);
void ResetProgressLog();
