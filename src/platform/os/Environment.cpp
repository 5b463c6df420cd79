/*
 * Gives the Windows form of setting a variable, one "NAME=value" string, on top of setenv and
 * unsetenv.
 */
#include "windows.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

namespace {

// SDL 1.2 video drivers that exist only in its Windows build.
const char* const kWindowsOnlyVideoDrivers[] = {"windib", "directx"};

bool NamesWindowsOnlyDriver(const std::string& name, const char* value) {
    if (name != "SDL_VIDEODRIVER") return false;
    for (const char* driver : kWindowsOnlyVideoDrivers) {
        if (strcasecmp(value, driver) == 0) return true;
    }
    return false;
}

}  // namespace

int _putenv(const char* assignment) {
    if (assignment == nullptr) return -1;
    const char* equals = std::strchr(assignment, '=');
    // A missing "=" or an empty name is refused, while later "=" signs stay in the value: "A=b=c"
    // sets A to "b=c".
    if (equals == nullptr || equals == assignment) return -1;
    const std::string name(assignment, equals);
    const char* value = equals + 1;
    // Reports success but leaves the environment as it was.
    if (NamesWindowsOnlyDriver(name, value)) return 0;
    if (*value == '\0') return unsetenv(name.c_str()) == 0 ? 0 : -1;
    return setenv(name.c_str(), value, 1) == 0 ? 0 : -1;
}
