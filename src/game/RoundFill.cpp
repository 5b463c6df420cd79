// The pixels the round's room and table fill in a frame, held to the
// engine's bound on what a frame's faces fill.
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
    double remaining = static_cast<double>(kMaxFrameFaceArea);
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
            // of huge faces costs no more than the few that fit.
            const double limit = remaining / drawn.draws;
            double area = 0.0;
            const int within = model->FacesWithinScreenArea(toClip, width, height, limit, &area);
            if (within == mesh.faceCount) {
                remaining -= area * drawn.draws;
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
        ReportFileLinef("The round draws at most %ld pixels of the room's and the table's faces a frame: %ld of %ld "
                        "faces left out",
                        kMaxFrameFaceArea, leftOut, faces);
    }
    return leftOut;
}

}  // namespace roundframe
