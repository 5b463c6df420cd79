// The recording device's fixed-function state: Direct3D's defaults, the Set*
// and Get* calls, and the state snapshot with its differences.
#include <cstring>

#include <D3D9Defaults.h>

#include "RecordingLocal.h"

namespace {

// Holds the device state in maps, arrays and single members, and mirrors each call into a record.
// A Set or Get call first works out its own natural result, hands that and its arguments as text
// to Record, and goes by the HRESULT that Record returns: a Set stores, and a Get fills the
// caller's output, only on success. Pointers and array indices are therefore tested again after
// Record, as its answer need not match the natural one. State copies everything into a DeviceState
// with objects reduced to names, and StateChanges turns two such snapshots into the text of the
// calls that lead from one to the other.
D3DMATRIX Identity() {
    D3DMATRIX matrix{};
    for (int i = 0; i < 4; ++i) matrix.m[i][i] = 1.0f;
    return matrix;
}

// Compares bit patterns, not float values: 0.0f and -0.0f count as different, while a NaN equals
// itself if its bits match. It suits the Direct3D matrix, light, material and viewport structs,
// which consist of four-byte members with no padding between them.
bool SameBytes(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

// The light Direct3D uses for an index that is enabled before it is set.
D3DLIGHT9 DefaultLight() {
    // Value initialisation leaves ambient, specular, position, range and attenuation at zero, so
    // just the non-zero fields are filled in below.
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

}  // namespace

// Gives the text by which records and snapshots identify an object. Objects that don't derive from
// RecordingObjectBase all share the name "foreign", so swapping one of them for another doesn't
// show up as a difference in StateChanges.
std::string ObjectName(IUnknown* object) {
    if (object == nullptr) return "null";
    RecordingObjectBase* recorded = dynamic_cast<RecordingObjectBase*>(object);
    return recorded ? recorded->Name() : "foreign";
}

// Puts the whole state back to its starting point. It reads parameters_, backBuffer_ and
// autoDepthStencil_, so these must already hold their final values. Bindings are plain pointers
// that are overwritten here without a Release.
void RecordingDevice::SetDefaults() {
    renderStates_.clear();
    // This default depends on the presentation parameters, so it can't come from the constant
    // table. The table loop runs afterwards and would win if it had an entry for the same state.
    renderStates_[D3DRS_ZENABLE] = parameters_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (const D3D9RenderStateDefault& entry : kD3D9RenderStateDefaults) renderStates_[entry.state] = entry.value;
    // The stage number is passed along because Direct3D's defaults differ by stage: the colour
    // operation is MODULATE on stage 0 and DISABLE on the others.
    for (DWORD stage = 0; stage < kTextureStages; ++stage) D3D9DefaultStageStates(stage, stageStates_[stage]);
    for (DWORD sampler = 0; sampler < kSamplers; ++sampler) D3D9DefaultSamplerStates(samplerStates_[sampler]);

    transforms_.clear();
    // Of the world matrices only the first gets an entry. The others stay absent until they are
    // set, and Transform answers identity for them meanwhile.
    for (DWORD state :
         {static_cast<DWORD>(D3DTS_VIEW), static_cast<DWORD>(D3DTS_PROJECTION), static_cast<DWORD>(D3DTS_WORLD)}) {
        transforms_[state] = Identity();
    }
    // The texture transforms have consecutive numbers starting at D3DTS_TEXTURE0, which is 16, so
    // stage 2 is stored under 18.
    for (DWORD stage = 0; stage < kTextureStages; ++stage) transforms_[D3DTS_TEXTURE0 + stage] = Identity();

    // With both maps empty no light index is known, so GetLight and GetLightEnable fail until
    // SetLight or LightEnable creates one.
    lights_.clear();
    lightEnabled_.clear();
    material_ = {};
    viewport_ = {0, 0, parameters_.BackBufferWidth, parameters_.BackBufferHeight, 0.0f, 1.0f};
    for (IDirect3DBaseTexture9*& texture : textures_) texture = nullptr;
    for (UINT i = 0; i < kStreams; ++i) {
        streams_[i] = nullptr;
        streamOffsets_[i] = 0;
        streamStrides_[i] = 0;
    }
    indices_ = nullptr;
    fvf_ = 0;
    declaration_ = nullptr;
    for (IDirect3DSurface9*& target : renderTargets_) target = nullptr;
    // Must follow the loop that clears the targets, or slot 0 would end up null and SetViewport
    // would have no surface to check against.
    renderTargets_[0] = backBuffer_;
    depthStencil_ = autoDepthStencil_;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    vertexConstants_.clear();
    pixelConstants_.clear();
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    std::vector<std::string> args = {TransformName(state), matrix ? MatrixText(*matrix) : std::string("null")};
    HRESULT hr = Record("SetTransform", std::move(args), matrix ? D3D_OK : D3DERR_INVALIDCALL);
    // Keeps a copy, so the caller may reuse its matrix afterwards. A failed call leaves the
    // earlier matrix in place.
    if (SUCCEEDED(hr) && matrix) transforms_[state] = *matrix;
    return hr;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    HRESULT hr = Record("GetTransform", {TransformName(state)}, matrix ? D3D_OK : D3DERR_INVALIDCALL);
    // Reads through Transform, so a state that was never set yields the identity matrix and still
    // succeeds.
    if (SUCCEEDED(hr) && matrix) *matrix = Transform(state);
    return hr;
}

// The limits come from render target 0 as bound at the time of the call. If that slot is null or
// holds a surface that isn't a RecordingSurface, the bounds check is skipped and any non-null
// viewport is naturally valid.
HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    HRESULT natural = viewport ? D3D_OK : D3DERR_INVALIDCALL;
    RecordingSurface* target = dynamic_cast<RecordingSurface*>(renderTargets_[0]);
    // The sums are made in 64 bits because X + Width could wrap in 32: X = 4294967295 with Width =
    // 2 would give 1 and pass. On a target 640 wide, X = 600 with Width = 40 reaches exactly 640
    // and is accepted, while Width = 41 is rejected.
    if (viewport && target &&
        (static_cast<unsigned long long>(viewport->X) + viewport->Width > target->Width() ||
         static_cast<unsigned long long>(viewport->Y) + viewport->Height > target->Height())) {
        AddProblem("SetViewport larger than the render target");
        natural = D3DERR_INVALIDCALL;
    }
    HRESULT hr = Record("SetViewport", {viewport ? ViewportText(*viewport) : std::string("null")}, natural);
    if (SUCCEEDED(hr) && viewport) viewport_ = *viewport;
    return hr;
}

HRESULT RecordingDevice::SetScissorRect(const RECT* rect) {
    // Equal edges are allowed, so an empty rectangle is valid, but an inverted one fails. The
    // rectangle goes only to Record and isn't kept in a member, so snapshots don't contain it.
    const bool valid = rect && rect->left <= rect->right && rect->top <= rect->bottom;
    return Record("SetScissorRect", {rect ? RectText(*rect) : std::string("null")},
                  valid ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport) {
    HRESULT hr = Record("GetViewport", {}, viewport ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && viewport) *viewport = viewport_;
    return hr;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material) {
    HRESULT hr = Record("SetMaterial", {material ? MaterialText(*material) : std::string("null")},
                        material ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && material) material_ = *material;
    return hr;
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL9* material) {
    HRESULT hr = Record("GetMaterial", {}, material ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && material) *material = material_;
    return hr;
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
    HRESULT hr = Record("SetLight", {Text(index), light ? LightText(*light) : std::string("null")},
                        light ? D3D_OK : D3DERR_INVALIDCALL);
    // Stores the description only. Whether the light is on is kept apart in lightEnabled_, so
    // replacing a light doesn't switch it on or off.
    if (SUCCEEDED(hr) && light) lights_[index] = *light;
    return hr;
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT9* light) {
    auto found = lights_.find(index);
    // An index without an entry in lights_ fails just as a null pointer does. An entry comes from
    // SetLight or from LightEnable.
    HRESULT hr = Record("GetLight", {Text(index)}, (light && found != lights_.end()) ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && light && found != lights_.end()) *light = found->second;
    return hr;
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
    HRESULT hr = Record("LightEnable", {Text(index), std::to_string(enable)}, D3D_OK);
    if (SUCCEEDED(hr)) {
        // Happens even when enable is FALSE, so after any successful LightEnable the index is
        // known to GetLight and GetLightEnable. A light set earlier is left as it is.
        if (lights_.find(index) == lights_.end()) lights_[index] = DefaultLight();
        // Reduces any non-zero value to TRUE. Otherwise enabling with 1 and later with 2 would
        // look like a change when StateChanges compares the stored values.
        lightEnabled_[index] = enable ? TRUE : FALSE;
    }
    return hr;
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable) {
    // Known means present in lights_, not in lightEnabled_: a light that was set but never enabled
    // succeeds and reports FALSE.
    bool known = lights_.find(index) != lights_.end();
    HRESULT hr = Record("GetLightEnable", {Text(index)}, (enable && known) ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && enable) *enable = LightEnabled(index) ? TRUE : FALSE;
    return hr;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The cast to DWORD turns a negative enum value into a very large number, so this one
    // comparison rejects it too.
    HRESULT natural = static_cast<DWORD>(state) < D3D9_RENDERSTATE_COUNT ? D3D_OK : D3DERR_INVALIDCALL;
    HRESULT hr = Record("SetRenderState", {RenderStateName(state), RenderStateValue(state, value)}, natural);
    if (SUCCEEDED(hr)) renderStates_[state] = value;
    return hr;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    HRESULT hr = Record("GetRenderState", {RenderStateName(state)}, value ? D3D_OK : D3DERR_INVALIDCALL);
    // A state with no entry reads as 0, since RenderState supplies that for missing keys.
    if (SUCCEEDED(hr) && value) *value = RenderState(state);
    return hr;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    HRESULT hr =
        Record("SetTexture", {Text(stage), ObjectName(texture)}, stage < kSamplers ? D3D_OK : D3DERR_INVALIDCALL);
    // The second range test keeps the write inside textures_ whatever Record answers. The array
    // takes the plain pointer, and this method adds no reference to it.
    if (SUCCEEDED(hr) && stage < kSamplers) textures_[stage] = texture;
    return hr;
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    // Also guards the array read below: textures_[stage] is evaluated only when the stage is in
    // range, and HandOutBound gets null otherwise.
    bool valid = texture && stage < kSamplers;
    return HandOutBound(this, "GetTexture", {Text(stage)}, valid ? D3D_OK : D3DERR_INVALIDCALL,
                        valid ? textures_[stage] : nullptr, texture);
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // Both values index stageStates_ directly, so both must be in range before the write. The
    // sampler calls follow the same pattern with their own limits.
    bool valid = stage < kTextureStages && static_cast<DWORD>(type) < D3D9_TEXTURESTAGESTATE_COUNT;
    HRESULT hr =
        Record("SetTextureStageState", {Text(stage), TextureStageStateName(type), TextureStageStateValue(type, value)},
               valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && valid) stageStates_[stage][type] = value;
    return hr;
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    bool valid = value && stage < kTextureStages && static_cast<DWORD>(type) < D3D9_TEXTURESTAGESTATE_COUNT;
    HRESULT hr =
        Record("GetTextureStageState", {Text(stage), TextureStageStateName(type)}, valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && valid) *value = stageStates_[stage][type];
    return hr;
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    bool valid = sampler < kSamplers && static_cast<DWORD>(type) < D3D9_SAMPLERSTATE_COUNT;
    HRESULT hr = Record("SetSamplerState", {Text(sampler), SamplerStateName(type), SamplerStateValue(type, value)},
                        valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && valid) samplerStates_[sampler][type] = value;
    return hr;
}

HRESULT RecordingDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    bool valid = value && sampler < kSamplers && static_cast<DWORD>(type) < D3D9_SAMPLERSTATE_COUNT;
    HRESULT hr =
        Record("GetSamplerState", {Text(sampler), SamplerStateName(type)}, valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && valid) *value = samplerStates_[sampler][type];
    return hr;
}

// ---- Queries for tests --------------------------------------------------------------

DWORD RecordingDevice::RenderState(D3DRENDERSTATETYPE state) const {
    // Uses find because operator[] would insert an entry, which would then appear in snapshots.
    // Like the other queries below it bypasses Record, so reading state in this way adds no call
    // to the record.
    auto found = renderStates_.find(state);
    return found == renderStates_.end() ? 0 : found->second;
}

DWORD RecordingDevice::TextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
    // Out-of-range arguments give 0, which a caller can't tell from a stored 0.
    if (stage >= kTextureStages || static_cast<DWORD>(type) >= D3D9_TEXTURESTAGESTATE_COUNT) return 0;
    return stageStates_[stage][type];
}

