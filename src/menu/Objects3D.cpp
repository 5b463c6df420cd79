#include "Objects3D.h"

#include "Font.h"
#include "LightCamera.h"
#include "MenuManager.h"

namespace {

// Steps shared by the update of every class with a model.
void UpdateModelObject(Object& object, GraphicBase& graphic) {
    Matrix world;
    ComposeWorld(object, &world);
    graphic.ambient[0] = object.worldColour[0];
    graphic.ambient[1] = object.worldColour[1];
    graphic.ambient[2] = object.worldColour[2];
    graphic.alpha = object.worldColour[3];
    graphic.worldMatrix = world;
    UpdateLinks(object);
}

// The pointer against the model, seen through the menu's camera: the object
// of id 1, which the script creates first. The camera gives the device its
// projection and view before the ray is cast: when the menus are entered (at
// start-up, or from a round with Escape) the device still holds the intro's
// or the round's view, and a ray through that would hover the wrong widgets.
bool HitModel(GraphicBase& graphic, int x, int y) {
    MenuManager* manager = MenuManager::instance;
    Engine3D* renderer = manager ? manager->GetRenderer() : nullptr;
    if (!renderer) return false;
    Object* first = manager->FindObjectById(1);
    Camera* camera = first && first->kind == ObjectKind::Camera ? dynamic_cast<Camera*>(first) : nullptr;
    if (!camera) return false;
    camera->Draw();
    Vector3 point;
    renderer->ScreenToWorldRay(&point, static_cast<float>(x), static_cast<float>(y));
    return graphic.Pick(&graphic.worldMatrix, &point, camera);
}

// A state with a texture shows it; any other keeps the last one drawn.
void ChooseTexture(GraphicBase& graphic, const TextureId* textures, int count, int state) {
    if (state >= 0 && state < count && textures[state] != -1) graphic.texture = textures[state];
}

void DrawModelAndText(Object& object, GraphicBase& graphic, float z, bool needsText) {
    if (graphic.leftOut) return;  // past the frame's bound, text and all
    graphic.ApplyWorldMatrix();
    graphic.DrawMesh();
    MenuManager* manager = MenuManager::instance;
    Font* font = manager ? manager->GetFont(object.fontIndex) : nullptr;
    if (!font || object.textId == -1) return;
    if (needsText && !object.text[0]) return;
    // A 4000-pixel box centred on -2000 puts the text's middle on the
    // object's origin, one unit per pixel.
    font->DrawText3D(object.textId, -2000, -2000, 4000, 4000, 1, 1, graphic.alpha, z);
}

void SetStateTexture(TextureId* textures, int count, TextureId id, int forState) {
    if (forState >= 0 && forState < count) textures[forState] = id;
}

}  // namespace

void Button3D::Update() { UpdateModelObject(*this, *this); }
bool Button3D::HitTest(int x, int y) { return HitModel(*this, x, y); }
void Button3D::Draw() {
    ChooseTexture(*this, textures, 3, state);
    DrawModelAndText(*this, *this, 0.0f, false);
}
void Button3D::SetTexture(TextureId id, int forState) { SetStateTexture(textures, 3, id, forState); }

void Switch3D::Update() { UpdateModelObject(*this, *this); }
bool Switch3D::HitTest(int x, int y) { return HitModel(*this, x, y); }
void Switch3D::Draw() {
    ChooseTexture(*this, textures, 4, state);
    DrawModelAndText(*this, *this, frontZ, false);
}
void Switch3D::SetTexture(TextureId id, int forState) { SetStateTexture(textures, 4, id, forState); }

void Text3D::Update() { UpdateModelObject(*this, *this); }
bool Text3D::HitTest(int x, int y) { return HitModel(*this, x, y); }
void Text3D::Draw() {
    ChooseTexture(*this, textures, 4, state);
    DrawModelAndText(*this, *this, frontZ, true);
}
void Text3D::SetTexture(TextureId id, int forState) { SetStateTexture(textures, 4, id, forState); }

void Option3D::Update() { UpdateModelObject(*this, *this); }
bool Option3D::HitTest(int x, int y) { return HitModel(*this, x, y); }
void Option3D::Draw() {
    ChooseTexture(*this, textures, 3, state);
    DrawModelAndText(*this, *this, frontZ, false);
}
void Option3D::SetTexture(TextureId id, int forState) { SetStateTexture(textures, 3, id, forState); }

void Graphic3D::Update() { UpdateModelObject(*this, *this); }
void Graphic3D::Draw() {
    texture = graphicTexture;
    DrawModelAndText(*this, *this, frontZ, false);
}
void Graphic3D::SetTexture(TextureId id) { graphicTexture = id; }

void Null::Update() {
    ComposeWorld(*this, &worldMatrix);
    UpdateLinks(*this);
}
