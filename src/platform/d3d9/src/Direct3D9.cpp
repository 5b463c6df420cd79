// Direct3DCreate9 and the test factory.
#include "GlLayer.h"

#include <D3D9Testing.h>

namespace {
IDirect3D9* (*testFactory)(UINT) = nullptr;
}

void D3D9SetFactoryForTesting(IDirect3D9* (*factory)(UINT sdkVersion)) { testFactory = factory; }

bool kestrane::d3d9::TestFactoryInstalled() { return testFactory != nullptr; }

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (testFactory) return testFactory(sdkVersion);
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return kestrane::d3d9::CreateGlDirect3D();
}