DWORD RecordingDevice::SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
    if (sampler >= kSamplers || static_cast<DWORD>(type) >= D3D9_SAMPLERSTATE_COUNT) return 0;
    return samplerStates_[sampler][type];
}

D3DMATRIX RecordingDevice::Transform(D3DTRANSFORMSTATETYPE state) const {
    auto found = transforms_.find(state);
    return found == transforms_.end() ? Identity() : found->second;
}

const D3DLIGHT9* RecordingDevice::Light(DWORD index) const {
    auto found = lights_.find(index);
    // The pointer leads into lights_ itself, so it must not be used after SetDefaults has cleared
    // the map.
    return found == lights_.end() ? nullptr : &found->second;
}

bool RecordingDevice::LightEnabled(DWORD index) const {
    auto found = lightEnabled_.find(index);
    // An index that was never enabled or disabled counts as off.
    return found != lightEnabled_.end() && found->second;
}

IDirect3DBaseTexture9* RecordingDevice::BoundTexture(DWORD stage) const {
    return stage < kSamplers ? textures_[stage] : nullptr;
}

IDirect3DVertexBuffer9* RecordingDevice::BoundStream(UINT stream) const {
    // A null result means either that nothing is bound or that the stream number is out of range.
    return stream < kStreams ? streams_[stream] : nullptr;
}

