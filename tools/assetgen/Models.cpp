#include "Models.h"

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A point in the game's frame with its texture coordinate (u to the right,
// v down the picture, as the game samples it).
struct Vertex {
    float x, y, z, u, v;
};

struct Object {
    std::string name;
    std::string material;
    std::vector<Vertex> vertices;
    std::vector<int> triangles;

    // A quad from four corners given counter-clockwise as seen from the side
    // it faces (its outside); each quad keeps its own vertices, so the
    // normals the game computes stay flat.
    void Quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
        const int base = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    // A grid of cells x cells quads over a rectangle at height y facing up,
    // so that the per-vertex lighting shows across it; the texture repeats
    // every `tile` units.
    void FloorGrid(float x0, float z0, float x1, float z1, float y, int cells, float tile) {
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const float ax = x0 + (x1 - x0) * i / cells, bx = x0 + (x1 - x0) * (i + 1) / cells;
                const float az = z0 + (z1 - z0) * j / cells, bz = z0 + (z1 - z0) * (j + 1) / cells;
                Quad({ax, y, az, ax / tile, az / tile}, {ax, y, bz, ax / tile, bz / tile},
                     {bx, y, bz, bx / tile, bz / tile}, {bx, y, az, bx / tile, az / tile});
            }
    }

    // An axis-aligned box, every face outward, texture repeating every `tile`.
    void Box(float x0, float y0, float z0, float x1, float y1, float z1, float tile, bool withBottom) {
        auto t = [tile](float a) { return a / tile; };
        Quad({x0, y1, z0, t(x0), t(z0)}, {x0, y1, z1, t(x0), t(z1)}, {x1, y1, z1, t(x1), t(z1)},
             {x1, y1, z0, t(x1), t(z0)});
        if (withBottom)
            Quad({x0, y0, z0, t(x0), t(z0)}, {x1, y0, z0, t(x1), t(z0)}, {x1, y0, z1, t(x1), t(z1)},
                 {x0, y0, z1, t(x0), t(z1)});
        Quad({x0, y0, z1, t(x0), t(y0)}, {x1, y0, z1, t(x1), t(y0)}, {x1, y1, z1, t(x1), t(y1)},
             {x0, y1, z1, t(x0), t(y1)});
        Quad({x1, y0, z0, t(x1), t(y0)}, {x0, y0, z0, t(x0), t(y0)}, {x0, y1, z0, t(x0), t(y1)},
             {x1, y1, z0, t(x1), t(y1)});
        Quad({x0, y0, z0, t(z0), t(y0)}, {x0, y0, z1, t(z1), t(y0)}, {x0, y1, z1, t(z1), t(y1)},
             {x0, y1, z0, t(z0), t(y1)});
        Quad({x1, y0, z1, t(z1), t(y0)}, {x1, y0, z0, t(z0), t(y0)}, {x1, y1, z0, t(z0), t(y1)},
             {x1, y1, z1, t(z1), t(y1)});
    }
};

struct Material {
    std::string name;
    std::string texture;
    float ambient = 1.0f;
    float diffuse = 1.0f;
};

struct Light {
    std::string name;
    float position[3];  // the game's frame
    float colour[3];
};

void CopyName(char* to, size_t size, const std::string& name) {
    std::strncpy(to, name.c_str(), size - 1);
    to[size - 1] = 0;
}

// The game's (x, y, z) is the file's (x, -z, y).
void ToFile(const float game[3], float file[3]) {
    file[0] = game[0];
    file[1] = -game[2];
    file[2] = game[1];
}

// How a loader turns the file's texture coordinate into the picture's v.
enum class TexelRule {
    Negated,  // the scenes' loader: v = -file v
    FromOne,  // the menus' loader: v = 1 - file v
};

