// What the round's room and table ask of the rasteriser in a frame, held to
// the engine's bound on what a frame's faces cost.
#include <FileReport.h>

#include "RoundFrame.h"
#include "Scene3DS.h"

namespace roundframe {

namespace {

// A scene as the frame draws it: the table first, a second time over the
// tiles' reflections when they are drawn, then the room.
struct DrawnScene {
    Scene3DS* scene;
    int draws;
};

}  // namespace

long BoundTableAndRoomFill(RoundView& view, bool reflect) {
    Engine3D* engine = view.engine;
    Matrix viewProjection;
    MatrixMultiply(&viewProjection, &engine->viewMatrix, &engine->projectionMatrix);
    const float width = static_cast<float>(engine->viewport.Width);
    const float height = static_cast<float>(engine->viewport.Height);
    const DrawnScene scenes[] = {{view.table, reflect ? 2 : 1}, {view.background, 1}};
    double remaining = static_cast<double>(kMaxFrameFaceCost);
    bool full = false;
    long faces = 0;
    long leftOut = 0;
    for (const DrawnScene& drawn : scenes) {
        if (!drawn.scene) continue;
        Matrix toClip;
        MatrixMultiply(&toClip, &drawn.scene->matrix, &viewProjection);
        for (SceneModel* model : drawn.scene->models) {
            const Mesh& mesh = model->mesh;
            faces += mesh.faceCount;
            model->facesShown = -1;
            if (full) {
                model->facesShown = 0;
                leftOut += mesh.faceCount;
                continue;
            }
            // The walk stops at the first face past what is left, so a model
            // of costly faces costs no more than the few that fit.
            const double limit = remaining / drawn.draws;
            double cost = 0.0;
            const int within = model->FacesWithinFrameCost(toClip, width, height, limit, &cost);
            if (within == mesh.faceCount) {
                remaining -= cost * drawn.draws;
                continue;
            }
            // The faces past the bound and every model after them are left
            // out: the ones drawn are always the first in the frame's order.
            model->facesShown = within;
            leftOut += mesh.faceCount - within;
            full = true;
        }
    }
    if (leftOut > 0 && !view.fillLeftOutSaid) {
        view.fillLeftOutSaid = true;
        ReportFileLinef("The round's room and table cost the rasteriser at most %ld pixels' worth a frame: %ld of %ld "
                        "faces left out",
                        kMaxFrameFaceCost, leftOut, faces);
    }
    return leftOut;
}

}  // namespace roundframe
