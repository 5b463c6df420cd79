// Construction and destruction of the engine object, and the module-wide
// capability flags.
#include "Engine3D.h"

#include "TextureContainer.h"

unsigned char EngineCaps::dot3 = 0;
unsigned char EngineCaps::pixelShader14 = 0;
unsigned char EngineCaps::multiTexture = 0;
unsigned char EngineCaps::vertexShaders = 0;

// Member initialisers give the fields their starting values (every field a
// static global would start with as zero, the rest as listed in Engine3D.h);
// the body does what needs code, in the order the engine has always done it.
Engine3D::Engine3D() {
    ClearVars();
    bufferNodes = BufferNodeList();
    targetSize[0] = 128;
    for (int i = 1; i < kRenderTargets; ++i) targetSize[i] = 256;
    SetDefaultVars();
    lightmaps = new TextureContainer(this);
    textures = new TextureContainer(this);
}

Engine3D::~Engine3D() {
    FinishScreenshots();
    // Buffers created later must not attach to an engine that is gone.
    if (VertexBuffer::defaultEngine == this) VertexBuffer::defaultEngine = nullptr;
    delete lightmaps;
    delete textures;
    ClearVars();
    delete[] spriteBatch.vertices;
}
