// Linking translated shaders, and the part of a draw that runs a program:
// its vertex inputs from the layout, its textures, constants and clip
// adjustment.
#include "ShaderProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kestrane::d3d9 {

namespace {
// Pixel centres: the same shift the fixed-function transforms apply.
constexpr float kPixelShift = 0.5f - 1.0f / 64.0f;

// Vertex input register n reads generic attribute n + 1.
constexpr GLuint kFirstInputLocation = 1;

// Returns 0 on failure, after appending OpenGL's message to *log and deleting the shader object. A
// caller therefore owns, and has to delete, nonzero names only.
GLuint CompileStage(GLenum type, const std::string& source, std::string* log) {
    const GLuint shader = glCreateShader(type);
    if (!shader) return 0;
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char buffer[2048] = {};
        // The buffer starts zeroed and its last byte is never offered to OpenGL, so the text stays
        // terminated even when the message is cut short.
        glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
        *log += buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
}  // namespace

bool ProgramsAvailable() { return ContextInfo().glsl120; }

GlProgram::GlProgram(GlDevice* device, const TranslatedShader* vertex, const TranslatedShader* pixel)
    : GlResource(device, D3DPOOL_MANAGED) {
    // The source has to outlive the constructor, because CreateGlObjects compiles from these
    // copies again whenever the program is rebuilt.
    if (vertex) vertex_ = std::make_unique<TranslatedShader>(*vertex);
    if (pixel) pixel_ = std::make_unique<TranslatedShader>(*pixel);
    CreateGlObjects();
}

GlProgram::~GlProgram() {
    // The device holds a plain pointer to its current program, which would dangle after this
    // destructor.
    if (device_ && device_->CurrentProgram() == this) device_->SetProgram(nullptr);
    DestroyGlObjects();
}

// Compiles, links and looks up uniforms, in that order. It does nothing while a program exists, so
// DestroyGlObjects or ForgetGlObjects must clear name_ before a rebuild. Any failure leaves name_
// at 0, which is what Linked() tests.
void GlProgram::CreateGlObjects() {
    log_.clear();
    if (name_ || (!vertex_ && !pixel_)) return;
    GLuint stages[2] = {};
    bool ok = ProgramsAvailable();
    if (!ok) log_ = "the OpenGL context runs no GLSL 1.20 programs";
    // A failed step turns ok false and skips those after it. The names already stored in stages
    // are still deleted below.
    if (ok && vertex_) ok = (stages[0] = CompileStage(GL_VERTEX_SHADER, vertex_->glsl, &log_)) != 0;
    if (ok && pixel_) ok = (stages[1] = CompileStage(GL_FRAGMENT_SHADER, pixel_->glsl, &log_)) != 0;
    const GLuint program = ok ? glCreateProgram() : 0;
    if (program) {
        for (GLuint s : stages)
            if (s) glAttachShader(program, s);
        if (vertex_) {
            // Attribute locations take effect only at link time, so they are bound before
            // glLinkProgram. Register v0 goes to location 1 and v14, the highest the translator
            // accepts, to location 15.
            for (const ShaderInput& input : vertex_->inputs) {
                const std::string name = "v" + std::to_string(input.reg);
                glBindAttribLocation(program, kFirstInputLocation + static_cast<GLuint>(input.reg), name.c_str());
            }
        }
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == GL_TRUE) {
            name_ = program;
        } else {
            char buffer[2048] = {};
            glGetProgramInfoLog(program, sizeof buffer - 1, nullptr, buffer);
            log_ += buffer;
            glDeleteProgram(program);
        }
    }
    // Runs on success and failure alike. A shader attached to a live program is only flagged here,
    // and OpenGL frees it together with the program.
    for (GLuint s : stages)
        if (s) glDeleteShader(s);
    if (!name_) {
        // The flag survives rebuilds, so a program that fails again on a new context does not
        // print a second time.
        if (!reported_) {
            std::fprintf(stderr, "Shader program does not compile or link: %s\n",
                         log_.empty() ? "no message from OpenGL" : log_.c_str());
            reported_ = true;
        }
        return;
    }
    // The location is -1 when the linker dropped an unused uniform or the stage is absent. Upload
    // tests for that before sending.
    vertexConstantsAt_ = vertex_ ? glGetUniformLocation(name_, "vc") : -1;
    clipAt_ = vertex_ ? glGetUniformLocation(name_, "kClip") : -1;
    clipZAt_ = vertex_ ? glGetUniformLocation(name_, "kClipZ") : -1;
    pixelConstantsAt_ = pixel_ ? glGetUniformLocation(name_, "pc") : -1;
    if (pixel_) {
        // Sampler uniforms can only be set on the program in use, so this one is made current
        // briefly and the previous one restored. Sampler s3 is tied to texture unit 3, matching
        // the units BeginProgramDraw binds.
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        glUseProgram(name_);
        for (int i = 0; i < 6; ++i) {
            const std::string sampler = "s" + std::to_string(i);
            const GLint at = glGetUniformLocation(name_, sampler.c_str());
            if (at >= 0) glUniform1i(at, i);
        }
        glUseProgram(static_cast<GLuint>(current));
    }
}

