// The window and its OpenGL context, through SDL 1.2.
#ifndef KESTRANE_D3D9VIDEO_H
#define KESTRANE_D3D9VIDEO_H

#include <SDL/SDL.h>
#include <d3d9.h>

#include <vector>

// Wherever Windows code called SDL_SetVideoMode: requests a double-buffered
// context with 24-bit depth and 8-bit stencil and adds SDL_OPENGL to
// sdlFlags. While a test factory is installed (D3D9Testing.h) it opens the
// mode without SDL_OPENGL, so that tests with the recording device run on
// SDL's "dummy" driver. When SDL replaced the OpenGL context, every object
// of the layer is rebuilt on the new one. When no OpenGL window opens, the
// first failure writes one line naming SDL's driver and reason.
SDL_Surface* D3D9SetVideoMode(int width, int height, int bpp, Uint32 sdlFlags);

// 1 while another X client holds the pointer grabbed, 0 when it is free (or
// the driver is not X11, or a test factory is installed). SDL's full-screen
// mode set grabs the pointer and waits, without end and without a word, for
// as long as another client holds it: a caller that must not hang there
// asks first. When it answers 0 on X11, this client holds the pointer until
// the next D3D9SetVideoMode, whose full-screen window keeps it, so that no
// other client takes it in between.
int D3D9PointerHeldElsewhere();

// What the game runs when its X display goes away under it (the server
// ended, the connection broke). Xlib calls one handler for it and ends the
// process with status 1 once that returns; SDL's X11 driver installs its own
// when its video starts, which passes the loss on to Xlib's, whose exit skips
// everything the game would still do. The layer's handler, installed at each
// D3D9SetVideoMode after SDL's, calls `lost` on the thread whose X call found
// the connection gone. `lost` must not return, nor reach the display again:
// every call through it would find the same loss. Should it return, the
// process ends with status 1 at once.
void D3D9SetDisplayLostHandler(void (*lost)());

// Before SDL_Init: the video driver is SDL's X11 driver, the only one of
// SDL 1.2 here that opens OpenGL windows, unless SDL_VIDEODRIVER already
// names one. Without it, SDL would fall back to a text-mode driver (aalib,
// libcaca, the frame buffer) that takes over the terminal and still has no
// OpenGL.
void D3D9ChooseVideoDriver();

// After SDL_Init failed: one line on the error stream saying what is
// missing when the X11 driver could not start (no DISPLAY, or a display
// that does not open). Nothing for another driver: SDL's reason says it.
void D3D9ExplainVideoStartFailure();

// A frame drawn again from a point in its middle, inside a box of the
// screen alone, on the OpenGL device (0 on any other, or where the copy
// cannot be made): D3D9KeepBackBufferBox keeps the box of the back buffer
// as it is at that point of a whole frame (colour, depth and stencil);
// while D3D9HoldDraws holds them, the device's draws and clears do nothing
// and every state call still takes effect, so that a frame replayed up to
// that point leaves the device in the state the whole frame had there;
// D3D9RestoreBackBufferBox then puts the kept box's colour back, and its
// depth with withDepth (the stencil stays as the held frame left it: only
// draws that test no stencil may follow).
int D3D9KeepBackBufferBox(IDirect3DDevice9* device, const RECT* box);
int D3D9RestoreBackBufferBox(IDirect3DDevice9* device, int withDepth);
int D3D9HoldDraws(IDirect3DDevice9* device, int hold);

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
