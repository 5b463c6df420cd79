// Scene files written by the tests themselves: 3DS models through lib3ds's
// own writer and one-colour pictures through SDL, under the folder the
// scene loader reads ("data/gfx/3d/" below the working directory).
#pragma once

#include <SDL.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Lib3dsNodes.h"

namespace scenefiles {

inline void MakeModelFolder() {
    mkdir("data", 0755);
    mkdir("data/gfx", 0755);
    mkdir("data/gfx/3d", 0755);
}

// Test cases run as parallel processes in one folder: files are written
// under a private name and renamed into place, so a reader never sees half
// a file.
inline std::string PrivateName(const std::string& path) { return path + ".tmp" + std::to_string(getpid()); }

// A width x height picture of one colour, saved as a 24-bit BMP (pixels
// whose red and blue agree read the same in either byte order).
inline bool WritePicture(const std::string& path, int width, int height, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!surface) return false;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, r, g, b));
    const std::string temporary = PrivateName(path);
    const bool saved = SDL_SaveBMP(surface, temporary.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved && std::rename(temporary.c_str(), path.c_str()) == 0;
}

struct Point {
    float x, y, z;  // the file's Z-up frame
    float u, v;
};

struct Face {
    int a, b, c;
    std::string material;
};

struct Object {
    std::string name;
    std::vector<Point> points;
    std::vector<Face> faces;
    int texels = -1;  // how many texture coordinates to write; -1: one per point
};

struct Material {
    std::string name;
    std::string texture;  // file name of the first texture map ("" for none)
    float ambient[3] = {0.3f, 0.3f, 0.3f};
    float diffuse[3] = {1.0f, 1.0f, 1.0f};
    float transparency = 0.0f;
    bool selfIllum = false;
    bool twoSided = false;
};

struct Light {
    std::string name;
    float position[3];
    float colour[3];
    bool inLightList = true;  // false: a node without its light record
};

struct Scene {
    std::vector<Material> materials;
    std::vector<Object> objects;
    std::vector<Light> lights;
    std::vector<std::string> objectNodesWithoutMesh;
    std::vector<std::string> childObjectNodes;  // nodes below the first object node
};

using lib3dsnodes::CopyName;
using lib3dsnodes::InsertNode;

// Saves the file at `path` (under a private name, then renamed into place)
// and frees it.
inline bool SaveModel(Lib3dsFile* file, const std::string& path) {
    const std::string temporary = PrivateName(path);
    const bool saved = lib3ds_file_save(file, temporary.c_str()) != 0;
    lib3ds_file_free(file);
    return saved && std::rename(temporary.c_str(), path.c_str()) == 0;
}

inline bool Write3ds(const std::string& path, const Scene& scene) {
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) return false;
    Lib3dsWord nodeId = 0;
    for (const Material& m : scene.materials) {
        Lib3dsMaterial* material = lib3ds_material_new();
        CopyName(material->name, sizeof material->name, m.name);
        for (int i = 0; i < 3; ++i) {
            material->ambient[i] = m.ambient[i];
            material->diffuse[i] = m.diffuse[i];
        }
        material->ambient[3] = material->diffuse[3] = 1.0f;
        material->transparency = m.transparency;
        material->self_illum = m.selfIllum;
        material->two_sided = m.twoSided;
        CopyName(material->texture1_map.name, sizeof material->texture1_map.name, m.texture);
        lib3ds_file_insert_material(file, material);
    }
    Lib3dsNode* firstObjectNode = nullptr;
    for (const Object& o : scene.objects) {
        Lib3dsMesh* mesh = lib3ds_mesh_new(o.name.c_str());
        lib3ds_mesh_new_point_list(mesh, Lib3dsDword(o.points.size()));
        const int texels = o.texels < 0 ? int(o.points.size()) : o.texels;
        if (texels > 0) lib3ds_mesh_new_texel_list(mesh, Lib3dsDword(texels));
        for (size_t i = 0; i < o.points.size(); ++i) {
            mesh->pointL[i].pos[0] = o.points[i].x;
            mesh->pointL[i].pos[1] = o.points[i].y;
            mesh->pointL[i].pos[2] = o.points[i].z;
            if (int(i) < texels) {
                mesh->texelL[i][0] = o.points[i].u;
                mesh->texelL[i][1] = o.points[i].v;
            }
        }
        lib3ds_mesh_new_face_list(mesh, Lib3dsDword(o.faces.size()));
        for (size_t f = 0; f < o.faces.size(); ++f) {
            mesh->faceL[f].points[0] = Lib3dsWord(o.faces[f].a);
            mesh->faceL[f].points[1] = Lib3dsWord(o.faces[f].b);
            mesh->faceL[f].points[2] = Lib3dsWord(o.faces[f].c);
            CopyName(mesh->faceL[f].material, sizeof mesh->faceL[f].material, o.faces[f].material);
        }
        lib3ds_file_insert_mesh(file, mesh);
        Lib3dsNode* node = InsertNode(file, lib3ds_node_new_object(), o.name, &nodeId);
        if (!firstObjectNode) firstObjectNode = node;
    }
    for (const std::string& name : scene.objectNodesWithoutMesh) {
        InsertNode(file, lib3ds_node_new_object(), name, &nodeId);
    }
    for (const std::string& name : scene.childObjectNodes) {
        InsertNode(file, lib3ds_node_new_object(), name, &nodeId,
                   firstObjectNode ? firstObjectNode->node_id : LIB3DS_NO_PARENT);
    }
    for (const Light& l : scene.lights) {
        if (l.inLightList) {
            Lib3dsLight* light = lib3ds_light_new(l.name.c_str());
            for (int i = 0; i < 3; ++i) {
                light->position[i] = l.position[i];
                light->color[i] = l.colour[i];
            }
            lib3ds_file_insert_light(file, light);
        }
        InsertNode(file, lib3ds_node_new_light(), l.name, &nodeId);
    }
    return SaveModel(file, path);
}

