// The classes the menu script creates for everything with a model: the four
// widgets with a model, a decoration that does not react to the pointer, and
// a grouping node with a transform and no model. Each computes its world
// transform and colour from its channels and its father every frame,
// hit-tests the pointer against its model, and draws its model with the
// texture of its state and its text over it.
#pragma once

#include "GraphicBase.h"
#include "Widgets.h"

class Button3D : public Button, public GraphicBase {
public:
    TextureId textures[3] = {-1, -1, -1};  // NORMAL, OVER, PRESS

    void Update() override;
    bool HitTest(int x, int y) override;
    void Draw() override;
    Matrix* GetWorldMatrix() override { return &worldMatrix; }
    virtual void SetTexture(TextureId id, int forState);
};

class Switch3D : public Switch, public GraphicBase {
public:
    TextureId textures[4] = {-1, -1, -1, -1};  // NORMAL, OVER, PRESS, PRESSED

    void Update() override;
    bool HitTest(int x, int y) override;
    void Draw() override;
    Matrix* GetWorldMatrix() override { return &worldMatrix; }
    virtual void SetTexture(TextureId id, int forState);
};

class Text3D : public Text, public GraphicBase {
public:
    TextureId textures[4] = {-1, -1, -1, -1};  // NORMAL, OVER, PRESS, FOCUS

    void Update() override;
    bool HitTest(int x, int y) override;
    void Draw() override;
    Matrix* GetWorldMatrix() override { return &worldMatrix; }
    virtual void SetTexture(TextureId id, int forState);
};

class Option3D : public Option, public GraphicBase {
public:
    TextureId textures[3] = {-1, -1, -1};  // NORMAL, OVER, PRESS

    void Update() override;
    bool HitTest(int x, int y) override;
    void Draw() override;
    Matrix* GetWorldMatrix() override { return &worldMatrix; }
    virtual void SetTexture(TextureId id, int forState);
};

class Graphic3D : public Object, public GraphicBase {
public:
    TextureId graphicTexture = -1;

    Graphic3D() { kind = ObjectKind::Widget; }
    void Update() override;
    void Draw() override;
    Matrix* GetWorldMatrix() override { return &worldMatrix; }
    virtual void SetTexture(TextureId id);
};

class Null : public Object {
public:
    Matrix worldMatrix;

    Null() { kind = ObjectKind::Widget; }
    void Update() override;
    Matrix* GetWorldMatrix() override { return &worldMatrix; }
};