std::string RecordingDevice::StreamText(UINT stream) const {
    // The stream isn't range-checked here, so callers must keep it below kStreams. The order of
    // name, offset and stride is that of the SetStreamSource arguments after the stream number.
    return ObjectName(streams_[stream]) + ", " + Text(streamOffsets_[stream]) + ", " + Text(streamStrides_[stream]);
}

// Builds an independent copy that later calls don't alter. Objects are stored by name rather than
// by pointer, so the snapshot stays usable after they are gone.
DeviceState RecordingDevice::State() const {
    DeviceState state;
    state.renderStates = renderStates_;
    for (DWORD stage = 0; stage < kTextureStages; ++stage) {
        // Direct3D numbers these states from 1, as it does the sampler states below, so slot 0 of
        // the array is left out.
        for (DWORD type = 1; type < D3D9_TEXTURESTAGESTATE_COUNT; ++type) {
            state.stageStates[{stage, type}] = stageStates_[stage][type];
        }
    }
    for (DWORD sampler = 0; sampler < kSamplers; ++sampler) {
        for (DWORD type = 1; type < D3D9_SAMPLERSTATE_COUNT; ++type) {
            state.samplerStates[{sampler, type}] = samplerStates_[sampler][type];
        }
    }
    state.transforms = transforms_;
    state.lights = lights_;
    state.lightEnabled = lightEnabled_;
    state.material = material_;
    state.viewport = viewport_;
    for (DWORD stage = 0; stage < kSamplers; ++stage) state.textures[stage] = ObjectName(textures_[stage]);
    for (UINT stream = 0; stream < kStreams; ++stream) state.streams[stream] = StreamText(stream);
    state.indices = ObjectName(indices_);
    state.fvf = fvf_;
    state.declaration = ObjectName(declaration_);
    for (DWORD index = 0; index < 4; ++index) state.renderTargets[index] = ObjectName(renderTargets_[index]);
    state.depthStencil = ObjectName(depthStencil_);
    state.vertexShader = ObjectName(vertexShader_);
    state.pixelShader = ObjectName(pixelShader_);
    state.vertexConstants = vertexConstants_;
    state.pixelConstants = pixelConstants_;
    return state;
}

