// The rendering layer's test controls, compiled into kestrane_d3d9_testing
// only, so that the game carries none of them.
#include "D3D9Testing.h"

#include <chrono>

#include "GlDevice.h"
#include "GlLayer.h"

using namespace kestrane::d3d9;

// These test controls write or read state that the layer itself keeps, so a setting acts only when
// the layer next consults it.
void D3D9SetFactoryForTesting(IDirect3D9* (*factory)(UINT sdkVersion)) { testFactory = factory; }

void D3D9ForceDeviceLoss(IDirect3DDevice9* device, int lostCalls) {
    // The pointer is compared with the layer's own devices before use, so a foreign or null one
    // matches nothing.
    for (GlDevice* d : devices)
        if (d == device) d->ForceLoss(lostCalls);
}

void D3D9RebuildContextForTesting() {
    // Every device drops its objects before the first is rebuilt, so the rebuild starts with no
    // device holding old ones.
    for (GlDevice* device : devices) device->DropGlObjects();
    RebuildAllDevices();
}

void D3D9DropContextAtNextModeSetForTesting() { dropContextAtNextModeSet = true; }

void D3D9SetModeListForTesting(SDL_Rect** (*listModes)(SDL_PixelFormat* format, Uint32 flags)) {
    listModesInstead = listModes;
}

// The limits are copied, so the caller's struct need not outlive the call.
void D3D9LimitCapsForTesting(const D3D9CapsLimits* limits) { capsLimits = limits ? *limits : D3D9CapsLimits(); }

int D3D9ContextRebuildCount() { return rebuildCount; }

int D3D9BufferOrphanCount() { return bufferOrphanings; }

long long D3D9BufferBytesSent() { return bufferBytesSent; }

long long D3D9TakeLargestTextureCopy() {
    const long long largest = largestTextureCopy;
    largestTextureCopy = 0;
    return largest;
}

double D3D9PresentSpacing(IDirect3DDevice9* device) {
    for (GlDevice* d : devices)
        if (d == device) return std::chrono::duration<double>(d->PresentSpacing()).count();
    return 0.0;
}

void D3D9PacePresentsForTesting(int paced) { presentsPaced = paced != 0; }

double D3D9DisplayRefreshRate() { return DisplayRefreshRate(); }
