// Direct3DCreate9 and the test factory.
#include "GlLayer.h"

IDirect3D9* (*kestrane::d3d9::testFactory)(UINT) = nullptr;

using kestrane::d3d9::testFactory;

bool kestrane::d3d9::TestFactoryInstalled() { return testFactory != nullptr; }

// An installed test factory goes first and sees any version; without one, a version other than
// D3D_SDK_VERSION gets a null pointer.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (testFactory) return testFactory(sdkVersion);
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return kestrane::d3d9::CreateGlDirect3D();
}
