// Test scene files written through lib3ds's own writer: names copied into
// its fixed-size fields, and the keyframer nodes that place an object or a
// light, numbered in the order they are written.
#pragma once

#include <lib3ds/file.h>
#include <lib3ds/node.h>

#include <cstring>
#include <string>

namespace lib3dsnodes {

inline void CopyName(char* to, size_t size, const std::string& name) {
    std::strncpy(to, name.c_str(), size - 1);
    to[size - 1] = 0;
}

// Names `node`, gives it the next number of `nodeId` and the parent, and
// adds it to the file.
inline Lib3dsNode* InsertNode(Lib3dsFile* file, Lib3dsNode* node, const std::string& name, Lib3dsWord* nodeId,
                              Lib3dsWord parent = LIB3DS_NO_PARENT) {
    CopyName(node->name, sizeof node->name, name);
    node->node_id = (*nodeId)++;
    node->parent_id = parent;
    lib3ds_file_insert_node(file, node);
    return node;
}

}  // namespace lib3dsnodes
