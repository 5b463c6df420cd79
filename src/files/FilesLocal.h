// The files layer's own state that its test controls (testing/) reach: the
// layer's sources and kestrane_files_testing include this, nothing else.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace kestrane::files {

// The reporter's memory of the run. reportLock guards every one of these.
extern std::mutex reportLock;
extern std::set<std::string> said;  // the keys of the lines written
extern std::size_t bytesSaid;
extern std::size_t heldBack;
extern bool boundSaid;

// The call that flushes a replaced file and its folder to disk: fsync.
extern int (*replaceSync)(int fd);

}  // namespace kestrane::files
