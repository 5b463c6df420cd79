// The menu scenes the frame-bound suites share, on OpenGL and on the
// recording device: a plate, a two-coloured picture, models of faces larger
// than the screen, and the sharing cases' scene of a small plate and three
// such models, each told apart by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GraphicBase.h"
#include "MenuManager3D.h"
#include "MenuTestSupport.h"
#include "PngImage.h"
#include "ScriptTesting.h"

namespace menutest {

// A 200 x 100 plate in the file's frame (z up), facing both ways.
inline bool WritePlate(const std::string& path) {
    const std::vector<ModelPoint> points = {
        {-100, 0, -50, 0, 0}, {100, 0, -50, 1, 0}, {100, 0, 50, 1, 1}, {-100, 0, 50, 0, 1}};
    return WriteModel(path, "PLATE", points, {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});
}

// An 8 x 8 picture: its left half in one colour, its right half blue.
inline void WriteHalves(const std::string& path, unsigned char leftR, unsigned char leftG) {
    std::vector<unsigned char> pixels(8 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            unsigned char* p = &pixels[(y * 8 + x) * 4];
            const bool left = x < 4;
            p[0] = left ? leftR : 0;
            p[1] = left ? leftG : 0;
            p[2] = left ? 0 : 255;
        }
    }
    PngImage image{pixels.data(), 8, 8, 0, 0, 0};
    SavePng(path.c_str(), &image);
}

// Faces larger than the screen, `faces` of them, each a little nearer than
// the one before: the most pixels a model can make the frame fill.
inline bool WriteScreenFillers(const std::string& path, int faces) {
    std::vector<ModelPoint> points;
    std::vector<int> indices;
    for (int f = 0; f < faces; ++f) {
        const float y = -0.01f * float(f);
        // One texel for the whole face: the left half of the picture.
        for (const ModelPoint& p : {ModelPoint{-5000, y, -5000, 0.25f, 0.5f}, ModelPoint{5000, y, -5000, 0.25f, 0.5f},
                                    ModelPoint{0, y, 5000, 0.25f, 0.5f}}) {
            indices.push_back(int(points.size()));
            points.push_back(p);
        }
    }
    return WriteModel(path, "FILLER", points, indices);
}

// The script of the sharing cases: a small plate, FIRST and the nearer
// SECOND (a button) of `faces` screen fillers each, and SOME of `some`
// fillers behind them.
inline std::string SharingScript(const std::string& plate, const std::string& fillers, const std::string& some,
                                 const std::string& green, const std::string& halves) {
    return "createCamera('CAMERA', 1, 3000, 0, 60)\nsetPosition(0, 0, 520)\n"
           "createGraphic('SMALL')\nloadMesh('" +
           plate +
           "')\nsetScale(0.1, 0.1, 0.1)\n"
           "createGraphic('SOME')\nloadMesh('" +
           some + "')\nsetTexture('" + green +
           "')\nsetPosition(0, 0, -10)\n"
           "createGraphic('FIRST')\nloadMesh('" +
           fillers + "')\nsetTexture('" + green +
           "')\n"
           "createButton('SECOND')\nloadMesh('" +
           fillers + "')\nsetTexture('" + halves + "', 'ID_BUTTON_NORMAL')\nsetPosition(0, 0, 10)\n";
}

// The sharing cases' scene run on `menu`: FIRST and SECOND of 400 screen
// fillers each and SOME of 60, their models written for it and removed once
// the menus have read them.
inline void RunSharingScene(MenuManager3D* menu, const std::string& plate, const std::string& green,
                            const std::string& halves) {
    const std::string fillers = PrivateFile("fillers") + ".3ds";
    const std::string some = PrivateFile("some") + ".3ds";
    ASSERT_TRUE(WriteScreenFillers(fillers, 400));
    ASSERT_TRUE(WriteScreenFillers(some, 60));
    RunMenuScriptText(menu, SharingScript(plate, fillers, some, green, halves), "scene");
    std::remove(fillers.c_str());
    std::remove(some.c_str());
}

inline int FacesShown(MenuManager3D* menu, const char* name) {
    auto* graphic = dynamic_cast<GraphicBase*>(menu->FindObjectByName(name));
    return graphic ? graphic->facesShown : -2;
}

// What a frame of the sharing scene at 320 x 240 leaves each model: FIRST
// and SECOND each draw the 105 first faces of their share, the others are
// drawn whole, and the button SECOND takes the pointer in the middle of the
// screen (see MenuSceneGlTest's ModelsPastTheFramesPixelsShareThem).
inline void ExpectTheSharingScenesShares(MenuManager3D* menu, int width, int height) {
    EXPECT_EQ(menu->modelsLeftOut, 0);
    EXPECT_EQ(menu->modelsDrawnInPart, 2);
    EXPECT_EQ(FacesShown(menu, "FIRST"), 105);
    EXPECT_EQ(FacesShown(menu, "SECOND"), 105);
    EXPECT_EQ(FacesShown(menu, "SOME"), -1);
    EXPECT_EQ(FacesShown(menu, "SMALL"), -1);
    EXPECT_TRUE(menu->FindObjectByName("SECOND")->HitTest(width / 2, height / 2));
}

// The line of a frame past its bound, up to the counts.
constexpr char kFrameBoundLine[] =
    "The menus draw at most 512 models, 524280 triangles and 20971520 pixels' worth of faces a frame: ";

}  // namespace menutest
