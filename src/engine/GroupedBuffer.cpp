// Grouped buffers: a buffer drawn as a list of face groups, each a range of
// its index buffer with its own textures, lightmaps and transparency class.
// The groups are drawn class by class (the variable "d" chooses the classes),
// each through the set-up an ungrouped buffer of the same kind gets: the
// direct draw, the buffer's own effect, or the two-texture and
// environment-map effects; formats 7 and 9 go to the bump effects.
#include "Engine3D.h"
#include "RendererInternal.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"

using namespace renderer_detail;

namespace {

// The range is tested before Lookup is called, so callers can pass ids straight from an addition
// or a callback, including -1 or one past the table.
bool HasEntry(TextureContainer* container, int slot) {
    return container && slot >= 0 && slot < kTextureSlots && container->Lookup(slot);
}

}  // namespace

// A callback installed for the selector replaces the fallback completely: its answer is used as
// the slot, with no base added. It is given the group's raw numbers narrowed to 16 bits, so a -1
// would arrive as 65535.
TextureId Engine3D::SelectGroupTexture(int selector, const FaceGroup* group, int fallback) const {
    TextureCallback callback = textureCallbacks[selector];
    if (!callback) return fallback;
    return callback(static_cast<unsigned short>(group->texture), static_cast<unsigned short>(group->texture2),
                    static_cast<unsigned short>(group->lightmap), static_cast<unsigned short>(group->lightmap2),
                    static_cast<unsigned short>(group->tag));
}

// With a source alpha of 0.25, class 1 gives a quarter of the source plus three quarters of the
// target, while class 2 adds that quarter to the full target. Any other class keeps the blending
// of whatever was drawn before. Nothing is restored after the group, so each group must set its
// own class before it draws.
void Engine3D::SetGroupBlending(int passClass) {
    if (passClass == 1) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else if (passClass == 2) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    } else if (passClass == 0) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
}

// A stage set straight from a container: its texture, or none when the slot
// holds no entry.
void Engine3D::SetStageFromContainer(int stage, TextureContainer* container, int slot) {
    // An empty slot clears the stage here, whereas the draws that test HasEntry before binding
    // leave the earlier texture in place.
    TextureEntry* entry = HasEntry(container, slot) ? container->Lookup(slot) : nullptr;
    device->SetTexture(DWORD(stage), entry ? entry->texture : nullptr);
}

bool Engine3D::DrawGroupedBuffer(VertexBuffer* buffer, bool stencilReplace) {
    // Formats 7 and 9 are taken out before the effect test, so they reach the bump draws even when
    // the buffer has the effect flag or rendererSwitch is set.
    if (buffer->format == 7) return DrawBumpGroups(buffer, stencilReplace);
    if (buffer->format == 9) return DrawDisplacementGroups(buffer, stencilReplace);
    // A set rendererSwitch sends every buffer that gets this far through the effect path, flagged
    // or not. That path reports no failure, hence the fixed true.
    if ((buffer->flags & kVbEffect) || rendererSwitch) {
        DrawGroupsThroughOwnEffect(buffer, stencilReplace);
        return true;
    }
    // A buffer without vertices or indices counts as drawn, not as a failure.
    if (!buffer->vertexBuffer || !buffer->indexBuffer) return true;
    device->SetIndices(buffer->indexBuffer);
    return ForEachGroupToDraw(buffer, GetVar(EngineVarName::PassVariant), [&](FaceGroup* group) {
        DrawRange range;
        // A group whose range leaves the buffer is not drawn.
        if (!GroupRange(buffer, group, &range)) return true;
        SetGroupBlending(group->passClass);

        // Textures are chosen by format first and by the environment flag second. Format 6 puts
        // the lightmap on stage 0 and the face texture on stage 1.
        if (buffer->format == 6) {
            SetStageFromContainer(0, lightmaps, SelectGroupTexture(1, group, group->lightmap));
            // A base of -1 means there is no face texture to add to, so stage 1 gets the white
            // texture and callback 2 is not asked.
            if (faceTextureIdBase == -1) {
                device->SetTexture(1, whiteTexture);
            } else {
                const TextureId id = SelectGroupTexture(2, group, group->texture + faceTextureIdBase);
                if (HasEntry(textures, id)) BindTextureStage1(id);
            }
        } else if (buffer->format == 4) {
            // With no callback, texture 3 and a base of 100 select slot 103. The second texture
            // below is used as a slot directly, without a base.
            const TextureId id0 = SelectGroupTexture(1, group, group->texture + faceTextureIdBase);
            if (HasEntry(textures, id0)) BindTexture(id0);
            const TextureId id1 = SelectGroupTexture(2, group, group->texture2);
            if (HasEntry(textures, id1)) BindTextureStage1(id1);
        } else if (buffer->flags & kVbEnvironmentMap) {
            // The group's own texture goes to stage 1 here, because stage 0 is kept for the second
            // one.
            const TextureId id1 = SelectGroupTexture(2, group, group->texture + faceTextureIdBase);
            if (HasEntry(textures, id1)) BindTextureStage1(id1);
            // Stage 0 is bound only while the variable is 0; otherwise it keeps what is already
            // there. No callback is consulted for this texture.
            if (GetVar(EngineVarName::SecondTexture) == 0) {
                const TextureId id0 = group->texture2 + faceTextureIdBase2;
                if (HasEntry(textures, id0)) BindTexture(id0);
            }
        } else {
            const TextureId id0 = SelectGroupTexture(1, group, group->texture + faceTextureIdBase);
            if (HasEntry(textures, id0)) BindTexture(id0);
        }
        // The material follows the group's raw texture number, not the slot that a base or a
        // callback produced.
        if (buffer->format == 5) SetMaterialForTexture(group->texture);

        // The flag is tested before the format here, the reverse of the binding above: a format 4
        // or 6 buffer with the flag binds by its format but draws as environment mapped.
        if (buffer->flags & kVbEnvironmentMap) {
            if (!DrawEnvironmentMapped(buffer, range, stencilReplace)) return false;
        } else if (buffer->format == 4 || buffer->format == 6) {
            if (!DrawTwoTexture(buffer, range, stencilReplace)) return false;
        } else {
            // Only the direct draw sets the stencil operation here; the other two receive the flag
            // as an argument.
            if (stencilReplace) device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
            DrawRangeCall(range);
        }
        return true;
    });
}

