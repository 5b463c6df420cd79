/*
 * Looks up the compiler's list entries by exact, case-sensitive name. Searches run from the front,
 * except for macros, where the latest definition wins.
 */
#include "CompilerLists.h"

BranchAssignment* BranchList::FindOrAdd(const std::string& name) {
    for (BranchAssignment& node : nodes_) {
        if (node.destination == name) return &node;
    }
    return Append(name);
}

BranchAssignment* BranchList::Append(const std::string& name) {
    nodes_.push_back(BranchAssignment{});
    nodes_.back().destination = name;
    // Valid until the next append, which may move the nodes.
    return &nodes_.back();
}

const MacroRecord* MacroList::FindLast(const std::string& name) const {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

const OperandRecord* OperandCache::Find(const std::string& name) const {
    for (const Entry& entry : entries_) {
        if (entry.name == name) return &entry.record;
    }
    return nullptr;
}