void GlProgram::DestroyGlObjects() {
    if (name_) glDeleteProgram(name_);
    name_ = 0;
}

// Makes no OpenGL call, since the name may belong to a context that is gone. Clearing it is enough
// for CreateGlObjects to build afresh.
void GlProgram::ForgetGlObjects() { name_ = 0; }

// The program must already be in use, because glUniform4fv writes to the current one.
// BeginProgramDraw calls glUseProgram first.
void GlProgram::Upload(const float clip[4], const float clipZ[4]) {
    if (vertex_) {
        float constants[kVertexConstants][4];
        // The def values go into a local copy, so the registers the pass has set stay unchanged.
        std::memcpy(constants, vertexConstants, sizeof constants);
        for (const ShaderConstantDefinition& d : vertex_->defines)
            std::copy(d.value.begin(), d.value.end(), constants[d.reg]);
        if (vertexConstantsAt_ >= 0) glUniform4fv(vertexConstantsAt_, kVertexConstants, &constants[0][0]);
        if (clipAt_ >= 0) glUniform4fv(clipAt_, 1, clip);
        if (clipZAt_ >= 0) glUniform4fv(clipZAt_, 1, clipZ);
    }
    if (pixel_) {
        // ps.1.4 constants hold -1..1.
        float constants[kPixelConstants][4];
        std::memcpy(constants, pixelConstants, sizeof constants);
        for (const ShaderConstantDefinition& d : pixel_->defines)
            std::copy(d.value.begin(), d.value.end(), constants[d.reg]);
        // The clamp comes after the def values are merged, so it covers them too: a def of 2.0 is
        // sent as 1.0.
        for (auto& reg : constants)
            for (float& v : reg) v = std::clamp(v, -1.0f, 1.0f);
        if (pixelConstantsAt_ >= 0) glUniform4fv(pixelConstantsAt_, kPixelConstants, &constants[0][0]);
    }
}

// ---- the device's side of a draw with a program ---------------------------------

void GlDevice::SetProgram(GlProgram* program) { program_ = program; }

