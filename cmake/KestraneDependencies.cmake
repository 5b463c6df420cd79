# Imported targets for the Debian libraries Kestrane uses.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
pkg_check_modules(SDL_IMAGE REQUIRED IMPORTED_TARGET SDL_image)
pkg_check_modules(SDL_TTF REQUIRED IMPORTED_TARGET SDL_ttf)
pkg_check_modules(SDL_MIXER REQUIRED IMPORTED_TARGET SDL_mixer)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
# libjpeg (libjpeg-turbo), with which the engine reads JPEGs itself
# (src/engine/JpegSurface.cpp): its budget stops a decode between rows and
# scans, and a refusal is said in libjpeg's words. SDL_image reads the BMPs
# and TGAs.
find_package(JPEG REQUIRED)
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED)

find_library(LIB3DS_LIBRARY NAMES 3ds REQUIRED)
find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h REQUIRED)
add_library(Kestrane::lib3ds UNKNOWN IMPORTED)
set_target_properties(Kestrane::lib3ds PROPERTIES
  IMPORTED_LOCATION ${LIB3DS_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LIB3DS_INCLUDE_DIR})

add_library(Kestrane::SDL ALIAS PkgConfig::SDL)
add_library(Kestrane::SDL_image ALIAS PkgConfig::SDL_IMAGE)
add_library(Kestrane::SDL_ttf ALIAS PkgConfig::SDL_TTF)
add_library(Kestrane::SDL_mixer ALIAS PkgConfig::SDL_MIXER)
add_library(Kestrane::Lua ALIAS PkgConfig::LUA)
add_library(Kestrane::GL ALIAS OpenGL::GL)
add_library(Kestrane::JPEG ALIAS JPEG::JPEG)
