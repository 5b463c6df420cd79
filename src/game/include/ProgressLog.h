#pragma once

// The progress log "game.log", in the folder SetProgressLogFolder names (the
// current folder until then): each line is appended on its own (open, write
// "%s\n", close), so the log survives a crash at any step. A log that cannot
// be written says so once on the error stream, naming its absolute path and
// the reason, and the run goes on without it.
void LogProgress(const char* line);

// Empties the log at the start of a run, unless another game still writes
// to it (a second game of the same player): its lines are then kept, and
// this game's follow them after a line that says so. The log is held for
// the rest of the run, so that a later start knows.
void ResetProgressLog();

// The folder of the log (".", or "", for the current folder).
void SetProgressLogFolder(const char* folder);
