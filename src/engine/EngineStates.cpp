// The render-state interface: Engine3D::SetState(id, value) switches Direct3D
// render, texture-stage and sampler states, or records a value in a named
// engine variable that a later operation reads. Ids 4, 5, 6, 9, 10 and 21
// (and 12 with a stencil buffer) first draw the queued sprites, so that they
// come out under the states they were queued with.
//
// Sections, in file order:
//   1. compare codes                    CompareFunction
//   2. the dispatch                     Engine3D::SetState
//   3. depth, culling and blending      SetDepthState, SetCullState,
//                                        SetTextureBlendState, SetBlendState,
//                                        SetTextureOptionsState
//   4. render targets                   SetRenderToTextureState,
//                                        ReturnToBackBuffer, SetRenderTargetState
//   5. lighting and stencil             SetLightingState, SetStencilState
//   6. the second stage, specular,      SetTextureBlendStage1State,
//      alpha test, bump and filtering   SetSpecularState, SetAlphaTestState,
//                                        SetBumpModeState, SetFilterState
//   7. values kept for later            SetRecordedVariable
#include "EngineLocal.h"

using namespace engine_detail;

namespace {

// The compare codes 0x100..0x107 and the depth-only 0x10a; 0 for any other.
D3DCMPFUNC CompareFunction(int code) {
    // Direct3D numbers its comparison functions from 1, so the 0 returned by default names none of
    // them. SetDepthState and SetAlphaTestState check the range of the code before they call,
    // which keeps that 0 away from the device.
    switch (code) {
    case StateValue::CompareLess:
        return D3DCMP_LESS;
    case StateValue::CompareGreater:
        return D3DCMP_GREATER;
    case StateValue::CompareAlways:
        return D3DCMP_ALWAYS;
    case StateValue::CompareLessEqual:
        return D3DCMP_LESSEQUAL;
    case StateValue::CompareGreaterEqual:
        return D3DCMP_GREATEREQUAL;
    case StateValue::CompareEqual:
        return D3DCMP_EQUAL;
    case StateValue::CompareNotEqual:
        return D3DCMP_NOTEQUAL;
    case StateValue::CompareNever:
        return D3DCMP_NEVER;
    // The depth-only code gives the same function as CompareLessEqual. SetAlphaTestState does not
    // accept it.
    case StateValue::DepthLessEqual:
        return D3DCMP_LESSEQUAL;
    default:
        return static_cast<D3DCMPFUNC>(0);
    }
}

// Used for both the stencil read mask and the write mask, so that comparisons and updates work on
// the whole stencil value.
const DWORD kAllBits = 0xffffffff;

}  // namespace

// Runs in two steps: the first switch draws queued sprites where the id calls for it, the second
// changes the state. The order matters because the queue holds only vertices. FlushSprites sets
// nothing but the vertex format, so the sprites take every other state from the device at that
// moment.
void Engine3D::SetState(EngineState id, int value) {
    // The check relies on the order of the enumeration: Depth must stay the first id and MipFilter
    // the last, or valid ids would be dropped here.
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
    // Stencil is not listed because SetStencilState flushes by itself once it knows that a stencil
    // buffer is in use. Ids that do not flush, such as Depth and Filter, also affect sprites that
    // are already queued, since those are drawn later.
    default:
        break;
    }

    switch (id) {
    case EngineState::Depth:
        SetDepthState(value);
        break;
    case EngineState::Cull:
        SetCullState(value);
        break;
    case EngineState::TextureBlend:
        SetTextureBlendState(value);
        break;
    case EngineState::Blend:
        SetBlendState(value);
        break;
    case EngineState::TextureOptions:
        SetTextureOptionsState(value);
        break;
    case EngineState::RenderToTexture:
        SetRenderToTextureState(value);
        break;
    case EngineState::RenderTarget:
        SetRenderTargetState(value);
        break;
    case EngineState::Lighting:
        SetLightingState(value);
        break;
    case EngineState::DepthBias:
        // Both bias states are floats handed over as their bit pattern in a DWORD. The constant
        // part stays 0 and only the slope part follows the value: 3 gives -1.5, which pulls sloped
        // surfaces towards the viewer.
        SetRS(device, D3DRS_DEPTHBIAS, FloatBits(0.0f));
        // value 0 gives +0.0, not the -0.0 of 0 x -0.5
        SetRS(device, D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(value == 0 ? 0.0f : static_cast<float>(value) * -0.5f));
        break;
    case EngineState::Stencil:
        SetStencilState(value);
        break;
    case EngineState::Dither:
        // Any value other than On switches dithering off, whereas Clipping and LineAntialias below
        // ignore values that are neither On nor Off.
        SetRS(device, D3DRS_DITHERENABLE, value == StateValue::On ? TRUE : FALSE);
        break;
    case EngineState::TextureBlendStage1:
        SetTextureBlendStage1State(value);
        break;
    case EngineState::Specular:
        SetSpecularState(value);
        break;
    case EngineState::AlphaTest:
        SetAlphaTestState(value);
        break;
    case EngineState::BumpMode:
        SetBumpModeState(value);
        break;
    case EngineState::SpriteBatch:
        SetSpriteBatchState(value);
        break;
    case EngineState::Clipping:
        if (value == StateValue::On || value == StateValue::Off) SetRS(device, D3DRS_CLIPPING, value ? TRUE : FALSE);
        break;
    case EngineState::LineAntialias:
        if (value == StateValue::On || value == StateValue::Off)
            SetRS(device, D3DRS_ANTIALIASEDLINEENABLE, value ? TRUE : FALSE);
        break;
    case EngineState::Filter:
        SetFilterState(value);
        break;
    default:
        // The bool result is dropped, so an id or value without a matching entry passes silently
        // and changes nothing.
        SetRecordedVariable(id, value);
        break;
    }
}