bool Save(const std::string& path, const std::vector<Material>& materials, const std::vector<Object>& objects,
          const std::vector<Light>& lights, TexelRule rule = TexelRule::Negated) {
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) return false;
    for (const Material& m : materials) {
        Lib3dsMaterial* material = lib3ds_material_new();
        CopyName(material->name, sizeof material->name, m.name);
        for (int i = 0; i < 3; ++i) {
            material->ambient[i] = m.ambient;
            material->diffuse[i] = m.diffuse;
            material->specular[i] = 0.2f;
        }
        material->ambient[3] = material->diffuse[3] = material->specular[3] = 1.0f;
        // The game takes this value as the colours' alpha: 1 is opaque there.
        material->transparency = 1.0f;
        material->shininess = 0.2f;
        CopyName(material->texture1_map.name, sizeof material->texture1_map.name, m.texture);
        material->texture1_map.percent = 1.0f;
        lib3ds_file_insert_material(file, material);
    }
    Lib3dsWord nodeId = 0;
    for (const Object& o : objects) {
        Lib3dsMesh* mesh = lib3ds_mesh_new(o.name.c_str());
        const Lib3dsDword points = static_cast<Lib3dsDword>(o.vertices.size());
        lib3ds_mesh_new_point_list(mesh, points);
        lib3ds_mesh_new_texel_list(mesh, points);
        for (Lib3dsDword i = 0; i < points; ++i) {
            const Vertex& v = o.vertices[i];
            const float game[3] = {v.x, v.y, v.z};
            ToFile(game, mesh->pointL[i].pos);
            mesh->texelL[i][0] = v.u;
            mesh->texelL[i][1] = rule == TexelRule::Negated ? -v.v : 1.0f - v.v;
        }
        const Lib3dsDword faces = static_cast<Lib3dsDword>(o.triangles.size() / 3);
        lib3ds_mesh_new_face_list(mesh, faces);
        for (Lib3dsDword f = 0; f < faces; ++f) {
            for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = static_cast<Lib3dsWord>(o.triangles[3 * f + k]);
            CopyName(mesh->faceL[f].material, sizeof mesh->faceL[f].material, o.material);
            mesh->faceL[f].smoothing = 0;
        }
        lib3ds_file_insert_mesh(file, mesh);
        Lib3dsNode* node = lib3ds_node_new_object();
        CopyName(node->name, sizeof node->name, o.name);
        node->node_id = nodeId++;
        node->parent_id = LIB3DS_NO_PARENT;
        lib3ds_file_insert_node(file, node);
    }
    for (const Light& l : lights) {
        Lib3dsLight* light = lib3ds_light_new(l.name.c_str());
        ToFile(l.position, light->position);
        for (int i = 0; i < 3; ++i) light->color[i] = l.colour[i];
        light->multiplier = 1.0f;
        lib3ds_file_insert_light(file, light);
        Lib3dsNode* node = lib3ds_node_new_light();
        CopyName(node->name, sizeof node->name, l.name);
        node->node_id = nodeId++;
        node->parent_id = LIB3DS_NO_PARENT;
        lib3ds_file_insert_node(file, node);
    }
    const std::string temporary = path + ".part";
    const bool saved = lib3ds_file_save(file, temporary.c_str()) != 0;
    lib3ds_file_free(file);
    return saved && std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string ModelPath(const std::string& runFolder, const char* name) { return runFolder + "/data/gfx/3d/" + name; }

}  // namespace

bool WriteDominoModel(const std::string& runFolder) {
    // A block with bevelled top and bottom edges. The face picture's upper
    // half covers the top: u across the tile's length, v across its width
    // (the far long side at the picture's top); its lower half the bottom.
    // Sides and bevels take a plain patch of the back.
    constexpr float x0 = -0.5f, x1 = 1.5f, z0 = -0.5f, z1 = 0.5f;
    constexpr float y0 = 0.0f, y1 = kTileThickness, bevel = 0.05f;
    constexpr float plainU = 0.5f, plainV = 0.75f;
    auto top = [&](float x, float z) { return Vertex{x, y1, z, (x - x0) / 2, (z - z0) / 2}; };
    auto bottom = [&](float x, float z) { return Vertex{x, y0, z, (x - x0) / 2, 0.5f + (z - z0) / 2}; };
    auto plain = [&](float x, float y, float z) { return Vertex{x, y, z, plainU, plainV}; };

    Object tile{"Domino", "DOMINO", {}, {}};
    const float ix0 = x0 + bevel, ix1 = x1 - bevel, iz0 = z0 + bevel, iz1 = z1 - bevel;
    const float ya = y0 + bevel, yb = y1 - bevel;
    tile.Quad(top(ix0, iz0), top(ix0, iz1), top(ix1, iz1), top(ix1, iz0));
    tile.Quad(bottom(ix0, iz0), bottom(ix1, iz0), bottom(ix1, iz1), bottom(ix0, iz1));
    // Upper bevels, sides, lower bevels: +z, +x, -z, -x.
    tile.Quad(plain(ix0, y1, iz1), plain(x0, yb, z1), plain(x1, yb, z1), plain(ix1, y1, iz1));
    tile.Quad(plain(ix1, y1, iz1), plain(x1, yb, z1), plain(x1, yb, z0), plain(ix1, y1, iz0));
    tile.Quad(plain(ix1, y1, iz0), plain(x1, yb, z0), plain(x0, yb, z0), plain(ix0, y1, iz0));
    tile.Quad(plain(ix0, y1, iz0), plain(x0, yb, z0), plain(x0, yb, z1), plain(ix0, y1, iz1));
    tile.Quad(plain(x0, yb, z1), plain(x0, ya, z1), plain(x1, ya, z1), plain(x1, yb, z1));
    tile.Quad(plain(x1, yb, z1), plain(x1, ya, z1), plain(x1, ya, z0), plain(x1, yb, z0));
    tile.Quad(plain(x1, yb, z0), plain(x1, ya, z0), plain(x0, ya, z0), plain(x0, yb, z0));
    tile.Quad(plain(x0, yb, z0), plain(x0, ya, z0), plain(x0, ya, z1), plain(x0, yb, z1));
    tile.Quad(plain(x0, ya, z1), plain(ix0, y0, iz1), plain(ix1, y0, iz1), plain(x1, ya, z1));
    tile.Quad(plain(x1, ya, z1), plain(ix1, y0, iz1), plain(ix1, y0, iz0), plain(x1, ya, z0));
    tile.Quad(plain(x1, ya, z0), plain(ix1, y0, iz0), plain(ix0, y0, iz0), plain(x0, ya, z0));
    tile.Quad(plain(x0, ya, z0), plain(ix0, y0, iz0), plain(ix0, y0, iz1), plain(x0, ya, z1));

    return Save(ModelPath(runFolder, "domino.3ds"), {{"DOMINO", "0-0.png", 1.0f, 1.0f}}, {tile}, {});
}

