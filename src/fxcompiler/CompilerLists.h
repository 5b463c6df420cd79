// The lists in which the effect description compiler collects its output
// and working records. Each holds its entries by value in growable storage,
// so a line, a name or a macro body of any length fits.
#pragma once

#include <string>
#include <vector>

// Output text, one line per entry, in writing order.
class LineList {
public:
    void PushBack(std::string line) { lines_.push_back(std::move(line)); }
    void Append(const LineList& other) { lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end()); }
    void Clear() { lines_.clear(); }
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& Line(int index) const { return lines_[static_cast<size_t>(index)]; }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// One destination of a conditional: the values its two blocks assign.
struct BranchAssignment {
    std::string destination;
    bool hasThen = false;
    bool hasElse = false;
    std::string thenValue;
    std::string elseValue;
};

class BranchList {
public:
    BranchAssignment* FindOrAdd(const std::string& name);
    BranchAssignment* Append(const std::string& name);
    void Clear() { nodes_.clear(); }
    int Count() const { return static_cast<int>(nodes_.size()); }
    const std::vector<BranchAssignment>& Nodes() const { return nodes_; }

private:
    std::vector<BranchAssignment> nodes_;
};

// A macro of a "[MACROS]" section: name(parameters) { body }.
struct MacroRecord {
    std::string name;
    std::string parameters;
    std::string body;  // statements separated by line feeds
};

class MacroList {
public:
    void PushBack(MacroRecord record) { records_.push_back(std::move(record)); }
    // The last macro defined with that exact name, or null.
    const MacroRecord* FindLast(const std::string& name) const;
    int Count() const { return static_cast<int>(records_.size()); }
    const MacroRecord& Record(int index) const { return records_[static_cast<size_t>(index)]; }

private:
    std::vector<MacroRecord> records_;
};

enum OperandKind { kOperandConstant = 1, kOperandTemporary = 2, kOperandInput = 3, kOperandOutput = 4 };

struct OperandRecord {
    int kind = 0;
    std::string text;  // register text without form prefix and swizzle: c8, r3, v0, oT1
};

class OperandCache {
public:
    const OperandRecord* Find(const std::string& name) const;
    void Add(const std::string& name, const OperandRecord& record) { entries_.push_back({name, record}); }
    void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry {
        std::string name;
        OperandRecord record;
    };
    std::vector<Entry> entries_;
};