// Lists the net difference, not the history: a state changed and then changed back yields nothing,
// and several changes to one state yield a single text with the last value. The order is fixed by
// the sections below, not by when calls were made. The maps are walked from the after side, so an
// entry found only in before, such as a light dropped by SetDefaults, produces no text.
std::vector<std::string> StateChanges(const DeviceState& before, const DeviceState& after) {
    std::vector<std::string> changes;
    for (const auto& [state, value] : after.renderStates) {
        auto old = before.renderStates.find(state);
        // A key missing from before counts as changed whatever its value, so comparing against an
        // empty DeviceState lists every render state in after.
        if (old == before.renderStates.end() || old->second != value) {
            changes.push_back(RenderStateCall(static_cast<D3DRENDERSTATETYPE>(state), value));
        }
    }
    for (const auto& [key, value] : after.stageStates) {
        auto old = before.stageStates.find(key);
        if (old == before.stageStates.end() || old->second != value) {
            changes.push_back(
                TextureStageStateCall(key.first, static_cast<D3DTEXTURESTAGESTATETYPE>(key.second), value));
        }
    }
    for (const auto& [key, value] : after.samplerStates) {
        auto old = before.samplerStates.find(key);
        if (old == before.samplerStates.end() || old->second != value) {
            changes.push_back(SamplerStateCall(key.first, static_cast<D3DSAMPLERSTATETYPE>(key.second), value));
        }
    }
    for (const auto& [state, matrix] : after.transforms) {
        auto old = before.transforms.find(state);
        // The plain Direct3D structs have no comparison operator, hence the byte comparison here
        // and for lights, material and viewport.
        if (old == before.transforms.end() || !SameBytes(&old->second, &matrix, sizeof matrix)) {
            changes.push_back(TransformCall(static_cast<D3DTRANSFORMSTATETYPE>(state), matrix));
        }
    }
    for (const auto& [index, light] : after.lights) {
        auto old = before.lights.find(index);
        if (old == before.lights.end() || !SameBytes(&old->second, &light, sizeof light)) {
            changes.push_back("SetLight(" + std::to_string(index) + ", " + LightText(light) + ")");
        }
    }
    for (const auto& [index, enabled] : after.lightEnabled) {
        auto old = before.lightEnabled.find(index);
        BOOL previous = old == before.lightEnabled.end() ? FALSE : old->second;
        // The second test reports an index that is new in after even when it is FALSE. Comparing
        // values alone would miss it, because a missing entry is read as FALSE above.
        if (previous != enabled || old == before.lightEnabled.end()) changes.push_back(LightEnableCall(index, enabled));
    }
    if (!SameBytes(&before.material, &after.material, sizeof after.material)) {
        changes.push_back("SetMaterial(" + MaterialText(after.material) + ")");
    }
    if (!SameBytes(&before.viewport, &after.viewport, sizeof after.viewport)) {
        changes.push_back("SetViewport(" + ViewportText(after.viewport) + ")");
    }
    for (const auto& [stage, name] : after.textures) {
        auto old = before.textures.find(stage);
        if (old == before.textures.end() || old->second != name) {
            changes.push_back("SetTexture(" + std::to_string(stage) + ", " + name + ")");
        }
    }
    for (const auto& [stream, text] : after.streams) {
        auto old = before.streams.find(stream);
        // Buffer name, offset and stride are compared as one text, so a new offset alone reports
        // the complete SetStreamSource call.
        if (old == before.streams.end() || old->second != text) {
            changes.push_back("SetStreamSource(" + std::to_string(stream) + ", " + text + ")");
        }
    }
    if (before.indices != after.indices) changes.push_back("SetIndices(" + after.indices + ")");
    if (before.fvf != after.fvf) changes.push_back("SetFVF(" + Hex(after.fvf) + ")");
    if (before.declaration != after.declaration) changes.push_back("SetVertexDeclaration(" + after.declaration + ")");
    for (const auto& [index, name] : after.renderTargets) {
        auto old = before.renderTargets.find(index);
        if (old == before.renderTargets.end() || old->second != name) {
            changes.push_back("SetRenderTarget(" + std::to_string(index) + ", " + name + ")");
        }
    }
    if (before.depthStencil != after.depthStencil) {
        changes.push_back("SetDepthStencilSurface(" + after.depthStencil + ")");
    }
    if (before.vertexShader != after.vertexShader) changes.push_back("SetVertexShader(" + after.vertexShader + ")");
    if (before.pixelShader != after.pixelShader) changes.push_back("SetPixelShader(" + after.pixelShader + ")");
    // Shared by both shader kinds, whose constants are maps from a register number to its floats.
    auto constantChanges = [&changes](const char* method, const std::map<UINT, std::vector<float>>& old,
                                      const std::map<UINT, std::vector<float>>& now) {
        for (const auto& [index, values] : now) {
            auto previous = old.find(index);
            // Vectors compare by float value, unlike SameBytes: 0.0f equals -0.0f here, and a
            // register holding a NaN is reported each time.
            if (previous != old.end() && previous->second == values) continue;
            std::string text = std::string(method) + "(" + std::to_string(index) + ", [";
            for (std::size_t i = 0; i < values.size(); ++i) text += (i ? " " : "") + FloatText(values[i]);
            // The closing 1 is the register count. Each map entry becomes its own call, so changes
            // to registers 4, 5 and 6 give three texts rather than one with a count of 3.
            changes.push_back(text + "], 1)");
        }
    };
    constantChanges("SetVertexShaderConstantF", before.vertexConstants, after.vertexConstants);
    constantChanges("SetPixelShaderConstantF", before.pixelConstants, after.pixelConstants);
    return changes;
}