bool WriteTableModel(const std::string& runFolder) {
    constexpr float kFelt = 18.0f, kRim = 20.0f, kRimHeight = 0.35f, kApron = -1.2f;
    Object felt{"TableFelt", "FELT", {}, {}};
    felt.FloorGrid(-kFelt, -kFelt, kFelt, kFelt, 0.0f, 12, 6.0f);

    Object rim{"TableRim", "TABLEWOOD", {}, {}};
    // Four bars around the felt, their ends mitred by overlapping boxes.
    rim.Box(-kRim, kApron, -kRim, kRim, kRimHeight, -kFelt, 8.0f, true);
    rim.Box(-kRim, kApron, kFelt, kRim, kRimHeight, kRim, 8.0f, true);
    rim.Box(-kRim, kApron, -kFelt, -kFelt, kRimHeight, kFelt, 8.0f, true);
    rim.Box(kFelt, kApron, -kFelt, kRim, kRimHeight, kFelt, 8.0f, true);
    // The underside of the top, seen from below the table.
    Object under{"TableUnderside", "TABLEWOOD", {}, {}};
    under.Quad({-kFelt, kApron, -kFelt, 0, 0}, {kFelt, kApron, -kFelt, 4, 0}, {kFelt, kApron, kFelt, 4, 4},
               {-kFelt, kApron, kFelt, 0, 4});

    return Save(ModelPath(runFolder, "table.3ds"),
                {{"FELT", "felt.png", 1.0f, 1.0f}, {"TABLEWOOD", "wood.png", 1.0f, 1.0f}}, {felt, rim, under}, {});
}

bool WriteBackgroundModel(const std::string& runFolder) {
    // Built for the game's frame before it lowers the scene by 0.5: the
    // floor lies 28 units below the table top once lowered. The legs stop
    // just short of the table's underside (-1.2): no face of the room lies
    // in a plane of the table, so where the two meet, the depth test and not
    // the order they are drawn in decides what shows.
    constexpr float kFloor = -27.5f, kRoom = 160.0f, kCeiling = 90.0f, kLegTop = -0.75f;
    Object floor{"Floor", "FLOOR", {}, {}};
    floor.FloorGrid(-kRoom, -kRoom, kRoom, kRoom, kFloor, 16, 24.0f);

    Object walls{"Walls", "WALL", {}, {}};
    const float h0 = kFloor, h1 = kCeiling, r = kRoom, t = 40.0f;
    // Facing into the room.
    walls.Quad({-r, h0, -r, 0, h1 / t}, {r, h0, -r, 2 * r / t, h1 / t}, {r, h1, -r, 2 * r / t, h0 / t},
               {-r, h1, -r, 0, h0 / t});
    walls.Quad({r, h0, r, 0, h1 / t}, {-r, h0, r, 2 * r / t, h1 / t}, {-r, h1, r, 2 * r / t, h0 / t},
               {r, h1, r, 0, h0 / t});
    walls.Quad({-r, h0, r, 0, h1 / t}, {-r, h0, -r, 2 * r / t, h1 / t}, {-r, h1, -r, 2 * r / t, h0 / t},
               {-r, h1, r, 0, h0 / t});
    walls.Quad({r, h0, -r, 0, h1 / t}, {r, h0, r, 2 * r / t, h1 / t}, {r, h1, r, 2 * r / t, h0 / t},
               {r, h1, -r, 0, h0 / t});

    Object legs{"TableLegs", "LEGWOOD", {}, {}};
    for (int i = 0; i < 4; ++i) {
        const float cx = (i & 1) ? 17.0f : -17.0f, cz = (i & 2) ? 17.0f : -17.0f;
        legs.Box(cx - 1.3f, kFloor, cz - 1.3f, cx + 1.3f, kLegTop, cz + 1.3f, 6.0f, false);
    }

    const Light lamp{"Lamp", {kLampPosition[0], kLampPosition[1], kLampPosition[2]}, {0.58f, 0.57f, 0.54f}};
    return Save(
        ModelPath(runFolder, "background.3ds"),
        {{"FLOOR", "floor.png", 1.0f, 1.0f}, {"WALL", "wall.png", 1.0f, 1.0f}, {"LEGWOOD", "wood.png", 1.0f, 1.0f}},
        {floor, walls, legs}, {lamp});
}