// A quad of two faces from four corners in counter-clockwise order seen
// from the side it faces (the file's right-handed convention).
inline void AddQuad(Object& o, const Point (&corners)[4], const std::string& material) {
    const int base = int(o.points.size());
    for (const Point& p : corners) o.points.push_back(p);
    o.faces.push_back({base, base + 1, base + 2, material});
    o.faces.push_back({base, base + 2, base + 3, material});
}

// An axis-aligned box standing on z = 0, centred on (cx, cy).
inline Object Box(const std::string& name, float cx, float cy, float half, float height, const std::string& material) {
    Object box{name, {}, {}};
    const float x0 = cx - half, x1 = cx + half, y0 = cy - half, y1 = cy + half, z0 = 0, z1 = height;
    AddQuad(box, {{x0, y0, z1, 0, 0}, {x1, y0, z1, 1, 0}, {x1, y1, z1, 1, 1}, {x0, y1, z1, 0, 1}}, material);  // top
    AddQuad(box, {{x0, y0, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x1, y1, z0, 1, 1}, {x1, y0, z0, 0, 1}}, material);  // bottom
    AddQuad(box, {{x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y0, z1, 1, 1}, {x0, y0, z1, 0, 1}}, material);  // -y
    AddQuad(box, {{x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x0, y1, z1, 1, 1}, {x1, y1, z1, 0, 1}}, material);  // +y
    AddQuad(box, {{x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y0, z1, 1, 1}, {x0, y1, z1, 0, 1}}, material);  // -x
    AddQuad(box, {{x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y1, z1, 1, 1}, {x1, y0, z1, 0, 1}}, material);  // +x
    return box;
}

// A square on z = 0 facing +z, split into cells x cells quads so that
// per-vertex lighting shows the light's falloff across it.
inline Object Plane(const std::string& name, float half, int cells, const std::string& material) {
    Object plane{name, {}, {}};
    const float step = 2 * half / cells;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const float x0 = -half + i * step, x1 = x0 + step, y0 = -half + j * step, y1 = y0 + step;
            AddQuad(plane, {{x0, y0, 0, 0, 0}, {x1, y0, 0, 1, 0}, {x1, y1, 0, 1, 1}, {x0, y1, 0, 0, 1}}, material);
        }
    }
    return plane;
}