// Two buffers can be involved: the groups, ranges and indices come from buffer, while the effect,
// its parameter handles and the bound textures belong to owner. They are the same object unless
// rendererSwitch is set.
void Engine3D::DrawGroupsThroughOwnEffect(VertexBuffer* buffer, bool stencilReplace) {
    VertexBuffer* owner = rendererSwitch ? rendererSwitch : buffer;
    if (!buffer->vertexBuffer || !buffer->indexBuffer) return;
    device->SetIndices(buffer->indexBuffer);
    ForEachGroupToDraw(buffer, GetVar(EngineVarName::PassVariant), [&](FaceGroup* group) {
        DrawRange range;
        if (!GroupRange(buffer, group, &range)) return true;
        SetGroupBlending(group->passClass);
        const D3DXHANDLE* params = owner->effectParams;
        // The hook takes the place of the bindings for parameters 1, 2 and 5 only; the lightmaps
        // and the parameters after them are set either way.
        if (drawHook) {
            drawHook->Invoke(owner, group->texture, group->texture2, group->tag);
        } else {
            // A null handle is skipped. Parameters 1 and 5 use the same group texture with
            // different bases: texture 3 with bases 100 and 200 gives 103 and 203.
            if (params[1]) owner->BindEffectTexture(params[1], group->texture + faceTextureIdBase);
            if (params[2]) owner->BindEffectTexture(params[2], group->texture2);
            if (params[5]) owner->BindEffectTexture(params[5], group->texture + textureIdBase);
        }
        if (params[3]) owner->BindEffectLightmap(params[3], group->lightmap);
        if (params[4]) owner->BindEffectLightmap(params[4], group->lightmap2);
        // These two carry the ids held in boundTexture, so they depend on engine state rather than
        // on the group.
        if (params[6]) owner->BindEffectTexture(params[6], boundTexture[0]);
        if (params[7]) owner->BindEffectTexture(params[7], boundTexture[1]);
        if (owner->effect) {
            // Set again for each group, after the hook and the bindings have run, so that the
            // passes use this buffer's indices whatever those calls did to the device.
            device->SetIndices(buffer->indexBuffer);
            RunEffectPasses(owner->effect, range, stencilReplace);
        }
        // This has to follow the passes, which draw with the textures bound above. It also runs
        // when owner has no effect, since the bindings were made regardless.
        owner->ReleaseEffectTextures();
        return true;
    });
}