namespace {

// A plate of w x h centred on the origin in x and y, its front facing +z in
// the plane z = front and its body reaching back to z = front - depth. The
// front shows the picture band v0..v1 the right way round to a camera on +z
// (u = 0 at the left, x = -w / 2; v0 at the top), the back the same band the
// right way round seen from behind; the edges take the picture's point
// (edgeU, edgeV).
Object Plate(const char* name, float w, float h, float front, float depth, float v0, float v1, float edgeU,
             float edgeV) {
    Object plate{name, "MENU", {}, {}};
    const float x0 = -w / 2, x1 = w / 2, y0 = -h / 2, y1 = h / 2, zf = front, zb = front - depth;
    plate.Quad({x0, y0, zf, 0, v1}, {x1, y0, zf, 1, v1}, {x1, y1, zf, 1, v0}, {x0, y1, zf, 0, v0});
    plate.Quad({x1, y0, zb, 0, v1}, {x0, y0, zb, 1, v1}, {x0, y1, zb, 1, v0}, {x1, y1, zb, 0, v0});
    auto e = [&](float x, float y, float z) { return Vertex{x, y, z, edgeU, edgeV}; };
    plate.Quad(e(x0, y1, zf), e(x1, y1, zf), e(x1, y1, zb), e(x0, y1, zb));
    plate.Quad(e(x0, y0, zb), e(x1, y0, zb), e(x1, y0, zf), e(x0, y0, zf));
    plate.Quad(e(x0, y0, zb), e(x0, y0, zf), e(x0, y1, zf), e(x0, y1, zb));
    plate.Quad(e(x1, y0, zf), e(x1, y0, zb), e(x1, y1, zb), e(x1, y1, zf));
    return plate;
}

bool SaveMenuModel(const std::string& runFolder, const char* file, const Object& plate, const char* texture) {
    return Save(runFolder + "/data/gfx/menu/" + file, {{"MENU", texture, 1.0f, 1.0f}}, {plate}, {}, TexelRule::FromOne);
}

}  // namespace

bool WriteMenuModels(const std::string& runFolder) {
    // Sized in the menu script's units. Every front lies half a unit behind
    // the object's origin, so that a caption drawn in the plane z = 0 (or at
    // the model's front depth, which is then 0) stays in front of its plate.
    // Buttons and the title take the picture's top quarter (a 4:1 band); a
    // button stretches it to 224 x 48, wide enough for the longest caption
    // of either language in the captions' 22-point font with a clear margin
    // inside the gold frame. The edges take a clear point of the picture:
    // seen at a slant, a straight rim would show past the pictures' rounded
    // corners.
    constexpr float kFront = -0.5f;
    return SaveMenuModel(runFolder, "button.3ds",
                         Plate("Button", 224.0f, 48.0f, kFront, 9.6f, 0.0f, 0.25f, 0.5f, 0.75f), "button.png") &&
           SaveMenuModel(runFolder, "title.3ds", Plate("Title", 512.0f, 128.0f, kFront, 6.4f, 0.0f, 0.25f, 0.5f, 0.75f),
                         "title.png") &&
           SaveMenuModel(runFolder, "panel.3ds",
                         Plate("Panel", 512.0f, 384.0f, kFront, 6.4f, 0.0f, 1.0f, 0.5f / 256, 0.5f / 256),
                         "panel.png") &&
           SaveMenuModel(runFolder, "switch.3ds",
                         Plate("Switch", 48.0f, 48.0f, kFront, 9.6f, 0.0f, 1.0f, 0.5f / 128, 0.5f / 128),
                         "switch_off.png");
}
