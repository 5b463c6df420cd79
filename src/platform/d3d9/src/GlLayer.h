// Internal interfaces of the OpenGL rendering layer.
#ifndef KESTRANE_D3D9_GLLAYER_H
#define KESTRANE_D3D9_GLLAYER_H

#include <d3d9.h>

namespace kestrane::d3d9 {

bool TestFactoryInstalled();
IDirect3D9* CreateGlDirect3D();

}  // namespace kestrane::d3d9

#endif