// The rendered test scene: a textured box on a textured plane under one
// omni light, with the pictures its materials name.
inline bool WriteBoxOnPlane(const std::string& fileName) {
    MakeModelFolder();
    if (!WritePicture("data/gfx/3d/boxface.bmp", 16, 16, 60, 200, 60)) return false;
    if (!WritePicture("data/gfx/3d/tabletop.bmp", 16, 16, 200, 200, 200)) return false;
    Scene scene;
    scene.materials.push_back({"BOX", "boxface.bmp"});
    scene.materials.push_back({"TABLE", "tabletop.bmp"});
    scene.objects.push_back(Plane("Table", 10.0f, 16, "TABLE"));
    scene.objects.push_back(Box("Box", 0.0f, 0.0f, 1.0f, 2.0f, "BOX"));
    scene.lights.push_back({"Omni01", {4.0f, 0.0f, 8.0f}, {0.7f, 0.7f, 0.7f}});
    return Write3ds("data/gfx/3d/" + fileName, scene);
}

// The ends of a file's mesh and node lists, for rooms of many objects
// linked in the order they come.
struct ListTails {
    explicit ListTails(Lib3dsFile* file) : mesh(&file->meshes), node(&file->nodes) {}

    // Links `added` and an object node of its name, numbered `id` and with
    // no parent.
    void Link(Lib3dsMesh* added, int id) {
        *mesh = added;
        mesh = &added->next;
        Lib3dsNode* object = lib3ds_node_new_object();
        CopyName(object->name, sizeof object->name, added->name);
        object->node_id = Lib3dsWord(id);
        object->parent_id = LIB3DS_NO_PARENT;
        *node = object;
        node = &object->next;
    }

    Lib3dsMesh** mesh;
    Lib3dsNode** node;
};

// A room of `objects` one-triangle objects named room00000 on, each with
// its object node and no material, saved at `path`. The file's lists are
// linked here in name order rather than inserted one by one, which would
// cost lib3ds the square of their number.
inline bool WriteOneTriangleRoom(const std::string& path, int objects) {
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) return false;
    ListTails tails(file);
    for (int i = 0; i < objects; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "room%05d", i);
        Lib3dsMesh* mesh = lib3ds_mesh_new(name);
        lib3ds_mesh_new_point_list(mesh, 3);
        lib3ds_mesh_new_face_list(mesh, 1);
        for (int k = 0; k < 3; ++k) {
            mesh->pointL[k].pos[0] = float(i) + (k == 1 ? 1.0f : 0.0f);
            mesh->pointL[k].pos[1] = k == 2 ? 1.0f : 0.0f;
            mesh->pointL[k].pos[2] = 0.0f;
            mesh->faceL[0].points[k] = Lib3dsWord(k);
        }
        tails.Link(mesh, i);
    }
    return SaveModel(file, path);
}

// A room of `objects` objects named grid00000 on, each a grid of `points`
// points, 256 to a row a unit apart, and two faces to each of its cells (at
// most 65,535), each with its object node and no material, saved at
// `path`: a few big objects, each a long step of a read and a build.
inline bool WriteGridRoom(const std::string& path, int objects, int points) {
    constexpr int kColumns = 256;
    constexpr int kMostFaces = 65535;
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) return false;
    ListTails tails(file);
    std::vector<Lib3dsWord> corners;
    for (int a = 0; a + kColumns + 1 < points; ++a) {
        if (a % kColumns == kColumns - 1) continue;
        const Lib3dsWord cell[6] = {Lib3dsWord(a),
                                    Lib3dsWord(a + 1),
                                    Lib3dsWord(a + kColumns + 1),
                                    Lib3dsWord(a),
                                    Lib3dsWord(a + kColumns + 1),
                                    Lib3dsWord(a + kColumns)};
        corners.insert(corners.end(), cell, cell + 6);
    }
    const int faces = std::min(int(corners.size() / 3), kMostFaces);
    for (int i = 0; i < objects; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "grid%05d", i);
        Lib3dsMesh* mesh = lib3ds_mesh_new(name);
        lib3ds_mesh_new_point_list(mesh, Lib3dsDword(points));
        lib3ds_mesh_new_face_list(mesh, Lib3dsDword(faces));
        for (int p = 0; p < points; ++p) {
            mesh->pointL[p].pos[0] = float(p % kColumns);
            mesh->pointL[p].pos[1] = float(p / kColumns);
            mesh->pointL[p].pos[2] = float(i);
        }
        for (int f = 0; f < faces; ++f) {
            for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = corners[size_t(f) * 3 + size_t(k)];
        }
        tails.Link(mesh, i);
    }
    return SaveModel(file, path);
}

}  // namespace scenefiles
