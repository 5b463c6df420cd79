// Test controls of the rendering layer.
#ifndef KESTRANE_D3D9TESTING_H
#define KESTRANE_D3D9TESTING_H

#include "d3d9.h"

#include <SDL/SDL.h>

// Direct3DCreate9 calls factory (with the SDK version it was given) while one
// is installed; nullptr restores the OpenGL layer.
void D3D9SetFactoryForTesting(IDirect3D9* (*factory)(UINT sdkVersion));

// OpenGL never loses its device, so an OpenGL device can be told to behave as
// a lost one: TestCooperativeLevel reports D3DERR_DEVICELOST for lostCalls
// calls, then D3DERR_DEVICENOTRESET until Reset. While lost, DEFAULT-pool
// resources are lost and MANAGED ones kept, as on Direct3D. Does nothing for
// a device that is not the OpenGL layer's.
void D3D9ForceDeviceLoss(IDirect3DDevice9* device, int lostCalls);

// Rebuilds every OpenGL object of the layer from its own copies, as after
// SDL_SetVideoMode created a new context: MANAGED textures and buffers come
// back with their contents, DEFAULT ones with undefined contents.
void D3D9RebuildContextForTesting();

// SDL keeps its OpenGL context across SDL_SetVideoMode on X11, where other
// drivers make a new one. After this call the next D3D9SetVideoMode closes
// SDL's video and opens it again before it sets the mode: the window and its
// context are destroyed, and the mode set opens a new window (without the old
// one's caption) on a new context, which the layer then fills again.
void D3D9DropContextAtNextModeSetForTesting();

// The adapter's modes come from SDL_ListModes; a test can answer in its
// place (nullptr restores SDL's own answer).
void D3D9SetModeListForTesting(SDL_Rect** (*listModes)(SDL_PixelFormat* format, Uint32 flags));

// What a test may take away from the capabilities the layer reports, so
// that the layer behaves as a smaller device: GetDeviceCaps reports the
// lowered capabilities and an effect's technique validation follows them.
// The defaults take nothing away.
struct D3D9CapsLimits {
    int textureStages = 8;        // at most this many texture stages at a time
    bool pixelShaders = true;     // false: no pixel shaders
    bool vertexShaders = true;    // false: no vertex shaders
    bool dotProduct3 = true;      // false: no DOTPRODUCT3 texture operation
    bool twoSidedStencil = true;  // false: no two-sided stencil
};

// Lowers the capabilities to limits; nullptr restores the context's own.
void D3D9LimitCapsForTesting(const D3D9CapsLimits* limits);

// How many times the layer has rebuilt its OpenGL objects on a new context.
int D3D9ContextRebuildCount();

// What vertex and index buffers have handed OpenGL since the program began:
// how many times an Unlock after a D3DLOCK_DISCARD lock gave a buffer fresh
// storage, and how many bytes of contents were sent (at a buffer's creation,
// at a rebuild on a new context, and the range each outermost Unlock sends).
int D3D9BufferOrphanCount();
long long D3D9BufferBytesSent();

// The most bytes the layer has held in system memory for one texture level
// beside OpenGL's own storage (a lock's copy, a locked band, a copy kept for a
// new context, the zeros a fresh level is cleared from) since the last call;
// the count then starts again from 0.
long long D3D9TakeLargestTextureCopy();

// The time the layer keeps between two presents of a device, in seconds: 0
// where it leaves them to the driver (D3DPRESENT_INTERVAL_IMMEDIATE, or
// swaps that wait for the display by themselves).
double D3D9PresentSpacing(IDirect3DDevice9* device);

// With 0, Present never waits on the layer's clock, whatever interval a
// device asked for, so that tests and benchmarks draw frames as fast as they
// can; 1 (the default) paces them again. Takes effect at the next Present.
void D3D9PacePresentsForTesting(int paced);

// The display's refreshes a second that presents are paced by.
double D3D9DisplayRefreshRate();

#endif
