// The window and its OpenGL context, through SDL 1.2.
#ifndef KESTRANE_D3D9VIDEO_H
#define KESTRANE_D3D9VIDEO_H

#include <SDL/SDL.h>

// Wherever Windows code called SDL_SetVideoMode: requests a double-buffered
// context with 24-bit depth and 8-bit stencil and adds SDL_OPENGL to
// sdlFlags. While a test factory is installed (D3D9Testing.h) it opens the
// mode without SDL_OPENGL, so that tests with the recording device run on
// SDL's "dummy" driver. When SDL replaced the OpenGL context, every object
// of the layer is rebuilt on the new one.
SDL_Surface* D3D9SetVideoMode(int width, int height, int bpp, Uint32 sdlFlags);

#endif
