// The render-state interface: Engine3D::SetState(id, value) switches Direct3D
// render, texture-stage and sampler states, or records a value in a named
// engine variable that a later operation reads. Ids 4, 5, 6, 9, 10 and 21
// (and 12 with a stencil buffer) first draw the queued sprites, so that they
// come out under the states they were queued with.
#include "EngineLocal.h"

using namespace engine_detail;

namespace {

// The compare codes 0x100..0x107 and the depth-only 0x10a; 0 for any other.
D3DCMPFUNC CompareFunction(int code) {
    switch (code) {
    case StateValue::CompareLess: return D3DCMP_LESS;
    case StateValue::CompareGreater: return D3DCMP_GREATER;
    case StateValue::CompareAlways: return D3DCMP_ALWAYS;
    case StateValue::CompareLessEqual: return D3DCMP_LESSEQUAL;
    case StateValue::CompareGreaterEqual: return D3DCMP_GREATEREQUAL;
    case StateValue::CompareEqual: return D3DCMP_EQUAL;
    case StateValue::CompareNotEqual: return D3DCMP_NOTEQUAL;
    case StateValue::CompareNever: return D3DCMP_NEVER;
    case StateValue::DepthLessEqual: return D3DCMP_LESSEQUAL;
    default: return static_cast<D3DCMPFUNC>(0);
    }
}

const DWORD kAllBits = 0xffffffff;

}  // namespace

void Engine3D::SetState(int id, int value) {
    if (id < EngineState::Depth || id > EngineState::MipFilter) return;
    switch (id) {
    case EngineState::Cull:
    case EngineState::TextureBlend:
    case EngineState::Blend:
    case EngineState::RenderTarget:
    case EngineState::Lighting:
    case EngineState::AlphaTest:
        FlushSprites();
        break;
    default:
        break;
    }

    switch (id) {
    case EngineState::Depth: SetDepthState(value); break;
    case EngineState::Cull: SetCullState(value); break;
    case EngineState::TextureBlend: SetTextureBlendState(value); break;
    case EngineState::Blend: SetBlendState(value); break;
    case EngineState::TextureOptions: SetTextureOptionsState(value); break;
    case EngineState::RenderToTexture: SetRenderToTextureState(value); break;
    case EngineState::RenderTarget: SetRenderTargetState(value); break;
    case EngineState::Lighting: SetLightingState(value); break;
    case EngineState::DepthBias:
        SetRS(device, D3DRS_DEPTHBIAS, FloatBits(0.0f));
        // value 0 gives +0.0, not the -0.0 of 0 x -0.5
        SetRS(device, D3DRS_SLOPESCALEDEPTHBIAS,
              FloatBits(value == 0 ? 0.0f : static_cast<float>(value) * -0.5f));
        break;
    case EngineState::Stencil: SetStencilState(value); break;
    case EngineState::Dither: SetRS(device, D3DRS_DITHERENABLE, value == 1 ? TRUE : FALSE); break;
    case EngineState::TextureBlendStage1: SetTextureBlendStage1State(value); break;
    case EngineState::Specular: SetSpecularState(value); break;
    case EngineState::AlphaTest: SetAlphaTestState(value); break;
    case EngineState::BumpMode: SetBumpModeState(value); break;
    case EngineState::SpriteBatch: SetSpriteBatchState(value); break;
    case EngineState::Clipping:
        if (value == 1 || value == 0) SetRS(device, D3DRS_CLIPPING, value ? TRUE : FALSE);
        break;
    case EngineState::LineAntialias:
        if (value == 1 || value == 0)
            SetRS(device, D3DRS_ANTIALIASEDLINEENABLE, value ? TRUE : FALSE);
        break;
    case EngineState::Filter: SetFilterState(value); break;
    default: SetRecordedVariable(id, value); break;
    }
}

void Engine3D::SetDepthState(int value) {
    *VarSlot("Q") = value;
    switch (value) {
    case 0:
    case StateValue::Disable:
        SetRS(device, D3DRS_ZENABLE, FALSE);
        SetRS(device, D3DRS_ZWRITEENABLE, FALSE);
        break;
    case 1:
    case StateValue::Enable:
        SetRS(device, D3DRS_ZENABLE, TRUE);
        SetRS(device, D3DRS_ZWRITEENABLE, TRUE);
        break;
    case 0x11:
        SetRS(device, D3DRS_ZWRITEENABLE, FALSE);
        break;
    default:
        // NEVER (0x107) is deliberately not a depth function here.
        if ((value >= StateValue::CompareLess && value <= StateValue::CompareNotEqual) ||
            value == StateValue::DepthLessEqual)
            SetRS(device, D3DRS_ZFUNC, CompareFunction(value));
        break;
    }
}

