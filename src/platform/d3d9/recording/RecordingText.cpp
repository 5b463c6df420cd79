// How the recording device writes calls, states and values as text.
#include "RecordingDevice.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns Direct3D 9 state numbers, results, structures and whole calls into text, so that a log
// entry and a test's expectation can be compared as strings. Tables pair numbers with their
// constant names, and the name functions search them. The value functions pick float, hex or
// decimal by the kind of state, and the call helpers join a name and a value into one line.
// RecordedCall::Text only joins arguments that are already text. Nothing here keeps changing
// state, so the functions can be called in any order, but a change in one format changes every
// text built from it.
struct NamedValue {
    DWORD value;
    const char* name;
};

// The # operator takes the argument as it is spelled, before macro expansion, so a constant that
// is itself a macro still prints by its name. The cast lets enumerators and signed HRESULT codes
// share one table type.
#define NAMED(x)                                                                                                       \
    { static_cast<DWORD>(x), #x }

// The search is linear, so the order of entries is free. A state added here prints its value in
// decimal unless it is also put in the float or hex list below.
const NamedValue kRenderStates[] = {
    NAMED(D3DRS_ZENABLE),
    NAMED(D3DRS_FILLMODE),
    NAMED(D3DRS_SHADEMODE),
    NAMED(D3DRS_ZWRITEENABLE),
    NAMED(D3DRS_ALPHATESTENABLE),
    NAMED(D3DRS_LASTPIXEL),
    NAMED(D3DRS_SRCBLEND),
    NAMED(D3DRS_DESTBLEND),
    NAMED(D3DRS_CULLMODE),
    NAMED(D3DRS_ZFUNC),
    NAMED(D3DRS_ALPHAREF),
    NAMED(D3DRS_ALPHAFUNC),
    NAMED(D3DRS_DITHERENABLE),
    NAMED(D3DRS_ALPHABLENDENABLE),
    NAMED(D3DRS_FOGENABLE),
    NAMED(D3DRS_SPECULARENABLE),
    NAMED(D3DRS_FOGCOLOR),
    NAMED(D3DRS_FOGTABLEMODE),
    NAMED(D3DRS_FOGSTART),
    NAMED(D3DRS_FOGEND),
    NAMED(D3DRS_FOGDENSITY),
    NAMED(D3DRS_RANGEFOGENABLE),
    NAMED(D3DRS_STENCILENABLE),
    NAMED(D3DRS_STENCILFAIL),
    NAMED(D3DRS_STENCILZFAIL),
    NAMED(D3DRS_STENCILPASS),
    NAMED(D3DRS_STENCILFUNC),
    NAMED(D3DRS_STENCILREF),
    NAMED(D3DRS_STENCILMASK),
    NAMED(D3DRS_STENCILWRITEMASK),
    NAMED(D3DRS_TEXTUREFACTOR),
    NAMED(D3DRS_WRAP0),
    NAMED(D3DRS_WRAP1),
    NAMED(D3DRS_WRAP2),
    NAMED(D3DRS_WRAP3),
    NAMED(D3DRS_WRAP4),
    NAMED(D3DRS_WRAP5),
    NAMED(D3DRS_WRAP6),
    NAMED(D3DRS_WRAP7),
    NAMED(D3DRS_CLIPPING),
    NAMED(D3DRS_LIGHTING),
    NAMED(D3DRS_AMBIENT),
    NAMED(D3DRS_FOGVERTEXMODE),
    NAMED(D3DRS_COLORVERTEX),
    NAMED(D3DRS_LOCALVIEWER),
    NAMED(D3DRS_NORMALIZENORMALS),
    NAMED(D3DRS_DIFFUSEMATERIALSOURCE),
    NAMED(D3DRS_SPECULARMATERIALSOURCE),
    NAMED(D3DRS_AMBIENTMATERIALSOURCE),
    NAMED(D3DRS_EMISSIVEMATERIALSOURCE),
    NAMED(D3DRS_VERTEXBLEND),
    NAMED(D3DRS_CLIPPLANEENABLE),
    NAMED(D3DRS_POINTSIZE),
    NAMED(D3DRS_POINTSIZE_MIN),
    NAMED(D3DRS_POINTSPRITEENABLE),
    NAMED(D3DRS_POINTSCALEENABLE),
    NAMED(D3DRS_POINTSCALE_A),
    NAMED(D3DRS_POINTSCALE_B),
    NAMED(D3DRS_POINTSCALE_C),
    NAMED(D3DRS_MULTISAMPLEANTIALIAS),
    NAMED(D3DRS_MULTISAMPLEMASK),
    NAMED(D3DRS_PATCHEDGESTYLE),
    NAMED(D3DRS_DEBUGMONITORTOKEN),
    NAMED(D3DRS_POINTSIZE_MAX),
    NAMED(D3DRS_INDEXEDVERTEXBLENDENABLE),
    NAMED(D3DRS_COLORWRITEENABLE),
    NAMED(D3DRS_TWEENFACTOR),
    NAMED(D3DRS_BLENDOP),
    NAMED(D3DRS_POSITIONDEGREE),
    NAMED(D3DRS_NORMALDEGREE),
    NAMED(D3DRS_SCISSORTESTENABLE),
    NAMED(D3DRS_SLOPESCALEDEPTHBIAS),
    NAMED(D3DRS_ANTIALIASEDLINEENABLE),
    NAMED(D3DRS_MINTESSELLATIONLEVEL),
    NAMED(D3DRS_MAXTESSELLATIONLEVEL),
    NAMED(D3DRS_ADAPTIVETESS_X),
    NAMED(D3DRS_ADAPTIVETESS_Y),
    NAMED(D3DRS_ADAPTIVETESS_Z),
    NAMED(D3DRS_ADAPTIVETESS_W),
    NAMED(D3DRS_ENABLEADAPTIVETESSELLATION),
    NAMED(D3DRS_TWOSIDEDSTENCILMODE),
    NAMED(D3DRS_CCW_STENCILFAIL),
    NAMED(D3DRS_CCW_STENCILZFAIL),
    NAMED(D3DRS_CCW_STENCILPASS),
    NAMED(D3DRS_CCW_STENCILFUNC),
    NAMED(D3DRS_COLORWRITEENABLE1),
    NAMED(D3DRS_COLORWRITEENABLE2),
    NAMED(D3DRS_COLORWRITEENABLE3),
    NAMED(D3DRS_BLENDFACTOR),
    NAMED(D3DRS_SRGBWRITEENABLE),
    NAMED(D3DRS_DEPTHBIAS),
    NAMED(D3DRS_WRAP8),
    NAMED(D3DRS_WRAP9),
    NAMED(D3DRS_WRAP10),
    NAMED(D3DRS_WRAP11),
    NAMED(D3DRS_WRAP12),
    NAMED(D3DRS_WRAP13),
    NAMED(D3DRS_WRAP14),
    NAMED(D3DRS_WRAP15),
    NAMED(D3DRS_SEPARATEALPHABLENDENABLE),
    NAMED(D3DRS_SRCBLENDALPHA),
    NAMED(D3DRS_DESTBLENDALPHA),
    NAMED(D3DRS_BLENDOPALPHA),
};

// States whose DWORD holds a float's bits.
const DWORD kFloatRenderStates[] = {
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSIZE_MAX,
    D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C,
    D3DRS_TWEENFACTOR,
    D3DRS_SLOPESCALEDEPTHBIAS,
    D3DRS_DEPTHBIAS,
    D3DRS_MINTESSELLATIONLEVEL,
    D3DRS_MAXTESSELLATIONLEVEL,
    D3DRS_ADAPTIVETESS_X,
    D3DRS_ADAPTIVETESS_Y,
    D3DRS_ADAPTIVETESS_Z,
    D3DRS_ADAPTIVETESS_W,
};

// States that are colours or bit masks.
const DWORD kHexRenderStates[] = {
    D3DRS_FOGCOLOR,          D3DRS_AMBIENT,           D3DRS_TEXTUREFACTOR,    D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK,  D3DRS_MULTISAMPLEMASK,   D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
    D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3, D3DRS_BLENDFACTOR,      D3DRS_DEBUGMONITORTOKEN,
};

// Names only; which of these hold floats or a colour is decided in the switch of
// TextureStageStateValue, so a new entry may need a case there too.
const NamedValue kStageStates[] = {
    NAMED(D3DTSS_COLOROP),        NAMED(D3DTSS_COLORARG1),
    NAMED(D3DTSS_COLORARG2),      NAMED(D3DTSS_ALPHAOP),
    NAMED(D3DTSS_ALPHAARG1),      NAMED(D3DTSS_ALPHAARG2),
    NAMED(D3DTSS_BUMPENVMAT00),   NAMED(D3DTSS_BUMPENVMAT01),
    NAMED(D3DTSS_BUMPENVMAT10),   NAMED(D3DTSS_BUMPENVMAT11),
    NAMED(D3DTSS_TEXCOORDINDEX),  NAMED(D3DTSS_BUMPENVLSCALE),
    NAMED(D3DTSS_BUMPENVLOFFSET), NAMED(D3DTSS_TEXTURETRANSFORMFLAGS),
    NAMED(D3DTSS_COLORARG0),      NAMED(D3DTSS_ALPHAARG0),
    NAMED(D3DTSS_RESULTARG),      NAMED(D3DTSS_CONSTANT),
};

const NamedValue kSamplerStates[] = {
    NAMED(D3DSAMP_ADDRESSU),    NAMED(D3DSAMP_ADDRESSV),      NAMED(D3DSAMP_ADDRESSW),    NAMED(D3DSAMP_BORDERCOLOR),
    NAMED(D3DSAMP_MAGFILTER),   NAMED(D3DSAMP_MINFILTER),     NAMED(D3DSAMP_MIPFILTER),   NAMED(D3DSAMP_MIPMAPLODBIAS),
    NAMED(D3DSAMP_MAXMIPLEVEL), NAMED(D3DSAMP_MAXANISOTROPY), NAMED(D3DSAMP_SRGBTEXTURE), NAMED(D3DSAMP_ELEMENTINDEX),
    NAMED(D3DSAMP_DMAPOFFSET),
};

// Codes without an entry print as a number: the FourCC code DXT1, 0x31545844, comes out as
// D3DFMT_827611204.
const NamedValue kFormats[] = {
    NAMED(D3DFMT_UNKNOWN),     NAMED(D3DFMT_R8G8B8),       NAMED(D3DFMT_A8R8G8B8),
    NAMED(D3DFMT_X8R8G8B8),    NAMED(D3DFMT_R5G6B5),       NAMED(D3DFMT_X1R5G5B5),
    NAMED(D3DFMT_A1R5G5B5),    NAMED(D3DFMT_A4R4G4B4),     NAMED(D3DFMT_R3G3B2),
    NAMED(D3DFMT_A8),          NAMED(D3DFMT_A8R3G3B2),     NAMED(D3DFMT_X4R4G4B4),
    NAMED(D3DFMT_A2B10G10R10), NAMED(D3DFMT_A8B8G8R8),     NAMED(D3DFMT_X8B8G8R8),
    NAMED(D3DFMT_G16R16),      NAMED(D3DFMT_A2R10G10B10),  NAMED(D3DFMT_A16B16G16R16),
    NAMED(D3DFMT_L8),          NAMED(D3DFMT_A8L8),         NAMED(D3DFMT_A4L4),
    NAMED(D3DFMT_V8U8),        NAMED(D3DFMT_D16_LOCKABLE), NAMED(D3DFMT_D32),
    NAMED(D3DFMT_D15S1),       NAMED(D3DFMT_D24S8),        NAMED(D3DFMT_D24X8),
    NAMED(D3DFMT_D24X4S4),     NAMED(D3DFMT_D16),          NAMED(D3DFMT_D32F_LOCKABLE),
    NAMED(D3DFMT_D24FS8),      NAMED(D3DFMT_VERTEXDATA),   NAMED(D3DFMT_INDEX16),
    NAMED(D3DFMT_INDEX32),
};

const NamedValue kPools[] = {
    NAMED(D3DPOOL_DEFAULT),
    NAMED(D3DPOOL_MANAGED),
    NAMED(D3DPOOL_SYSTEMMEM),
    NAMED(D3DPOOL_SCRATCH),
};

const NamedValue kPrimitives[] = {
    NAMED(D3DPT_POINTLIST),    NAMED(D3DPT_LINELIST),      NAMED(D3DPT_LINESTRIP),
    NAMED(D3DPT_TRIANGLELIST), NAMED(D3DPT_TRIANGLESTRIP), NAMED(D3DPT_TRIANGLEFAN),
};

// World matrices are numbered from 256 upwards, so world matrix n is 256 + n. Four have names
// here; world matrix 4 is 260 and prints as D3DTS_260.
const NamedValue kTransforms[] = {
    NAMED(D3DTS_VIEW),     NAMED(D3DTS_PROJECTION), NAMED(D3DTS_TEXTURE0), NAMED(D3DTS_TEXTURE1), NAMED(D3DTS_TEXTURE2),
    NAMED(D3DTS_TEXTURE3), NAMED(D3DTS_TEXTURE4),   NAMED(D3DTS_TEXTURE5), NAMED(D3DTS_TEXTURE6), NAMED(D3DTS_TEXTURE7),
    {256, "D3DTS_WORLD"},  {257, "D3DTS_WORLD1"},   {258, "D3DTS_WORLD2"}, {259, "D3DTS_WORLD3"},
};

// Failure codes have the top bit set, so they are negative as HRESULT and large as the DWORD
// stored here. ResultName casts them back before it compares.
const NamedValue kResults[] = {
    NAMED(D3D_OK),
    NAMED(S_FALSE),
    NAMED(E_NOTIMPL),
    NAMED(E_NOINTERFACE),
    NAMED(E_POINTER),
    NAMED(E_FAIL),
    NAMED(E_OUTOFMEMORY),
    NAMED(E_INVALIDARG),
    NAMED(D3DERR_WRONGTEXTUREFORMAT),
    NAMED(D3DERR_NOTFOUND),
    NAMED(D3DERR_MOREDATA),
    NAMED(D3DERR_DEVICELOST),
    NAMED(D3DERR_DEVICENOTRESET),
    NAMED(D3DERR_NOTAVAILABLE),
    NAMED(D3DERR_OUTOFVIDEOMEMORY),
    NAMED(D3DERR_INVALIDDEVICE),
    NAMED(D3DERR_INVALIDCALL),
    NAMED(D3DERR_DRIVERINTERNALERROR),
    NAMED(D3DERR_WASSTILLDRAWING),
};

#undef NAMED

// Taking the array by reference keeps its length in the type, so the loop covers the whole table
// without a count or an end marker. The first match wins. A value with no entry still gives a
// distinct text: 7 looked up in kPools with the prefix D3DPOOL_ gives D3DPOOL_7.
template <std::size_t N> std::string Lookup(const NamedValue (&table)[N], DWORD value, const char* unknownPrefix) {
    for (const NamedValue& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return std::string(unknownPrefix) + std::to_string(value);
}

template <std::size_t N> bool Contains(const DWORD (&table)[N], DWORD value) {
    for (DWORD entry : table) {
        if (entry == value) return true;
    }
    return false;
}

// Reinterprets the bits instead of converting the number: 0x3f800000 becomes 1, where a plain cast
// would give about 1065353216.
float FloatFromBits(DWORD bits) {
    float value;
    // Copying the bytes is the defined way to do this; reading the DWORD through a float pointer
    // would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Components are separated by spaces, not commas, so a colour doesn't look like several arguments
// inside a call's text.
std::string Colour(const D3DCOLORVALUE& c) {
    return "(" + FloatText(c.r) + " " + FloatText(c.g) + " " + FloatText(c.b) + " " + FloatText(c.a) + ")";
}

std::string Vector(const D3DVECTOR& v) {
    return "(" + FloatText(v.x) + " " + FloatText(v.y) + " " + FloatText(v.z) + ")";
}

}  // namespace

// Lowercase digits without leading zeros, so a colour of 0x00ff0000 reads 0xff0000 and zero reads
// 0x0. Hand-written expectations must use the same form.
std::string Hex(DWORD value) {
    // The longest result is the prefix, eight digits and the terminator, 11 characters in all.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

// %g keeps six significant digits and drops trailing zeros: 1.0f gives 1, 0.1f gives 0.1 and
// 1234567 gives 1.23457e+06. Floats that differ only beyond the sixth digit therefore give equal
// texts, and a comparison of texts can't tell them apart.
std::string FloatText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string RenderStateName(DWORD state) { return Lookup(kRenderStates, state, "D3DRS_"); }
std::string TextureStageStateName(DWORD type) { return Lookup(kStageStates, type, "D3DTSS_"); }
std::string SamplerStateName(DWORD type) { return Lookup(kSamplerStates, type, "D3DSAMP_"); }
std::string FormatName(DWORD format) { return Lookup(kFormats, format, "D3DFMT_"); }
std::string PoolName(DWORD pool) { return Lookup(kPools, pool, "D3DPOOL_"); }
std::string PrimitiveName(DWORD type) { return Lookup(kPrimitives, type, "D3DPT_"); }
std::string TransformName(DWORD state) { return Lookup(kTransforms, state, "D3DTS_"); }

// Has its own loop instead of using Lookup because an unknown result is written as bare hex, the
// usual way to read an HRESULT: 0x80070005 has no entry and prints as 0x80070005.
std::string ResultName(HRESULT hr) {
    for (const NamedValue& entry : kResults) {
        if (static_cast<HRESULT>(entry.value) == hr) return entry.name;
    }
    return Hex(static_cast<DWORD>(hr));
}

// The two lists share no state, so the order of the tests doesn't affect the result.
// D3DRS_FOGSTART with 0x41200000 gives 10, D3DRS_FOGCOLOR with 0x00ff0000 gives 0xff0000, and
// D3DRS_ZENABLE with 1 gives 1.
std::string RenderStateValue(DWORD state, DWORD value) {
    if (Contains(kFloatRenderStates, state)) return FloatText(FloatFromBits(value));
    if (Contains(kHexRenderStates, state)) return Hex(value);
    return std::to_string(value);
}

// The bump matrix and luminance states carry float bits in their DWORD. Operations and arguments
// print as numbers, not names, so D3DTOP_MODULATE appears as 4.
std::string TextureStageStateValue(DWORD type, DWORD value) {
    switch (type) {
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
        return FloatText(FloatFromBits(value));
    case D3DTSS_CONSTANT:
        return Hex(value);
    default:
        return std::to_string(value);
    }
}

// The mip bias is a float passed as bits and may be negative: 0xbf000000 gives -0.5. Filters and
// address modes stay decimal.
std::string SamplerStateValue(DWORD type, DWORD value) {
    if (type == D3DSAMP_BORDERCOLOR) return Hex(value);
    if (type == D3DSAMP_MIPMAPLODBIAS) return FloatText(FloatFromBits(value));
    return std::to_string(value);
}

// For a float state the caller passes the float's bits, just as for SetRenderState itself; passing
// the integer 10 for D3DRS_FOGSTART would print a tiny number instead of 10.
std::string RenderStateCall(D3DRENDERSTATETYPE state, DWORD value) {
    return "SetRenderState(" + RenderStateName(state) + ", " + RenderStateValue(state, value) + ")";
}

std::string TextureStageStateCall(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return "SetTextureStageState(" + std::to_string(stage) + ", " + TextureStageStateName(type) + ", " +
           TextureStageStateValue(type, value) + ")";
}

std::string SamplerStateCall(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    return "SetSamplerState(" + std::to_string(sampler) + ", " + SamplerStateName(type) + ", " +
           SamplerStateValue(type, value) + ")";
}

// Writes the sixteen values row by row, so an identity matrix reads [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0
// 1].
std::string MatrixText(const D3DMATRIX& matrix) {
    std::string text = "[";
    for (int i = 0; i < 16; ++i) {
        if (i > 0) text += " ";
        // The quotient is the row and the remainder the column: i = 6 reads m[1][2].
        text += FloatText(matrix.m[i / 4][i % 4]);
    }
    return text + "]";
}

std::string TransformCall(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    return "SetTransform(" + TransformName(state) + ", " + MatrixText(matrix) + ")";
}

// BOOL is an integer and prints as given: TRUE gives 1, but another nonzero value keeps its own
// number and so gives a different text.
std::string LightEnableCall(DWORD index, BOOL enable) {
    return "LightEnable(" + std::to_string(index) + ", " + std::to_string(enable) + ")";
}

// Writes every field of the structure, so a change in any of them shows in the text as far as
// FloatText's six digits reach. The type is a number, and the three attenuation factors are
// grouped as constant, linear and quadratic.
std::string LightText(const D3DLIGHT9& light) {
    return "{type " + std::to_string(light.Type) + ", diffuse " + Colour(light.Diffuse) + ", specular " +
           Colour(light.Specular) + ", ambient " + Colour(light.Ambient) + ", position " + Vector(light.Position) +
           ", direction " + Vector(light.Direction) + ", range " + FloatText(light.Range) + ", falloff " +
           FloatText(light.Falloff) + ", attenuation (" + FloatText(light.Attenuation0) + " " +
           FloatText(light.Attenuation1) + " " + FloatText(light.Attenuation2) + "), theta " + FloatText(light.Theta) +
           ", phi " + FloatText(light.Phi) + "}";
}

// Ambient comes before specular here, the reverse of LightText; each follows the field order of
// its own structure.
std::string MaterialText(const D3DMATERIAL9& material) {
    return "{diffuse " + Colour(material.Diffuse) + ", ambient " + Colour(material.Ambient) + ", specular " +
           Colour(material.Specular) + ", emissive " + Colour(material.Emissive) + ", power " +
           FloatText(material.Power) + "}";
}

// The order is x, y, width, height, then the depth range: a full 800x600 viewport reads {0 0 800
// 600 0 1}.
std::string ViewportText(const D3DVIEWPORT9& viewport) {
    return "{" + std::to_string(viewport.X) + " " + std::to_string(viewport.Y) + " " + std::to_string(viewport.Width) +
           " " + std::to_string(viewport.Height) + " " + FloatText(viewport.MinZ) + " " + FloatText(viewport.MaxZ) +
           "}";
}

// The last two numbers are edges, not a size: a 64x32 area at (10, 20) reads {10 20 74 52}.
std::string RectText(const RECT& rect) {
    return "{" + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
           std::to_string(rect.bottom) + "}";
}

// The device window and the multisample quality are not written, so parameters that differ only in
// those give the same text. The interval is in hex because its values are flags:
// D3DPRESENT_INTERVAL_IMMEDIATE reads 0x80000000.
std::string PresentParametersText(const D3DPRESENT_PARAMETERS& p) {
    return "{" + std::to_string(p.BackBufferWidth) + "x" + std::to_string(p.BackBufferHeight) + " " +
           FormatName(p.BackBufferFormat) + " count " + std::to_string(p.BackBufferCount) + " multisample " +
           std::to_string(p.MultiSampleType) + " swap " + std::to_string(p.SwapEffect) + " windowed " +
           std::to_string(p.Windowed) + " autodepth " + std::to_string(p.EnableAutoDepthStencil) + " " +
           FormatName(p.AutoDepthStencilFormat) + " flags " + Hex(p.Flags) + " refresh " +
           std::to_string(p.FullScreen_RefreshRateInHz) + " interval " + Hex(p.PresentationInterval) + "}";
}

// Gives the bytes one pixel or one index takes, so a row of 256 pixels in D3DFMT_R5G6B5 needs 512
// bytes before any padding.
UINT BytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_INDEX16:
        return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
        return 1;
    case D3DFMT_A16B16G16R16:
        return 8;
    // Covers the 32-bit formats and D3DFMT_INDEX32, but also whatever has no case above,
    // D3DFMT_UNKNOWN included. A format of another size needs a case of its own.
    default:
        return 4;
    }
}

// The result, the created object's name and the copied vertices are left out, so two calls that
// differ only in those have equal texts.
std::string RecordedCall::Text() const {
    std::string text;
    // With a start position of 0, rfind can match only at the very beginning, which makes it a
    // prefix test that accepts any number after the kind. So device2 and d3d1 are dropped, while
    // vb5 gives vb5.Unlock() and decl7 keeps its name as well. An empty object name adds no stray
    // dot.
    if (object.rfind("device", 0) != 0 && object.rfind("d3d", 0) != 0 && !object.empty()) text = object + ".";
    text += method + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        text += args[i];
    }
    return text + ")";
}
