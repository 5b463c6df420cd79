// The menu manager the game creates and drives: the manager of events and
// objects, plus the engine that draws the menus, the fonts the script loads,
// the loading of the menu script and the menu texts, and the drawing of the
// menu scene every frame (camera, up to eight lights, then widgets and texts
// from the farthest to the nearest).
#pragma once

#include <memory>
#include <vector>

#include "Font.h"
#include "GraphicBase.h"
#include "MenuManager.h"
#include "ScriptLoader.h"

// Set by the first Render after the fonts' pages were uploaded; Clear resets it.
extern int FontsUploaded;

const int kMaxMenuLights = 8;

// What one frame of the menus draws at most, over every model the script
// put in the scene; the models past it are left out of the frame, those the
// script made first kept. A menu page of the shipped kind draws a dozen
// models of a few dozen faces. The triangles hold eight of the largest
// meshes a 3DS file can hold (65,535 faces), so that every page of the
// shipped script, made of such models, stays whole: on the software
// renderer (llvmpipe under Xvfb, 1280 x 1024, 4 threads) five of them of
// small faces take about 115 ms a frame and 110 MB more, and 300 of them
// took 2.4 GB and no frame in 20 s. 512 models of the shipped button take
// about 130 ms a frame.
//
// The triangles do not bound the rasteriser's work: a face may cover the
// whole screen, and the rasteriser fills every pixel of every face, and a
// sliver across the screen costs it as much as 1,700 pixels; so the
// frame's faces are also held to kMaxMenuFrameCost (the engine's
// kMaxFrameFaceCost, in pixels' worth of FaceWork::Cost, the rule the
// round's room and table are held to). Measured on llvmpipe under Xvfb at
// 1280 x 1024: the shipped main page fills 3.7 screens; 323 textured, lit
// faces over the whole screen, blended one over the other, drew a frame in
// 7 to 11 s with the host's 15 cores loaded 5 times over, and one model of
// 65,535 full-screen faces held the menus 13 s a frame, and three of them
// 970 MB. Past it the models are not left out but share the cost
// (MenuManager3D::ShareFrameArea), so that a page made of such models still
// shows each of its widgets and takes the pointer.
const long kMaxMenuFrameTriangles = 8L * 65535;
const int kMaxMenuFrameModels = 512;
const long kMaxMenuFrameCost = kMaxFrameFaceCost;

class MenuManager3D : public MenuManager {
public:
    Engine3D* renderer = nullptr;
    std::vector<std::unique_ptr<Font>> fonts;

    MenuManager3D() = default;
    ~MenuManager3D() override;

    void Start(Engine3D* engine);
    // Runs the menu script, then reads the texts file and sorts the objects
    // (unless no interpreter could be opened); how the script ended.
    ScriptRun Load(const char* scriptPath, const char* textPath);
    void AddFont(const char* file, int size, float r1, float g1, float b1, float r2, float g2, float b2, float shadowR,
                 float shadowG, float shadowB, float shadowDx, float shadowDy, float alpha, int style);

    void Clear() override;
    void Render() override;
    int AddObject(Object* object, const char* fatherName) override;
    void SetObjectText(const char16_t* text, TextId* id, int font, int nbChar) override;
    // Gives the string id of font back, as when a text replaces it.
    void FreeObjectText(TextId id, int font);
    Engine3D* GetRenderer() override { return renderer; }
    Font* GetFont(int index) override;

    // Reads a menu texts file into the named objects; a file that does not
    // open is skipped.
    void LoadTexts(const char* textPath);

    // The first widget that takes the pointer (a button, a switch, an
    // option selector, a text box) through a model it has not got, or null:
    // the pointer reaches such a widget nowhere, and a page showing it may
    // keep its only way out from the player.
    const Object* FindWidgetWithoutModel() const;
    // The widget named `stored`, with its model, in the tree of the object
    // named `root` (root itself included), whose press stores its name (an
    // ACTION_STORE caught on its EVENT_STATE_PRESS or EVENT_STATE_PRESSED),
    // or null: the way a page offers to the action of that name.
    const Object* FindPressStoring(const char* root, const char* stored) const;

    // How many of the scene's models the last frame left out, and how many
    // it drew only some of the faces of.
    int modelsLeftOut = 0;
    int modelsDrawnInPart = 0;

private:
    bool leftOutSaid = false;  // the line about models left out is written once
    // Marks the visible models past the frame's bound as left out, in the
    // order the script made them, and says so the first time.
    void KeepFrameWithinBound();
    // Shares kMaxMenuFrameCost among the models kept (each with the pixels it
    // fills), which fill more; returns how many draw only some of their faces
    // and adds those left with none to *leftOut.
    int ShareFrameArea(std::vector<std::pair<GraphicBase*, double>>* kept, int* leftOut);
    // Draws one kind's objects from the farthest to the nearest.
    void DrawKindBackToFront(int kind, const Vector3& eye, const Vector3& direction);
};

// The texts file's lines, parsed from UTF-16 units (the byte-order mark
// first): each NAME="text" pair in file order.
struct MenuTextLine {
    char name[128];
    char16_t text[128];
};
std::vector<MenuTextLine> ParseMenuTexts(const char16_t* units, size_t count);
