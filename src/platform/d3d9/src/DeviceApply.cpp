// Turning the recorded Direct3D state into OpenGL fixed-function state.
//
// Only the groups marked dirty since the last draw are sent again. The
// conventions kept here: Direct3D's front faces are clockwise on screen;
// clip-space depth runs 0..w (glClipControl); pixel centres sit on integer
// coordinates; lights are given in world space; a stage without a texture
// samples opaque white.
//
// Sections, in file order:
//   1. Direct3D values in OpenGL's words  ColorToFloats, CompareFunction,
//                                          BlendFactor, BlendEquation,
//                                          ResolveBoth, StencilOperation,
//                                          AddressMode, MinFilter
//   2. texture-stage combiners            Argument, SetCombiner
//   3. the draw's entry point             GlDevice::ApplyState
//   4. target, viewport and per-pixel     ApplyFramebuffer, ApplyViewport,
//      tests                              ApplyDepth, ApplyBlend,
//                                          ApplyAlphaTest, ApplyRaster,
//                                          ApplyStencil
//   5. samplers and texture stages        ApplySamplers, ActiveStageCount,
//                                          ApplyStages
//   6. transforms, lights and fog         ApplyTransforms, ApplyLights,
//                                          ApplyLighting, ApplyFog
#include "GlDevice.h"

#include <algorithm>

namespace kestrane::d3d9 {

namespace {
// Direct3D puts pixel centres on integer coordinates and OpenGL half a pixel
// further. The shift is a little under half a pixel so that edges on whole
// pixels never fall exactly on an OpenGL pixel centre, where the two APIs
// break ties on different sides.
constexpr float kPixelShift = 0.5f - 1.0f / 64.0f;

// D3DCOLOR packs alpha, red, green and blue from the high byte down, while OpenGL wants red first,
// so 0x80FF4000 comes out as 1.0, 0.251, 0.0, 0.502.
void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xff) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xff) / 255.0f;
    out[2] = static_cast<float>(c & 0xff) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xff) / 255.0f;
}

