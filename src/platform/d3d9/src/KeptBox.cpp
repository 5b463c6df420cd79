// A box of the window's back buffer kept aside and put back: its colour,
// depth and stencil copied into renderbuffers of the layer's own, and its
// colour (and depth, when asked) copied back, pixel for pixel, so that a
// frame can be drawn again from a point in its middle inside the box alone.
// Each copy is a pass of the rasteriser, the depth's a costly one: what is
// put back is what the rest of the frame reads.
#include <D3D9Video.h>

#include "GlDevice.h"

namespace kestrane::d3d9 {

namespace {

constexpr GLbitfield kAllBuffers = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

// Errors left by earlier calls, read away so that the copy's own can be told
// (a bounded number: a lost context may report one for ever).
void ForgetErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

bool GlDevice::KeepBackBufferBox(const RECT& box) {
    boxKept_ = false;
    const LONG width = box.right - box.left;
    const LONG height = box.bottom - box.top;
    if (lost_ || DrawingToTexture() || width <= 0 || height <= 0 || box.left < 0 || box.top < 0 ||
        box.right > static_cast<LONG>(TargetWidth()) || box.bottom > static_cast<LONG>(TargetHeight()))
        return false;
    ForgetErrors();
    if (!keptFramebuffer_) {
        glGenFramebuffers(1, &keptFramebuffer_);
        glGenRenderbuffers(1, &keptColour_);
        glGenRenderbuffers(1, &keptDepthStencil_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, keptFramebuffer_);
    dirty_ |= kDirtyFramebuffer | kDirtyViewport;
    if (width != keptWidth_ || height != keptHeight_) {
        glBindRenderbuffer(GL_RENDERBUFFER, keptColour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, keptDepthStencil_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, keptColour_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, keptDepthStencil_);
        keptWidth_ = width;
        keptHeight_ = height;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    // A blit is cut by the scissor test, whatever the frame draws with.
    glDisable(GL_SCISSOR_TEST);
    const GLint bottom = static_cast<GLint>(TargetHeight()) - box.bottom;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBlitFramebuffer(box.left, bottom, box.right, bottom + height, 0, 0, width, height, kAllBuffers, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The window's depth and stencil must be of the kept buffers' format
    // for the copy to be made at all.
    if (glGetError() != GL_NO_ERROR) return false;
    keptBox_ = box;
    boxKept_ = true;
    return true;
}

bool GlDevice::RestoreBackBufferBox(bool withDepth) {
    if (!boxKept_ || lost_ || DrawingToTexture()) return false;
    ForgetErrors();
    glDisable(GL_SCISSOR_TEST);
    dirty_ |= kDirtyFramebuffer | kDirtyViewport;
    const GLint bottom = static_cast<GLint>(TargetHeight()) - keptBox_.bottom;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, keptFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, keptWidth_, keptHeight_, keptBox_.left, bottom, keptBox_.right, bottom + keptHeight_,
                      withDepth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

}  // namespace kestrane::d3d9

using kestrane::d3d9::GlDevice;

int D3D9KeepBackBufferBox(IDirect3DDevice9* device, const RECT* box) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    return gl && box && gl->KeepBackBufferBox(*box) ? 1 : 0;
}

int D3D9RestoreBackBufferBox(IDirect3DDevice9* device, int withDepth) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    return gl && gl->RestoreBackBufferBox(withDepth != 0) ? 1 : 0;
}

int D3D9HoldDraws(IDirect3DDevice9* device, int hold) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    if (!gl) return 0;
    gl->HoldDraws(hold != 0);
    return 1;
}
