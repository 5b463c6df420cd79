// D3DX effects over the OpenGL device: an effect text parsed into its
// parameters, techniques and passes, whose passes set device state and run
// the translated shaders.
//
// Begin saves every state the current technique's passes assign (unless told
// not to) and End puts it back; BeginPass applies a pass's states and binds
// its program; CommitChanges applies again what depends on parameters. As on
// a Direct3D device, a shader a pass does not name stays as the previous pass
// left it.
#include "EffectModel.h"
#include "GlDevice.h"
#include "ShaderProgram.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace kestrane::d3d9 {

namespace {

// Carries the parser's error text to the caller as characters with a terminating zero. The
// reported size counts that zero, so the text "bad" gives a buffer of 4 bytes. The object deletes
// itself when its last reference is released.
class ErrorBuffer final : public ID3DXBuffer {
public:
    explicit ErrorBuffer(const std::string& text) : data_(text.begin(), text.end()) { data_.push_back('\0'); }
    ULONG AddRef() override { return refs_.AddRefCount(); }
    ULONG Release() override {
        const ULONG left = refs_.ReleaseCount();
        if (left == 0) delete this;
        return left;
    }
    void* GetBufferPointer() override { return data_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(data_.size()); }

private:
    RefCounted refs_;
    std::vector<char> data_;
};

// A state the device holds, by group, type and index.
struct StateKey {
    StateGroup group;
    DWORD type;
    int index;
    // The order lets Save gather keys in a std::set, where a state assigned by several passes ends
    // up as one entry.
    bool operator<(const StateKey& o) const {
        return std::tie(group, type, index) < std::tie(o.group, o.type, o.index);
    }
};

// One device state as it stood at Begin. The group in key decides which field counts: matrix for a
// transform, texture for a bound texture, value for the rest. A texture here carries a reference
// that Restore, the next Save or the destructor must release.
struct SavedState {
    StateKey key;
    DWORD value = 0;
    IDirect3DBaseTexture9* texture = nullptr;
    D3DMATRIX matrix{};
};

// Calls nest as Begin, then BeginPass and EndPass for each pass, then End; begun_ and pass_
// enforce that order, and a call out of turn returns D3DERR_INVALIDCALL without changing anything.
// Shader constants are gathered in the effect's own arrays and reach a program only in
// BindProgram.
class Effect final : public ID3DXEffect {
public:
    // Takes over the parsed model and holds a reference on the device until the destructor. The
    // first technique becomes current at once, so Begin works without SetTechnique; an effect with
    // no techniques keeps -1 and Begin refuses it.
    Effect(GlDevice* device, EffectModel model) : device_(device), model_(std::move(model)) {
        device_->AddRef();
        std::memset(vertexConstants_, 0, sizeof vertexConstants_);
        std::memset(pixelConstants_, 0, sizeof pixelConstants_);
        technique_ = model_.techniques.empty() ? -1 : 0;
    }

    ULONG AddRef() override { return refs_.AddRefCount(); }
    ULONG Release() override {
        const ULONG left = refs_.ReleaseCount();
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        // The caller receives a reference of its own and has to release it.
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }

