// The Windows calls the game makes, under their Windows names and signatures,
// implemented over POSIX. Paths may use either separator and are turned into
// native paths here (see NativePath.h), so callers pass the Windows spellings
// unchanged: ".\\config.ini", "%s\\save\\", ".\\html\\ar01s04s03.html".
#pragma once

#include "WindowsTypes.h"

#define SW_SHOWNORMAL 1

// ShellExecuteA's results: above 32 is success.
#define ERROR_FILE_NOT_FOUND 2
#define SE_ERR_NOASSOC 31

// --- Private-profile (ini) files ------------------------------------------
// Section and key names compare case-insensitively; blanks around names and
// values are ignored; a value wrapped in matching single or double quotes
// comes back without them. Lines starting with ';' are comments. A file is
// 8-bit text, after a UTF-8 byte-order mark if it has one (kept on a save);
// one with a UTF-16 or UTF-32 byte-order mark or NUL bytes is not read (its
// reads give their defaults, one line on the error stream per file) and
// never written.

// Copies the value of [section] key into buffer (at most size - 1 characters
// and a terminator) and returns the number copied. A missing file, section or
// key gives defaultValue (null: ""), with its trailing blanks removed.
// A null key lists the section's keys, a null section lists the sections:
// each name followed by a NUL, the list by a second NUL; a list cut short
// returns size - 2.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);

// The decimal value of [section] key: an optional sign and the digits that
// follow (beyond the int range it saturates); a value not starting so gives 0;
// a missing or empty value gives defaultValue.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);

// Sets [section] key = value: the key's line is replaced where it stands, or
// the key is added after the last key of its section, or the section is added
// at the end of the file. A null value removes the key, a null key the whole
// section. The file is created when missing (its folder is not); every other
// line is kept byte for byte. The new content goes to a temporary file beside
// the old one, which is then renamed over it, so a failed or interrupted
// write leaves the old file whole. A key that already holds the value (as a
// read gives it) leaves the file untouched. FALSE when the file cannot be
// read or written, or when the new content would pass the size cap of the
// reads (errno EFBIG, one line on the error stream per file) or the file is
// not 8-bit text (errno EILSEQ): the file is then kept as it is.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// --- Clocks (the monotonic clock) -------------------------------------------

// Counts per second of QueryPerformanceCounter (nanoseconds: 1,000,000,000).
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Milliseconds of the monotonic clock, wrapping at 2^32.
DWORD GetTickCount();

// --- Shell ------------------------------------------------------------------

// Opens a document with the desktop's handler: starts `xdg-open` with the
// file's absolute path as its one argument, with no shell and without
// waiting for it. Only the verb "open" (or null) is known. Text containing
// "://" is passed on unchanged as a URL. The environment variable
// KESTRANE_OPEN_COMMAND names another program to start instead; set but
// empty, nothing is started.
// The program runs under a watcher process of its own, which init adopts:
// the caller is left with no child process, and when the program cannot be
// run or ends in failure (no browser, say) the watcher writes one line on
// the error stream, even after the caller has ended. A missing document or
// program gets its line at once.
// Returns a value above 32 when the program was started, ERROR_FILE_NOT_FOUND
// for a missing file, SE_ERR_NOASSOC when nothing could be started.
// parameters and directory are not used.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand);

// --- Folders ----------------------------------------------------------------

// Creates one folder; FALSE when it cannot (including when it exists).
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);

// --- The C runtime's Windows names ------------------------------------------

// Creates one folder: 0, or -1 with errno set.
int _mkdir(const char* path);

// "NAME=value" sets a variable (the text is copied), "NAME=" removes it;
// 0 on success, -1 for text without a name and "=". Setting SDL_VIDEODRIVER
// to a driver that only exists on Windows ("windib", "directx") is skipped
// and reports success, so that SDL picks its own driver here.
int _putenv(const char* assignment);
