// Proves the window-test harness: SDL 1.2 opens an OpenGL window on the
// test's own X server (tests/harness/own-x-server), and what is drawn can be
// read back.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "CaseDeadline.h"

TEST(GlSmoke, ClearedWindowReadsBackTheClearColour) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Surface* screen = SDL_SetVideoMode(64, 48, 0, SDL_OPENGL);
    ASSERT_NE(screen, nullptr) << SDL_GetError();

    glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    SDL_Quit();

    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 204, 1);
}

namespace {

// The GL 2.0 entry points the case compiles a shader with, from the driver.
template <class Function> Function GlEntry(const char* name) {
    return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

std::size_t FilesUnder(const std::filesystem::path& folder) {
    std::size_t files = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) ++files;
    return files;
}

}  // namespace

// Mesa keeps the shaders it compiles in a cache on disk: under the case's
// own home folder (tests/harness/OwnTempFolder.h), never in the ~/.cache of
// whoever runs the suite.
TEST(GlSmoke, CompiledShadersAreCachedInTheCasesOwnHome) {
    const char* home = std::getenv("HOME");
    const char* cache = std::getenv("MESA_SHADER_CACHE_DIR");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(cache, nullptr);
    const std::string ownHome = home;
    EXPECT_NE(ownHome.find("/kestrane-GlSmoke.CompiledShadersAreCachedInTheCasesOwnHome-home-"), std::string::npos)
        << ownHome;
    EXPECT_EQ(std::string(cache).rfind(ownHome + "/", 0), 0u) << cache;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(variable);
        ASSERT_NE(value, nullptr) << variable;
        EXPECT_EQ(std::string(value).rfind(ownHome + "/", 0), 0u) << variable << "=" << value;
    }

    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(64, 48, 0, SDL_OPENGL), nullptr) << SDL_GetError();
    const auto createShader = GlEntry<GLuint (*)(GLenum)>("glCreateShader");
    const auto shaderSource = GlEntry<void (*)(GLuint, GLsizei, const char* const*, const GLint*)>("glShaderSource");
    const auto compileShader = GlEntry<void (*)(GLuint)>("glCompileShader");
    const auto createProgram = GlEntry<GLuint (*)()>("glCreateProgram");
    const auto attachShader = GlEntry<void (*)(GLuint, GLuint)>("glAttachShader");
    const auto linkProgram = GlEntry<void (*)(GLuint)>("glLinkProgram");
    const auto useProgram = GlEntry<void (*)(GLuint)>("glUseProgram");
    ASSERT_TRUE(createShader && shaderSource && compileShader && createProgram && attachShader && linkProgram &&
                useProgram);
    const char* vertex = "void main() { gl_Position = gl_Vertex; }";
    const char* fragment = "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }";
    const GLuint program = createProgram();
    for (const auto& [kind, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = createShader(kind);
        shaderSource(shader, 1, &source, nullptr);
        compileShader(shader);
        attachShader(program, shader);
    }
    linkProgram(program);
    useProgram(program);
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(3, -1);
    glVertex2f(-1, 3);
    glEnd();
    glFinish();
    SDL_Quit();

    // Mesa writes its cache on a thread of its own: the files are waited for.
    owntemp::WaitUntil([&] { return FilesUnder(cache) > 0; });
    EXPECT_GT(FilesUnder(cache), 0u) << "no shader cached under " << cache;
}