    // A handle is the address of the name's characters inside model_, so it is valid only while
    // the effect lives. Parameters have no members here, which is why a request with a parent
    // finds nothing.
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override {
        if (parent || !name) return nullptr;
        const int p = model_.FindParameter(name);
        return p < 0 ? nullptr : model_.parameters[p].name.c_str();
    }
    D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
        if (!name) return nullptr;
        for (const EffectTechnique& t : model_.techniques)
            if (t.name == name) return t.name.c_str();
        return nullptr;
    }
    D3DXHANDLE GetTechnique(UINT index) override {
        return index < model_.techniques.size() ? model_.techniques[index].name.c_str() : nullptr;
    }
    D3DXHANDLE GetCurrentTechnique() override {
        return technique_ < 0 ? nullptr : model_.techniques[technique_].name.c_str();
    }
    // Tells two failures apart: D3DERR_INVALIDCALL for a handle that names no technique,
    // D3DERR_NOTAVAILABLE for a technique that exists but cannot run on this device.
    HRESULT ValidateTechnique(D3DXHANDLE technique) override {
        const int t = TechniqueIndex(technique);
        if (t < 0) return D3DERR_INVALIDCALL;
        return TechniqueValid(t) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Searches in file order, starting after the given technique, or at the first one when the
    // handle is null. With techniques 0, 1 and 2 and a handle to 0, it tries 1 and then 2, never 0
    // again.
    HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) override {
        if (!next) return D3DERR_INVALIDCALL;
        *next = nullptr;
        int start = 0;
        if (technique) {
            const int t = TechniqueIndex(technique);
            if (t < 0) return D3DERR_INVALIDCALL;
            start = t + 1;
        }
        for (int t = start; t < static_cast<int>(model_.techniques.size()); ++t) {
            if (TechniqueValid(t)) {
                *next = model_.techniques[t].name.c_str();
                return D3D_OK;
            }
        }
        // No technique left that the context can run: a failure, so that a
        // caller who checks the result does not go on without a technique.
        return D3DERR_INVALIDCALL;
    }
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        const int t = TechniqueIndex(technique);
        // The technique may not change between Begin and End: pass_ indexes the passes of the
        // current one, and the saved states were collected from it.
        if (t < 0 || begun_) return D3DERR_INVALIDCALL;
        technique_ = t;
        return D3D_OK;
    }

    HRESULT SetBool(D3DXHANDLE parameter, BOOL value) override { return SetScalar(parameter, value ? 1.0 : 0.0); }
    HRESULT SetInt(D3DXHANDLE parameter, INT value) override { return SetScalar(parameter, value); }
    HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) override { return SetScalar(parameter, value); }
    // Writes as many components as the parameter has room for, at most four: a three-float
    // parameter takes x, y and z and drops w. In an array only the leading floats change. Matrices
    // and parameters without float storage are refused.
    HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override {
        EffectParameter* p = Parameter(parameter);
        if (!p || !vector || p->values.empty() || p->type == ParameterType::Matrix) return D3DERR_INVALIDCALL;
        const float v[4] = {vector->x, vector->y, vector->z, vector->w};
        std::copy(v, v + std::min<size_t>(4, p->values.size()), p->values.begin());
        return D3D_OK;
    }
    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        EffectParameter* p = Parameter(parameter);
        if (!p || !matrix || p->type != ParameterType::Matrix) return D3DERR_INVALIDCALL;
        // The 16 floats are stored row by row as given; the transposition for shader registers
        // happens later, in ConstantValues. The storage is not resized, so a matrix parameter must
        // already hold at least 16 values. For an array this sets the first matrix only.
        const float* m = *matrix;
        std::copy(m, m + 16, p->values.begin());
        return D3D_OK;
    }
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
        EffectParameter* p = Parameter(parameter);
        if (!p || p->type != ParameterType::Texture) return D3DERR_INVALIDCALL;
        // The new reference is taken before the old one is dropped. If the same texture is set
        // again and the effect holds its last reference, the reverse order would destroy it. A
        // null texture just clears the parameter.
        if (texture) texture->AddRef();
        if (p->texture) p->texture->Release();
        p->texture = texture;
        return D3D_OK;
    }

    // Prepares a run of the current technique but applies none of its states; that waits for
    // BeginPass. Both shaders start as none, so a first pass that names no shader gets the
    // fixed-function pipeline. The constant arrays are not cleared and keep their values from
    // earlier runs.
    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (technique_ < 0 || begun_) return D3DERR_INVALIDCALL;
        // Must be stored before Save, which reads the flags to decide what to skip; End reads them
        // again.
        flags_ = flags;
        Save();
        // Only a plain pointer is kept, so the program bound before Begin has to stay alive until
        // End binds it again.
        savedProgram_ = device_->CurrentProgram();
        vertexShader_ = nullptr;
        pixelShader_ = nullptr;
        vertexUnrunnable_ = false;
        pixelUnrunnable_ = false;
        begun_ = true;
        pass_ = -1;
        if (passes) *passes = static_cast<UINT>(model_.techniques[technique_].passes.size());
        return D3D_OK;
    }
    HRESULT BeginPass(UINT pass) override {
        // A pass still open has to be closed with EndPass before another can start, hence the test
        // for pass_ >= 0.
        if (!begun_ || pass_ >= 0 || pass >= model_.techniques[technique_].passes.size()) return D3DERR_INVALIDCALL;
        pass_ = static_cast<int>(pass);
        const EffectPass& p = model_.techniques[technique_].passes[pass];
        // States come before BindProgram because constant assignments only fill the effect's
        // arrays, which BindProgram then copies into the program.
        for (const StateAssignment& s : p.states) Apply(s);
        // The flag separates a pass that does not mention a vertex shader, which leaves the
        // previous one in place, from a pass that sets it to none, where the pointer becomes null.
        // The unrunnable mark follows the shader, so it too carries over to later passes.
        if (p.setsVertexShader) {
            vertexShader_ = p.vertexShader.get();
            vertexUnrunnable_ = !p.unrunnableVertex.empty();
        }
        if (p.setsPixelShader) {
            pixelShader_ = p.pixelShader.get();
            pixelUnrunnable_ = !p.unrunnablePixel.empty();
        }
        ReportUnrunnable(p);
        BindProgram();
        return D3D_OK;
    }
    HRESULT CommitChanges() override {
        if (!begun_ || pass_ < 0) return D3DERR_INVALIDCALL;
        const EffectPass& p = model_.techniques[technique_].passes[pass_];
        // Literal assignments cannot have changed since BeginPass, so only those bound to a
        // parameter are applied again. Setting a parameter inside a pass has no effect on drawing
        // until this call.
        for (const StateAssignment& s : p.states)
            if (s.parameter >= 0) Apply(s);
        BindProgram();
        return D3D_OK;
    }
    // Only closes the pass. Its states and program stay on the device until the next pass
    // overrides them or End restores the old ones.
    HRESULT EndPass() override {
        if (!begun_ || pass_ < 0) return D3DERR_INVALIDCALL;
        pass_ = -1;
        return D3D_OK;
    }
    // Accepts a pass that is still open and closes it as well. When Begin was told not to save
    // states, saved_ is empty and Restore changes nothing.
    HRESULT End() override {
        if (!begun_) return D3DERR_INVALIDCALL;
        Restore();
        // Either flag leaves the effect's last program bound: one skips all saving, the other only
        // that of shaders.
        if (!(flags_ & (D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE))) device_->SetProgram(savedProgram_);
        begun_ = false;
        pass_ = -1;
        return D3D_OK;
    }
    // Programs are managed by the device and survive a reset; nothing is held
    // in Direct3D's default pool.
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    // Private, so that the object can go only through Release. If the effect is destroyed between
    // Begin and End, the saved textures still hold references, which are dropped here without
    // restoring any state.
    ~Effect() override {
        for (SavedState& s : saved_)
            if (s.texture) s.texture->Release();
        for (EffectParameter& p : model_.parameters)
            if (p.texture) p.texture->Release();
        programs_.clear();  // unbinds a program of this effect the device still runs
        unrunnable_.reset();
        // Comes last because the programs were created with this device. Left to member
        // destruction, they would be destroyed only after the effect had given up its reference.
        device_->Release();
    }

    int TechniqueIndex(D3DXHANDLE handle) const {
        if (!handle) return -1;
        // A handle may be one this effect returned or simply a name the caller typed. Comparing
        // addresses first settles the former without comparing text; the second loop then treats
        // the handle as a string.
        for (size_t i = 0; i < model_.techniques.size(); ++i)
            if (model_.techniques[i].name.c_str() == handle) return static_cast<int>(i);
        for (size_t i = 0; i < model_.techniques.size(); ++i)
            if (model_.techniques[i].name == handle) return static_cast<int>(i);
        return -1;
    }
    EffectParameter* Parameter(D3DXHANDLE handle) {
        if (!handle) return nullptr;
        // Works like TechniqueIndex: address first, then name. The returned pointer stays good
        // because the parameter list does not change after construction.
        for (EffectParameter& p : model_.parameters)
            if (p.name.c_str() == handle) return &p;
        const int i = model_.FindParameter(handle);
        return i < 0 ? nullptr : &model_.parameters[i];
    }
    // Shared by SetBool, SetInt and SetFloat; a double holds each INT and FLOAT exactly, so
    // nothing is lost on the way in. The parameter's own storage decides the conversion, and only
    // its first element is written.
    HRESULT SetScalar(D3DXHANDLE handle, double value) {
        EffectParameter* p = Parameter(handle);
        if (!p) return D3DERR_INVALIDCALL;
        if (!p->ints.empty()) {
            // Any nonzero value becomes 1 for a bool. For an integer the fraction is cut off:
            // SetFloat with 2.7 stores 2, and with -2.7 stores -2.
            p->ints[0] = p->type == ParameterType::Bool ? (value != 0.0) : static_cast<int32_t>(value);
        } else if (!p->values.empty() && p->type != ParameterType::Matrix) {
            p->values[0] = static_cast<float>(value);
        } else {
            // Reached for matrices and for parameters with neither integer nor float storage.
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    // The program for a vertex and pixel shader pair, made on first need.
    GlProgram* ProgramFor(const TranslatedShader* vertex, const TranslatedShader* pixel) {
        // No shader on either side means fixed-function drawing, which callers express as a null
        // program.
        if (!vertex && !pixel) return nullptr;
        // The key is the pair of shader addresses. Passes that share both shaders share one
        // program, and the addresses stay valid because model_ owns the shaders for the effect's
        // whole life.
        auto& slot = programs_[{vertex, pixel}];
        if (!slot) slot = std::make_unique<GlProgram>(device_, vertex, pixel);
        return slot.get();
    }

    // Whether the device runs every pass of technique t: its shaders are ones
    // the translator took and the capabilities offer, they link, and every
    // state it assigns is one the layer applies, within the capabilities.
    bool TechniqueValid(int t) {
        D3DCAPS9 caps = {};
        if (FAILED(device_->GetDeviceCaps(&caps))) return false;
        const bool pixelShaders = caps.PixelShaderVersion >= D3DPS_VERSION(1, 4);
        const bool vertexShaders = caps.VertexShaderVersion >= D3DVS_VERSION(1, 1);
        // A pixel shader samples through the texture image units, not the
        // fixed-function texture stages.
        const int samplers = pixelShaders ? std::min(kPixelShaderSamplers, ContextInfo().samplerUnits) : 0;
        // Carried from pass to pass just as BeginPass does it, so each pass is judged with the
        // shaders it would really run with, including those inherited from an earlier pass.
        const TranslatedShader* vertex = nullptr;
        const TranslatedShader* pixel = nullptr;
        for (const EffectPass& p : model_.techniques[t].passes) {
            if (!p.unrunnableVertex.empty() || !p.unrunnablePixel.empty()) return false;
            if (p.setsVertexShader) vertex = p.vertexShader.get();
            if (p.setsPixelShader) pixel = p.pixelShader.get();
            if ((vertex && !vertexShaders) || (pixel && !pixelShaders)) return false;
            // The sampler use is compared as a bit mask. With 4 samplers the bound is 16: a shader
            // using sampler 3 has mask 8 and passes, one using sampler 4 has mask 16 and fails.
            if (pixel && pixel->samplers >= (1u << samplers)) return false;
            const int units = pixel ? samplers : static_cast<int>(caps.MaxSimultaneousTextures);
            for (const StateAssignment& s : p.states)
                if (!StateRuns(s, caps, units, vertex != nullptr, pixel != nullptr)) return false;
            if (vertex || pixel) {
                // Linking is tested by building the real program. It stays in programs_, so a
                // later BeginPass with the same pair does not build it again.
                GlProgram* program = ProgramFor(vertex, pixel);
                if (!program || !program->Linked()) return false;
            }
        }
        return true;
    }

    // Whether the layer applies state s as the pass sets it. units is how
    // many textures the pass can sample: the texture stages, or with a pixel
    // shader its samplers (which then replaces the stages' operations).
    bool StateRuns(const StateAssignment& s, const D3DCAPS9& caps, int units, bool vertexShader, bool pixelShader) {
        // For a state bound to a parameter this is the parameter's present value, so the same
        // technique may validate or not depending on what has been set.
        const DWORD value = StateValue(s);
        switch (s.group) {
        case StateGroup::Render:
            switch (s.type) {
            case D3DRS_WRAP0:
            case D3DRS_WRAP1:
            case D3DRS_WRAP2:
            case D3DRS_WRAP3:
            case D3DRS_WRAP4:
            case D3DRS_WRAP5:
            case D3DRS_WRAP6:
            case D3DRS_WRAP7:
                // Wrapping is applied to the coordinates of fixed-function vertices only.
                return value == 0 || !vertexShader;
            case D3DRS_CLIPPLANEENABLE:
                // No bit may be set at or above the number of planes. With 6 planes, 0x3F shifted
                // right by 6 is 0 and passes, while 0x40 leaves 1 and fails. The shift is capped
                // at 31 because shifting a 32-bit value by 32 or more is undefined.
                return (value >> std::min<DWORD>(caps.MaxUserClipPlanes, 31)) == 0;
            case D3DRS_SCISSORTESTENABLE:
                return value == FALSE || (caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST) != 0;
            case D3DRS_INDEXEDVERTEXBLENDENABLE:
                return value == FALSE;
            case D3DRS_VERTEXBLEND:
                // Blending between world matrices by vertex weights is refused; tweening and no
                // blending are accepted.
                return value == D3DVBF_DISABLE || value == D3DVBF_TWEENING;
            case D3DRS_TWOSIDEDSTENCILMODE:
                return value == FALSE || (caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
            default:
                return true;
            }
        case StateGroup::Stage: {
            // A pixel shader replaces the stages' operations; without a
            // vertex shader the stages still say which coordinates reach it.
            const bool coordinates = s.type == D3DTSS_TEXCOORDINDEX || s.type == D3DTSS_TEXTURETRANSFORMFLAGS;
            // With a pixel shader, a color operation is accepted unchecked, but a coordinate state
            // is still checked if no vertex shader is present. With both shaders no stage state
            // matters.
            if (pixelShader && (!coordinates || vertexShader)) return true;
            const bool op = s.type == D3DTSS_COLOROP || s.type == D3DTSS_ALPHAOP;
            // A disabled stage past the last one asks nothing of the device.
            if (s.index >= units) return op && value == D3DTOP_DISABLE;
            switch (s.type) {
            case D3DTSS_COLOROP:
            case D3DTSS_ALPHAOP:
                // Operation n has capability bit n - 1: D3DTOP_MODULATE is 4 and is tested with 1
                // << 3. The range test has to come first, since a value of 0 would make the shift
                // count invalid.
                return value >= D3DTOP_DISABLE && value <= D3DTOP_LERP &&
                       (caps.TextureOpCaps & (1u << (value - 1))) != 0;
            case D3DTSS_COLORARG0:
            case D3DTSS_COLORARG1:
            case D3DTSS_COLORARG2:
            case D3DTSS_ALPHAARG0:
            case D3DTSS_ALPHAARG1:
            case D3DTSS_ALPHAARG2:
                // The mask strips the complement and alpha-replicate modifiers, leaving the source
                // itself. Only the temporary register is refused, in line with D3DTSS_RESULTARG
                // below, which accepts nothing but the current result.
                return (value & D3DTA_SELECTMASK) != D3DTA_TEMP;
            case D3DTSS_RESULTARG:
                return value == D3DTA_CURRENT;
            case D3DTSS_TEXTURETRANSFORMFLAGS:
                return value == D3DTTFF_DISABLE;
            case D3DTSS_TEXCOORDINDEX:
                return (value & 0xffff0000u) == 0;  // no coordinate generation
            default:
                return true;
            }
        }
        case StateGroup::Sampler:
            if (s.index >= units) return false;
            if (s.type == D3DSAMP_MINFILTER || s.type == D3DSAMP_MAGFILTER || s.type == D3DSAMP_MIPFILTER)
                return value <= D3DTEXF_LINEAR;  // point or linear filtering only
            return true;
        case StateGroup::Texture:
            return s.index < units;
        case StateGroup::VertexConstant:
        case StateGroup::PixelConstant: {
            ConstantValues(s, constantScratch_);
            int registers = static_cast<int>(constantScratch_.size() / 4);
            if (s.count > 0) registers = std::min(registers, s.count);
            const int limit = s.group == StateGroup::VertexConstant ? kVertexConstants : kPixelConstants;
            // The whole range has to fit. A matrix fills 4 registers, so starting at limit - 4 is
            // accepted and at limit - 3 is not. Apply cuts such a range short instead of refusing
            // it.
            return s.index >= 0 && s.index + registers <= limit;
        }
        default:
            return true;
        }
    }

    // A parameter's value as a render, stage or sampler state value.
    DWORD StateValue(const StateAssignment& s) const {
        // A literal is used as stored in the assignment. From a parameter, only the first element
        // counts.
        if (s.parameter < 0) return s.value;
        const EffectParameter& p = model_.parameters[s.parameter];
        if (!p.ints.empty()) {
            // States that Direct3D defines as floats travel as the float's bit pattern inside a
            // DWORD, so an integer 1 becomes 0x3F800000 and not 1.
            if (s.kind == ValueKind::Float) return FloatBits(static_cast<float>(p.ints[0]));
            return static_cast<DWORD>(p.ints[0]);
        }
        if (p.values.empty()) return 0;
        if (s.kind == ValueKind::Float) return FloatBits(p.values[0]);
        // Truncates toward zero, so 2.9 gives 2. The step through a 64-bit integer gives negatives
        // a defined result: -1.0 becomes 0xFFFFFFFF, whereas converting a negative float straight
        // to an unsigned type is undefined.
        return static_cast<DWORD>(static_cast<int64_t>(p.values[0]));
    }

    // Constant registers from a state: its own values, or a parameter's (a
    // matrix goes in transposed: register n + j holds column j). Written into
    // out, which keeps its storage from pass to pass.
    void ConstantValues(const StateAssignment& s, std::vector<float>& out) const {
        if (s.parameter < 0) {
            out.assign(s.floats.begin(), s.floats.end());
            return;
        }
        const EffectParameter& p = model_.parameters[s.parameter];
        out.clear();
        // A count below one is treated as a single element, so a parameter that is not an array
        // still yields its registers.
        const int elements = std::max(p.elements, 1);
        if (p.type == ParameterType::Matrix) {
            for (int e = 0; e < elements; ++e) {
                const float* m = &p.values[static_cast<size_t>(e) * 16];
                // The first register receives m[0], m[4], m[8] and m[12]. An array of matrices
                // takes four registers per element, one matrix after another.
                for (int column = 0; column < 4; ++column)
                    for (int row = 0; row < 4; ++row) out.push_back(m[row * 4 + column]);
            }
        } else if (!p.ints.empty()) {
            // Each integer or bool gets a register of its own, with the value in x and zeros in y,
            // z and w: the integers 5 and 7 give (5, 0, 0, 0) and (7, 0, 0, 0).
            for (int32_t v : p.ints) {
                out.push_back(static_cast<float>(v));
                out.insert(out.end(), 3, 0.0f);
            }
        } else {
            // Float elements are packed in the parameter but take a full register each. For an
            // array of three-float elements, element 1 is read from offset 3 and its fourth
            // component is filled with zero.
            for (int e = 0; e < elements; ++e) {
                for (int i = 0; i < 4; ++i)
                    out.push_back(i < p.floats ? p.values[static_cast<size_t>(e) * p.floats + i] : 0.0f);
            }
        }
    }

    // Sends one assignment to the device, except for constants, which go to the effect's arrays
    // and need a BindProgram afterwards. Used by BeginPass for all states of a pass and by
    // CommitChanges for those bound to parameters.
    void Apply(const StateAssignment& s) {
        switch (s.group) {
        case StateGroup::Render:
            device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.type), StateValue(s));
            break;
        case StateGroup::Stage:
            // Stages beyond the device's own are dropped here and in the two cases below. Save
            // leaves them out by the same test, so what is set and what is saved stay in step.
            if (s.index < GlDevice::kStages)
                device_->SetTextureStageState(static_cast<DWORD>(s.index),
                                              static_cast<D3DTEXTURESTAGESTATETYPE>(s.type), StateValue(s));
            break;
        case StateGroup::Sampler:
            if (s.index < GlDevice::kStages)
                device_->SetSamplerState(static_cast<DWORD>(s.index), static_cast<D3DSAMPLERSTATETYPE>(s.type),
                                         StateValue(s));
            break;
        case StateGroup::Texture:
            if (s.index < GlDevice::kStages)
                device_->SetTexture(static_cast<DWORD>(s.index),
                                    s.parameter >= 0 ? model_.parameters[s.parameter].texture : nullptr);
            break;
        case StateGroup::Transform: {
            const std::vector<float>& v = s.parameter >= 0 ? model_.parameters[s.parameter].values : s.floats;
            // Without a full matrix the assignment is skipped and the device keeps its transform.
            // Unlike shader constants, the matrix is handed over in its stored row order.
            if (v.size() < 16) break;
            D3DMATRIX m;
            std::memcpy(&m, v.data(), sizeof m);
            device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(s.type), &m);
            break;
        }
        case StateGroup::VertexConstant:
        case StateGroup::PixelConstant: {
            const bool vertex = s.group == StateGroup::VertexConstant;
            float(*target)[4] = vertex ? vertexConstants_ : pixelConstants_;
            const int limit = vertex ? kVertexConstants : kPixelConstants;
            std::vector<float>& v = constantScratch_;
            ConstantValues(s, v);
            int registers = static_cast<int>(v.size() / 4);
            if (s.count > 0) registers = std::min(registers, s.count);
            // Copies stop at the end of the register array, so a range that is too long never
            // writes past it. Registers the assignment does not reach keep what an earlier pass or
            // run put there.
            for (int r = 0; r < registers && s.index + r < limit; ++r)
                std::copy(&v[static_cast<size_t>(r) * 4], &v[static_cast<size_t>(r) * 4] + 4, target[s.index + r]);
            break;
        }
        // Nothing to do here: BeginPass takes the shaders from the pass itself, not from its state
        // list.
        case StateGroup::VertexShader:
        case StateGroup::PixelShader:
            break;
        }
    }

    // A pass run although its shader cannot run here (its technique does not
    // validate) says so once, and its draws fail.
    void ReportUnrunnable(const EffectPass& p) {
        if (p.unrunnableVertex.empty() && p.unrunnablePixel.empty()) return;
        // The pass address serves as the key and stays fixed because the model's passes are not
        // changed after parsing. insert reports false for a pass already in the set, which keeps a
        // repeated draw loop from flooding stderr.
        if (!reportedPasses_.insert(&p).second) return;
        const std::string& why = p.unrunnableVertex.empty() ? p.unrunnablePixel : p.unrunnableVertex;
        std::fprintf(stderr, "Effect technique %s, pass %s: %s\n", model_.techniques[technique_].name.c_str(),
                     p.name.c_str(), why.c_str());
    }

    // Picks the program for the shaders now in force and hands it the constants. BeginPass and
    // CommitChanges both end here, after their states have been applied.
    void BindProgram() {
        if (vertexUnrunnable_ || pixelUnrunnable_) {
            // A program that never links: the device refuses to draw with it.
            if (!unrunnable_) unrunnable_ = std::make_unique<GlProgram>(device_, nullptr, nullptr);
            device_->SetProgram(unrunnable_.get());
            return;
        }
        GlProgram* program = ProgramFor(vertexShader_, pixelShader_);
        if (program) {
            // Each program has its own constant storage, while the effect's arrays hold the
            // current values. Copying all registers lets a pass see constants set by an earlier
            // pass that ran another program. A null program needs none of this and selects
            // fixed-function drawing.
            std::memcpy(program->vertexConstants, vertexConstants_, sizeof vertexConstants_);
            std::memcpy(program->pixelConstants, pixelConstants_, sizeof pixelConstants_);
        }
        device_->SetProgram(program);
    }

    // Works in two steps: collect which states the technique touches, then read each once from the
    // device. Shaders and constants are not among them; the program is handled by Begin and End.
    void Save() {
        for (SavedState& s : saved_)
            if (s.texture) s.texture->Release();
        saved_.clear();
        if (flags_ & D3DXFX_DONOTSAVESTATE) return;
        std::set<StateKey> keys;
        // All passes are scanned up front, because once the first pass has run the device no
        // longer holds the caller's values.
        for (const EffectPass& p : model_.techniques[technique_].passes) {
            for (const StateAssignment& s : p.states) {
                if (s.group == StateGroup::Sampler && (flags_ & D3DXFX_DONOTSAVESAMPLERSTATE)) continue;
                switch (s.group) {
                case StateGroup::Render:
                case StateGroup::Transform:
                    // Render states and transforms have no stage, so the index is fixed at 0 to
                    // let equal types meet in one key.
                    keys.insert({s.group, s.type, 0});
                    break;
                case StateGroup::Stage:
                case StateGroup::Sampler:
                case StateGroup::Texture:
                    if (s.index < GlDevice::kStages) keys.insert({s.group, s.type, s.index});
                    break;
                default:
                    break;
                }
            }
        }
        for (const StateKey& key : keys) {
            SavedState saved;
            saved.key = key;
            switch (key.group) {
            case StateGroup::Render:
                device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(key.type), &saved.value);
                break;
            case StateGroup::Stage:
                device_->GetTextureStageState(static_cast<DWORD>(key.index),
                                              static_cast<D3DTEXTURESTAGESTATETYPE>(key.type), &saved.value);
                break;
            case StateGroup::Sampler:
                device_->GetSamplerState(static_cast<DWORD>(key.index), static_cast<D3DSAMPLERSTATETYPE>(key.type),
                                         &saved.value);
                break;
            case StateGroup::Texture:
                // The device hands out a reference with the texture, which keeps it alive while a
                // pass has something else bound.
                device_->GetTexture(static_cast<DWORD>(key.index), &saved.texture);
                break;
            case StateGroup::Transform:
                device_->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(key.type), &saved.matrix);
                break;
            default:
                break;
            }
            saved_.push_back(saved);
        }
    }

    // Writes the saved values back and empties the list, so that neither the next Save nor the
    // destructor releases a texture twice.
    void Restore() {
        for (SavedState& s : saved_) {
            const StateKey& key = s.key;
            switch (key.group) {
            case StateGroup::Render:
                device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(key.type), s.value);
                break;
            case StateGroup::Stage:
                device_->SetTextureStageState(static_cast<DWORD>(key.index),
                                              static_cast<D3DTEXTURESTAGESTATETYPE>(key.type), s.value);
                break;
            case StateGroup::Sampler:
                device_->SetSamplerState(static_cast<DWORD>(key.index), static_cast<D3DSAMPLERSTATETYPE>(key.type),
                                         s.value);
                break;
            case StateGroup::Texture:
                // The texture is bound before the saved reference is dropped, so it cannot vanish
                // in between if that was the last one.
                device_->SetTexture(static_cast<DWORD>(key.index), s.texture);
                if (s.texture) s.texture->Release();
                s.texture = nullptr;
                break;
            case StateGroup::Transform:
                device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(key.type), &s.matrix);
                break;
            default:
                break;
            }
        }
        saved_.clear();
    }

    RefCounted refs_;
    GlDevice* device_;
    // Must not be restructured after construction: handles, program keys and reportedPasses_ all
    // hold addresses inside it. Only parameter values and textures change.
    EffectModel model_;
    std::map<std::pair<const TranslatedShader*, const TranslatedShader*>, std::unique_ptr<GlProgram>> programs_;
    int technique_ = -1;
    bool begun_ = false;
    // The open pass, or -1 between passes and outside Begin and End.
    int pass_ = -1;
    DWORD flags_ = 0;
    std::vector<SavedState> saved_;
    // Shared working space of Apply and StateRuns; its content means nothing after either returns.
    std::vector<float> constantScratch_;
    GlProgram* savedProgram_ = nullptr;
    // The shaders in force for the current run, not owned here. Begin clears them and a pass
    // changes only those it names.
    const TranslatedShader* vertexShader_ = nullptr;
    const TranslatedShader* pixelShader_ = nullptr;
    bool vertexUnrunnable_ = false;
    bool pixelUnrunnable_ = false;
    std::unique_ptr<GlProgram> unrunnable_;
    std::set<const EffectPass*> reportedPasses_;
    // Register contents as the effect's passes last assigned them, zero at first. They outlive
    // passes, programs and whole Begin and End runs.
    float vertexConstants_[kVertexConstants][4];
    float pixelConstants_[kPixelConstants][4];
};

}  // namespace

}  // namespace kestrane::d3d9

// Parses the text and wraps the result in an Effect. The macros, include handler, flags and pool
// are accepted but have no influence. On a parse error the caller gets D3DXERR_INVALIDDATA and, if
// it asked for one, a buffer with the message that it must release.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataLength, const D3DXMACRO*, ID3DXInclude*,
                         DWORD, ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** compilationErrors) {
    using namespace kestrane::d3d9;
    // Outputs are cleared before any check, so a caller finds null in them after each failure,
    // except for the error buffer a parse error fills.
    if (effect) *effect = nullptr;
    if (compilationErrors) *compilationErrors = nullptr;
    if (!device || !srcData || !effect) return D3DERR_INVALIDCALL;
    // Effects run on the OpenGL device only.
    auto* glDevice = dynamic_cast<GlDevice*>(device);
    if (!glDevice) return D3DERR_INVALIDCALL;
    EffectModel model;
    std::string error;
    if (!ParseEffect(static_cast<const char*>(srcData), srcDataLength, &model, &error)) {
        if (compilationErrors) *compilationErrors = new ErrorBuffer(error);
        return D3DXERR_INVALIDDATA;
    }
    *effect = new Effect(glDevice, std::move(model));
    return D3D_OK;
}
