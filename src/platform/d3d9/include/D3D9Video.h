// The window and its OpenGL context, through SDL 1.2.
#ifndef KESTRANE_D3D9VIDEO_H
#define KESTRANE_D3D9VIDEO_H

#include <SDL/SDL.h>

#include <vector>

// Wherever Windows code called SDL_SetVideoMode: requests a double-buffered
// context with 24-bit depth and 8-bit stencil and adds SDL_OPENGL to
// sdlFlags. While a test factory is installed (D3D9Testing.h) it opens the
// mode without SDL_OPENGL, so that tests with the recording device run on
// SDL's "dummy" driver. When SDL replaced the OpenGL context, every object
// of the layer is rebuilt on the new one.
SDL_Surface* D3D9SetVideoMode(int width, int height, int bpp, Uint32 sdlFlags);

struct D3D9ModeSize {
    int width;
    int height;
};

// The sizes a full-screen mode can take, the list the adapter enumerates:
// SDL's full-screen modes (or the list a test installed in their place);
// "any size" becomes the common sizes up to the desktop and the desktop
// itself; no list at all becomes the desktop size. Never empty.
std::vector<D3D9ModeSize> D3D9FullscreenSizes();

#endif