// Shared by the depth, alpha and stencil tests. D3DCMP_ALWAYS takes the default, and so does a
// value with no case, which then rejects nothing.
GLenum CompareFunction(DWORD cmp) {
    switch (cmp) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Expects factors that have been through ResolveBoth. The BOTH values have no case here and would
// fall to GL_ONE, the answer meant for D3DBLEND_ONE.
GLenum BlendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    // OpenGL ignores the blend factors for GL_MIN and GL_MAX, so the factors ApplyBlend sends
    // along with them have no effect.
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source one.
void ResolveBoth(DWORD& src, DWORD& dst) {
    // Only the source is examined, and whatever the destination held is overwritten: BOTHSRCALPHA
    // with ZERO becomes SRCALPHA with INVSRCALPHA. Any other source leaves both values alone.
    if (src == D3DBLEND_BOTHSRCALPHA) {
        src = D3DBLEND_SRCALPHA;
        dst = D3DBLEND_INVSRCALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        src = D3DBLEND_INVSRCALPHA;
        dst = D3DBLEND_SRCALPHA;
    }
}

// Direct3D's saturating INCRSAT/DECRSAT are OpenGL's INCR/DECR; Direct3D's
// wrapping INCR/DECR are OpenGL's INCR_WRAP/DECR_WRAP.
GLenum StencilOperation(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLint AddressMode(DWORD address) {
    switch (address) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

GLint MinFilter(DWORD min, DWORD mip) {
    // The D3DTEXF values rise from NONE through POINT and LINEAR to ANISOTROPIC, so the comparison
    // makes anisotropic filtering count as linear.
    const bool linear = min >= D3DTEXF_LINEAR;
    // OpenGL keeps the filter within a level and the filter between levels in one enum, hence the
    // pairing. With no mip filter the result names no mipmaps and the base level alone is sampled.
    switch (mip) {
    case D3DTEXF_NONE:
        return linear ? GL_LINEAR : GL_NEAREST;
    case D3DTEXF_POINT:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

// A texture-stage argument as an OpenGL combiner source and operand.
struct CombinerArgument {
    // Value for a GL_SRCn_RGB or GL_SRCn_ALPHA parameter.
    GLint source;
    // Value for the matching GL_OPERANDn parameter: which channels of the source are read, and
    // whether they are inverted.
    GLint operand;
};

CombinerArgument Argument(DWORD arg, bool alpha) {
    // GL_PREVIOUS on unit 0 is the primary colour, which matches Direct3D, where the current
    // colour of the first stage is the diffuse one.
    CombinerArgument result{GL_PREVIOUS, alpha ? GL_SRC_ALPHA : GL_SRC_COLOR};
    // The low bits choose the source. The complement and alpha-replicate flags lie outside the
    // mask and are handled after the switch.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
    case D3DTA_SPECULAR:
        result.source = GL_PRIMARY_COLOR;
        break;
    case D3DTA_TEXTURE:
        result.source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
    case D3DTA_CONSTANT:
        // Reads the unit's GL_TEXTURE_ENV_COLOR, which ApplyStages loads from the texture factor.
        result.source = GL_CONSTANT;
        break;
    default:
        result.source = GL_PREVIOUS;
        break;
    }
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    // OpenGL accepts only the alpha operands in the alpha half, so the colour operands may be
    // chosen for the colour half alone, and there only when the argument does not ask for its
    // alpha in every channel.
    if (alpha || (arg & D3DTA_ALPHAREPLICATE))
        result.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        result.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    return result;
}

// One half (colour or alpha) of a texture stage as a GL_COMBINE set-up.
void SetCombiner(bool alpha, DWORD op, DWORD arg0, DWORD arg1, DWORD arg2) {
    // Everything below writes to the active texture unit, so the caller must select the stage with
    // glActiveTexture first. The names for the chosen half are picked once here, which lets the
    // switch serve both halves.
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    const GLenum sources[3] = {static_cast<GLenum>(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB),
                               static_cast<GLenum>(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                               static_cast<GLenum>(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    const GLenum operands[3] = {static_cast<GLenum>(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                static_cast<GLenum>(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                static_cast<GLenum>(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    // Fills one of the three combiner slots. Source and operand are always sent together, so an
    // inversion left by an earlier set-up cannot stay on a slot that is in use.
    auto source = [&](int slot, DWORD arg) {
        const CombinerArgument a = Argument(arg, alpha);
        glTexEnvi(GL_TEXTURE_ENV, sources[slot], a.source);
        glTexEnvi(GL_TEXTURE_ENV, operands[slot], a.operand);
    };
    // GL_INTERPOLATE computes slot0 * slot2 + slot1 * (1 - slot2). With arg1 at 0.8, arg2 at 0.4
    // and a blend alpha of 0.25 the result is 0.2 + 0.3 = 0.5. The third slot reads alpha in the
    // colour half too, since these operations weight by a single alpha.
    auto interpolate = [&](GLint blendSource) {
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
        source(0, arg1);
        source(1, arg2);
        glTexEnvi(GL_TEXTURE_ENV, sources[2], blendSource);
        glTexEnvi(GL_TEXTURE_ENV, operands[2], GL_SRC_ALPHA);
    };
    // Sent after the switch for each operation, so that a stage which used to double or quadruple
    // its result goes back to 1 when its operation changes.
    GLfloat scaleValue = 1.0f;
    switch (op) {
    case D3DTOP_DISABLE:  // alpha disabled on an enabled stage passes alpha through
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        source(0, D3DTA_CURRENT);
        break;
    case D3DTOP_SELECTARG1:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        source(0, arg1);
        break;
    case D3DTOP_SELECTARG2:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        source(0, arg2);
        break;
    case D3DTOP_MODULATE4X:
        scaleValue = 4.0f;
        [[fallthrough]];
    case D3DTOP_MODULATE2X:
        // MODULATE4X arrives here with 4 already set and must keep it; MODULATE2X arrives with 1
        // and becomes 2. Without the test the fall-through would turn 4X into 2X.
        if (scaleValue == 1.0f) scaleValue = 2.0f;
        [[fallthrough]];
    case D3DTOP_MODULATE:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        source(0, arg1);
        source(1, arg2);
        break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD);
        source(0, arg1);
        source(1, arg2);
        break;
    case D3DTOP_ADDSIGNED2X:
        scaleValue = 2.0f;
        [[fallthrough]];
    case D3DTOP_ADDSIGNED:
        // GL_ADD_SIGNED is arg1 + arg2 - 0.5, and the scale is applied before clamping: for the 2X
        // form, 0.5 and 0.6 give 0.6 * 2, clamped to 1.
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD_SIGNED);
        source(0, arg1);
        source(1, arg2);
        break;
    case D3DTOP_SUBTRACT:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_SUBTRACT);
        source(0, arg1);
        source(1, arg2);
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
        interpolate(GL_PRIMARY_COLOR);
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
        interpolate(GL_TEXTURE);
        break;
    case D3DTOP_BLENDFACTORALPHA:
        interpolate(GL_CONSTANT);
        break;
    case D3DTOP_BLENDCURRENTALPHA:
        interpolate(GL_PREVIOUS);
        break;
    case D3DTOP_DOTPRODUCT3:
        if (alpha) {  // the colour half already wrote the dot product into alpha
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            source(0, D3DTA_CURRENT);
        } else {
            // The RGBA form puts the dot product in all four channels and makes OpenGL ignore the
            // alpha combiner of this unit.
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_DOT3_RGBA);
            source(0, arg1);
            source(1, arg2);
        }
        break;
    case D3DTOP_LERP:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
        source(0, arg1);
        source(1, arg2);
        // Direct3D's LERP weights arg1 by arg0 and arg2 by the rest. OpenGL takes its weight from
        // the third slot, so arg0 goes last.
        source(2, arg0);
        break;
    default:  // operations OpenGL's combiner cannot express modulate
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        source(0, arg1);
        source(1, arg2);
        break;
    }
    glTexEnvf(GL_TEXTURE_ENV, scale, scaleValue);
}
}  // namespace

// Brings OpenGL in line with the recorded state before a draw that uses this vertex layout. The
// order of the calls matters: some steps mark later groups dirty, and those marks are picked up in
// the same pass only because the later groups are tested afterwards.
void GlDevice::ApplyState(const VertexLayout& layout) {
    // Must run first. It settles flipped_ and appliedDepthAvailable_, which the steps below read,
    // and marks the groups that depend on them.
    if (dirty_ & kDirtyFramebuffer) ApplyFramebuffer();
    if (dirty_ & kDirtyViewport) ApplyViewport();
    if (dirty_ & kDirtyDepth) ApplyDepth();
    if (dirty_ & kDirtyBlend) ApplyBlend();
    if (dirty_ & kDirtyAlphaTest) ApplyAlphaTest();
    if (dirty_ & kDirtyRaster) ApplyRaster();
    if (dirty_ & kDirtyStencil) ApplyStencil();
    if (dirty_ & kDirtySamplers) ApplySamplers();
    if (dirty_ & kDirtyStages) ApplyStages();
    // Has to come before the transforms: it leaves the view matrix alone in the modelview and sets
    // kDirtyTransforms, so the next test loads the full matrix again.
    if (dirty_ & kDirtyLights) ApplyLights();
    // Pretransformed and ordinary vertices need different matrices, so switching between the two
    // kinds reloads them even when no matrix was changed.
    if ((dirty_ & kDirtyTransforms) || layout.pretransformed != appliedPretransformed_)
        ApplyTransforms(layout.pretransformed);
    // Called on every draw because the result depends on which colours the layout carries; it
    // returns early when nothing it depends on has changed.
    ApplyLighting(layout);
    if ((dirty_ & kDirtyFog) || layout.pretransformed != appliedPretransformed_) ApplyFog(layout.pretransformed);
    // Updated only after both the transform and the fog tests have compared against the previous
    // draw's value. Setting it sooner would hide a switch from the fog test.
    appliedPretransformed_ = layout.pretransformed;
    dirty_ &= kDirtyLightModel | kDirtyMaterial;  // ApplyLighting clears these itself
}

// Binds either the device's own framebuffer object, with the render target's texture level
// attached, or the window. It also works out two facts for the other steps: whether rows run top
// first, and whether a usable depth buffer is attached.
void GlDevice::ApplyFramebuffer() {
    const bool toTexture = DrawingToTexture();
    if (toTexture) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, renderTarget_->Container()->Name(),
                               static_cast<GLint>(renderTarget_->Level()));
        // A renderbuffer name of 0 detaches whatever depth surface the previous target used, so
        // depth testing has to stay off; appliedDepthAvailable_ carries that to ApplyDepth and
        // ApplyStencil.
        const GLuint depth = depthStencil_ ? depthStencil_->Renderbuffer() : 0;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        appliedDepthAvailable_ = depth != 0;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The window's own depth buffer is the only one it can use.
        appliedDepthAvailable_ =
            depthStencil_ != nullptr && depthStencil_->SurfaceKind() == GlSurface::Kind::AutoDepthStencil;
    }
    // Texture rows are stored top row first, as Direct3D draws them.
    flipped_ = toTexture;
    // When glClipControl is available it handles both the upside-down texture targets and the 0..w
    // depth range. Otherwise ApplyTransforms puts both into the projection matrix, and ApplyRaster
    // and ApplyStencil swap the faces.
    if (ContextInfo().clipControl) glClipControl(flipped_ ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Each group marked here reads something just changed: the viewport uses flipped_ and the
    // target height, raster and transforms use flipped_, depth uses appliedDepthAvailable_, and
    // stencil uses both. A new step that reads either flag needs its group added.
    dirty_ =
        (dirty_ & ~kDirtyFramebuffer) | kDirtyViewport | kDirtyRaster | kDirtyStencil | kDirtyTransforms | kDirtyDepth;
}

// Sends the viewport and the scissor rectangle together, so a change to the scissor state or
// rectangle must also mark kDirtyViewport to reach OpenGL.
void GlDevice::ApplyViewport() {
    // The window counts rows from the bottom, so the viewport's lower edge is measured from there:
    // on a target 480 rows high, Y = 20 and Height = 100 give 480 - 120 = 360. A flipped target
    // already counts from the top and uses Y as it is.
    const GLint y = flipped_ ? static_cast<GLint>(viewport_.Y)
                             : static_cast<GLint>(TargetHeight()) - static_cast<GLint>(viewport_.Y + viewport_.Height);
    glViewport(static_cast<GLint>(viewport_.X), y, static_cast<GLsizei>(viewport_.Width),
               static_cast<GLsizei>(viewport_.Height));
    glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    if (!renderStates_[D3DRS_SCISSORTESTENABLE]) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // The rectangle counts rows from the target's top, as the viewport's do.
    const LONG height = static_cast<LONG>(TargetHeight());
    // Each far edge is clamped to no less than its near edge, so the size cannot be negative,
    // which glScissor would reject. On a target 640 wide, a rectangle from 700 to 900 becomes 640
    // to 640, an empty area that draws nothing.
    const LONG left = std::clamp(scissor_.left, LONG{0}, static_cast<LONG>(TargetWidth()));
    const LONG right = std::clamp(scissor_.right, left, static_cast<LONG>(TargetWidth()));
    const LONG top = std::clamp(scissor_.top, LONG{0}, height);
    const LONG bottom = std::clamp(scissor_.bottom, top, height);
    glEnable(GL_SCISSOR_TEST);
    // On the window the lower edge becomes the origin: bottom = 120 on a height of 480 gives 360.
    glScissor(static_cast<GLint>(left), static_cast<GLint>(flipped_ ? top : height - bottom),
              static_cast<GLsizei>(right - left), static_cast<GLsizei>(bottom - top));
}

void GlDevice::ApplyDepth() {
    // Without z-buffering nothing is tested or written, as on Direct3D.
    if (renderStates_[D3DRS_ZENABLE] != D3DZB_FALSE && appliedDepthAvailable_) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunction(renderStates_[D3DRS_ZFUNC]));
        glDepthMask(renderStates_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        // OpenGL writes no depth while the test is disabled, so the depth mask can keep its old
        // value.
        glDisable(GL_DEPTH_TEST);
    }
}

void GlDevice::ApplyBlend() {
    const DWORD mask = renderStates_[D3DRS_COLORWRITEENABLE];
    // Set before the early return because the write mask applies to unblended draws as well.
    glColorMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
    if (!renderStates_[D3DRS_ALPHABLENDENABLE]) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    DWORD src = renderStates_[D3DRS_SRCBLEND];
    DWORD dst = renderStates_[D3DRS_DESTBLEND];
    // Works on local copies, so the recorded render states keep the values the application set.
    ResolveBoth(src, dst);
    if (renderStates_[D3DRS_SEPARATEALPHABLENDENABLE]) {
        DWORD srcAlpha = renderStates_[D3DRS_SRCBLENDALPHA];
        DWORD dstAlpha = renderStates_[D3DRS_DESTBLENDALPHA];
        // The alpha pair may use the BOTH values independently of the colour pair, so it is
        // resolved on its own.
        ResolveBoth(srcAlpha, dstAlpha);
        glBlendFuncSeparate(BlendFactor(src), BlendFactor(dst), BlendFactor(srcAlpha), BlendFactor(dstAlpha));
        glBlendEquationSeparate(BlendEquation(renderStates_[D3DRS_BLENDOP]),
                                BlendEquation(renderStates_[D3DRS_BLENDOPALPHA]));
    } else {
        glBlendFunc(BlendFactor(src), BlendFactor(dst));
        glBlendEquation(BlendEquation(renderStates_[D3DRS_BLENDOP]));
    }
    float factor[4];
    // The constant colour is what GL_CONSTANT_COLOR and its inverse read, the translations of
    // D3DBLEND_BLENDFACTOR and D3DBLEND_INVBLENDFACTOR.
    ColorToFloats(renderStates_[D3DRS_BLENDFACTOR], factor);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
}

// OpenGL compares against a reference between 0 and 1, so the recorded one is masked and divided:
// 0x180 keeps 0x80, and 128 / 255 is about 0.502.
void GlDevice::ApplyAlphaTest() {
    if (!renderStates_[D3DRS_ALPHATESTENABLE]) {
        glDisable(GL_ALPHA_TEST);
        return;
    }
    glEnable(GL_ALPHA_TEST);
    // The reference is an 8-bit alpha value: its low byte counts.
    glAlphaFunc(CompareFunction(renderStates_[D3DRS_ALPHAFUNC]),
                static_cast<float>(renderStates_[D3DRS_ALPHAREF] & 0xff) / 255.0f);
}

void GlDevice::ApplyRaster() {
    // Front faces are the clockwise ones (glFrontFace); glClipControl keeps
    // the winding when texture targets are drawn top row first.
    const bool swapFaces = flipped_ && !ContextInfo().clipControl;
    // The faces swap under exactly the condition that makes ApplyTransforms negate y, because
    // mirroring the image reverses the winding. ApplyStencil repeats the same condition, so the
    // three must change together.
    switch (renderStates_[D3DRS_CULLMODE]) {
    case D3DCULL_NONE:
        glDisable(GL_CULL_FACE);
        break;
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(swapFaces ? GL_BACK : GL_FRONT);
        break;
    // D3DCULL_CCW, Direct3D's default, lands here: counter-clockwise faces are the back ones and
    // are dropped.
    default:
        glEnable(GL_CULL_FACE);
        glCullFace(swapFaces ? GL_FRONT : GL_BACK);
        break;
    }
    switch (renderStates_[D3DRS_FILLMODE]) {
    case D3DFILL_POINT:
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        break;
    case D3DFILL_WIREFRAME:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
    }
    glShadeModel(renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    if (renderStates_[D3DRS_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    // Direct3D stores float-valued render states as the bits of a float in a DWORD, so they are
    // reinterpreted, not converted as integers.
    const float bias = AsFloat(renderStates_[D3DRS_DEPTHBIAS]);
    const float slope = AsFloat(renderStates_[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
        // OpenGL has a separate switch for each polygon mode. All three are set, so the bias holds
        // whichever fill mode was chosen above. A bias of 0.0001 becomes about 1678 units, as
        // 16777216 is 2 to the 24th; the slope factor needs no scaling.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        // Direct3D's bias is in depth units; OpenGL's in steps of a 24-bit buffer.
        glPolygonOffset(slope, bias * 16777216.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
    }
    if (renderStates_[D3DRS_ANTIALIASEDLINEENABLE])
        glEnable(GL_LINE_SMOOTH);
    else
        glDisable(GL_LINE_SMOOTH);
    // glPointSize raises an error for sizes of zero or less, so anything smaller than one pixel is
    // raised to 1.
    glPointSize(std::max(1.0f, AsFloat(renderStates_[D3DRS_POINTSIZE])));
}

void GlDevice::ApplyStencil() {
    // The test needs a depth-stencil surface whose format has stencil bits and which is really
    // usable with the current target, as ApplyFramebuffer decided.
    const bool hasStencil = depthStencil_ && StencilBits(depthStencil_->Format()) > 0 && appliedDepthAvailable_;
    if (!renderStates_[D3DRS_STENCILENABLE] || !hasStencil) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    const bool swapFaces = flipped_ && !ContextInfo().clipControl;
    // Direct3D's plain stencil states describe clockwise faces and the CCW ones counter-clockwise
    // faces. These names map each to the OpenGL face that has that winding on the current target.
    const GLenum clockwise = swapFaces ? GL_BACK : GL_FRONT;
    const GLenum counterClockwise = swapFaces ? GL_FRONT : GL_BACK;
    const GLint ref = static_cast<GLint>(renderStates_[D3DRS_STENCILREF] & 0xff);
    const GLuint mask = renderStates_[D3DRS_STENCILMASK];
    // Takes render-state names instead of values, so one body serves both the plain and the CCW
    // set. Reference and read mask are common to the two faces.
    auto face = [&](GLenum glFace, D3DRENDERSTATETYPE func, D3DRENDERSTATETYPE fail, D3DRENDERSTATETYPE zfail,
                    D3DRENDERSTATETYPE pass) {
        glStencilFuncSeparate(glFace, CompareFunction(renderStates_[func]), ref, mask);
        glStencilOpSeparate(glFace, StencilOperation(renderStates_[fail]), StencilOperation(renderStates_[zfail]),
                            StencilOperation(renderStates_[pass]));
    };
    face(clockwise, D3DRS_STENCILFUNC, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS);
    // Without two-sided mode both faces get the plain states. The second call is still needed, or
    // the back face would keep the CCW operations of an earlier draw.
    if (renderStates_[D3DRS_TWOSIDEDSTENCILMODE])
        face(counterClockwise, D3DRS_CCW_STENCILFUNC, D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL,
             D3DRS_CCW_STENCILPASS);
    else
        face(counterClockwise, D3DRS_STENCILFUNC, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS);
    glStencilMask(renderStates_[D3DRS_STENCILWRITEMASK]);
}

void GlDevice::ApplySamplers() {
    for (int i = 0; i < kStages; ++i) {
        // One bit per stage, so changing a single sampler does not resend the others. The bits are
        // looked at only when kDirtySamplers is set too, so a setter has to mark both.
        if (!(dirtySamplers_ & (1u << i))) continue;
        const DWORD* s = samplerStates_[i];
        const GLuint sampler = samplers_[i];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(s[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(s[D3DSAMP_ADDRESSV]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(s[D3DSAMP_ADDRESSW]));
        // Magnification never uses mipmaps, so only linear or nearest is possible, and anisotropic
        // again counts as linear.
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER]));
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
        // MAXMIPLEVEL names the largest level used: level 0 is the largest.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]));
        float border[4];
        // Sent whatever the address mode is, so a later switch to border addressing finds the
        // right colour in place.
        ColorToFloats(s[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    }
    dirtySamplers_ = 0;
}

// Stages run from 0 up to the first whose colour operation is DISABLE, and later ones are ignored
// even if set: MODULATE, DISABLE, ADD gives 1. The limit is tested before the stage is read, which
// keeps the index within the usable units.
int GlDevice::ActiveStageCount() const {
    const int units = TextureStagesRun();
    int count = 0;
    while (count < units && stageStates_[count][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++count;
    return count;
}

// Sets up one texture unit for each active stage and turns off those left over from the previous
// call. With no active stage all units end up off, and the primary colour goes through untextured.
void GlDevice::ApplyStages() {
    const int active = ActiveStageCount();
    float factor[4];
    ColorToFloats(renderStates_[D3DRS_TEXTUREFACTOR], factor);
    for (int stage = 0; stage < active; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        // Units below enabledUnits_ are already on from the last call. A negative count means the
        // units' state is not known, and then every active unit passes this test.
        if (stage >= enabledUnits_) glEnable(GL_TEXTURE_2D);
        const auto* texture = static_cast<GlTexture*>(textures_[stage]);
        // A missing texture, or one without an OpenGL name yet, is replaced by the white one.
        // Binding 0 instead would leave the unit without a complete texture, and OpenGL would then
        // skip the stage.
        glBindTexture(GL_TEXTURE_2D, texture && texture->Name() ? texture->Name() : whiteTexture_);
        const DWORD* tss = stageStates_[stage];
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        SetCombiner(false, tss[D3DTSS_COLOROP], tss[D3DTSS_COLORARG0], tss[D3DTSS_COLORARG1], tss[D3DTSS_COLORARG2]);
        SetCombiner(true, tss[D3DTSS_ALPHAOP], tss[D3DTSS_ALPHAARG0], tss[D3DTSS_ALPHAARG1], tss[D3DTSS_ALPHAARG2]);
        // The constant colour belongs to each texture unit separately, so the one texture factor
        // is repeated for every active stage.
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    }
    // Switches off only what the last call had on: going from 3 active stages to 1 disables units
    // 1 and 2.
    for (int stage = active; stage < enabledUnits_; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glDisable(GL_TEXTURE_2D);
    }
    // With an unknown previous state the loop above does nothing, so every remaining unit is
    // disabled here, up to the number the context has.
    if (enabledUnits_ < 0) {
        for (int stage = active; stage < std::min<int>(kStages, ContextInfo().textureUnits); ++stage) {
            glActiveTexture(GL_TEXTURE0 + stage);
            glDisable(GL_TEXTURE_2D);
        }
    }
    enabledUnits_ = active;
    // Unit 0 is left active, whatever number of stages was set up.
    glActiveTexture(GL_TEXTURE0);
}

// Loads projection and modelview. The array is in column-major order, so m[12], m[13] and m[14]
// are the translation. The pixel shift is computed from viewport_, so a change of viewport size
// needs kDirtyTransforms as well.
void GlDevice::ApplyTransforms(bool pretransformed) {
    const float width = static_cast<float>(viewport_.Width);
    const float height = static_cast<float>(viewport_.Height);
    const bool clipControl = ContextInfo().clipControl;
    // Without glClipControl, depth 0..w becomes -w..w and texture targets are
    // drawn upside down here instead.
    const float zScale = clipControl ? 1.0f : 2.0f;
    const float zOffset = clipControl ? 0.0f : -1.0f;
    const float yFlip = (!clipControl && flipped_) ? -1.0f : 1.0f;
    GLfloat m[16] = {};
    glMatrixMode(GL_PROJECTION);
    if (pretransformed) {
        // Screen pixels (x/rhw, y/rhw, z/rhw, 1/rhw) to clip space.
        const float x0 = static_cast<float>(viewport_.X);
        const float y0 = static_cast<float>(viewport_.Y);
        m[0] = 2.0f / width;
        // Takes off the viewport's origin, because glViewport adds it again. For a viewport 640
        // wide at X = 0, x = 0 maps to 0.96875 / 640 - 1, which lands 0.484 pixels from the left
        // edge, just short of the first pixel's centre.
        m[12] = 2.0f * (kPixelShift - x0) / width - 1.0f;
        // Screen y grows downwards and clip-space y upwards, hence the minus sign; yFlip cancels
        // it for a texture target drawn without glClipControl.
        m[5] = yFlip * -2.0f / height;
        m[13] = yFlip * (1.0f - 2.0f * (kPixelShift - y0) / height);
        // Without glClipControl this gives z * 2 - w, so a depth of 0.25 becomes -0.5, which the
        // depth range maps back to 0.25.
        m[10] = zScale;
        m[14] = zOffset;
        m[15] = 1.0f;
        glLoadMatrixf(m);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    } else {
        // Direct3D's matrices are row-vector ones: the same sixteen floats are
        // OpenGL's column-vector matrices, applied world first.
        m[0] = 1.0f;
        m[5] = yFlip;
        m[10] = zScale;
        m[15] = 1.0f;
        // The translation is multiplied by w and divided by it again later, so the shift is the
        // same number of pixels at any distance. The minus sign in m[13] moves the image down, as
        // y points up here.
        m[12] = 2.0f * kPixelShift / width;
        m[13] = yFlip * -2.0f * kPixelShift / height;
        m[14] = zOffset;
        glLoadMatrixf(m);
        // glMultMatrixf multiplies on the right, so vertices go through the projection first and
        // the shift, flip and depth change come last.
        glMultMatrixf(&projection_._11);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&view_._11);
        glMultMatrixf(&world_._11);
    }
}

// Positions and directions are stored in eye space as of this call, so a change of view_ must mark
// kDirtyLights, not just the transforms.
void GlDevice::ApplyLights() {
    static constexpr int kGlLights = 8;
    glMatrixMode(GL_MODELVIEW);
    // OpenGL takes a light's position through the modelview at the time it is
    // given: the view alone puts Direct3D's world-space lights in place.
    glLoadMatrixf(&view_._11);
    int unit = 0;
    for (const auto& [index, slot] : lights_) {
        // Enabled lights are packed into consecutive OpenGL units whatever their index: lights 3
        // and 10 alone become GL_LIGHT0 and GL_LIGHT1. Once eight units are taken, further enabled
        // lights are left out.
        if (!slot.enabled || unit >= kGlLights) continue;
        const D3DLIGHT9& l = slot.light;
        const GLenum light = GL_LIGHT0 + unit++;
        glEnable(light);
        // Passing the address of the first member hands over the four consecutive floats of the
        // colour.
        glLightfv(light, GL_DIFFUSE, &l.Diffuse.r);
        glLightfv(light, GL_SPECULAR, &l.Specular.r);
        glLightfv(light, GL_AMBIENT, &l.Ambient.r);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // Direct3D gives the direction the light travels, OpenGL wants the one towards the
            // light, hence the signs. The zero w marks it as directional.
            const GLfloat position[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            glLightfv(light, GL_POSITION, position);
            // A unit may have held a spot or point light before, so its cone and attenuation are
            // reset as well.
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        const GLfloat position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
        glLightfv(light, GL_POSITION, position);
        // OpenGL divides by the attenuation sum, so three zeros would mean a division by zero; a
        // constant of 1 leaves the light at full strength.
        const bool noAttenuation = l.Attenuation0 == 0.0f && l.Attenuation1 == 0.0f && l.Attenuation2 == 0.0f;
        glLightf(light, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : l.Attenuation0);
        glLightf(light, GL_LINEAR_ATTENUATION, l.Attenuation1);
        glLightf(light, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
        if (l.Type == D3DLIGHT_SPOT) {
            const GLfloat direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
            glLightfv(light, GL_SPOT_DIRECTION, direction);
            // Phi is the full cone in radians, the cutoff half of it in degrees: 1.5708 gives 45.
            // Apart from the special value 180, OpenGL accepts only 0 to 90.
            glLightf(light, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f));
            glLightf(light, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
        } else {
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        }
    }
    for (int i = unit; i < kGlLights; ++i) glDisable(GL_LIGHT0 + i);
    // The modelview now holds the view without the world matrix, so the transforms must be loaded
    // again before drawing.
    dirty_ = (dirty_ & ~kDirtyLights) | kDirtyTransforms;
}

// Chooses between lit and unlit drawing and sends the material. Its outcome depends on the layout
// as well as on render states, so it keeps its own key and clears its own two dirty bits.
void GlDevice::ApplyLighting(const VertexLayout& layout) {
    const bool lighting = renderStates_[D3DRS_LIGHTING] && !layout.pretransformed;
    // Which material colour follows the vertex colour (OpenGL can follow one
    // pair); 0 when none does.
    GLenum colorMaterial = 0;
    if (lighting && renderStates_[D3DRS_COLORVERTEX] && layout.diffuse.present) {
        // D3DMCS_COLOR1 is the vertex's diffuse colour. When several sources name it, diffuse and
        // ambient win over emissive, because only one setting can be tracked.
        const bool diffuse = renderStates_[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        const bool ambient = renderStates_[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        if (diffuse && ambient)
            colorMaterial = GL_AMBIENT_AND_DIFFUSE;
        else if (diffuse)
            colorMaterial = GL_DIFFUSE;
        else if (ambient)
            colorMaterial = GL_AMBIENT;
        else if (renderStates_[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1)
            colorMaterial = GL_EMISSION;
    }
    // With lighting off OpenGL ignores the secondary colour unless GL_COLOR_SUM is on, so a
    // specular vertex colour needs it to be added.
    const bool unlitSpecular = !lighting && renderStates_[D3DRS_SPECULARENABLE] && layout.specular.present;
    // Bit 0 is lighting, bit 1 the unlit specular, and the tracked material enum sits above them:
    // a lit draw following GL_DIFFUSE (0x1201) gives 0x12011.
    const uint32_t key = (lighting ? 1u : 0u) | (unlitSpecular ? 2u : 0u) | (colorMaterial << 4);
    if (!(dirty_ & (kDirtyLightModel | kDirtyMaterial)) && key == appliedLightingKey_) return;
    appliedLightingKey_ = key;
    dirty_ &= ~(kDirtyLightModel | kDirtyMaterial);
    if (unlitSpecular)
        glEnable(GL_COLOR_SUM);
    else
        glDisable(GL_COLOR_SUM);
    // While colour tracking is on, glMaterialfv has no effect on the tracked colours. It is
    // therefore turned off before the material is sent and turned on again at the very end.
    glDisable(GL_COLOR_MATERIAL);
    // The material is not sent on this path although its dirty bit is already cleared. That loses
    // nothing, because the next lit draw has a different key and runs the whole function.
    if (!lighting) {
        glDisable(GL_LIGHTING);
        return;
    }
    glEnable(GL_LIGHTING);
    float ambient[4];
    ColorToFloats(renderStates_[D3DRS_AMBIENT], ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, renderStates_[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
    if (renderStates_[D3DRS_NORMALIZENORMALS])
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &material_.Diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &material_.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &material_.Emissive.r);
    // Direct3D's specular switch has no direct counterpart in OpenGL lighting, so a black material
    // colour removes the highlights.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, renderStates_[D3DRS_SPECULARENABLE] ? &material_.Specular.r : black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material_.Power, 0.0f, 128.0f));
    if (colorMaterial) {
        // The tracked colour is chosen before tracking is enabled, because enabling it copies the
        // current colour into whichever material property is selected at that moment.
        glColorMaterial(GL_FRONT_AND_BACK, colorMaterial);
        glEnable(GL_COLOR_MATERIAL);
    }
}

// Runs when fog state changes and when draws switch to or from pretransformed vertices, for which
// fog is turned off: their modelview is the identity, so OpenGL has no eye-space distance to work
// from.
void GlDevice::ApplyFog(bool pretransformed) {
    DWORD mode = renderStates_[D3DRS_FOGTABLEMODE];
    // Table fog takes precedence and the vertex mode counts only when no table mode is set. Both
    // end up as the same OpenGL fog.
    if (mode == D3DFOG_NONE) mode = renderStates_[D3DRS_FOGVERTEXMODE];
    if (!renderStates_[D3DRS_FOGENABLE] || pretransformed || mode == D3DFOG_NONE) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    // Start and end matter only to linear fog and density only to the exponential modes; all three
    // are sent, so the mode needs no further cases.
    glFogf(GL_FOG_START, AsFloat(renderStates_[D3DRS_FOGSTART]));
    glFogf(GL_FOG_END, AsFloat(renderStates_[D3DRS_FOGEND]));
    glFogf(GL_FOG_DENSITY, AsFloat(renderStates_[D3DRS_FOGDENSITY]));
    float color[4];
    ColorToFloats(renderStates_[D3DRS_FOGCOLOR], color);
    glFogfv(GL_FOG_COLOR, color);
}

}  // namespace kestrane::d3d9
