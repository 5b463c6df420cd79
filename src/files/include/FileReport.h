// Every line the game writes about a file it reads or writes (missing,
// refused, damaged, too large, not written) goes through this reporter, so
// that a file asked for in a loop, by a script for instance, is named once
// and not once per request. A line is said the first time its text (and the
// file's identity, where the caller gives one) comes in the run; later ones
// are silent.
//
// The lines of a run are bounded: past kMaxFileReportLines distinct lines or
// kMaxFileReportBytes bytes of them, one line says that further lines are
// not shown, and at the end of the run one more says how many were held
// back. A run names a few dozen files; only a script or a folder built to
// flood the stream reaches the bound, and then the first lines, which name
// the cause, are the ones kept.
//
// Thread-safe: the screenshot writer reports from its own thread.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t kMaxFileReportLines = 4096;
constexpr std::size_t kMaxFileReportBytes = std::size_t(256) << 10;

// The path as a line names a file: absolute, made so against the current
// folder with its "./" parts dropped, so that a player who started the game
// from a menu can find the file. A path that is already absolute, or any
// path while the current folder cannot be read, is given as it is.
std::string AbsoluteFilePath(const std::string& path);

// Writes text and a newline on the error stream, the first time this text
// comes in the run. text carries the file's name and the reason.
void ReportFileLine(const std::string& text);

// The same, formatted as printf does.
void ReportFileLinef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same, told apart also by identity: what tells one file under a path
// from another (a folder replaced by a FIFO under the same name is another
// line). The identity is never written.
void ReportFileLine(const std::string& text, const std::string& identity);
