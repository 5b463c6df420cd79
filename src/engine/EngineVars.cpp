// The engine's named integer variables: a doubly linked list searched
// linearly, the byte-sum hash compared before the name.
#include <cstring>

#include "Engine3D.h"

namespace {

// Copies at most kEngineVarNameSize - 1 characters and always terminates, so
// a longer name can never run past a node's name field.
void CopyVarName(char (&dest)[kEngineVarNameSize], const char* name) {
    // strncpy fills the rest of the field with zeros, so the whole array is defined when AppendVar
    // copies it; a null name becomes the empty one.
    std::strncpy(dest, name ? name : "", kEngineVarNameSize - 1);
    dest[kEngineVarNameSize - 1] = '\0';
}

struct DefaultVar {
    const char* name;
    int value;
};

// The defaults, in the order they are created (which is also list order).
const DefaultVar kDefaultVars[] = {
    {EngineVarName::MipFilter, 1},
    {EngineVarName::VariableB, 1},
    {EngineVarName::ShadowNearTest, 1},
    {EngineVarName::VariableI, 0},
    {EngineVarName::PassPreset, 20},
    {EngineVarName::EnvMapTwoLights, 1},
    {EngineVarName::PresentInterval, 1},
    {EngineVarName::LastDepth, 1},
    {EngineVarName::TargetAspect, 1},
    {EngineVarName::LastBlend, 0},
    {EngineVarName::VariableO, 0},
    {EngineVarName::LastCull, 0},
    {EngineVarName::VertexShadersAllowed, 1},
    {EngineVarName::VertexShadersUsed, 0},
    {EngineVarName::LodBias, 0},
    {EngineVarName::StencilMode, 0},
    {EngineVarName::VariableW, 0},
    {EngineVarName::MipChain, 0},
    {EngineVarName::ClampAddressing, 0},
    {EngineVarName::VariableZ, 0},
    {EngineVarName::LargestTexture, 256},
    {EngineVarName::BumpA, 0},
    {EngineVarName::BumpC, 0},
    {EngineVarName::BumpB, 0},
    {EngineVarName::VariableE, 1},
    {EngineVarName::VariableG, 0},
    {EngineVarName::ShadowDepthFail, 0},
    {EngineVarName::PassVariant, 1},
    {EngineVarName::SecondTexture, 1},
    {EngineVarName::VariableV, 1},
    {EngineVarName::TwoSidedStencil, 0},
    {EngineVarName::PixelShaders20, 0},
};

}  // namespace

// The sum ignores the order of the bytes: "ab" and "ba" both give 97 + 98 = 195, so an equal hash
// still needs the name compared. A null name gives 0.
unsigned int HashVarName(const char* name) {
    unsigned int sum = 0;
    for (const char* p = name; p && *p; ++p) sum += static_cast<unsigned char>(*p);
    return sum;
}

// Deletes each node after reading its next link. Pointers obtained earlier from FindVar, AddVar or
// VarSlot dangle afterwards.
void Engine3D::ClearVars() {
    EngineVar* node = vars.head;
    while (node) {
        EngineVar* next = node->next;
        delete node;
        node = next;
    }
    // Without this, head and tail would still point at deleted nodes and the next search would
    // walk them.
    vars = EngineVarList();
}

// Going through VarSlot overwrites a variable that already exists instead of adding a second one;
// variables outside the table keep their values.
void Engine3D::SetDefaultVars() {
    for (const DefaultVar& var : kDefaultVars) *VarSlot(var.name) = var.value;
}

// Does not look for duplicates and takes the hash as given: AddVar searches first and hashes the
// name as truncated, which is what FindVar compares against.
EngineVar* Engine3D::AppendVar(EngineVar record) {
    EngineVar* node = new EngineVar();
    std::memcpy(node->name, record.name, sizeof node->name);
    node->name[kEngineVarNameSize - 1] = '\0';
    node->hash = record.hash;
    node->value = record.value;
    node->prev = vars.tail;
    if (vars.tail)
        vars.tail->next = node;
    else
        vars.head = node;
    vars.tail = node;
    ++vars.count;
    vars.cursorIndex = -1;
    return node;
}

// The key is cut to the stored length before hashing, so an overlong name still finds its node,
// and names that differ only past the cut share one variable.
EngineVar* Engine3D::FindVar(const char* name) {
    char key[kEngineVarNameSize];
    CopyVarName(key, name);
    const unsigned int hash = HashVarName(key);
    for (EngineVar* node = vars.head; node; node = node->next) {
        if (node->hash == hash && std::strcmp(node->name, key) == 0) {
            // Every lookup moves the cursor, even one made by GetVar: to the node after the match,
            // or to null after a miss.
            vars.cursor = node->next;
            return node;
        }
    }
    vars.cursor = nullptr;
    return nullptr;
}

EngineVar* Engine3D::AddVar(const char* name) {
    if (EngineVar* existing = FindVar(name)) return existing;
    EngineVar record;
    CopyVarName(record.name, name);
    record.hash = HashVarName(record.name);
    record.value = 0;
    return AppendVar(record);
}

// Reading a missing variable does not create it, unlike VarSlot.
int Engine3D::GetVar(const char* name) {
    EngineVar* var = FindVar(name);
    return var ? var->value : kMissingVarValue;
}

// Creates the variable with value 0 if needed. Nodes are allocated singly, so later additions do
// not move the returned address.
int* Engine3D::VarSlot(const char* name) { return &AddVar(name)->value; }