// Needs a program to be set. It returns false before changing any OpenGL state when that program
// is not linked. After true, EndProgramDraw has to follow the draw to switch the arrays and the
// program off.
bool GlDevice::BeginProgramDraw(const DrawSource& source) {
    GlProgram* program = program_;
    if (!program->Linked()) return false;
    const VertexLayout& layout = *source.layout;
    glUseProgram(program->Name());

    // The clip-space adjustment the fixed-function projection carries.
    const bool clipControl = ContextInfo().clipControl;
    // An empty viewport counts as one pixel, which avoids dividing by zero below.
    const float width = static_cast<float>(std::max<DWORD>(viewport_.Width, 1));
    const float height = static_cast<float>(std::max<DWORD>(viewport_.Height, 1));
    const float yFlip = (!clipControl && flipped_) ? -1.0f : 1.0f;
    // The translated shader multiplies the shift by w, so it survives the perspective divide. At
    // width 640 it is 0.96875 / 640, about 0.0015 of the -1..1 range, or 0.484375 pixel. The last
    // value scales z: without clip control, z becomes 2z - w, which maps 0..w onto -w..w.
    const float clip[4] = {2.0f * kPixelShift / width, yFlip * -2.0f * kPixelShift / height, yFlip,
                           clipControl ? 1.0f : 2.0f};
    const float clipZ[4] = {clipControl ? 0.0f : -1.0f, 0.0f, 0.0f, 0.0f};
    program->Upload(clip, clipZ);

    // OpenGL reads the pointer argument as an address when no buffer is bound and as a byte offset
    // when one is. The binding must therefore change before the gl...Pointer call, which holds
    // because arguments are evaluated first.
    auto pointer = [&](const VertexAttribute& a) -> const void* {
        const int s = a.stream;
        if (source.client[s]) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            return source.client[s] + a.offset;
        }
        glBindBuffer(GL_ARRAY_BUFFER, source.buffer[s] ? source.buffer[s]->Name() : 0);
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(source.offset[s] + a.offset));
    };
    programArrays_ = 0;
    if (const TranslatedShader* vs = program->Vertex()) {
        for (const ShaderInput& input : vs->inputs) {
            const GLuint location = kFirstInputLocation + static_cast<GLuint>(input.reg);
            const VertexAttribute* a = nullptr;
            switch (input.usage) {
            case InputUsage::Position:
                a = &layout.position;
                break;
            case InputUsage::Position1:
                a = &layout.tweenPosition;
                break;
            case InputUsage::Normal:
                a = &layout.normal;
                break;
            case InputUsage::Normal1:
                a = &layout.tweenNormal;
                break;
            case InputUsage::Color0:
                a = &layout.diffuse;
                break;
            case InputUsage::Color1:
                a = &layout.specular;
                break;
            case InputUsage::TexCoord:
                a = &layout.texCoord[input.texCoordSet];
                break;
            // Blend weights, blend indices and unsupported usages have no layout entry here, so
            // they take the constant value below.
            default:
                break;
            }
            if (a && a->present) {
                // Byte components are scaled to 0..1, so 255 reads as 1.0. Other types pass
                // through unscaled.
                const bool normalized = a->type == GL_UNSIGNED_BYTE;
                glVertexAttribPointer(location, a->components, a->type, normalized ? GL_TRUE : GL_FALSE,
                                      static_cast<GLsizei>(source.stride[a->stream]), pointer(*a));
                glEnableVertexAttribArray(location);
                // Remembers by location which arrays EndProgramDraw must disable. Input v2 sits at
                // location 3 and sets bit value 8.
                programArrays_ |= 1u << location;
            } else {
                // Inputs the vertices do not carry read (0, 0, 0, 1).
                glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
            }
        }
    } else if (const TranslatedShader* ps = program->Pixel()) {
        // The fixed-function vertex stage hands each texture coordinate
        // register the set its stage's TEXCOORDINDEX names.
        for (int unit = 0; unit < 6; ++unit) {
            if (!(ps->texCoords & (1u << unit))) continue;
            // The low 16 bits hold the set number. The bits above them select generated
            // coordinates and are masked away.
            const int set = static_cast<int>(stageStates_[unit][D3DTSS_TEXCOORDINDEX] & 0xffff);
            if (set >= VertexLayout::kMaxTexCoords || !layout.texCoord[set].present) continue;
            const VertexAttribute& t = layout.texCoord[set];
            glClientActiveTexture(GL_TEXTURE0 + unit);
            glTexCoordPointer(t.components, t.type, static_cast<GLsizei>(source.stride[t.stream]), pointer(t));
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            // These are fixed-function arrays, recorded from bit 4 up in enabledArrays_.
            // EndProgramDraw looks at programArrays_ only and leaves them on.
            enabledArrays_ |= 1u << (4 + unit);
        }
        glClientActiveTexture(GL_TEXTURE0);
    }
    // With a buffer still bound, a later client memory pointer would be taken as an offset into
    // it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (const TranslatedShader* ps = program->Pixel()) {
        // A pixel shader samples stage n's texture, whatever the stage's operation.
        for (int unit = 0; unit < 6; ++unit) {
            if (!(ps->samplers & (1u << unit))) continue;
            glActiveTexture(GL_TEXTURE0 + unit);
            const auto* texture = static_cast<GlTexture*>(textures_[unit]);
            // A stage with no texture, or one without an OpenGL name, samples the white texture
            // instead of whatever the unit held before.
            glBindTexture(GL_TEXTURE_2D, texture && texture->Name() ? texture->Name() : whiteTexture_);
        }
        glActiveTexture(GL_TEXTURE0);
        // The bindings were changed here rather than through the stage setup, so the stages are
        // marked as needing to be applied again.
        dirty_ |= kDirtyStages;
    }
    return true;
}

// Each set bit is one location enabled by BeginProgramDraw. Program 0 hands both stages back to
// the fixed function.
void GlDevice::EndProgramDraw() {
    for (GLuint location = 0; location < 32; ++location)
        if (programArrays_ & (1u << location)) glDisableVertexAttribArray(location);
    programArrays_ = 0;
    glUseProgram(0);
}

}  // namespace kestrane::d3d9