void Engine3D::SetCullState(int value) {
    switch (value) {
    case 0: SetRS(device, D3DRS_CULLMODE, D3DCULL_NONE); break;
    case 4:
        *VarSlot("P") = 0;
        SetRS(device, D3DRS_CULLMODE, D3DCULL_CW);
        break;
    case 5:
        *VarSlot("P") = 1;
        SetRS(device, D3DRS_CULLMODE, D3DCULL_CCW);
        break;
    default: break;
    }
}

void Engine3D::SetTextureBlendState(int value) {
    // Stage 0 takes the texture and the vertex colour, for colour and alpha.
    auto textureAndDiffuse = [this]() {
        SetTSS(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetTSS(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        SetTSS(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        SetTSS(device, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    };
    switch (value) {
    case 0:
        boundTexture[0] = kNoTextureBound;
        boundTexture[1] = kNoTextureBound;
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetTexture(1, nullptr);
        }
        SetTSS(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetTSS(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        break;
    case 1:
        textureAndDiffuse();
        SetTSS(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetTSS(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        break;
    case 6:
    case 0x51: {
        const D3DTEXTUREOP op = value == 6 ? D3DTOP_MODULATE : D3DTOP_ADD;
        stage0ColourOp = op;
        SetTSS(device, 0, D3DTSS_COLOROP, op);
        textureAndDiffuse();
        break;
    }
    case 0x52:
        SetRS(device, D3DRS_WRAP0, 3);
        SetRS(device, D3DRS_WRAP1, 3);
        break;
    case 0x53:
        SetRS(device, D3DRS_WRAP0, 0);
        SetRS(device, D3DRS_WRAP1, 0);
        break;
    default: break;
    }
}

void Engine3D::SetBlendState(int value) {
    auto blendOn = [this](D3DBLEND source, D3DBLEND destination) {
        SetRS(device, D3DRS_ALPHABLENDENABLE, TRUE);
        SetRS(device, D3DRS_SRCBLEND, source);
        SetRS(device, D3DRS_DESTBLEND, destination);
    };
    switch (value) {
    case 0:
        SetRS(device, D3DRS_ALPHABLENDENABLE, FALSE);
        *VarSlot("N") = 0;
        break;
    case 1:
        blendOn(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        *VarSlot("N") = 0;
        break;
    case 0x12:
        blendOn(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        *VarSlot("N") = 1;
        break;
    case 0x31: blendOn(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO); break;
    case 0x3a:
        blendOn(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
        *VarSlot("N") = 2;
        break;
    default: break;
    }
}

void Engine3D::SetTextureOptionsState(int value) {
    switch (value) {
    case 8: *VarSlot("Y") = 1; break;
    case 9: *VarSlot("Y") = 0; break;
    case 0xb: *VarSlot("Z") = 1; break;
    case 0xc: *VarSlot("Z") = 0; break;
    case 0xf: *VarSlot("X") = 1; break;
    case 0x10: *VarSlot("X") = 0; break;
    case 0x42: *VarSlot("W") = 0; break;
    case 0x43: *VarSlot("W") = 1; break;
    default: break;
    }
}

void Engine3D::SetRenderToTextureState(int value) {
    if (value == 1) {
        renderToTexture = 1;
        targetCount = 1;
    } else if (value == 0) {
        renderToTexture = 0;
    } else if (value == 0x24) {
        *VarSlot("M") = 1;
    } else if (value == 0x25) {
        *VarSlot("M") = 0;
    } else if (value >= StateValue::FirstTarget && value <= StateValue::LastTarget) {
        targetCount = value - 0x25;
        renderToTexture = 1;
    }
}

// Puts back the back buffer, its depth buffer and its viewport, saved when
// drawing into a render target began; nothing while the back buffer is the
// target.
void Engine3D::ReturnToBackBuffer() {
    if (renderTarget == kBackBufferTarget) return;
    renderTarget = kBackBufferTarget;
    if (device) {
        device->SetRenderTarget(0, savedColourSurface);
        device->SetDepthStencilSurface(savedDepthSurface);
        device->SetViewport(&savedViewport);
    }
    ReleaseAndNull(savedColourSurface);
    ReleaseAndNull(savedDepthSurface);
}

void Engine3D::SetRenderTargetState(int value) {
    if (value == kBackBufferTarget) {
        ReturnToBackBuffer();
        if (device) device->GetViewport(&viewport);
    } else if (value == StateValue::RenderTarget0 ||
               (value >= StateValue::FirstTarget && value <= StateValue::LastTarget)) {
        const int target = value == StateValue::RenderTarget0 ? 0 : value - StateValue::FirstTarget;
        if (device && renderTarget == kBackBufferTarget) {
            device->GetRenderTarget(0, &savedColourSurface);
            device->GetDepthStencilSurface(&savedDepthSurface);
            device->GetViewport(&savedViewport);
        }
        renderTarget = value;
        if (device) {
            device->SetRenderTarget(0, targetSurface[target]);
            device->SetDepthStencilSurface(targetDepth[target]);
            device->SetViewport(&targetViewport[target]);
        }
    }
    *VarSlot("J") = value;

    // Blending that leaves the colour buffer as it is, for passes that only
    // write depth or stencil.
    auto keepColour = [this]() {
        SetRS(device, D3DRS_ALPHABLENDENABLE, TRUE);
        SetRS(device, D3DRS_SRCBLEND, D3DBLEND_ZERO);
        SetRS(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
    };
    switch (value) {
    case 0x14:
        SetRS(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
        SetRS(device, D3DRS_DESTBLEND, D3DBLEND_ZERO);
        SetRS(device, D3DRS_ZENABLE, TRUE);
        SetRS(device, D3DRS_ZWRITEENABLE, TRUE);
        SetRS(device, D3DRS_STENCILENABLE, FALSE);
        SetRS(device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        break;
    case 0x23:
        keepColour();
        SetRS(device, D3DRS_ZWRITEENABLE, TRUE);
        break;
    case 0x13:
    case 0x22:
        if (!stencilInUse) break;
        keepColour();
        SetRS(device, D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        SetRS(device, D3DRS_STENCILZFAIL, value == 0x22 ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
        SetRS(device, D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        SetRS(device, D3DRS_ZENABLE, TRUE);
        SetRS(device, D3DRS_ZWRITEENABLE, FALSE);
        SetRS(device, D3DRS_STENCILENABLE, TRUE);
        SetRS(device, D3DRS_SHADEMODE, D3DSHADE_FLAT);
        *VarSlot("U") = value == 0x22 ? 1 : 0;
        break;
    case 0x15:
    case 0x39:
        if (!stencilInUse) break;
        SetRS(device, D3DRS_ZENABLE, TRUE);
        SetRS(device, D3DRS_ZWRITEENABLE, value == 0x39 ? TRUE : FALSE);
        SetRS(device, D3DRS_STENCILENABLE, TRUE);
        SetRS(device, D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        SetRS(device, D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        SetRS(device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        break;
    default: break;
    }
}

void Engine3D::SetLightingState(int value) {
    if (value == 1) {
        SetRS(device, D3DRS_LIGHTING, TRUE);
        D3DMATERIAL9 material = {};
        material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Power = 20.0f;
        if (device) device->SetMaterial(&material);
        SetRS(device, D3DRS_SPECULARENABLE, specularEnabled ? TRUE : FALSE);
    } else {
        SetRS(device, D3DRS_LIGHTING, FALSE);
        SetRS(device, D3DRS_SPECULARENABLE, FALSE);
    }
}

void Engine3D::SetStencilState(int value) {
    if (!stencilInUse) return;
    FlushSprites();
    auto ref = [this](DWORD v) { SetRS(device, D3DRS_STENCILREF, v); };
    auto masks = [this]() {
        SetRS(device, D3DRS_STENCILMASK, kAllBits);
        SetRS(device, D3DRS_STENCILWRITEMASK, kAllBits);
    };
    auto func = [this](D3DCMPFUNC f) { SetRS(device, D3DRS_STENCILFUNC, f); };
    auto pass = [this](D3DSTENCILOP op) { SetRS(device, D3DRS_STENCILPASS, op); };
    auto fail = [this](D3DSTENCILOP op) { SetRS(device, D3DRS_STENCILFAIL, op); };
    auto zfail = [this](D3DSTENCILOP op) { SetRS(device, D3DRS_STENCILZFAIL, op); };

    if (value >= 1000 && value <= 2000) {
        ref(value - 1000);
        masks();
        pass(D3DSTENCILOP_REPLACE);
        fail(D3DSTENCILOP_KEEP);
        return;
    }
    if (value > 2000) {
        ref(value - 2000);
        func(D3DCMP_EQUAL);
        pass(D3DSTENCILOP_REPLACE);
        fail(D3DSTENCILOP_KEEP);
        return;
    }
    switch (value) {
    case 0x16:
    case 0x17: {
        const D3DSTENCILOP op = value == 0x16 ? D3DSTENCILOP_INCR : D3DSTENCILOP_DECR;
        ref(1);
        masks();
        pass(op);
        fail(D3DSTENCILOP_KEEP);
        if (GetVar("U") == 1) zfail(op);
        break;
    }
    case 0x18:
    case 0x41:
        ref(value == 0x18 ? 1 : 0);
        masks();
        pass(D3DSTENCILOP_REPLACE);
        fail(D3DSTENCILOP_KEEP);
        break;
    case 0x19:
    case 0x1a:
    case 0x1c:
    case 0x1d:
    case 0x1e:
    case 0x1f:
    case 0x102: {
        static const struct {
            int code;
            DWORD ref;
            D3DCMPFUNC func;
        } kTests[] = {
            {0x19, 0, D3DCMP_EQUAL},     {0x1a, 1, D3DCMP_EQUAL},
            {0x1c, 1, D3DCMP_NOTEQUAL},  {0x1d, 0, D3DCMP_NOTEQUAL},
            {0x1e, 1, D3DCMP_LESSEQUAL}, {0x1f, 1, D3DCMP_GREATEREQUAL},
            {0x102, 1, D3DCMP_ALWAYS},
        };
        for (const auto& test : kTests) {
            if (test.code != value) continue;
            ref(test.ref);
            func(test.func);
            pass(D3DSTENCILOP_KEEP);
            fail(D3DSTENCILOP_KEEP);
        }
        break;
    }
    case 0x20:
    case 0x21:
        ref(1);
        masks();
        pass(value == 0x20 ? D3DSTENCILOP_INCRSAT : D3DSTENCILOP_DECRSAT);
        fail(D3DSTENCILOP_KEEP);
        break;
    case 0x4a:
        ref(0);
        func(D3DCMP_NOTEQUAL);
        masks();
        pass(D3DSTENCILOP_ZERO);
        fail(D3DSTENCILOP_INCR);
        zfail(D3DSTENCILOP_INCR);
        break;
    case 0x4b:
    case 0x4c:
        ref(0);
        func(value == 0x4b ? D3DCMP_NOTEQUAL : D3DCMP_EQUAL);
        pass(D3DSTENCILOP_REPLACE);
        fail(D3DSTENCILOP_KEEP);
        break;
    default: break;
    }
}

void Engine3D::SetTextureBlendStage1State(int value) {
    switch (value) {
    case 0:
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetTexture(1, nullptr);
        }
        boundTexture[0] = kNoTextureBound;
        boundTexture[1] = kNoTextureBound;
        SetTSS(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetTSS(device, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        break;
    case 1:
        SetTSS(device, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetTSS(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        break;
    case 6:
        stage1ColourOp = D3DTOP_MODULATE;
        SetTSS(device, 1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        break;
    case 0x51:
        stage1ColourOp = D3DTOP_ADD;
        SetTSS(device, 1, D3DTSS_COLOROP, D3DTOP_ADD);
        break;
    default: break;
    }
}

void Engine3D::SetSpecularState(int value) {
    if (value == 1) {
        specularEnabled = 1;
        SetRS(device, D3DRS_SPECULARENABLE, TRUE);
        return;
    }
    specularEnabled = 0;
    SetRS(device, D3DRS_SPECULARENABLE, FALSE);
    if (value != 0x36) return;
    SetRS(device, D3DRS_LIGHTING, TRUE);
    D3DMATERIAL9 material = {};
    material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Power = 60.0f;
    if (device) device->SetMaterial(&material);
    specularEnabled = 1;
    SetRS(device, D3DRS_SPECULARENABLE, TRUE);
}

void Engine3D::SetAlphaTestState(int value) {
    if (value <= 255) {
        SetRS(device, D3DRS_ALPHAREF, static_cast<DWORD>(value));
    } else if (value >= StateValue::CompareLess && value <= StateValue::CompareNever) {
        SetRS(device, D3DRS_ALPHAFUNC, CompareFunction(value));
    } else if (value == StateValue::Enable || value == StateValue::Disable) {
        SetRS(device, D3DRS_ALPHATESTENABLE, value == StateValue::Enable ? TRUE : FALSE);
    }
}

void Engine3D::SetBumpModeState(int value) {
    const int low = value & 0x3ff;
    const int high = value & ~0x3ff;
    switch (low) {
    case 0x3b: *VarSlot("b") = 1; break;
    case 0x3e: *VarSlot("b") = 0; break;
    case 0x3c: *VarSlot("a") = 1; break;
    case 0x46: *VarSlot("a") = 2; break;
    case 0x3d: *VarSlot("a") = 0; break;
    default:
        if (high == 0x3c00 || high == 0x1c00) {
            *VarSlot("c") = 0;
            *VarSlot("a") = 0;
        } else if (high == 0xc00) {
            *VarSlot("c") = 2;
            *VarSlot("a") = 0;
        } else if (high == 0x400) {
            *VarSlot("c") = 3;
        }
        if (high & 0x4000) *VarSlot("c") = 3;
        break;
    }
    SelectBumpTechniques();
}

void Engine3D::SetFilterState(int value) {
    const DWORD sampler = (value == 0x55 || value == 0x57) ? 1 : 0;
    switch (value) {
    case 0x54:
    case 0x55:
        SetSS(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        SetSS(device, sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        SetSS(device, sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        break;
    case 0x56:
    case 0x57:
        SetSS(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        SetSS(device, sampler, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
        SetSS(device, sampler, D3DSAMP_MINFILTER, D3DTEXF_NONE);
        break;
    default: break;
    }
}

// The ids that only record a value: a few take any value, the rest are
// (id, value code, variable, stored value) rows.
bool Engine3D::SetRecordedVariable(int id, int value) {
    static const struct {
        int id;
        int value;
        const char* name;
        int stored;
    } kRecords[] = {
        {EngineState::VariableK, 0x33, "K", 1},       {EngineState::VariableK, 0x32, "K", 0},
        {EngineState::VariableE, 0x34, "E", 1},       {EngineState::VariableE, 0x35, "E", 0},
        {EngineState::PassVariant, 0x35, "d", 0},     {EngineState::PassVariant, 0x34, "d", 1},
        {EngineState::PassVariant, 0x36, "d", 2},     {EngineState::VertexShaders, 1, "R", 1},
        {EngineState::VertexShaders, 0, "R", 0},      {EngineState::VariablesFH, 0x3f, "F", 1},
        {EngineState::VariablesFH, 0x40, "F", 2},     {EngineState::VariablesFH, 0x49, "F", 0},
        {EngineState::VariablesFH, 0x4f, "H", 1},     {EngineState::VariablesFH, 0x50, "H", 0},
        {EngineState::PresentInterval, 0x44, "L", 1}, {EngineState::PresentInterval, 0x45, "L", 0},
        {EngineState::PresentInterval, 0x49, "L", 2}, {EngineState::PresentInterval, 0x4a, "L", 3},
        {EngineState::VariableV, 0x47, "V", 1},       {EngineState::VariableV, 0x48, "V", 0},
        {EngineState::StencilReplace, 1, "Stencil : Replace at End", 1},
        {EngineState::StencilReplace, 0, "Stencil : Replace at End", 0},
        {EngineState::VariableI, 0x4d, "I", 1},       {EngineState::VariableI, 0x4e, "I", 0},
        {EngineState::MipFilter, 0x108, "PC", 1},     {EngineState::MipFilter, 0x109, "PC", 0},
    };
    switch (id) {
    case EngineState::SecondTexture:
        *VarSlot("e") = value == 0x37 ? 1 : 0;
        return true;
    case EngineState::TextureIdBase: textureIdBase = value; return true;
    case EngineState::TextureIdBase2: textureIdBase2 = value; return true;
    case EngineState::TextureIdBase3: textureIdBase3 = value; return true;
    case EngineState::VariableB:
        *VarSlot("B") = (value >= 1 && value <= 15) ? value : 1;
        return true;
    default: break;
    }
    for (const auto& record : kRecords) {
        if (record.id == id && record.value == value) {
            *VarSlot(record.name) = record.stored;
            return true;
        }
    }
    return false;
}
