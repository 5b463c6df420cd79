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
#include <vector>

#include "Engine3D.h"
#include "ParameterSinkEffect.h"
#include "RecordingDevice.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"
#include "VertexBufferList.h"

// A stand-in effect of `passes` passes with techniques "T0" and "T1", of
// which only "T1" validates; it writes down what it is asked to do.
class StandInEffect : public ParameterSinkEffect {
public:
    explicit StandInEffect(UINT passes = 2) : passes_(passes) {}

    std::vector<std::string> calls;
    int references = 1;

    ULONG AddRef() override { return ULONG(++references); }
    ULONG Release() override {
        calls.push_back("Release");
        return ULONG(--references);
    }
    D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
        return name && std::string(name) == "T0" ? kT0 : name && std::string(name) == "T1" ? kT1 : nullptr;
    }
    D3DXHANDLE GetTechnique(UINT index) override { return index == 0 ? kT0 : index == 1 ? kT1 : nullptr; }
    D3DXHANDLE GetCurrentTechnique() override { return current_; }
    HRESULT ValidateTechnique(D3DXHANDLE technique) override { return technique == kT1 ? D3D_OK : E_FAIL; }
    HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) override {
        calls.push_back(std::string("FindNextValidTechnique(") + (technique ? technique : "null") + ")");
        *next = technique ? nullptr : kT1;
        return *next ? D3D_OK : E_FAIL;
    }
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        current_ = technique;
        calls.push_back(std::string("SetTechnique(") + (technique ? technique : "null") + ")");
        return D3D_OK;
    }
    HRESULT Begin(UINT* passes, DWORD) override {
        calls.push_back("Begin");
        *passes = passes_;
        return D3D_OK;
    }
    HRESULT BeginPass(UINT pass) override {
        calls.push_back("BeginPass(" + std::to_string(pass) + ")");
        return D3D_OK;
    }
    HRESULT CommitChanges() override {
        calls.push_back("CommitChanges");
        return D3D_OK;
    }
    HRESULT EndPass() override {
        calls.push_back("EndPass");
        return D3D_OK;
    }
    HRESULT End() override {
        calls.push_back("End");
        return D3D_OK;
    }
    HRESULT OnLostDevice() override {
        calls.push_back("OnLostDevice");
        return D3D_OK;
    }
    HRESULT OnResetDevice() override {
        calls.push_back("OnResetDevice");
        return D3D_OK;
    }

private:
    static constexpr const char* kT0 = "T0";
    static constexpr const char* kT1 = "T1";
    UINT passes_;
    D3DXHANDLE current_ = nullptr;
};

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
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
            D3D_OK);
        engine.device = device;
        engine.renderTarget = kBackBufferTarget;
        VertexBuffer::defaultDevice = device;
        VertexBuffer::defaultEngine = &engine;
        device->BeginScene();
        deviceObjects = rec.LiveCount();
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
    static RecordingTexture* Recorded(IDirect3DTexture9* texture) { return dynamic_cast<RecordingTexture*>(texture); }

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
    int deviceObjects = 0;  // the Direct3D object, the device and its own surfaces
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    Engine3D engine;

    // Texel (x, y) of a texture's level as A8R8G8B8 / X8R8G8B8 stores it.
    uint32_t Texel(TextureId id, int level, int x, int y) {
        RecordingSurface* surface = Recorded(engine.textures->Lookup(id)->texture)->Level(level);
        D3DLOCKED_RECT rect = {};
        surface->LockRect(&rect, nullptr, D3DLOCK_READONLY);
        uint32_t texel = 0;
        std::memcpy(&texel, static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch + x * 4, 4);
        surface->UnlockRect();
        return texel;
    }
};
