/*
 * Reads a whole file into a string and lists effect texts from two directories, without checking
 * that they exist.
 */
#include "EffectTestFiles.h"

#include <fstream>
#include <sstream>

std::string ReadTextFile(const std::string& path) {
    // Binary mode keeps the line ends as stored.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ValidEffectFiles() {
    const std::string golden = std::string(KESTRANE_TEST_DATA_DIR) + "/fxcompiler/";
    const std::string own = std::string(EFFECT_TEST_DIR) + "/";
    return {golden + "intro_env.fx", golden + "intro_ray.fx",  own + "two_texture.fx",
            own + "envmap.fx",       own + "shadow_volume.fx", own + "bump.fx"};
}
