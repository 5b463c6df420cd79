#include "MenuManager3D.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include <FileReport.h>

#include "GraphicBase.h"
#include "LightCamera.h"
#include "NumberTruncation.h"
#include "ScriptLoader.h"
#include "Widgets.h"

int FontsUploaded = 0;

MenuManager3D::~MenuManager3D() { MenuManager3D::Clear(); }

void MenuManager3D::Start(Engine3D* engine) {
    renderer = engine;
    PostEvent(0, EVENT_BEGIN, 0);
}

ScriptRun MenuManager3D::Load(const char* scriptPath, const char* textPath) {
    const ScriptRun run = RunMenuScript(this, scriptPath);
    if (run.end == ScriptEnd::kNoInterpreter) return run;
    LoadTexts(textPath);
    SortObjects();
    return run;
}

void MenuManager3D::AddFont(const char* file, int size, float r1, float g1, float b1, float r2, float g2, float b2,
                            float shadowR, float shadowG, float shadowB, float shadowDx, float shadowDy, float alpha,
                            int style) {
    Font::InitTtf();
    auto font = std::make_unique<Font>();
    font->Init(renderer);
    if (font->Open(file, size)) font->SetStyle(style);
    font->colour1[0] = r1;
    font->colour1[1] = g1;
    font->colour1[2] = b1;
    font->colour2[0] = r2;
    font->colour2[1] = g2;
    font->colour2[2] = b2;
    font->alpha = alpha;
    font->shadowColour[0] = shadowR;
    font->shadowColour[1] = shadowG;
    font->shadowColour[2] = shadowB;
    font->shadowDx = TruncateToInt(shadowDx);
    font->shadowDy = TruncateToInt(shadowDy);
    fonts.push_back(std::move(font));
}

void MenuManager3D::Clear() {
    modelsLeftOut = 0;
    leftOutSaid = false;
    fonts.clear();
    FontsUploaded = 0;
    Font::QuitTtf();
    MenuManager::Clear();
}

Font* MenuManager3D::GetFont(int index) {
    if (index < 0) index = 0;
    if (static_cast<size_t>(index) >= fonts.size()) return nullptr;
    return fonts[index].get();
}

int MenuManager3D::AddObject(Object* object, const char* fatherName) {
    const int result = MenuManager::AddObject(object, fatherName);
    if (object && object->text[0] && object->kind == ObjectKind::Widget) {
        TextId local = object->textId;
        SetObjectText(object->text, &local, object->fontIndex, object->GetNbChar());
        // SetText of an option appends a choice: hand it a copy of the text.
        char16_t copy[kObjectTextSize];
        Utf16Copy(copy, object->text, kObjectTextSize);
        object->SetText(copy, local);
    }
    return result;
}

void MenuManager3D::SetObjectText(const char16_t* text, TextId* id, int font, int nbChar) {
    if (!id || font < 0 || static_cast<size_t>(font) >= fonts.size()) return;
    Font* f = fonts[font].get();
    if (*id == kNoText) {
        *id = f->RenderUnicode(text, kNoText);
        return;
    }
    if (*id == kReserveText) {
        *id = f->ReserveText(nbChar);
    } else {
        f->ReleaseTexture(*id);
    }
    // At most nbChar characters are drawn; the buffer never needs more than
    // the text field holds.
    const int keep = nbChar < 0 ? 0 : (nbChar > kObjectTextSize ? kObjectTextSize : nbChar);
    std::u16string buffer(static_cast<size_t>(keep) + 1, u'\0');
    Utf16Copy(&buffer[0], text, static_cast<size_t>(keep) + 1);
    f->RenderUnicode(buffer.c_str(), *id);
    f->UploadTexture(*id);
}

void MenuManager3D::FreeObjectText(TextId id, int font) {
    if (font < 0 || static_cast<size_t>(font) >= fonts.size()) return;
    fonts[font]->FreeText(id);
}