// The value is stored in LastDepth before it is interpreted, so the variable also receives codes
// that change no device state.
void Engine3D::SetDepthState(int value) {
    *VarSlot(EngineVarName::LastDepth) = value;
    switch (value) {
    case StateValue::Off:
    case StateValue::Disable:
        SetRS(device, D3DRS_ZENABLE, FALSE);
        SetRS(device, D3DRS_ZWRITEENABLE, FALSE);
        break;
    case StateValue::On:
    case StateValue::Enable:
        SetRS(device, D3DRS_ZENABLE, TRUE);
        SetRS(device, D3DRS_ZWRITEENABLE, TRUE);
        break;
    case DepthValue::WriteOff:
        // Only writing stops; ZENABLE keeps its value, so a depth test that was on still rejects
        // hidden pixels. Setting On or Enable brings writing back.
        SetRS(device, D3DRS_ZWRITEENABLE, FALSE);
        break;
    default:
        // NEVER is deliberately not a depth function here.
        if ((value >= StateValue::CompareLess && value <= StateValue::CompareNotEqual) ||
            value == StateValue::DepthLessEqual)
            SetRS(device, D3DRS_ZFUNC, CompareFunction(value));
        break;
    }
}

// LastCull remembers the last winding chosen, 0 for clockwise and 1 for counter-clockwise. Off
// leaves it alone, so the winding in use before culling was switched off can still be read.
void Engine3D::SetCullState(int value) {
    switch (value) {
    case StateValue::Off:
        SetRS(device, D3DRS_CULLMODE, D3DCULL_NONE);
        break;
    case CullValue::Clockwise:
        *VarSlot(EngineVarName::LastCull) = 0;
        SetRS(device, D3DRS_CULLMODE, D3DCULL_CW);
        break;
    case CullValue::CounterClockwise:
        *VarSlot(EngineVarName::LastCull) = 1;
        SetRS(device, D3DRS_CULLMODE, D3DCULL_CCW);
        break;
    default:
        break;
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
    case StateValue::Off:
        // The engine's record of bound textures has to be cleared together with the device's two
        // slots, otherwise it would name textures that the device no longer holds.
        boundTexture[0] = kNoTextureBound;
        boundTexture[1] = kNoTextureBound;
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetTexture(1, nullptr);
        }
        // Off removes the textures but does not disable the stage: both operations are set to
        // modulate, and the arguments stay as they were.
        SetTSS(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetTSS(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        break;
    case StateValue::On:
        textureAndDiffuse();
        SetTSS(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetTSS(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        break;
    case TextureBlendValue::Modulate:
    case TextureBlendValue::Add: {
        // Only the colour operation changes, and stage0ColourOp keeps a copy of it. The alpha
        // operation stays as it was, although the shared helper sets the alpha arguments again.
        const D3DTEXTUREOP op = value == TextureBlendValue::Modulate ? D3DTOP_MODULATE : D3DTOP_ADD;
        stage0ColourOp = op;
        SetTSS(device, 0, D3DTSS_COLOROP, op);
        textureAndDiffuse();
        break;
    }
    case TextureBlendValue::WrapOn:
        // 3 combines the wrap flags of the first and second texture coordinate (1 + 2), for
        // coordinate sets 0 and 1. Wrapping makes interpolation take the shorter way round, so an
        // edge from u = 0.9 to u = 0.1 crosses 1.0 instead of running back through 0.5.
        SetRS(device, D3DRS_WRAP0, 3);
        SetRS(device, D3DRS_WRAP1, 3);
        break;
    case TextureBlendValue::WrapOff:
        SetRS(device, D3DRS_WRAP0, 0);
        SetRS(device, D3DRS_WRAP1, 0);
        break;
    default:
        break;
    }
}

// LastBlend records the kind of blending: 0 for Off and On, 1 for Additive, 2 for InverseAlpha.
// Multiply does not write it, so the variable then still tells which of the others came before.
void Engine3D::SetBlendState(int value) {
    auto blendOn = [this](D3DBLEND source, D3DBLEND destination) {
        SetRS(device, D3DRS_ALPHABLENDENABLE, TRUE);
        SetRS(device, D3DRS_SRCBLEND, source);
        SetRS(device, D3DRS_DESTBLEND, destination);
    };
    switch (value) {
    case StateValue::Off:
        // The blend factors stay in the device, but they have no effect until blending is enabled
        // again.
        SetRS(device, D3DRS_ALPHABLENDENABLE, FALSE);
        *VarSlot(EngineVarName::LastBlend) = 0;
        break;
    case StateValue::On:
        blendOn(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        *VarSlot(EngineVarName::LastBlend) = 0;
        break;
    case BlendValue::Additive:
        // The source is weighted by its alpha and added to the whole destination, so the result
        // can only get brighter: 0.6 at alpha 0.5 over 0.4 gives 0.7.
        blendOn(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        *VarSlot(EngineVarName::LastBlend) = 1;
        break;
    case BlendValue::Multiply:
        // The source is multiplied by the destination colour and nothing is added: 0.5 over 0.8
        // gives 0.4. Source alpha plays no part in the colour.
        blendOn(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
        break;
    case BlendValue::InverseAlpha:
        // The roles of On are swapped: with alpha 0.25 the source counts for 0.75 and the
        // destination for 0.25.
        blendOn(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
        *VarSlot(EngineVarName::LastBlend) = 2;
        break;
    default:
        break;
    }
}

// No device state changes here. Each pair of codes sets one variable to 1 or 0, which has an
// effect only when other code reads it, and an unknown value leaves all four variables alone.
void Engine3D::SetTextureOptionsState(int value) {
    switch (value) {
    case TextureOptionsValue::ClampOn:
        *VarSlot(EngineVarName::ClampAddressing) = 1;
        break;
    case TextureOptionsValue::ClampOff:
        *VarSlot(EngineVarName::ClampAddressing) = 0;
        break;
    case TextureOptionsValue::ZOn:
        *VarSlot(EngineVarName::VariableZ) = 1;
        break;
    case TextureOptionsValue::ZOff:
        *VarSlot(EngineVarName::VariableZ) = 0;
        break;
    case TextureOptionsValue::MipChainOn:
        *VarSlot(EngineVarName::MipChain) = 1;
        break;
    case TextureOptionsValue::MipChainOff:
        *VarSlot(EngineVarName::MipChain) = 0;
        break;
    case TextureOptionsValue::WOff:
        *VarSlot(EngineVarName::VariableW) = 0;
        break;
    case TextureOptionsValue::WOn:
        *VarSlot(EngineVarName::VariableW) = 1;
        break;
    default:
        break;
    }
}

// On is the short form for one target, while the target codes also set how many there are. The
// aspect codes change only their variable and leave renderToTexture as it is.
void Engine3D::SetRenderToTextureState(int value) {
    if (value == StateValue::On) {
        renderToTexture = 1;
        targetCount = 1;
    } else if (value == StateValue::Off) {
        // targetCount keeps its last value, so it means something only while renderToTexture is 1.
        renderToTexture = 0;
    } else if (value == RenderToTextureValue::TargetAspectOn) {
        *VarSlot(EngineVarName::TargetAspect) = 1;
    } else if (value == RenderToTextureValue::TargetAspectOff) {
        *VarSlot(EngineVarName::TargetAspect) = 0;
    } else if (value >= StateValue::FirstTarget && value <= StateValue::LastTarget) {
        // The code carries the count as an offset from FirstTarget: FirstTarget itself gives 1
        // target and FirstTarget + 2 gives 3.
        targetCount = value - StateValue::FirstTarget + 1;
        renderToTexture = 1;
    }
}

// Puts back the back buffer, its depth buffer and its viewport, saved when
// drawing into a render target began; nothing while the back buffer is the
// target.
void Engine3D::ReturnToBackBuffer() {
    // Without this check a second call would set surfaces that the first call has already released
    // and nulled.
    if (renderTarget == kBackBufferTarget) return;
    renderTarget = kBackBufferTarget;
    if (device) {
        // The viewport has to come after the render target, because Direct3D 9 resets the viewport
        // to the full surface whenever render target 0 is set. The same reset applies to the
        // scissor rectangle, so frameBox is set again last.
        device->SetRenderTarget(0, savedColourSurface);
        device->SetDepthStencilSurface(savedDepthSurface);
        device->SetViewport(&savedViewport);
        // The back buffer brings a scissor rectangle over all of it.
        if (frameLimited) device->SetScissorRect(&frameBox);
    }
    // GetRenderTarget and GetDepthStencilSurface each added a reference when the surfaces were
    // saved, and these calls give them back. A reference kept on a back buffer surface would make
    // a later device Reset fail.
    ReleaseAndNull(savedColourSurface);
    ReleaseAndNull(savedDepthSurface);
}

// One value serves two purposes: it can choose the surface to draw into, and it can choose a
// preset of states for a pass. Either way it is stored in PassPreset, which SelectBumpTechniques
// reads to detect the stencil counting pass. That choice is not rerun here, so it follows at the
// next bump mode change.
void Engine3D::SetRenderTargetState(int value) {
    if (value == kBackBufferTarget) {
        ReturnToBackBuffer();
        // The engine's copy of the viewport is read again from the device, even when the back
        // buffer already was the target.
        if (device) device->GetViewport(&viewport);
    } else if (value == StateValue::RenderTarget0 ||
               (value >= StateValue::FirstTarget && value <= StateValue::LastTarget)) {
        // RenderTarget0 and FirstTarget both lead to index 0, and FirstTarget + 2 leads to index
        // 2.
        const int target = value == StateValue::RenderTarget0 ? 0 : value - StateValue::FirstTarget;
        // Saving happens only on the way out of the back buffer. When one render target follows
        // another, a second save would overwrite the back buffer's surfaces with those of the
        // first target and leak the references held.
        if (device && renderTarget == kBackBufferTarget) {
            device->GetRenderTarget(0, &savedColourSurface);
            device->GetDepthStencilSurface(&savedDepthSurface);
            device->GetViewport(&savedViewport);
        }
        // This stores the code, not the index, and must come after the test above, which needs the
        // previous target.
        renderTarget = value;
        if (device) {
            device->SetRenderTarget(0, targetSurface[target]);
            device->SetDepthStencilSurface(targetDepth[target]);
            device->SetViewport(&targetViewport[target]);
        }
    }
    *VarSlot(EngineVarName::PassPreset) = value;

    // Blending that leaves the colour buffer as it is, for passes that only
    // write depth or stencil.
    auto keepColour = [this]() {
        SetRS(device, D3DRS_ALPHABLENDENABLE, TRUE);
        SetRS(device, D3DRS_SRCBLEND, D3DBLEND_ZERO);
        SetRS(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
    };
    switch (value) {
    case RenderTargetValue::PlainPass:
        // ALPHABLENDENABLE is not touched. With factors one and zero the source colour arrives
        // unchanged even if an earlier pass left blending on.
        SetRS(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
        SetRS(device, D3DRS_DESTBLEND, D3DBLEND_ZERO);
        SetRS(device, D3DRS_ZENABLE, TRUE);
        SetRS(device, D3DRS_ZWRITEENABLE, TRUE);
        SetRS(device, D3DRS_STENCILENABLE, FALSE);
        SetRS(device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        break;
    case RenderTargetValue::DepthOnlyPass:
        // The depth test itself is not switched on here. Direct3D 9 writes depth only while
        // ZENABLE is on, so the pass depends on the depth state set before it.
        keepColour();
        SetRS(device, D3DRS_ZWRITEENABLE, TRUE);
        break;
    case RenderTargetValue::StencilCountPass:
    case RenderTargetValue::StencilCountZFailPass:
        // Without a stencil buffer the preset changes no device state, but PassPreset already
        // holds its value.
        if (!stencilInUse) break;
        keepColour();
        // Every pixel passes the stencil comparison, so only the depth test decides between the
        // pass and the depth-fail operation. The pass operation is not set here; it comes from
        // SetStencilState, for example with Increment or Decrement.
        SetRS(device, D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        SetRS(device, D3DRS_STENCILZFAIL,
              value == RenderTargetValue::StencilCountZFailPass ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
        SetRS(device, D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        SetRS(device, D3DRS_ZENABLE, TRUE);
        // Depth is tested but not written, so the counted geometry leaves the depth buffer as it
        // found it for the passes that follow.
        SetRS(device, D3DRS_ZWRITEENABLE, FALSE);
        SetRS(device, D3DRS_STENCILENABLE, TRUE);
        // The colour is thrown away by the blending, so flat shading costs nothing visible. The
        // StencilMode stored next is 1 for the depth-fail preset and tells SetStencilState to
        // count on depth failures too.
        SetRS(device, D3DRS_SHADEMODE, D3DSHADE_FLAT);
        *VarSlot(EngineVarName::StencilMode) = value == RenderTargetValue::StencilCountZFailPass ? 1 : 0;
        break;
    case RenderTargetValue::StencilTestPass:
    case RenderTargetValue::StencilTestDepthPass:
        if (!stencilInUse) break;
        SetRS(device, D3DRS_ZENABLE, TRUE);
        // The two test presets differ only in whether they write depth. The comparison, its
        // reference and the pass operation are left to SetStencilState.
        SetRS(device, D3DRS_ZWRITEENABLE, value == RenderTargetValue::StencilTestDepthPass ? TRUE : FALSE);
        SetRS(device, D3DRS_STENCILENABLE, TRUE);
        SetRS(device, D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        SetRS(device, D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        SetRS(device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        break;
    default:
        break;
    }
}

// Any value other than On means off. The On branch replaces the whole device material, including
// one set by SetSpecularState, so a specular-only material has to be selected again after it.
void Engine3D::SetLightingState(int value) {
    if (value == StateValue::On) {
        SetRS(device, D3DRS_LIGHTING, TRUE);
        D3DMATERIAL9 material = {};
        material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Power = 20.0f;
        if (device) device->SetMaterial(&material);
        // specularEnabled holds the wish recorded by SetSpecularState. Switching lighting off
        // disables specular in the device but keeps this flag, so the next On restores the
        // highlights.
        SetRS(device, D3DRS_SPECULARENABLE, specularEnabled ? TRUE : FALSE);
    } else {
        SetRS(device, D3DRS_LIGHTING, FALSE);
        SetRS(device, D3DRS_SPECULARENABLE, FALSE);
    }
}

// The codes fall into three groups: two open ranges that carry a reference value, and the named
// codes in the switch. Each code sets only the states it needs; the rest, such as the comparison
// under ReplaceBase, stay from earlier calls.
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

    // The reference is the distance from the base, so ReplaceBase + 5 writes 5 where the current
    // comparison passes. Both ranges are tested before the switch, so a named code must lie below
    // ReplaceBase to be reached.
    if (value >= StencilValue::ReplaceBase && value <= StencilValue::EqualReplaceBase) {
        ref(value - StencilValue::ReplaceBase);
        masks();
        pass(D3DSTENCILOP_REPLACE);
        fail(D3DSTENCILOP_KEEP);
        return;
    }
    // EqualReplaceBase itself belongs to the range above, so references start at 1 here.
    // EqualReplaceBase + 5 passes only where the stencil already holds 5 and writes 5 again, which
    // leaves the stencil as it is while the drawing is limited to that area.
    if (value > StencilValue::EqualReplaceBase) {
        ref(value - StencilValue::EqualReplaceBase);
        func(D3DCMP_EQUAL);
        pass(D3DSTENCILOP_REPLACE);
        fail(D3DSTENCILOP_KEEP);
        return;
    }
    switch (value) {
    case StencilValue::Increment:
    case StencilValue::Decrement: {
        // INCR and DECR step by one and wrap round, so in an 8-bit stencil 255 becomes 0 and 0
        // becomes 255. The saturating codes further down stop at those ends. The reference takes
        // no part in the step.
        const D3DSTENCILOP op = value == StencilValue::Increment ? D3DSTENCILOP_INCR : D3DSTENCILOP_DECR;
        ref(1);
        masks();
        pass(op);
        fail(D3DSTENCILOP_KEEP);
        // StencilMode comes from the last stencil counting preset. With 1 the same step also
        // applies where the depth test fails; otherwise the depth-fail operation stays as that
        // preset set it.
        if (GetVar(EngineVarName::StencilMode) == 1) zfail(op);
        break;
    }
    case StencilValue::ReplaceOne:
    case StencilValue::ReplaceZero:
        ref(value == StencilValue::ReplaceOne ? 1 : 0);
        masks();
        pass(D3DSTENCILOP_REPLACE);
        fail(D3DSTENCILOP_KEEP);
        break;
    case StencilValue::EqualZero:
    case StencilValue::EqualOne:
    case StencilValue::NotEqualOne:
    case StencilValue::NotEqualZero:
    case StencilValue::LessEqualOne:
    case StencilValue::GreaterEqualOne:
    case StateValue::CompareAlways: {
        // Direct3D puts the reference on the left of the comparison. LessEqualOne therefore passes
        // where 1 <= stencil, that is for 1 and above, and GreaterEqualOne passes where 1 >=
        // stencil, that is for 0 and 1.
        static const struct {
            int code;
            DWORD ref;
            D3DCMPFUNC func;
        } kTests[] = {
            {StencilValue::EqualZero, 0, D3DCMP_EQUAL},        {StencilValue::EqualOne, 1, D3DCMP_EQUAL},
            {StencilValue::NotEqualOne, 1, D3DCMP_NOTEQUAL},   {StencilValue::NotEqualZero, 0, D3DCMP_NOTEQUAL},
            {StencilValue::LessEqualOne, 1, D3DCMP_LESSEQUAL}, {StencilValue::GreaterEqualOne, 1, D3DCMP_GREATEREQUAL},
            {StateValue::CompareAlways, 1, D3DCMP_ALWAYS},
        };
        for (const auto& test : kTests) {
            if (test.code != value) continue;
            ref(test.ref);
            func(test.func);
            // These codes only test. Passing and failing pixels both keep their stencil value, so
            // several draws can use the same mask.
            pass(D3DSTENCILOP_KEEP);
            fail(D3DSTENCILOP_KEEP);
        }
        break;
    }
    case StencilValue::IncrementSaturate:
    case StencilValue::DecrementSaturate:
        ref(1);
        masks();
        pass(value == StencilValue::IncrementSaturate ? D3DSTENCILOP_INCRSAT : D3DSTENCILOP_DECRSAT);
        fail(D3DSTENCILOP_KEEP);
        break;
    // With reference 0 the comparison passes where the stencil is not 0. A pixel holding 3 becomes
    // 0 if it also passes the depth test and 4 if it fails it, while a pixel holding 0 fails the
    // comparison and becomes 1.
    case StencilValue::ZeroNotEqualZero:
        ref(0);
        func(D3DCMP_NOTEQUAL);
        masks();
        pass(D3DSTENCILOP_ZERO);
        fail(D3DSTENCILOP_INCR);
        zfail(D3DSTENCILOP_INCR);
        break;
    case StencilValue::ReplaceNotEqualZero:
    case StencilValue::ReplaceEqualZero:
        // The reference is both the value compared and the value written. ReplaceNotEqualZero
        // therefore clears each marked pixel as it is drawn, so a second layer on the same pixel
        // is rejected.
        ref(0);
        func(value == StencilValue::ReplaceNotEqualZero ? D3DCMP_NOTEQUAL : D3DCMP_EQUAL);
        pass(D3DSTENCILOP_REPLACE);
        fail(D3DSTENCILOP_KEEP);
        break;
    default:
        break;
    }
}

// Off clears the textures of both stages, not just the second, and resets their records with them.
// On sets only the colour arguments; the operation that combines them comes from Modulate or Add.
void Engine3D::SetTextureBlendStage1State(int value) {
    switch (value) {
    case StateValue::Off:
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetTexture(1, nullptr);
        }
        boundTexture[0] = kNoTextureBound;
        boundTexture[1] = kNoTextureBound;
        SetTSS(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetTSS(device, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        break;
    case StateValue::On:
        SetTSS(device, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // CURRENT is the result of stage 0, so the second texture is combined with the colour that
        // SetTextureBlendState set up.
        SetTSS(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        break;
    case TextureBlendValue::Modulate:
        // stage1ColourOp keeps the chosen operation on the engine's side, because Off overwrites
        // the one in the device with DISABLE.
        stage1ColourOp = D3DTOP_MODULATE;
        SetTSS(device, 1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        break;
    case TextureBlendValue::Add:
        stage1ColourOp = D3DTOP_ADD;
        SetTSS(device, 1, D3DTSS_COLOROP, D3DTOP_ADD);
        break;
    default:
        break;
    }
}

void Engine3D::SetSpecularState(int value) {
    if (value == StateValue::On) {
        specularEnabled = 1;
        SetRS(device, D3DRS_SPECULARENABLE, TRUE);
        return;
    }
    // Everything except On starts by switching specular off. SpecularOnly then goes on and
    // switches it back on with its own material; other values stop here.
    specularEnabled = 0;
    SetRS(device, D3DRS_SPECULARENABLE, FALSE);
    if (value != SpecularValue::SpecularOnly) return;
    SetRS(device, D3DRS_LIGHTING, TRUE);
    // Diffuse and ambient stay at zero, so lights add only their highlights. The power of 60 makes
    // these tighter than the 20 used by SetLightingState.
    D3DMATERIAL9 material = {};
    material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Power = 60.0f;
    if (device) device->SetMaterial(&material);
    specularEnabled = 1;
    SetRS(device, D3DRS_SPECULARENABLE, TRUE);
}

// One value carries three kinds of setting, told apart by range: up to 255 is the reference alpha,
// then come the compare codes, then the switch. 0 and 1 are therefore references here and not Off
// and On, which is why the test is switched with Enable and Disable.
void Engine3D::SetAlphaTestState(int value) {
    if (value <= 255) {
        SetRS(device, D3DRS_ALPHAREF, static_cast<DWORD>(value));
    } else if (value >= StateValue::CompareLess && value <= StateValue::CompareNever) {
        SetRS(device, D3DRS_ALPHAFUNC, CompareFunction(value));
    } else if (value == StateValue::Enable || value == StateValue::Disable) {
        SetRS(device, D3DRS_ALPHATESTENABLE, value == StateValue::Enable ? TRUE : FALSE);
    }
}

// The low part is looked at first, and the high part counts only when the low part matches no
// code. One call therefore cannot set a variable through both parts.
void Engine3D::SetBumpModeState(int value) {
    const int low = value & BumpModeValue::LowMask;
    const int high = value & ~BumpModeValue::LowMask;
    switch (low) {
    case BumpModeValue::BOn:
        *VarSlot(EngineVarName::BumpB) = 1;
        break;
    case BumpModeValue::BOff:
        *VarSlot(EngineVarName::BumpB) = 0;
        break;
    case BumpModeValue::AOne:
        *VarSlot(EngineVarName::BumpA) = 1;
        break;
    case BumpModeValue::ATwo:
        *VarSlot(EngineVarName::BumpA) = 2;
        break;
    case BumpModeValue::AZero:
        *VarSlot(EngineVarName::BumpA) = 0;
        break;
    default:
        // The pair stored here steers the horizon effect. Outside the stencil counting pass,
        // HighC2A0 (c = 2, a = 0) asks for "T1", c = 0 names no technique, and c = 3 asks for "T2"
        // when a is 0 and for "T4" otherwise.
        if (high == BumpModeValue::HighC0A0Alt || high == BumpModeValue::HighC0A0) {
            *VarSlot(EngineVarName::BumpC) = 0;
            *VarSlot(EngineVarName::BumpA) = 0;
        } else if (high == BumpModeValue::HighC2A0) {
            *VarSlot(EngineVarName::BumpC) = 2;
            *VarSlot(EngineVarName::BumpA) = 0;
        } else if (high == BumpModeValue::HighC3) {
            *VarSlot(EngineVarName::BumpC) = 3;
        }
        // This test comes last, so the bit wins over a value of c stored just above, while the a
        // stored there remains.
        if (high & BumpModeValue::HighC3Bit) *VarSlot(EngineVarName::BumpC) = 3;
        break;
    }
    // Must follow the writes above, since it reads the variables back. It also runs for values
    // that match nothing, which picks up a PassPreset changed in the meantime.
    SelectBumpTechniques();
}

void Engine3D::SetFilterState(int value) {
    // Values that are not filter codes also give sampler 0, but the switch then ignores them.
    const DWORD sampler = (value == FilterValue::LinearSampler1 || value == FilterValue::NoneSampler1) ? 1 : 0;
    switch (value) {
    case FilterValue::LinearSampler0:
    case FilterValue::LinearSampler1:
        // Without a mip filter the sampler stays on a single mip level, so linear filtering works
        // inside that level only.
        SetSS(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        SetSS(device, sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        SetSS(device, sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        break;
    case FilterValue::NoneSampler0:
    case FilterValue::NoneSampler1:
        SetSS(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        SetSS(device, sampler, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
        SetSS(device, sampler, D3DSAMP_MINFILTER, D3DTEXF_NONE);
        break;
    default:
        break;
    }
}

// The ids that only record a value: a few take any value, the rest are
// (id, value code, variable, stored value) rows.
bool Engine3D::SetRecordedVariable(EngineState id, int value) {
    // Each row turns one pair of id and value into one stored number. An id may serve several
    // variables, as VariablesFH does, so a new setting usually needs only a new row. A pair may
    // appear only once, because the search stops at its first match.
    static const struct {
        EngineState id;
        int value;
        const char* name;
        int stored;
    } kRecords[] = {
        {EngineState::VariableK, VariableKValue::On, EngineVarName::EnvMapTwoLights, 1},
        {EngineState::VariableK, VariableKValue::Off, EngineVarName::EnvMapTwoLights, 0},
        {EngineState::VariableE, VariableEValue::On, EngineVarName::VariableE, 1},
        {EngineState::VariableE, VariableEValue::Off, EngineVarName::VariableE, 0},
        {EngineState::PassVariant, PassVariantValue::Variant0, EngineVarName::PassVariant, 0},
        {EngineState::PassVariant, PassVariantValue::Variant1, EngineVarName::PassVariant, 1},
        {EngineState::PassVariant, PassVariantValue::Variant2, EngineVarName::PassVariant, 2},
        {EngineState::VertexShaders, StateValue::On, EngineVarName::VertexShadersAllowed, 1},
        {EngineState::VertexShaders, StateValue::Off, EngineVarName::VertexShadersAllowed, 0},
        {EngineState::VariablesFH, VariablesFHValue::FOne, EngineVarName::ShadowDepthFail, 1},
        {EngineState::VariablesFH, VariablesFHValue::FTwo, EngineVarName::ShadowDepthFail, 2},
        {EngineState::VariablesFH, VariablesFHValue::FZero, EngineVarName::ShadowDepthFail, 0},
        {EngineState::VariablesFH, VariablesFHValue::HOn, EngineVarName::ShadowNearTest, 1},
        {EngineState::VariablesFH, VariablesFHValue::HOff, EngineVarName::ShadowNearTest, 0},
        {EngineState::PresentInterval, PresentIntervalValue::One, EngineVarName::PresentInterval, 1},
        {EngineState::PresentInterval, PresentIntervalValue::Immediate, EngineVarName::PresentInterval, 0},
        {EngineState::PresentInterval, PresentIntervalValue::Two, EngineVarName::PresentInterval, 2},
        {EngineState::PresentInterval, PresentIntervalValue::Three, EngineVarName::PresentInterval, 3},
        {EngineState::VariableV, VariableVValue::On, EngineVarName::VariableV, 1},
        {EngineState::VariableV, VariableVValue::Off, EngineVarName::VariableV, 0},
        {EngineState::StencilReplace, StateValue::On, EngineVarName::StencilReplaceAtEnd, 1},
        {EngineState::StencilReplace, StateValue::Off, EngineVarName::StencilReplaceAtEnd, 0},
        {EngineState::VariableI, VariableIValue::On, EngineVarName::VariableI, 1},
        {EngineState::VariableI, VariableIValue::Off, EngineVarName::VariableI, 0},
        {EngineState::MipFilter, StateValue::Enable, EngineVarName::MipFilter, 1},
        {EngineState::MipFilter, StateValue::Disable, EngineVarName::MipFilter, 0},
    };
    switch (id) {
    // Every value except On stores 0, unlike the table rows, where an unknown value leaves the
    // variable as it was.
    case EngineState::SecondTexture:
        *VarSlot(EngineVarName::SecondTexture) = value == SecondTextureValue::On ? 1 : 0;
        return true;
    // The three texture id bases are members, not named variables, and take the value unchecked.
    case EngineState::TextureIdBase:
        textureIdBase = value;
        return true;
    case EngineState::TextureIdBase2:
        textureIdBase2 = value;
        return true;
    case EngineState::TextureIdBase3:
        textureIdBase3 = value;
        return true;
    // Values from 1 to 15 are kept and all others become 1, so 7 stays 7 while 0, -3 and 16 each
    // store 1.
    case EngineState::VariableB:
        *VarSlot(EngineVarName::VariableB) = (value >= 1 && value <= 15) ? value : 1;
        return true;
    default:
        break;
    }
    for (const auto& record : kRecords) {
        if (record.id == id && record.value == value) {
            *VarSlot(record.name) = record.stored;
            return true;
        }
    }
    // Reached when the id has no row for this value; no variable has been changed by then.
    return false;
}
