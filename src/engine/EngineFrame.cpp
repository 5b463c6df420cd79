// The frame cycle: every picture is drawn between BeginFrame and EndFrame,
// and BeginFrame is where a lost device is noticed and, once it can be,
// reset with everything bound to it restored.
#include "EngineLocal.h"

#include <D3D9Video.h>

#include "TextureContainer.h"
#include "VertexBufferList.h"

using namespace engine_detail;

namespace {

// Hands the union of each entry's pending dirty rectangles to its texture and
// empties the list.
void DeclareDirtyRects(TextureContainer* container) {
    if (!container || !container->slots) return;
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        TextureEntry* entry = container->slots[slot];
        if (!entry || !entry->dirtyRects.head) continue;
        RECT merged = {entry->dirtyRects.head->left, entry->dirtyRects.head->top, entry->dirtyRects.head->right,
                       entry->dirtyRects.head->bottom};
        for (DirtyRect* rect = entry->dirtyRects.head; rect;) {
            if (rect->left < merged.left) merged.left = rect->left;
            if (rect->top < merged.top) merged.top = rect->top;
            if (rect->right > merged.right) merged.right = rect->right;
            if (rect->bottom > merged.bottom) merged.bottom = rect->bottom;
            DirtyRect* next = rect->next;
            delete rect;
            rect = next;
        }
        if (entry->texture) entry->texture->AddDirtyRect(&merged);
        entry->dirtyRects.head = entry->dirtyRects.tail = entry->dirtyRects.cursor = nullptr;
        entry->dirtyRects.count = 0;
        entry->dirtyRects.cursorIndex = -1;
    }
}

}  // namespace

void Engine3D::SetFullViewport() {
    if (!device) return;
    D3DVIEWPORT9 full = {};
    full.Width = static_cast<DWORD>(width);
    full.Height = static_cast<DWORD>(height);
    full.MinZ = 0.0f;
    full.MaxZ = 1.0f;
    device->SetViewport(&full);
    device->GetViewport(&viewport);
}

// Clears the current target to black (alpha 0) and depth 1.0, and sets stage
// 0 to texture x diffuse with stage 1 off. stage0ColourOp and stage1ColourOp
// keep their values.
void Engine3D::Clear() {
    if (!device) return;
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (stencilInUse) flags |= D3DCLEAR_STENCIL;
    const D3DRECT box = {frameBox.left, frameBox.top, frameBox.right, frameBox.bottom};
    device->Clear(frameLimited ? 1 : 0, frameLimited ? &box : nullptr, flags, 0, 1.0f, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    D3D9RestoreStageBlend(device, 1);
}

// True when a scene has been begun. A lost device skips the frame; a device
// that can be reset is reset, and that frame is skipped too.
bool Engine3D::BeginFrame() {
    frameVertices = 0;
    frameTriangles = 0;
    if (!device) return false;
    const HRESULT level = device->TestCooperativeLevel();
    if (level == D3D_OK) {
        device->BeginScene();
        ++framesBegun;
        if (frameLimited) {
            device->SetScissorRect(&frameBox);
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        }
        return true;
    }
    if (level == D3DERR_DEVICENOTRESET) ResetAfterLoss();
    return false;
}

// The reset sequence of a device that reports D3DERR_DEVICENOTRESET. When the
// Reset itself fails (the device is lost again) the sequence stops before
// anything is re-created: the registry and every buffer stay as they are, and
// the next D3DERR_DEVICENOTRESET runs the whole sequence again. Re-creating
// buffers on a device that is still lost would fail and unregister them.
bool Engine3D::ResetAfterLoss() {
    ReleaseEffectsOnLost();
    VertexBufferList::LoseDevice(device);
    if (EngineCaps::vertexShaders) VertexBufferList::ReleaseDevice(device);
    ReleaseAndNull(backBuffer);
    if (renderToTexture) {
        for (int i = 0; i < targetCount && i < kRenderTargets; ++i) {
            if (!targetTexture[i]) continue;
            ReleaseAndNull(targetTexture[i]);
            ReleaseAndNull(targetSurface[i]);
            ReleaseAndNull(targetDepth[i]);
        }
    }
    if (FAILED(device->Reset(&presentParams))) return false;

    ResetEffects();
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    if (EngineCaps::vertexShaders) VertexBufferList::RestoreDevice(device);
    VertexBufferList::ResetDevice(device);
    if (renderToTexture && CreateTargetObjects()) ClearRenderTargetsOnce();
    ReapplyLights();
    return true;
}

// Sets every defined light slot on the device again, by its type and with its
// own values, then switches it on or off as its enabled field says.
void Engine3D::ReapplyLights() {
    for (int i = 0; i < kLightSlots; ++i) {
        if (!lightDefined[i]) continue;
        const LightRecord record = lights[i];
        if (record.directional) {
            SetDirectionalLight(i, record.position.x, record.position.y, record.position.z, record.diffuse[0],
                                record.diffuse[1], record.diffuse[2]);
        } else {
            SetPointLight(i, record.position.x, record.position.y, record.position.z, record.diffuse[0],
                          record.diffuse[1], record.diffuse[2], record.attenuation, record.range);
        }
        if (lights[i].enabled != 0) {
            if (device) device->LightEnable(i, TRUE);
            lights[i].enabled = 1;
        } else {
            DisableLight(i);
        }
    }
}

void Engine3D::LimitFrameTo(const RECT* box) {
    frameLimited = box != nullptr;
    if (box) frameBox = *box;
    // The box takes effect as the next frame begins (after any reset of a
    // lost device, which puts the scissor test back to its default).
    if (device && !box) device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

bool Engine3D::PresentFrame() {
    if (!device) return false;
    return SUCCEEDED(device->Present(frameLimited ? &frameBox : nullptr, nullptr, nullptr, nullptr));
}

bool Engine3D::KeepBox(const RECT& box) { return device && D3D9KeepBackBufferBox(device, &box) == 1; }

bool Engine3D::HoldDrawing(bool hold) { return device && D3D9HoldDraws(device, hold ? 1 : 0) == 1; }

bool Engine3D::RestoreFrameBox(bool withDepth) {
    if (!device) return false;
    D3D9HoldDraws(device, 0);
    return D3D9RestoreBackBufferBox(device, withDepth ? 1 : 0) == 1;
}

void Engine3D::EndFrame() {
    FlushSprites();
    ReturnToBackBuffer();
    DeclareDirtyRects(textures);
    DeclareDirtyRects(lightmaps);
    if (device) device->EndScene();
}
