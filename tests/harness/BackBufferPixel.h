// One pixel of the window's back buffer, read straight from OpenGL: what a
// device drew, with no copy of the layer's in between.
#pragma once

// glBindFramebuffer is an extension entry point.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <SDL/SDL_opengl.h>

#include "ReadBackColour.h"

// The pixel at (x, y) of a back buffer `height` rows high, y counted from the
// top as Direct3D counts it (OpenGL counts from the bottom). The layer's
// read framebuffer is bound again afterwards.
inline Rgba BackBufferPixel(int x, int y, int height) {
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    unsigned char p[4] = {};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    return {p[0], p[1], p[2], p[3]};
}
