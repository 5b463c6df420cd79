// The state names an effect pass may assign and the words their values take,
// with Direct3D 9's numbers.
#include "EffectModel.h"

#include <cctype>
#include <cstring>

namespace kestrane::d3d9 {

namespace {

// The same folding as the parser's; each file has its own in an unnamed namespace, so the two do
// not clash at link time. Digits and underscores pass unchanged, so PointSize_Min finds
// POINTSIZE_MIN.
std::string Upper(const std::string& s) {
    std::string out = s;
    // toupper takes an int that must be EOF or fit an unsigned char, so a negative char has to be
    // converted first.
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// One row of the state table. name must be in capitals, because FindState folds only the name it
// is given. group and kind steer the parser: group decides the index limit and the form of the
// value, kind the words and the number format.
struct StateName {
    const char* name;
    StateGroup group;
    // The code within its group. The numbers of different groups overlap, so type means something
    // only together with group.
    DWORD type;
    ValueKind kind;
};

// Searched from top to bottom for an exact match, so only the first row of a name would count. The
// kind must suit the state: FOGSTART is Float, so 10 is stored as the bits of 10.0f, while
// ALPHAREF is Dword and stores 10 as it is. The binding rows at the end have a Dword kind that
// StateValue does not read, since it returns for those groups before it gets to the kind; for
// textures and shaders type is 0 because there is no code to give.
constexpr StateName kStates[] = {
    // Render states
    {"ZENABLE", StateGroup::Render, D3DRS_ZENABLE, ValueKind::ZEnable},
    {"FILLMODE", StateGroup::Render, D3DRS_FILLMODE, ValueKind::Fill},
    {"SHADEMODE", StateGroup::Render, D3DRS_SHADEMODE, ValueKind::Shade},
    {"ZWRITEENABLE", StateGroup::Render, D3DRS_ZWRITEENABLE, ValueKind::Bool},
    {"ALPHATESTENABLE", StateGroup::Render, D3DRS_ALPHATESTENABLE, ValueKind::Bool},
    {"LASTPIXEL", StateGroup::Render, D3DRS_LASTPIXEL, ValueKind::Bool},
    {"SRCBLEND", StateGroup::Render, D3DRS_SRCBLEND, ValueKind::Blend},
    {"DESTBLEND", StateGroup::Render, D3DRS_DESTBLEND, ValueKind::Blend},
    {"CULLMODE", StateGroup::Render, D3DRS_CULLMODE, ValueKind::Cull},
    {"ZFUNC", StateGroup::Render, D3DRS_ZFUNC, ValueKind::Compare},
    {"ALPHAREF", StateGroup::Render, D3DRS_ALPHAREF, ValueKind::Dword},
    {"ALPHAFUNC", StateGroup::Render, D3DRS_ALPHAFUNC, ValueKind::Compare},
    {"DITHERENABLE", StateGroup::Render, D3DRS_DITHERENABLE, ValueKind::Bool},
    {"ALPHABLENDENABLE", StateGroup::Render, D3DRS_ALPHABLENDENABLE, ValueKind::Bool},
    {"FOGENABLE", StateGroup::Render, D3DRS_FOGENABLE, ValueKind::Bool},
    {"SPECULARENABLE", StateGroup::Render, D3DRS_SPECULARENABLE, ValueKind::Bool},
    {"FOGCOLOR", StateGroup::Render, D3DRS_FOGCOLOR, ValueKind::Dword},
    {"FOGTABLEMODE", StateGroup::Render, D3DRS_FOGTABLEMODE, ValueKind::FogMode},
    {"FOGSTART", StateGroup::Render, D3DRS_FOGSTART, ValueKind::Float},
    {"FOGEND", StateGroup::Render, D3DRS_FOGEND, ValueKind::Float},
    {"FOGDENSITY", StateGroup::Render, D3DRS_FOGDENSITY, ValueKind::Float},
    {"RANGEFOGENABLE", StateGroup::Render, D3DRS_RANGEFOGENABLE, ValueKind::Bool},
    {"STENCILENABLE", StateGroup::Render, D3DRS_STENCILENABLE, ValueKind::Bool},
    {"STENCILFAIL", StateGroup::Render, D3DRS_STENCILFAIL, ValueKind::StencilOp},
    {"STENCILZFAIL", StateGroup::Render, D3DRS_STENCILZFAIL, ValueKind::StencilOp},
    {"STENCILPASS", StateGroup::Render, D3DRS_STENCILPASS, ValueKind::StencilOp},
    {"STENCILFUNC", StateGroup::Render, D3DRS_STENCILFUNC, ValueKind::Compare},
    {"STENCILREF", StateGroup::Render, D3DRS_STENCILREF, ValueKind::Dword},
    {"STENCILMASK", StateGroup::Render, D3DRS_STENCILMASK, ValueKind::Dword},
    {"STENCILWRITEMASK", StateGroup::Render, D3DRS_STENCILWRITEMASK, ValueKind::Dword},
    {"TEXTUREFACTOR", StateGroup::Render, D3DRS_TEXTUREFACTOR, ValueKind::Dword},
    {"WRAP0", StateGroup::Render, D3DRS_WRAP0, ValueKind::Dword},
    {"WRAP1", StateGroup::Render, D3DRS_WRAP1, ValueKind::Dword},
    {"WRAP2", StateGroup::Render, D3DRS_WRAP2, ValueKind::Dword},
    {"WRAP3", StateGroup::Render, D3DRS_WRAP3, ValueKind::Dword},
    {"WRAP4", StateGroup::Render, D3DRS_WRAP4, ValueKind::Dword},
    {"WRAP5", StateGroup::Render, D3DRS_WRAP5, ValueKind::Dword},
    {"WRAP6", StateGroup::Render, D3DRS_WRAP6, ValueKind::Dword},
    {"WRAP7", StateGroup::Render, D3DRS_WRAP7, ValueKind::Dword},
    {"CLIPPING", StateGroup::Render, D3DRS_CLIPPING, ValueKind::Bool},
    {"LIGHTING", StateGroup::Render, D3DRS_LIGHTING, ValueKind::Bool},
    {"AMBIENT", StateGroup::Render, D3DRS_AMBIENT, ValueKind::Dword},
    {"FOGVERTEXMODE", StateGroup::Render, D3DRS_FOGVERTEXMODE, ValueKind::FogMode},
    {"COLORVERTEX", StateGroup::Render, D3DRS_COLORVERTEX, ValueKind::Bool},
    {"LOCALVIEWER", StateGroup::Render, D3DRS_LOCALVIEWER, ValueKind::Bool},
    {"NORMALIZENORMALS", StateGroup::Render, D3DRS_NORMALIZENORMALS, ValueKind::Bool},
    {"DIFFUSEMATERIALSOURCE", StateGroup::Render, D3DRS_DIFFUSEMATERIALSOURCE, ValueKind::MaterialSource},
    {"SPECULARMATERIALSOURCE", StateGroup::Render, D3DRS_SPECULARMATERIALSOURCE, ValueKind::MaterialSource},
    {"AMBIENTMATERIALSOURCE", StateGroup::Render, D3DRS_AMBIENTMATERIALSOURCE, ValueKind::MaterialSource},
    {"EMISSIVEMATERIALSOURCE", StateGroup::Render, D3DRS_EMISSIVEMATERIALSOURCE, ValueKind::MaterialSource},
    {"VERTEXBLEND", StateGroup::Render, D3DRS_VERTEXBLEND, ValueKind::VertexBlend},
    {"CLIPPLANEENABLE", StateGroup::Render, D3DRS_CLIPPLANEENABLE, ValueKind::Dword},
    {"POINTSIZE", StateGroup::Render, D3DRS_POINTSIZE, ValueKind::Float},
    {"POINTSIZE_MIN", StateGroup::Render, D3DRS_POINTSIZE_MIN, ValueKind::Float},
    {"POINTSPRITEENABLE", StateGroup::Render, D3DRS_POINTSPRITEENABLE, ValueKind::Bool},
    {"POINTSCALEENABLE", StateGroup::Render, D3DRS_POINTSCALEENABLE, ValueKind::Bool},
    {"POINTSCALE_A", StateGroup::Render, D3DRS_POINTSCALE_A, ValueKind::Float},
    {"POINTSCALE_B", StateGroup::Render, D3DRS_POINTSCALE_B, ValueKind::Float},
    {"POINTSCALE_C", StateGroup::Render, D3DRS_POINTSCALE_C, ValueKind::Float},
    {"MULTISAMPLEANTIALIAS", StateGroup::Render, D3DRS_MULTISAMPLEANTIALIAS, ValueKind::Bool},
    {"MULTISAMPLEMASK", StateGroup::Render, D3DRS_MULTISAMPLEMASK, ValueKind::Dword},
    {"POINTSIZE_MAX", StateGroup::Render, D3DRS_POINTSIZE_MAX, ValueKind::Float},
    {"INDEXEDVERTEXBLENDENABLE", StateGroup::Render, D3DRS_INDEXEDVERTEXBLENDENABLE, ValueKind::Bool},
    {"COLORWRITEENABLE", StateGroup::Render, D3DRS_COLORWRITEENABLE, ValueKind::ColorWrite},
    {"TWEENFACTOR", StateGroup::Render, D3DRS_TWEENFACTOR, ValueKind::Float},
    {"BLENDOP", StateGroup::Render, D3DRS_BLENDOP, ValueKind::BlendOp},
    {"SCISSORTESTENABLE", StateGroup::Render, D3DRS_SCISSORTESTENABLE, ValueKind::Bool},
    {"SLOPESCALEDEPTHBIAS", StateGroup::Render, D3DRS_SLOPESCALEDEPTHBIAS, ValueKind::Float},
    {"ANTIALIASEDLINEENABLE", StateGroup::Render, D3DRS_ANTIALIASEDLINEENABLE, ValueKind::Bool},
    {"TWOSIDEDSTENCILMODE", StateGroup::Render, D3DRS_TWOSIDEDSTENCILMODE, ValueKind::Bool},
    {"CCW_STENCILFAIL", StateGroup::Render, D3DRS_CCW_STENCILFAIL, ValueKind::StencilOp},
    {"CCW_STENCILZFAIL", StateGroup::Render, D3DRS_CCW_STENCILZFAIL, ValueKind::StencilOp},
    {"CCW_STENCILPASS", StateGroup::Render, D3DRS_CCW_STENCILPASS, ValueKind::StencilOp},
    {"CCW_STENCILFUNC", StateGroup::Render, D3DRS_CCW_STENCILFUNC, ValueKind::Compare},
    {"COLORWRITEENABLE1", StateGroup::Render, D3DRS_COLORWRITEENABLE1, ValueKind::ColorWrite},
    {"COLORWRITEENABLE2", StateGroup::Render, D3DRS_COLORWRITEENABLE2, ValueKind::ColorWrite},
    {"COLORWRITEENABLE3", StateGroup::Render, D3DRS_COLORWRITEENABLE3, ValueKind::ColorWrite},
    {"BLENDFACTOR", StateGroup::Render, D3DRS_BLENDFACTOR, ValueKind::Dword},
    {"SRGBWRITEENABLE", StateGroup::Render, D3DRS_SRGBWRITEENABLE, ValueKind::Bool},
    {"DEPTHBIAS", StateGroup::Render, D3DRS_DEPTHBIAS, ValueKind::Float},
    {"SEPARATEALPHABLENDENABLE", StateGroup::Render, D3DRS_SEPARATEALPHABLENDENABLE, ValueKind::Bool},
    {"SRCBLENDALPHA", StateGroup::Render, D3DRS_SRCBLENDALPHA, ValueKind::Blend},
    {"DESTBLENDALPHA", StateGroup::Render, D3DRS_DESTBLENDALPHA, ValueKind::Blend},
    {"BLENDOPALPHA", StateGroup::Render, D3DRS_BLENDOPALPHA, ValueKind::BlendOp},
    // Texture stage states, indexed by stage
    {"COLOROP", StateGroup::Stage, D3DTSS_COLOROP, ValueKind::TextureOp},
    {"COLORARG0", StateGroup::Stage, D3DTSS_COLORARG0, ValueKind::TextureArg},
    {"COLORARG1", StateGroup::Stage, D3DTSS_COLORARG1, ValueKind::TextureArg},
    {"COLORARG2", StateGroup::Stage, D3DTSS_COLORARG2, ValueKind::TextureArg},
    {"ALPHAOP", StateGroup::Stage, D3DTSS_ALPHAOP, ValueKind::TextureOp},
    {"ALPHAARG0", StateGroup::Stage, D3DTSS_ALPHAARG0, ValueKind::TextureArg},
    {"ALPHAARG1", StateGroup::Stage, D3DTSS_ALPHAARG1, ValueKind::TextureArg},
    {"ALPHAARG2", StateGroup::Stage, D3DTSS_ALPHAARG2, ValueKind::TextureArg},
    {"RESULTARG", StateGroup::Stage, D3DTSS_RESULTARG, ValueKind::TextureArg},
    {"BUMPENVMAT00", StateGroup::Stage, D3DTSS_BUMPENVMAT00, ValueKind::Float},
    {"BUMPENVMAT01", StateGroup::Stage, D3DTSS_BUMPENVMAT01, ValueKind::Float},
    {"BUMPENVMAT10", StateGroup::Stage, D3DTSS_BUMPENVMAT10, ValueKind::Float},
    {"BUMPENVMAT11", StateGroup::Stage, D3DTSS_BUMPENVMAT11, ValueKind::Float},
    {"BUMPENVLSCALE", StateGroup::Stage, D3DTSS_BUMPENVLSCALE, ValueKind::Float},
    {"BUMPENVLOFFSET", StateGroup::Stage, D3DTSS_BUMPENVLOFFSET, ValueKind::Float},
    {"TEXCOORDINDEX", StateGroup::Stage, D3DTSS_TEXCOORDINDEX, ValueKind::TexCoordIndex},
    {"TEXTURETRANSFORMFLAGS", StateGroup::Stage, D3DTSS_TEXTURETRANSFORMFLAGS, ValueKind::TransformFlags},
    {"CONSTANT", StateGroup::Stage, D3DTSS_CONSTANT, ValueKind::Dword},
    // Sampler states, indexed by sampler
    {"ADDRESSU", StateGroup::Sampler, D3DSAMP_ADDRESSU, ValueKind::Address},
    {"ADDRESSV", StateGroup::Sampler, D3DSAMP_ADDRESSV, ValueKind::Address},
    {"ADDRESSW", StateGroup::Sampler, D3DSAMP_ADDRESSW, ValueKind::Address},
    {"BORDERCOLOR", StateGroup::Sampler, D3DSAMP_BORDERCOLOR, ValueKind::Dword},
    {"MAGFILTER", StateGroup::Sampler, D3DSAMP_MAGFILTER, ValueKind::Filter},
    {"MINFILTER", StateGroup::Sampler, D3DSAMP_MINFILTER, ValueKind::Filter},
    {"MIPFILTER", StateGroup::Sampler, D3DSAMP_MIPFILTER, ValueKind::Filter},
    {"MIPMAPLODBIAS", StateGroup::Sampler, D3DSAMP_MIPMAPLODBIAS, ValueKind::Float},
    {"MAXMIPLEVEL", StateGroup::Sampler, D3DSAMP_MAXMIPLEVEL, ValueKind::Dword},
    {"MAXANISOTROPY", StateGroup::Sampler, D3DSAMP_MAXANISOTROPY, ValueKind::Dword},
    {"SRGBTEXTURE", StateGroup::Sampler, D3DSAMP_SRGBTEXTURE, ValueKind::Bool},
    // Bindings
    {"TEXTURE", StateGroup::Texture, 0, ValueKind::Dword},
    {"VERTEXSHADER", StateGroup::VertexShader, 0, ValueKind::Dword},
    {"PIXELSHADER", StateGroup::PixelShader, 0, ValueKind::Dword},
    {"WORLDTRANSFORM", StateGroup::Transform, D3DTS_WORLD, ValueKind::Dword},
    {"VIEWTRANSFORM", StateGroup::Transform, D3DTS_VIEW, ValueKind::Dword},
    {"PROJECTIONTRANSFORM", StateGroup::Transform, D3DTS_PROJECTION, ValueKind::Dword},
};

// A word belongs to a kind, and the two together form the key. The same word may have different
// numbers: ADD is 1 for BlendOp and 7 for TextureOp, NONE is 1 for Cull and 0 for Filter.
struct ValueWord {
    ValueKind kind;
    // In capitals, like the state names, and without the prefix of the Direct3D constants: CCW
    // stands for D3DCULL_CCW.
    const char* word;
    // What ends up in the state, or one part of it when words are joined by a bar.
    DWORD value;
};

// Dword and Float have no rows, so a word given for them is refused and only numbers pass. Some
// kinds are made to be joined: TEXTURE | COMPLEMENT is 2 | 0x10 = 0x12, COUNT2 | PROJECTED is 2 |
// 256 = 258, and CAMERASPACENORMAL leaves the low 16 bits for the coordinate set, so with | 1 it
// is 0x10001. The words 0WEIGHTS to 3WEIGHTS begin with a digit and arrive as number tokens;
// 0WEIGHTS is 256 because 0 already means DISABLE.
constexpr ValueWord kWords[] = {
    {ValueKind::Bool, "TRUE", 1},
    {ValueKind::Bool, "FALSE", 0},
    {ValueKind::ZEnable, "TRUE", 1},
    {ValueKind::ZEnable, "FALSE", 0},
    {ValueKind::ZEnable, "USEW", 2},
    {ValueKind::Fill, "POINT", 1},
    {ValueKind::Fill, "WIREFRAME", 2},
    {ValueKind::Fill, "SOLID", 3},
    {ValueKind::Shade, "FLAT", 1},
    {ValueKind::Shade, "GOURAUD", 2},
    {ValueKind::Shade, "PHONG", 3},
    {ValueKind::Blend, "ZERO", 1},
    {ValueKind::Blend, "ONE", 2},
    {ValueKind::Blend, "SRCCOLOR", 3},
    {ValueKind::Blend, "INVSRCCOLOR", 4},
    {ValueKind::Blend, "SRCALPHA", 5},
    {ValueKind::Blend, "INVSRCALPHA", 6},
    {ValueKind::Blend, "DESTALPHA", 7},
    {ValueKind::Blend, "INVDESTALPHA", 8},
    {ValueKind::Blend, "DESTCOLOR", 9},
    {ValueKind::Blend, "INVDESTCOLOR", 10},
    {ValueKind::Blend, "SRCALPHASAT", 11},
    {ValueKind::Blend, "BOTHSRCALPHA", 12},
    {ValueKind::Blend, "BOTHINVSRCALPHA", 13},
    {ValueKind::Blend, "BLENDFACTOR", 14},
    {ValueKind::Blend, "INVBLENDFACTOR", 15},
    {ValueKind::Cull, "NONE", 1},
    {ValueKind::Cull, "CW", 2},
    {ValueKind::Cull, "CCW", 3},
    {ValueKind::Compare, "NEVER", 1},
    {ValueKind::Compare, "LESS", 2},
    {ValueKind::Compare, "EQUAL", 3},
    {ValueKind::Compare, "LESSEQUAL", 4},
    {ValueKind::Compare, "GREATER", 5},
    {ValueKind::Compare, "NOTEQUAL", 6},
    {ValueKind::Compare, "GREATEREQUAL", 7},
    {ValueKind::Compare, "ALWAYS", 8},
    {ValueKind::StencilOp, "KEEP", 1},
    {ValueKind::StencilOp, "ZERO", 2},
    {ValueKind::StencilOp, "REPLACE", 3},
    {ValueKind::StencilOp, "INCRSAT", 4},
    {ValueKind::StencilOp, "DECRSAT", 5},
    {ValueKind::StencilOp, "INVERT", 6},
    {ValueKind::StencilOp, "INCR", 7},
    {ValueKind::StencilOp, "DECR", 8},
    {ValueKind::BlendOp, "ADD", 1},
    {ValueKind::BlendOp, "SUBTRACT", 2},
    {ValueKind::BlendOp, "REVSUBTRACT", 3},
    {ValueKind::BlendOp, "MIN", 4},
    {ValueKind::BlendOp, "MAX", 5},
    {ValueKind::TextureOp, "DISABLE", 1},
    {ValueKind::TextureOp, "SELECTARG1", 2},
    {ValueKind::TextureOp, "SELECTARG2", 3},
    {ValueKind::TextureOp, "MODULATE", 4},
    {ValueKind::TextureOp, "MODULATE2X", 5},
    {ValueKind::TextureOp, "MODULATE4X", 6},
    {ValueKind::TextureOp, "ADD", 7},
    {ValueKind::TextureOp, "ADDSIGNED", 8},
    {ValueKind::TextureOp, "ADDSIGNED2X", 9},
    {ValueKind::TextureOp, "SUBTRACT", 10},
    {ValueKind::TextureOp, "ADDSMOOTH", 11},
    {ValueKind::TextureOp, "BLENDDIFFUSEALPHA", 12},
    {ValueKind::TextureOp, "BLENDTEXTUREALPHA", 13},
    {ValueKind::TextureOp, "BLENDFACTORALPHA", 14},
    {ValueKind::TextureOp, "BLENDTEXTUREALPHAPM", 15},
    {ValueKind::TextureOp, "BLENDCURRENTALPHA", 16},
    {ValueKind::TextureOp, "PREMODULATE", 17},
    {ValueKind::TextureOp, "MODULATEALPHA_ADDCOLOR", 18},
    {ValueKind::TextureOp, "MODULATECOLOR_ADDALPHA", 19},
    {ValueKind::TextureOp, "MODULATEINVALPHA_ADDCOLOR", 20},
    {ValueKind::TextureOp, "MODULATEINVCOLOR_ADDALPHA", 21},
    {ValueKind::TextureOp, "BUMPENVMAP", 22},
    {ValueKind::TextureOp, "BUMPENVMAPLUMINANCE", 23},
    {ValueKind::TextureOp, "DOTPRODUCT3", 24},
    {ValueKind::TextureOp, "MULTIPLYADD", 25},
    {ValueKind::TextureOp, "LERP", 26},
    {ValueKind::TextureArg, "DIFFUSE", 0},
    {ValueKind::TextureArg, "CURRENT", 1},
    {ValueKind::TextureArg, "TEXTURE", 2},
    {ValueKind::TextureArg, "TFACTOR", 3},
    {ValueKind::TextureArg, "SPECULAR", 4},
    {ValueKind::TextureArg, "TEMP", 5},
    {ValueKind::TextureArg, "CONSTANT", 6},
    {ValueKind::TextureArg, "COMPLEMENT", 0x10},
    {ValueKind::TextureArg, "ALPHAREPLICATE", 0x20},
    {ValueKind::TexCoordIndex, "PASSTHRU", 0},
    {ValueKind::TexCoordIndex, "CAMERASPACENORMAL", 0x10000},
    {ValueKind::TexCoordIndex, "CAMERASPACEPOSITION", 0x20000},
    {ValueKind::TexCoordIndex, "CAMERASPACEREFLECTIONVECTOR", 0x30000},
    {ValueKind::TexCoordIndex, "SPHEREMAP", 0x40000},
    {ValueKind::TransformFlags, "DISABLE", 0},
    {ValueKind::TransformFlags, "COUNT1", 1},
    {ValueKind::TransformFlags, "COUNT2", 2},
    {ValueKind::TransformFlags, "COUNT3", 3},
    {ValueKind::TransformFlags, "COUNT4", 4},
    {ValueKind::TransformFlags, "PROJECTED", 256},
    {ValueKind::Address, "WRAP", 1},
    {ValueKind::Address, "MIRROR", 2},
    {ValueKind::Address, "CLAMP", 3},
    {ValueKind::Address, "BORDER", 4},
    {ValueKind::Address, "MIRRORONCE", 5},
    {ValueKind::Filter, "NONE", 0},
    {ValueKind::Filter, "POINT", 1},
    {ValueKind::Filter, "LINEAR", 2},
    {ValueKind::Filter, "ANISOTROPIC", 3},
    {ValueKind::Filter, "PYRAMIDALQUAD", 6},
    {ValueKind::Filter, "GAUSSIANQUAD", 7},
    {ValueKind::VertexBlend, "DISABLE", 0},
    {ValueKind::VertexBlend, "1WEIGHTS", 1},
    {ValueKind::VertexBlend, "2WEIGHTS", 2},
    {ValueKind::VertexBlend, "3WEIGHTS", 3},
    {ValueKind::VertexBlend, "TWEENING", 255},
    {ValueKind::VertexBlend, "0WEIGHTS", 256},
    {ValueKind::MaterialSource, "MATERIAL", 0},
    {ValueKind::MaterialSource, "COLOR1", 1},
    {ValueKind::MaterialSource, "COLOR2", 2},
    {ValueKind::FogMode, "NONE", 0},
    {ValueKind::FogMode, "EXP", 1},
    {ValueKind::FogMode, "EXP2", 2},
    {ValueKind::FogMode, "LINEAR", 3},
    {ValueKind::ColorWrite, "RED", 1},
    {ValueKind::ColorWrite, "GREEN", 2},
    {ValueKind::ColorWrite, "BLUE", 4},
    {ValueKind::ColorWrite, "ALPHA", 8},
};

}  // namespace

// Tries three sources in turn: the table, the shader constant names, then ZBIAS. On failure state
// is left untouched. count is written only for constants and ZBIAS, so the caller must pass a
// fresh StateAssignment whose count is 0; a leftover -1 would make StateValue scale an integer
// state as a depth bias.
bool FindState(const std::string& name, StateAssignment* state) {
    const std::string upper = Upper(name);
    for (const StateName& s : kStates) {
        // Whole names are compared, so VERTEXSHADERCONSTANT4 does not stop at the VERTEXSHADER row
        // and goes on to the prefix test below.
        if (upper != s.name) continue;
        state->group = s.group;
        state->type = s.type;
        state->kind = s.kind;
        return true;
    }
    // Shader constants: VertexShaderConstant, ...F, and 1 to 4 registers.
    static const struct {
        // The fixed front part of the name; what follows it is the suffix that gives the count.
        const char* prefix;
        // Decides which register limit the parser applies to the index.
        StateGroup group;
    } kConstants[] = {{"VERTEXSHADERCONSTANT", StateGroup::VertexConstant},
                      {"PIXELSHADERCONSTANT", StateGroup::PixelConstant}};
    for (const auto& c : kConstants) {
        // Taken from the string, so the length cannot drift from the prefix.
        const size_t n = std::strlen(c.prefix);
        // compare stops at the end of a shorter name, so a name shorter than the prefix is simply
        // unequal and nothing is read past its end.
        if (upper.compare(0, n, c.prefix) != 0) continue;
        // The suffix picks the count: VertexShaderConstant4 leaves 4 and gives four registers,
        // PixelShaderConstant leaves nothing and gives 0, and VertexShaderConstantF leaves F and
        // gives 0 too.
        const std::string rest = upper.substr(n);
        if (rest.empty() || rest == "F") {
            state->count = 0;
        } else if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            // The tests above leave a single digit from 1 to 4, so the subtraction gives its
            // value: '3' - '0' is 3.
            state->count = rest[0] - '0';
        } else {
            // Once a prefix has matched, nothing later can: a suffix such as 5 or 12 makes the
            // state unknown and the effect fails to parse.
            return false;
        }
        // The fields are set after the suffix has passed, so a refused name changes nothing.
        state->group = c.group;
        // There is no state code for a constant; its place comes from index, which State fills
        // from the brackets.
        state->type = 0;
        // Constants hold floats. StateValue reads a fixed value through Numbers and does not look
        // at this kind.
        state->kind = ValueKind::Float;
        return true;
    }
    // Direct3D 8's depth bias, as the effect compiler still writes it.
    if (upper == "ZBIAS") {
        // Direct3D 9 has no render state of this name, so it is carried over to the depth bias
        // state, whose value is a float in another scale.
        state->group = StateGroup::Render;
        state->type = D3DRS_DEPTHBIAS;
        // Not Float, although DEPTHBIAS in the table is: StateValue tests for Float before it
        // looks at count, so a Float kind would store 8 as 8.0f and skip the scaling. With Dword
        // and the mark below, 8 becomes -8 / 65536 = -0.0001220703125.
        state->kind = ValueKind::Dword;
        // A mark rather than a number of registers; the counts set for constants are 0 to 4, so -1
        // cannot be one of them.
        state->count = -1;  // converted when applied
        return true;
    }
    // Not a name known here; State turns this into an unknown state error.
    return false;
}

// Returns false and leaves value alone when the kind has no such word. StateValue leans on this
// for number tokens: 1Weights is found and gives 1, while a plain 1 is not found and is then read
// as a number.
bool FindValueWord(ValueKind kind, const std::string& word, DWORD* value) {
    const std::string upper = Upper(word);
    for (const ValueWord& w : kWords) {
        // Both must match: for Filter, LINEAR is 2, and the FogMode row with 3 is passed over. The
        // kind goes first because it is the cheaper test.
        if (w.kind == kind && upper == w.word) {
            *value = w.value;
            return true;
        }
    }
    // Also reached by a misspelt identifier, which StateValue reports as a bad value.
    return false;
}

}  // namespace kestrane::d3d9
