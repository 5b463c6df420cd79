// The OpenGL program of one effect pass: its translated vertex and/or pixel
// shader linked together, with the constant registers the pass fills.
//
// A program with only a vertex shader leaves the fragment stage to the
// fixed function (the device's texture stages); one with only a pixel shader
// leaves the vertex stage to it. Programs are device resources: the device
// rebuilds them when SDL replaces the OpenGL context.
#ifndef KESTRANE_D3D9_SHADERPROGRAM_H
#define KESTRANE_D3D9_SHADERPROGRAM_H

#include "GlDevice.h"
#include "ShaderTranslate.h"

#include <memory>
#include <string>

namespace kestrane::d3d9 {

class GlProgram final : public GlResource {
public:
    // Either shader may be null; the shaders are copied.
    GlProgram(GlDevice* device, const TranslatedShader* vertex, const TranslatedShader* pixel);
    ~GlProgram() override;

    void CreateGlObjects() override;
    void DestroyGlObjects() override;
    void ForgetGlObjects() override;

    // True when the program compiled and linked on the current context. A
    // program that does not is reported once on the error stream, and the
    // device's draws with it fail.
    bool Linked() const { return name_ != 0; }
    const std::string& Log() const { return log_; }
    GLuint Name() const { return name_; }
    const TranslatedShader* Vertex() const { return vertex_.get(); }
    const TranslatedShader* Pixel() const { return pixel_.get(); }

    // Constant registers as the pass sets them (def lines win when uploaded).
    float vertexConstants[kVertexConstants][4] = {};
    float pixelConstants[kPixelConstants][4] = {};

    // Called by the device's draw: sends the constants and the clip adjustment.
    void Upload(const float clip[4], const float clipZ[4]);

private:
    std::unique_ptr<TranslatedShader> vertex_;
    std::unique_ptr<TranslatedShader> pixel_;
    GLuint name_ = 0;
    GLint vertexConstantsAt_ = -1;
    GLint pixelConstantsAt_ = -1;
    GLint clipAt_ = -1;
    GLint clipZAt_ = -1;
    std::string log_;
    bool reported_ = false;  // the failure has reached the error stream
};

// Whether the current context can run GLSL 1.20 programs.
bool ProgramsAvailable();

}  // namespace kestrane::d3d9

#endif
