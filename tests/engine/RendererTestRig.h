// A recording device handed straight to an engine object: no window and no
// video initialisation, only the device the resource code draws through.
// Every test ends with no recording object left alive and no misuse the
// recording device noticed (a lock of a locked buffer, a draw past a
// buffer's end, a draw outside a scene).
#pragma once

#include <gtest/gtest.h>

#include <D3D9Testing.h>

#include <cstring>
#include <string>

#include "Engine3D.h"
#include "RecordingDevice.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"
#include "VertexBufferList.h"

class RecordedEngine : public ::testing::Test {
 protected:
  explicit RecordedEngine(RecordingProfile profile = RecordingProfile::Capable()) : rec(profile) {}

  void SetUp() override {
    EngineCaps::vertexShaders = 0;
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &parameters, &device),
              D3D_OK);
    engine.device = device;
    engine.renderTarget = kBackBufferTarget;
    VertexBuffer::defaultDevice = device;
    VertexBuffer::defaultEngine = &engine;
    device->BeginScene();
  }

  void TearDown() override {
    device->EndScene();
    engine.textures->FreeGroup();
    engine.lightmaps->FreeGroup();
    for (VertexBuffer& buffer : engine.basicBuffers) buffer.Release();
    for (IDirect3DVertexDeclaration9*& declaration : engine.vertexDeclarations) {
      if (declaration) declaration->Release();
      declaration = nullptr;
    }
    ReleaseTestBuffers();
    engine.device = nullptr;
    VertexBuffer::defaultDevice = nullptr;
    VertexBuffer::defaultEngine = nullptr;
    EngineCaps::vertexShaders = 0;
    device->Release();
    d3d->Release();
    EXPECT_EQ(VertexBufferList::count, 0);
    EXPECT_TRUE(rec.LiveObjects().empty()) << ::testing::PrintToString(rec.LiveObjects());
    EXPECT_TRUE(rec.problems.empty()) << ::testing::PrintToString(rec.problems);
  }

  // Buffers a test made for itself, released before the device goes.
  virtual void ReleaseTestBuffers() {}

  RecordingDevice* Recorded() { return rec.Device(); }

  static RecordingVertexBuffer* Recorded(IDirect3DVertexBuffer9* buffer) {
    return dynamic_cast<RecordingVertexBuffer*>(buffer);
  }
  static RecordingIndexBuffer* Recorded(IDirect3DIndexBuffer9* buffer) {
    return dynamic_cast<RecordingIndexBuffer*>(buffer);
  }
  static RecordingTexture* Recorded(IDirect3DTexture9* texture) {
    return dynamic_cast<RecordingTexture*>(texture);
  }

  // The 32-bit value at byte `offset` of vertex i of a device buffer.
  static uint32_t VertexWord(VertexBuffer& buffer, int i, int offset) {
    uint32_t value = 0;
    std::memcpy(&value, Recorded(buffer.vertexBuffer)->Bytes().data() + i * buffer.stride + offset, 4);
    return value;
  }
  static float VertexFloat(VertexBuffer& buffer, int i, int offset) {
    float value = 0;
    std::memcpy(&value, Recorded(buffer.vertexBuffer)->Bytes().data() + i * buffer.stride + offset, 4);
    return value;
  }
  static uint16_t Index(VertexBuffer& buffer, int i) {
    uint16_t value = 0;
    std::memcpy(&value, Recorded(buffer.indexBuffer)->Bytes().data() + 2 * i, 2);
    return value;
  }

  RecordingSession rec;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  Engine3D engine;
};
