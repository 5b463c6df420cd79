/*
 * Opens the SDL window, while Direct3D creation yields null and the device-loss and rebuild hooks
 * do nothing.
 */
#include "GlLayer.h"

#include <D3D9Testing.h>
#include <D3D9Video.h>

IDirect3D9* kestrane::d3d9::CreateGlDirect3D() { return nullptr; }
void D3D9ForceDeviceLoss(IDirect3DDevice9*, int) {}
void D3D9RebuildContextForTesting() {}
int D3D9ContextRebuildCount() { return 0; }

SDL_Surface* D3D9SetVideoMode(int width, int height, int bpp, Uint32 sdlFlags) {
    // Clears SDL_OPENGL even when the caller passed it.
    if (kestrane::d3d9::TestFactoryInstalled()) return SDL_SetVideoMode(width, height, bpp, sdlFlags & ~SDL_OPENGL);
    // SDL applies these attributes when the mode set creates the context, so they come first.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    return SDL_SetVideoMode(width, height, bpp, sdlFlags | SDL_OPENGL);
}
