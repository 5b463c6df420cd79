// Heavy tile models made from the shipped one through lib3ds's own reader
// and writer, keeping its material and texture: its one mesh remade as a
// fine grid of many points and faces, or split into many small meshes each
// with its object node. The real game is then started on them.
#pragma once

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Lib3dsNodes.h"

namespace craftedmodels {

// The mesh's lists replaced by a grid of `points` points, 256 to a row,
// over the mesh's box at its top height, and `faces` faces of two to a grid
// cell in row order, all of the first face's material. Each point sits on
// its own place: nothing welds but what shares a place by construction.
inline bool RemakeAsGrid(Lib3dsMesh* mesh, Lib3dsDword points, Lib3dsDword faces) {
    constexpr Lib3dsDword kColumns = 256;
    Lib3dsVector low, high;
    lib3ds_mesh_bounding_box(mesh, low, high);
    char material[64] = {};
    if (mesh->faces > 0) lib3dsnodes::CopyName(material, sizeof material, mesh->faceL[0].material);
    const Lib3dsDword rows = (points + kColumns - 1) / kColumns;
    lib3ds_mesh_free_flag_list(mesh);
    if (!lib3ds_mesh_new_point_list(mesh, points) || !lib3ds_mesh_new_texel_list(mesh, points) ||
        !lib3ds_mesh_new_face_list(mesh, faces))
        return false;
    for (Lib3dsDword i = 0; i < points; ++i) {
        const float u = float(i % kColumns) / float(kColumns - 1);
        const float v = float(i / kColumns) / float(rows > 1 ? rows - 1 : 1);
        mesh->pointL[i].pos[0] = low[0] + u * (high[0] - low[0]);
        mesh->pointL[i].pos[1] = low[1] + v * (high[1] - low[1]);
        mesh->pointL[i].pos[2] = high[2];
        mesh->texelL[i][0] = u;
        mesh->texelL[i][1] = v;
    }
    Lib3dsDword made = 0;
    for (Lib3dsDword cell = 0; made < faces; ++cell) {
        const Lib3dsDword a = (cell / (kColumns - 1)) * kColumns + cell % (kColumns - 1);
        const Lib3dsDword corners[2][3] = {{a, a + 1, a + kColumns + 1}, {a, a + kColumns + 1, a + kColumns}};
        for (const auto& corner : corners) {
            if (made == faces) break;
            // The last row is short: its cells close on the first points.
            Lib3dsFace& face = mesh->faceL[made++];
            for (int k = 0; k < 3; ++k)
                face.points[k] = Lib3dsWord(corner[k] < points ? corner[k] : corner[k] % points);
            lib3dsnodes::CopyName(face.material, sizeof face.material, material);
        }
    }
    return true;
}

inline Lib3dsWord NextNodeId(const Lib3dsFile* file) {
    Lib3dsWord next = 0;
    for (const Lib3dsNode* node = file->nodes; node; node = node->next) {
        if (node->node_id >= next) next = Lib3dsWord(node->node_id + 1);
    }
    return next;
}

// The file's meshes after its first removed: their nodes then name none.
inline void KeepFirstMeshOnly(Lib3dsFile* file) {
    while (file->meshes && file->meshes->next) {
        Lib3dsMesh* other = file->meshes->next;
        lib3ds_file_remove_mesh(file, other);
        lib3ds_mesh_free(other);
    }
}

// `from` with its first mesh remade as a grid whose points are then moved
// within a ten-millionth of one place, each on its own float (floats are
// dense near zero), and the others removed, saved as `to`.
inline bool WriteCrowdedModel(const std::string& from, const std::string& to, Lib3dsDword points) {
    Lib3dsFile* file = lib3ds_file_load(from.c_str());
    if (!file) return false;
    KeepFirstMeshOnly(file);
    const bool made = file->meshes && RemakeAsGrid(file->meshes, points, points);
    for (Lib3dsDword i = 0; made && i < points; ++i) {
        float* p = file->meshes->pointL[i].pos;
        p[0] = float(i) * 1e-12f;
        p[1] = p[2] = 0.0f;
    }
    const bool saved = made && lib3ds_file_save(file, to.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

// The file's first mesh followed by `meshes` - 1 copies of it, each shrunk
// to a cell of a square grid over the mesh's box and named by its own
// object node.
inline bool AddMeshCopies(Lib3dsFile* file, int meshes) {
    const Lib3dsMesh* original = file->meshes;
    if (!original) return false;
    Lib3dsVector low, high;
    lib3ds_mesh_bounding_box(const_cast<Lib3dsMesh*>(original), low, high);
    int side = 1;
    while (side * side < meshes) ++side;
    Lib3dsWord nodeId = NextNodeId(file);
    for (int m = 1; m < meshes; ++m) {
        char name[16];
        std::snprintf(name, sizeof name, "P%05d", m);
        Lib3dsMesh* mesh = lib3ds_mesh_new(name);
        if (!mesh || !lib3ds_mesh_new_point_list(mesh, original->points) ||
            !lib3ds_mesh_new_texel_list(mesh, original->texels) || !lib3ds_mesh_new_face_list(mesh, original->faces))
            return false;
        const float cellX = low[0] + (high[0] - low[0]) * float(m % side) / float(side);
        const float cellY = low[1] + (high[1] - low[1]) * float(m / side) / float(side);
        for (Lib3dsDword i = 0; i < original->points; ++i) {
            const float* p = original->pointL[i].pos;
            mesh->pointL[i].pos[0] = cellX + (p[0] - low[0]) / float(side);
            mesh->pointL[i].pos[1] = cellY + (p[1] - low[1]) / float(side);
            mesh->pointL[i].pos[2] = p[2];
        }
        for (Lib3dsDword i = 0; i < original->texels; ++i) {
            mesh->texelL[i][0] = original->texelL[i][0];
            mesh->texelL[i][1] = original->texelL[i][1];
        }
        for (Lib3dsDword f = 0; f < original->faces; ++f) mesh->faceL[f] = original->faceL[f];
        lib3ds_file_insert_mesh(file, mesh);
        lib3dsnodes::InsertNode(file, lib3ds_node_new_object(), name, &nodeId);
    }
    return true;
}

// `from` with its first mesh remade as a grid (RemakeAsGrid) and the others
// removed, saved as `to`. Past the 65,535 points or faces one mesh holds,
// the grid is shared among as few equal meshes as hold it (AddMeshCopies).
inline bool WriteGridModel(const std::string& from, const std::string& to, Lib3dsDword points, Lib3dsDword faces) {
    constexpr Lib3dsDword kMeshCount = 65535;  // a 3DS list's count is a word
    const Lib3dsDword most = points > faces ? points : faces;
    const Lib3dsDword meshes = (most + kMeshCount - 1) / kMeshCount;
    Lib3dsFile* file = lib3ds_file_load(from.c_str());
    if (!file) return false;
    KeepFirstMeshOnly(file);
    const bool made = file->meshes && meshes > 0 && RemakeAsGrid(file->meshes, points / meshes, faces / meshes) &&
                      AddMeshCopies(file, int(meshes));
    const bool saved = made && lib3ds_file_save(file, to.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

// `from` with its first mesh remade as `faces` faces on three points, the
// others removed, saved as `to`: each face is the same triangle, on the
// plane of the mesh's lowest point and a hundred times its box across, wound
// to face up, so that every face covers all of that floor a camera above it
// sees. The file's materials (the first face's kept) and lights stay.
inline bool WriteFloorCoveringModel(const std::string& from, const std::string& to, Lib3dsDword faces) {
    Lib3dsFile* file = lib3ds_file_load(from.c_str());
    if (!file) return false;
    KeepFirstMeshOnly(file);
    Lib3dsMesh* mesh = file->meshes;
    bool made = mesh != nullptr;
    if (made) {
        Lib3dsVector low, high;
        lib3ds_mesh_bounding_box(mesh, low, high);
        char material[64] = {};
        if (mesh->faces > 0) lib3dsnodes::CopyName(material, sizeof material, mesh->faceL[0].material);
        const float across = 100.0f * std::max(high[0] - low[0], high[1] - low[1]);
        const float x = 0.5f * (low[0] + high[0]) - 0.5f * across;
        const float y = 0.5f * (low[1] + high[1]) - 0.5f * across;
        const float corners[3][2] = {{x, y}, {x + 2.0f * across, y}, {x, y + 2.0f * across}};
        lib3ds_mesh_free_flag_list(mesh);
        made = lib3ds_mesh_new_point_list(mesh, 3) && lib3ds_mesh_new_texel_list(mesh, 3) &&
               lib3ds_mesh_new_face_list(mesh, faces);
        for (int k = 0; made && k < 3; ++k) {
            mesh->pointL[k].pos[0] = corners[k][0];
            mesh->pointL[k].pos[1] = corners[k][1];
            mesh->pointL[k].pos[2] = low[2];
            mesh->texelL[k][0] = k == 1 ? 1.0f : 0.0f;
            mesh->texelL[k][1] = k == 2 ? 1.0f : 0.0f;
        }
        for (Lib3dsDword f = 0; made && f < faces; ++f) {
            for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = Lib3dsWord(k);
            lib3dsnodes::CopyName(mesh->faceL[f].material, sizeof mesh->faceL[f].material, material);
        }
    }
    const bool saved = made && lib3ds_file_save(file, to.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

// `from` with its first mesh remade as `faces` slivers (at most 65,533, as
// the 65,535 points a mesh counts hold), the others removed, saved as
// `to`: a strip of long thin faces running across the room from 1,000 units
// to one side of the table's middle to 1,000 to the other, at the table's
// height, each a ten-thousandth of a unit from the next. From every camera
// the round allows they cross the whole screen, and where the camera looks
// along them they pass behind the eye, cut by the near plane; they fill few
// pixels. The file's materials (the first face's kept) and lights stay.
inline bool WriteSliverModel(const std::string& from, const std::string& to, Lib3dsDword faces) {
    Lib3dsFile* file = lib3ds_file_load(from.c_str());
    if (!file) return false;
    KeepFirstMeshOnly(file);
    Lib3dsMesh* mesh = file->meshes;
    faces = std::min<Lib3dsDword>(faces, 65533);
    bool made = mesh != nullptr && faces > 0;
    if (made) {
        char material[64] = {};
        if (mesh->faces > 0) lib3dsnodes::CopyName(material, sizeof material, mesh->faceL[0].material);
        const Lib3dsDword points = faces + 2;
        lib3ds_mesh_free_flag_list(mesh);
        made = lib3ds_mesh_new_point_list(mesh, points) && lib3ds_mesh_new_texel_list(mesh, points) &&
               lib3ds_mesh_new_face_list(mesh, faces);
        // Points alternate between the two ends; file (x, y, z) is engine
        // (x, z, -y), and the room is lowered half a unit as it loads.
        for (Lib3dsDword p = 0; made && p < points; ++p) {
            const float side = p % 2 == 0 ? -1000.0f : 1000.0f;
            mesh->pointL[p].pos[0] = side;
            mesh->pointL[p].pos[1] = 0.0001f * static_cast<float>(p / 2) - 1.0f;
            mesh->pointL[p].pos[2] = p % 2 == 0 ? 0.5f : 1.5f;
            mesh->texelL[p][0] = p % 2 == 0 ? 0.0f : 1.0f;
            mesh->texelL[p][1] = 0.0f;
        }
        for (Lib3dsDword f = 0; made && f < faces; ++f) {
            for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = Lib3dsWord(f + k);
            lib3dsnodes::CopyName(mesh->faceL[f].material, sizeof mesh->faceL[f].material, material);
        }
    }
    const bool saved = made && lib3ds_file_save(file, to.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

// `from` with its first mesh followed by `meshes` - 1 copies of it
// (AddMeshCopies), saved as `to`.
inline bool WriteManyMeshModel(const std::string& from, const std::string& to, int meshes) {
    Lib3dsFile* file = lib3ds_file_load(from.c_str());
    if (!file) return false;
    const bool saved = AddMeshCopies(file, meshes) && lib3ds_file_save(file, to.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

// `from` with one-triangle objects, each of the first mesh's first material
// and with its own object node, added until the file holds `objects`
// objects (meshes, cameras and lights) or as many keyframer nodes, saved
// as `to`: a room or table of many small objects. The lists are linked at
// their tails, not inserted one by one, which would cost lib3ds the square
// of their number.
inline bool WriteOneTriangleObjects(const std::string& from, const std::string& to, int objects) {
    Lib3dsFile* file = lib3ds_file_load(from.c_str());
    if (!file || !file->meshes) {
        if (file) lib3ds_file_free(file);
        return false;
    }
    const char* material = file->meshes->faces > 0 ? file->meshes->faceL[0].material : "";
    Lib3dsVector low, high;
    lib3ds_mesh_bounding_box(file->meshes, low, high);
    int held = 0;
    Lib3dsMesh** meshTail = &file->meshes;
    for (; *meshTail; meshTail = &(*meshTail)->next) ++held;
    for (const Lib3dsCamera* camera = file->cameras; camera; camera = camera->next) ++held;
    for (const Lib3dsLight* light = file->lights; light; light = light->next) ++held;
    int nodes = 0;
    Lib3dsNode** nodeTail = &file->nodes;
    for (; *nodeTail; nodeTail = &(*nodeTail)->next) ++nodes;
    Lib3dsWord nodeId = NextNodeId(file);
    const int added = objects - std::max(held, nodes);
    const int side = int(std::sqrt(double(std::max(added, 1)))) + 1;
    bool made = true;
    for (int i = 0; i < added && made; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "T%05d", i);
        Lib3dsMesh* mesh = lib3ds_mesh_new(name);
        Lib3dsNode* node = lib3ds_node_new_object();
        made = mesh && node && lib3ds_mesh_new_point_list(mesh, 3) && lib3ds_mesh_new_face_list(mesh, 1);
        if (!made) {
            if (mesh) lib3ds_mesh_free(mesh);
            if (node) lib3ds_node_free(node);
            break;
        }
        const float cellX = (high[0] - low[0]) / float(side);
        const float cellY = (high[1] - low[1]) / float(side);
        const float x = low[0] + cellX * float(i % side);
        const float y = low[1] + cellY * float(i / side);
        const float corners[3][2] = {{x, y}, {x + cellX, y}, {x, y + cellY}};
        for (int k = 0; k < 3; ++k) {
            mesh->pointL[k].pos[0] = corners[k][0];
            mesh->pointL[k].pos[1] = corners[k][1];
            mesh->pointL[k].pos[2] = high[2];
            mesh->faceL[0].points[k] = Lib3dsWord(k);
        }
        lib3dsnodes::CopyName(mesh->faceL[0].material, sizeof mesh->faceL[0].material, material);
        *meshTail = mesh;
        meshTail = &mesh->next;
        lib3dsnodes::CopyName(node->name, sizeof node->name, name);
        node->node_id = nodeId++;
        node->parent_id = LIB3DS_NO_PARENT;
        *nodeTail = node;
        nodeTail = &node->next;
    }
    made = made && lib3ds_file_save(file, to.c_str()) != 0;
    lib3ds_file_free(file);
    return made;
}

// The shapes a model's keyframer nodes can take within the file's caps.
enum class NodeShape {
    kChain,          // each added node the child of the one before
    kStar,           // every added node but the first a child of the first
    kDeepTree,       // a chain of kDeepTreeDepth, the others leaves under it in its order
    kMissingMeshes,  // each a root naming a mesh the file lacks
    kOneMesh,        // each a root naming the file's first mesh
};

constexpr int kDeepTreeDepth = 16384;

// `from` with object nodes added in `shape` until the file holds `nodes`
// keyframer nodes, saved as `to`. The nodes are linked at the list's tail
// with their parents' ids, as a file lists them, not inserted into lib3ds's
// tree (whose insertion and writer walk it node by node).
inline bool WriteNodeShape(const std::string& from, const std::string& to, NodeShape shape, int nodes) {
    Lib3dsFile* file = lib3ds_file_load(from.c_str());
    if (!file || !file->meshes) {
        if (file) lib3ds_file_free(file);
        return false;
    }
    int held = 0;
    Lib3dsNode** tail = &file->nodes;
    for (; *tail; tail = &(*tail)->next) ++held;
    Lib3dsWord nodeId = NextNodeId(file);
    const int added = nodes - held;
    const Lib3dsWord first = nodeId;
    bool made = true;
    for (int i = 0; i < added && made; ++i) {
        Lib3dsNode* node = lib3ds_node_new_object();
        made = node != nullptr;
        if (!made) break;
        char name[16];
        std::snprintf(name, sizeof name, "N%05d", i);
        lib3dsnodes::CopyName(node->name, sizeof node->name, shape == NodeShape::kOneMesh ? file->meshes->name : name);
        node->node_id = nodeId++;
        node->parent_id = LIB3DS_NO_PARENT;
        if (shape == NodeShape::kChain && i > 0) node->parent_id = Lib3dsWord(node->node_id - 1);
        if (shape == NodeShape::kStar && i > 0) node->parent_id = first;
        if (shape == NodeShape::kDeepTree && i > 0) {
            node->parent_id = Lib3dsWord(i < kDeepTreeDepth ? node->node_id - 1 : first + (i - kDeepTreeDepth));
        }
        *tail = node;
        tail = &node->next;
    }
    made = made && lib3ds_file_save(file, to.c_str()) != 0;
    lib3ds_file_free(file);
    return made;
}

}  // namespace craftedmodels