namespace {

// A widget the pointer is given to: a button, a switch, an option selector
// or a text box.
bool TakesThePointer(const Object* object) {
    return dynamic_cast<const Button*>(object) || dynamic_cast<const Switch*>(object) ||
           dynamic_cast<const Option*>(object) || dynamic_cast<const Text*>(object);
}

bool HasModel(const Object* object) {
    const auto* graphic = dynamic_cast<const GraphicBase*>(object);
    return graphic && graphic->FacesToDraw() > 0;
}

// Whether the object is the one named root or lies in its tree; the walk
// up the fathers is bounded by the objects' count, whatever the links.
bool WithinTree(const Object* object, const char* root, size_t objectCount) {
    for (size_t step = 0; object && step <= objectCount; ++step, object = object->father)
        if (std::strcmp(object->name, root) == 0) return true;
    return false;
}

}  // namespace

const Object* MenuManager3D::FindWidgetWithoutModel() const {
    const Object* first = nullptr;  // the one the script made first
    for (const Object* object : objects) {
        const bool modelless = TakesThePointer(object) && dynamic_cast<const GraphicBase*>(object) && !HasModel(object);
        if (modelless && (!first || object->id < first->id)) first = object;
    }
    return first;
}

const Object* MenuManager3D::FindPressStoring(const char* root, const char* stored) const {
    for (const Object* object : objects) {
        if (!object || std::strcmp(object->name, stored) != 0 || !TakesThePointer(object) || !HasModel(object))
            continue;
        if (!WithinTree(object, root, objects.size())) continue;
        for (const Action& action : actions) {
            const bool pressed = action.event.type == EVENT_STATE_PRESS || action.event.type == EVENT_STATE_PRESSED;
            if (action.type == ACTION_STORE && pressed && action.event.id == object->id && action.target == object->id)
                return object;
        }
    }
    return nullptr;
}

void MenuManager3D::KeepFrameWithinBound() {
    std::vector<std::pair<int, GraphicBase*>> models;
    for (Object* object : objects) {
        auto* graphic = dynamic_cast<GraphicBase*>(object);
        if (graphic && graphic->FacesToDraw() > 0 && object->IsVisible()) models.emplace_back(object->id, graphic);
    }
    std::sort(
        models.begin(), models.end(),
        [](const std::pair<int, GraphicBase*>& a, const std::pair<int, GraphicBase*>& b) { return a.first < b.first; });
    // The view and projection the frame's models are drawn through, set by
    // the menus' camera (or the default view) before this is called.
    Matrix viewProjection;
    float width = 0.0f;
    float height = 0.0f;
    if (renderer) {
        MatrixMultiply(&viewProjection, &renderer->viewMatrix, &renderer->projectionMatrix);
        width = static_cast<float>(renderer->viewport.Width);
        height = static_cast<float>(renderer->viewport.Height);
    }
    long triangles = 0;
    int drawn = 0;
    int leftOut = 0;
    std::vector<std::pair<GraphicBase*, double>> kept;  // each with what it costs
    double area = 0.0;
    for (auto& [id, graphic] : models) {
        const long faces = graphic->FacesToDraw();
        graphic->facesShown = -1;
        graphic->leftOut = drawn >= kMaxMenuFrameModels || triangles + faces > kMaxMenuFrameTriangles;
        if (graphic->leftOut) {
            ++leftOut;
            continue;
        }
        ++drawn;
        triangles += faces;
        // Only a model within the other bounds is projected, so the walk stays
        // within the triangles a frame may draw; and it stops past the frame's
        // cost, which such a model is past its share of whatever the rest.
        const double limit = static_cast<double>(kMaxMenuFrameCost);
        kept.emplace_back(graphic, graphic->FrameCost(viewProjection, width, height, limit));
        area += kept.back().second;
    }
    const int drawnInPart = area > kMaxMenuFrameCost ? ShareFrameArea(&kept, &leftOut) : 0;
    if ((leftOut > 0 || drawnInPart > 0) && !leftOutSaid) {
        leftOutSaid = true;
        ReportFileLinef(
            "The menus draw at most %d models, %ld triangles and %ld pixels' worth of faces a frame: %d left "
            "out, %d drawn in part",
            kMaxMenuFrameModels, kMaxMenuFrameTriangles, kMaxMenuFrameCost, leftOut, drawnInPart);
    }
    modelsLeftOut = leftOut;
    modelsDrawnInPart = drawnInPart;
}

