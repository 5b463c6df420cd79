// The engine's step log, "lib3d_log.txt". It is present and switched off:
// every logging site tests Engine3D::kEngineLogEnabled first.
#include <cstdio>

#include <Tools.h>

#include "Engine3D.h"

// The start-of-log flag would truncate the file on the next line; nothing
// sets it.
static bool startOfLog = false;

void Engine3D::Log(const char* text) {
    FILE* file = Tools::FileOpen("lib3d_log.txt", startOfLog ? "w" : "a");
    startOfLog = false;
    if (!file) return;
    std::fprintf(file, "%s\n", text ? text : "");
    std::fclose(file);
}