// The frame's cost shared so that every model gets as much as the others,
// and none more than it costs: the models filling less than their share are
// drawn whole, and each of the others draws its faces in their order up to
// the share. A page of heavy models so stays on screen, each of its widgets
// showing and taking the pointer, instead of the first one made taking the
// whole frame.
int MenuManager3D::ShareFrameArea(std::vector<std::pair<GraphicBase*, double>>* kept, int* leftOut) {
    std::vector<double> areas;
    for (const auto& model : *kept) areas.push_back(model.second);
    std::sort(areas.begin(), areas.end());
    double remaining = static_cast<double>(kMaxMenuFrameCost);
    double share = 0.0;
    for (size_t i = 0; i < areas.size(); ++i) {
        share = remaining / static_cast<double>(areas.size() - i);
        if (areas[i] > share) break;
        remaining -= areas[i];
    }
    int drawnInPart = 0;
    for (auto& [graphic, pixels] : *kept) {
        if (pixels <= share) continue;
        graphic->facesShown = graphic->FacesWithinCost(share);
        if (graphic->facesShown > 0) {
            ++drawnInPart;
        } else {
            // Not one of its faces fits: the model shows nothing and so takes
            // no pointer either.
            graphic->leftOut = true;
            ++*leftOut;
        }
    }
    return drawnInPart;
}

void MenuManager3D::Render() {
    if (!FontsUploaded) {
        for (auto& font : fonts) font->UploadTexture(-1);
        FontsUploaded = 1;
    }

    Vector3 eye;
    Vector3 direction;
    Object* first = objects.empty() ? nullptr : objects.front();
    if (first && first->IsVisible() && first->kind == ObjectKind::Camera) {
        first->Draw();
        eye.Set(first->channels[kTranslationX], first->channels[kTranslationY], first->channels[kTranslationZ]);
        if (auto* camera = dynamic_cast<Camera*>(first)) direction = camera->viewDirection;
        direction.Normalize();
    } else {
        eye.Set(0.0f, 0.0f, 200.0f);
        direction.Set(0.0f, 0.0f, -1.0f);
        Matrix view;
        view.LookAt(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z, 0.0f);
        if (renderer) renderer->SetViewMatrix(view);
    }
    KeepFrameWithinBound();

    int lightCount = 0;
    for (Object* object : objects) {
        if (lightCount >= kMaxMenuLights) break;
        if (!object || object->kind != ObjectKind::Light || !object->IsVisible()) continue;
        if (auto* light = dynamic_cast<Light*>(object)) light->slot = lightCount;
        object->Draw();
        ++lightCount;
        MenuLightsOn = 1;
    }
    if (lightCount == 0) {
        if (renderer) {
            renderer->SetState(EngineState::Lighting, StateValue::Off);
            renderer->SetAmbient(1.0f, 1.0f, 1.0f);
        }
        MenuLightsOn = 0;
    }

    DrawKindBackToFront(ObjectKind::Widget, eye, direction);
    DrawKindBackToFront(ObjectKind::TextBox, eye, direction);
}

void MenuManager3D::DrawKindBackToFront(int kind, const Vector3& eye, const Vector3& direction) {
    auto depthOf = [&](Object* object, float* depth) {
        if (!object || object->kind != kind) return false;
        const Matrix* world = object->GetWorldMatrix();
        if (!world) return false;
        Vector3 p;
        p.Set(world->m[12], world->m[13], world->m[14]);
        *depth = Dot(p - eye, direction);
        return true;
    };
    float previousDepth = FLT_MAX;
    long previousIndex = -1;
    for (;;) {
        float best = -1.0f;
        long selected = -1;
        bool tieTaken = false;
        for (size_t i = 0; i < objects.size(); ++i) {
            float depth;
            if (!depthOf(objects[i], &depth)) continue;
            const long index = static_cast<long>(i);
            if (!tieTaken && depth == previousDepth && index > previousIndex) {
                selected = index;
                best = depth;
                tieTaken = true;
            } else if (depth > best && depth < previousDepth) {
                selected = index;
                best = depth;
            }
        }
        if (selected < 0) return;
        Object* object = objects[static_cast<size_t>(selected)];
        if (object->IsVisible()) object->Draw();
        previousDepth = best;
        previousIndex = selected;
    }
}
